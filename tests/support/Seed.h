#pragma once

// Rows written straight through a signed-in backend client, in the shapes the
// application writes them: families, rations with their materials snapshot,
// and delivery records. Each writes as the client's current agent.

#include "services/backend/SupabaseClient.h"

#include <QString>
#include <QStringList>

namespace support {

struct Family
{
    QString name;
    QString card;
    int persons = 1;
    QString status = QStringLiteral("active");
    double debt = 0;
    QString phone = QStringLiteral("07700000000");
};

// Each returns the new row's id.
QString addFamily(sb::SupabaseClient &client, const Family &f);
// A ration whose materials snapshot has the given item keys.
QString addRation(sb::SupabaseClient &client, const QStringList &itemKeys);
void deliver(sb::SupabaseClient &client, const QString &familyId, const QString &rationId,
             const QStringList &itemKeys);

// The rows of `table` the client may read, as the backend holds them.
sb::Json rowsOf(const sb::SupabaseClient &client, const QString &table);
sb::Json familyRow(const sb::SupabaseClient &client, const QString &id);
sb::Json familiesOfAgent(const sb::SupabaseClient &client);

} // namespace support
