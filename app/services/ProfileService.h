#pragma once

#include <QString>

#include <QCoroTask>

#include "data/models/Profile.h"
#include "services/TableService.h"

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
    // Deletes the signed-in agent's account and every row of his (the
    // backend's `delete-user` function), then ends the local session.
    QCoro::Task<> deleteAccount() const;
};
