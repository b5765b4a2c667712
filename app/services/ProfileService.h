#pragma once

#include <QString>

#include <QCoroTask>

#include <optional>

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

    // The signed-in agent's profile; none when the backend holds no row.
    QCoro::Task<std::optional<Profile>> profile() const;
    // Writes full_name, phone_number, agency_number and address of the signed-in agent.
    QCoro::Task<> updateProfile(Profile profile);
    // Deletes the signed-in agent's account and every row of his (the
    // backend's `delete-user` function), then ends the local session.
    QCoro::Task<> deleteAccount() const;
};
