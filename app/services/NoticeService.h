#pragma once

#include "services/TableService.h"

#include <QCoroTask>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>

// One notice sent to a family (table family_notices).
struct FamilyNotice
{
    enum class Kind
    {
        RationArrived,
        DeliverySummary,
        DebtReminder
    };
    enum class Channel
    {
        WhatsApp,
        Sms
    };
    QString id;
    QString subscriberId;
    QString rationId; // empty: about no ration
    Kind kind = Kind::RationArrived;
    Channel channel = Channel::WhatsApp;
    QString message;
    QDateTime sentAt; // the backend's created_at

    static QString kindName(Kind kind);          // as stored: ration_arrived, ...
    static QString channelName(Channel channel); // whatsapp, sms
};

// The only code that reads and writes table `family_notices`: the notices the
// agent sent his families from his own phone or computer, kept with the
// family so that nobody is told twice by mistake. A notice is never changed.
class NoticeService : public TableService
{
    Q_OBJECT

public:
    explicit NoticeService(sb::SupabaseClient *client, QObject *parent = nullptr);

    // Keeps `notice` for the signed-in agent; returns it as stored (id, time).
    QCoro::Task<FamilyNotice> keep(FamilyNotice notice);
    // When each family was last told that ration `rationId` arrived: family
    // id -> time. Two columns of that ration's notices only.
    QCoro::Task<QHash<QString, QDateTime>> toldOfRation(QString rationId) const;
    // Every notice of one family, newest first.
    QCoro::Task<QList<FamilyNotice>> noticesOfFamily(QString subscriberId) const;
};
