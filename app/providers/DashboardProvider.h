#pragma once

#include "data/models/ItemStat.h"
#include "data/models/Ration.h"

#include <QCoroTask>
#include <QElapsedTimer>
#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QVariant>
#include <QVariantList>
#include <optional>

class ChangeFeed;
class QTimer;
class Services;

// The figures of the latest ration, shared by the home screen and the screens
// that record, correct or delete a ration. One object for the whole run.
//
// Every property announces its changes through changed(), which a load emits
// twice: when it starts and when it ends, whatever happened in between.
//
// While an agent is signed in, the figures follow the change feeds of his
// families, his rations and the delivery records of the latest ration, on
// this computer or another: a change reloads them quietly (isLoading stays
// false, changed() comes once, at the end), at most every liveInterval ms.
class DashboardProvider : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY changed)
    Q_PROPERTY(int totalFamilies READ totalFamilies NOTIFY changed)
    Q_PROPERTY(int totalPersons READ totalPersons NOTIFY changed)
    // The light fields of the latest ration (Ration::toVariantMap); invalid when there is none.
    Q_PROPERTY(QVariant latestRation READ latestRationForQml NOTIFY changed)
    // When another ration of the month has the latest one's number (a batch
    // recorded twice): when the latest was recorded, "سُجّلت في …"; else empty.
    Q_PROPERTY(QString latestRationRecorded READ latestRationRecorded NOTIFY changed)
    // One map per material of the latest ration (ItemStat::toVariantMap).
    Q_PROPERTY(QVariantList itemStats READ itemStatsForQml NOTIFY changed)
    // The families of the latest ration's snapshot, and those of them without a
    // delivery record yet; -1 both when unknown (no ration, or a failed read).
    Q_PROPERTY(int rationFamilies READ rationFamilies NOTIFY changed)
    Q_PROPERTY(int familiesToServe READ familiesToServe NOTIFY changed)

public:
    // Follows `services` (setServices()); without them nobody can sign in.
    explicit DashboardProvider(Services *services, QObject *parent = nullptr);
    ~DashboardProvider() override;

    // Takes its figures from `services` and loads them again on each sign-in
    // and sign-out of that set's client (at once for the agent signed in now).
    void setServices(Services *services);

    // Recomputes every figure from the backend. Never throws: a failure leaves
    // the figures set so far by this load, no statistics, and isLoading false.
    // Loads are not serialised: the figures are those of the last to finish.
    QCoro::Task<> loadDashboardStats();
    // Starts a load without waiting for it (QML: watch isLoading).
    Q_INVOKABLE void refresh();

    // The shortest time between two reloads started by the change feeds.
    static constexpr int liveInterval = 300;
    // The feeds are open: a change made from now on reloads the figures.
    bool isFollowing() const;
    // A load is under way or due, shown or started by a feed.
    bool isReloading() const;

    // Quantities as the statistics table writes them, with Latin digits and a
    // point. Received: the shortest form that reads back as the same number,
    // always with a fractional part (50 -> "50.0", 12.25 -> "12.25").
    Q_INVOKABLE QString receivedText(double value) const;
    // Due, handed out and remaining: rounded to the nearest tenth, exactly one
    // decimal, a negative value keeping its minus sign (3 -> "3.0", -2.46 -> "-2.5").
    Q_INVOKABLE QString tenthsText(double value) const;

    bool isLoading() const { return m_isLoading; }
    int totalFamilies() const { return m_totalFamilies; }
    int totalPersons() const { return m_totalPersons; }
    // With both its snapshots.
    const std::optional<Ration> &latestRation() const { return m_latestRation; }
    const QList<ItemStat> &itemStats() const { return m_itemStats; }
    int rationFamilies() const { return m_rationFamilies; }
    int familiesToServe() const { return m_familiesToServe; }

    QVariant latestRationForQml() const;
    QString latestRationRecorded() const { return m_latestRecorded; }
    QVariantList itemStatsForQml() const;

Q_SIGNALS:
    void changed();
    // A reload started by a change feed ended (after its changed()).
    void followed();

private:
    // What one load found; each part is set only when its read succeeded.
    struct Figures
    {
        bool counted = false; // the families were read
        int families = 0;
        int persons = 0;
        bool rationRead = false; // the latest ration was looked for (and read when there is one)
        std::optional<Ration> latest;
        QList<ItemStat> stats; // empty after any failure
        int rationFamilies = -1;
        int familiesToServe = -1;
        QString recorded; // when the ration shown was recorded, if its number has a twin this month
    };
    QCoro::Task<Figures> compute(QPointer<Services> services, QString userId);
    // Takes what `f` holds; returns whether any figure changed.
    bool take(const Figures &f);
    QCoro::Task<> load(bool quiet);
    void follow(const QString &userId);
    void followRation(const QString &rationId);
    void changeSeen();
    QCoro::Task<> liveReload();

    QPointer<Services> m_services;
    QMetaObject::Connection m_authConnection;
    std::optional<QString> m_followedUser; // none until the first state of the followed client

    bool m_isLoading = true;
    int m_totalFamilies = 0;
    int m_totalPersons = 0;
    std::optional<Ration> m_latestRation;
    QList<ItemStat> m_itemStats;
    QString m_latestRecorded;
    int m_rationFamilies = -1;
    int m_familiesToServe = -1;

    // The feeds of the agent followed now (none when nobody is signed in).
    QPointer<QObject> m_feeds;
    QPointer<ChangeFeed> m_rationFeed; // the delivery records of m_followedRation
    QString m_followedRation;
    QTimer *m_liveTimer = nullptr;
    QElapsedTimer m_sinceLive; // since the last reload a feed started
    bool m_liveRunning = false;
    int m_shownLoads = 0;     // loads under way that announce their start
    bool m_liveAgain = false; // a change came during that reload
};
