#pragma once

#include "data/models/RecordReading.h"

#include <QDateTime>
#include <QList>
#include <QMetaType>
#include <QString>
#include <QStringList>
#include <QVariantMap>

// One family: a `subscribers` row, a row of `get_filtered_subscribers`, or an
// entry of a ration's family snapshot.
class Subscriber
{
    Q_GADGET
    Q_PROPERTY(QString id MEMBER id)
    Q_PROPERTY(QString headOfHouseholdName MEMBER headOfHouseholdName)
    Q_PROPERTY(QString phone MEMBER phone)
    Q_PROPERTY(QString rationCardNumber MEMBER rationCardNumber)
    Q_PROPERTY(QStringList familyMembers MEMBER familyMembers)
    Q_PROPERTY(QString status MEMBER status)
    Q_PROPERTY(QString notes MEMBER notes)
    Q_PROPERTY(QDateTime createdAt MEMBER createdAt)
    Q_PROPERTY(QString userId MEMBER userId)
    Q_PROPERTY(double debtAmount MEMBER debtAmount)
    Q_PROPERTY(QString debtNotes MEMBER debtNotes)
    Q_PROPERTY(int familySize READ familySize)

public:
    QString id;
    QString headOfHouseholdName = QStringLiteral("اسم غير متوفر");
    QString phone = QStringLiteral("لا يوجد رقم");
    QString rationCardNumber;
    QStringList familyMembers;
    QString status = QStringLiteral("active");
    QString notes;
    QDateTime createdAt;
    QString userId;
    double debtAmount = 0;
    QString debtNotes;
    int createdAtMicros = 0; // sub-millisecond part of createdAt, written back by toMap()

    // Persons of the family: the head of household plus one per member entry.
    int familySize() const { return int(familyMembers.size()) + 1; }

    // Throws RecordError when `id` or `user_id` is missing or not text.
    static Subscriber fromSupabase(const sb::Json &row);
    // Many rows at once from the undecoded JSON array of a response, without
    // building a JSON tree (10,000 families are read on some screens).
    static QList<Subscriber> listFromJson(const QByteArray &jsonArray);
    static QList<Subscriber> listFromSupabase(const sb::Json &rows);

    // The family snapshot entry: id, user_id, headOfHouseholdName, phone,
    // rationCardNumber, familyMembers, status, notes, createdAt (UTC, "Z").
    sb::Json toMap() const;
    // The same fields for QML, plus debt_amount, debt_notes and familySize.
    QVariantMap toVariantMap() const;

    // "فرد 1" … "فرد N-1" for a family of N persons; empty for N <= 1.
    static QStringList membersForSize(int persons);
};
// Moved by memcpy: inserting into the middle of 10,000 families is one memory move.
Q_DECLARE_TYPEINFO(Subscriber, Q_RELOCATABLE_TYPE);
Q_DECLARE_METATYPE(Subscriber)

// A family matches a search text when its name contains the text once both
// are folded for an Arabic search (searchtext::matches: hamza forms, taa
// marbuta, alef maqsura, tatweel and diacritics, case), or its ration card
// number contains the text as typed or with its digits made Western.
bool subscriberMatches(const Subscriber &s, const QString &text);

// Ascending by head-of-household name, character code by character code (no
// language-aware collation), so every backend gives the same order.
bool subscriberNameLess(const QString &a, const QString &b);
void sortSubscribersByName(QList<Subscriber> &families);
