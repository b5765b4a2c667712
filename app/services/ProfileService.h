#pragma once

#include "data/models/Profile.h"
#include "services/TableService.h"

#include <QCoroTask>
#include <QString>

// The only code that reads and writes table `profiles` (one row per agent,
// made by the backend when the account is created), and the deletion of the
// whole account through the backend's function.
class ProfileService : public TableService
{
    Q_OBJECT

public:
    explicit ProfileService(sb::SupabaseClient *client, QObject *parent = nullptr);

    // The signed-in agent's profile row, all columns. Fails with "User not
    // logged in", or "Failed to fetch profile: " and the backend's text (a
    // missing row is such a failure).
    QCoro::Task<Profile> getProfile() const;
    // Writes full_name, phone_number, agency_number and address into the
    // signed-in agent's row; the record's own id is ignored, so no profile can
    // be aimed at another agent's row. Fails with "User not logged in", or
    // "Failed to update profile: " and the backend's text.
    QCoro::Task<> updateProfile(Profile profile);
    // Whether the signed-in agent has already been through the first-run
    // setup: false when his row is missing or the column is null or false.
    // Fails with "User not logged in", or with the backend's failure.
    QCoro::Task<bool> hasSeenSetupDialog() const;
    // Records that the signed-in agent has been through the first-run setup.
    QCoro::Task<> markSetupDialogSeen();
    // Deletes the signed-in agent's account and every row of his (the
    // backend's `delete-user` function). The local session stays: the caller
    // signs out when it has told the agent. A refusal of the function throws
    // BackendError with its status and the decoded reply in details();
    // status 0 when the backend was not reached.
    QCoro::Task<> deleteAccount() const;
};
