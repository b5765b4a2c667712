#pragma once

// Rations with their snapshots and delivery records written straight through
// the backend client, for the archive's tests and benchmark.

#include "Backend.h"
#include "data/models/Subscriber.h"

#include <QDateTime>
#include <QList>
#include <QString>

namespace historytest {

// A family as the families table holds it, to put in a snapshot.
inline Subscriber addFamily(const QString &name, const QString &card, int persons = 1)
{
    support::Backend &fx = support::Backend::get();
    Subscriber s;
    s.id = fx.addFamily({name, card, persons});
    s.headOfHouseholdName = name;
    s.rationCardNumber = card;
    s.familyMembers = Subscriber::membersForSize(persons);
    s.userId = fx.client()->auth()->currentUserId();
    s.createdAt = QDateTime::currentDateTimeUtc();
    return s;
}

// A ration of the signed-in agent dated `rationDate` (local, as written),
// with `families` as its family snapshot and `items` as its materials.
inline QString addRation(const QString &number, const QString &rationDate, const QList<Subscriber> &families,
                         const sb::Json &items = sb::Json::object())
{
    support::Backend &fx = support::Backend::get();
    sb::Json snapshot = sb::Json::array();
    for (const Subscriber &s : families)
        snapshot.push_back(s.toMap());
    sb::Json row = sb::Json::object();
    row["user_id"] = fx.client()->auth()->currentUserId().toStdString();
    row["rationNumber"] = number.toStdString();
    row["rationDate"] = rationDate.toStdString();
    row["yearMonth"] = rationDate.left(7).toStdString();
    row["itemQuantities"] = sb::Json::object();
    row["items_snapshot"] = items;
    row["subscribers_snapshot"] = std::move(snapshot);
    const sb::Json out =
        QCoro::waitFor(fx.client()->from(QStringLiteral("rations")).insert(row, QStringLiteral("id")));
    return QString::fromStdString((out.is_array() ? out.at(0) : out).at("id").get<std::string>());
}

// The record of `familyId` for `rationId`; returns its created_at as the
// backend stored it (the backend sets it).
inline QString deliver(const QString &familyId, const QString &rationId)
{
    support::Backend &fx = support::Backend::get();
    sb::Json row = sb::Json::object();
    row["subscriber_id"] = familyId.toStdString();
    row["ration_id"] = rationId.toStdString();
    row["yearMonth"] = "2024-05";
    row["deliveredItems"] = sb::Json::object();
    const sb::Json out = QCoro::waitFor(
        fx.client()->from(QStringLiteral("monthly_deliveries")).insert(row, QStringLiteral("created_at")));
    return QString::fromStdString((out.is_array() ? out.at(0) : out).at("created_at").get<std::string>());
}

// The date part of stored ISO text as the archive writes it: day/month/year
// in Arabic-Indic digits, a right-to-left mark before each slash.
inline QString arabicDate(const QString &iso)
{
    const QStringList parts = iso.left(10).split(QLatin1Char('-'));
    const auto digits = [](QString n) {
        while (n.size() > 1 && n.startsWith(QLatin1Char('0')))
            n.remove(0, 1);
        for (QChar &c : n)
            c = QChar(0x0660 + c.digitValue());
        return n;
    };
    return digits(parts.at(2)) + QStringLiteral("\u200F/") + digits(parts.at(1)) + QStringLiteral("\u200F/") +
           digits(parts.at(0));
}

} // namespace historytest
