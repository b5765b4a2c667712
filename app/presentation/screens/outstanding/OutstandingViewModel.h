#pragma once

#include "OutstandingListModel.h"
#include "data/models/Item.h"
#include "data/models/Ration.h"
#include "presentation/ScreenViewModel.h"
#include "services/AppSettings.h"
#include "services/DeliveryService.h"

#include <QCoroTask>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QUrl>
#include <QVariant>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

// "من لم يستلم بعد" for one ration: every family of its snapshot not served in
// full, with what it is still owed per material; a search and a filter; per
// material the total still owed beside what is left in store (received less
// handed out), a shortfall marked. The backend reckons who is owed what
// (get_ration_outstanding); the list follows every delivery this computer
// writes (the counter, a contractor's pass) by asking again and changing only
// the rows that changed.
class OutstandingViewModel : public ScreenViewModel
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QVariant ration READ rationForQml WRITE setRation NOTIFY rationChanged)
    Q_PROPERTY(QString rationNumber READ rationNumber NOTIFY rationChanged)
    // The ration is closed: what is still owed of it waits for its reopening.
    Q_PROPERTY(bool closed READ closed NOTIFY rationChanged)
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY loadingChanged)
    Q_PROPERTY(bool loaded READ loaded NOTIFY figuresChanged)
    Q_PROPERTY(QString searchText READ searchText WRITE setSearchText NOTIFY searchTextChanged)
    Q_PROPERTY(int filter READ filter WRITE setFilter NOTIFY filterChanged)
    Q_PROPERTY(OutstandingListModel *families READ families CONSTANT)
    // Families owed something, before search and filter.
    Q_PROPERTY(int openCount READ openCount NOTIFY figuresChanged)
    // One map per material: name, owed ("27 كغم"), left ("12 كغم"), short (bool), shortBy ("15 كغم").
    Q_PROPERTY(QVariantList totals READ totals NOTIFY figuresChanged)
    // Where WhatsApp's click-to-chat address comes from (its start, before the number).
    Q_PROPERTY(AppSettings *settings READ settings WRITE setSettings NOTIFY settingsChanged)
    // Families shown not yet told of the ration; the walk's next family ("" when none).
    Q_PROPERTY(int untoldCount READ untoldCount NOTIFY toldChanged)
    Q_PROPERTY(QString nextToTell READ nextToTell NOTIFY toldChanged)

public:
    enum Filter
    {
        AllOpen,
        ReceivedNothing,
        ReceivedPart,
        ThroughContractor
    };
    Q_ENUM(Filter)

    explicit OutstandingViewModel(QObject *parent = nullptr);

    void setRation(const QVariant &ration);
    void setRation(const Ration &ration);
    QVariant rationForQml() const { return QVariant::fromValue(m_ration); }
    QString rationNumber() const { return m_ration.rationNumber; }
    bool closed() const { return m_ration.closed(); }
    bool isLoading() const { return m_loading; }
    bool loaded() const { return m_loaded; }
    QString searchText() const { return m_search; }
    void setSearchText(const QString &text);
    int filter() const { return m_filter; }
    void setFilter(int filter);
    OutstandingListModel *families() const { return m_model; }
    int openCount() const { return int(m_open.families.size()); }
    QVariantList totals() const;

    // What the backend answered last (tests, the signature sheet).
    const RationOutstanding &outstanding() const { return m_open; }
    const QList<Item> &rationItems() const { return m_items; }

    AppSettings *settings() const { return m_settings; }
    void setSettings(AppSettings *settings);
    int untoldCount() const;
    QString nextToTell() const;

    Q_INVOKABLE void load();
    // "التالي": opens the chat (WhatsApp, else SMS) of the next family shown
    // that was not yet told of the ration, with the "ration arrived" message,
    // keeps the notice with the family and marks its row with the time.
    // Families without a number a chat can take are passed over, and said so.
    Q_INVOKABLE void tellNext();
    // The agent's message templates: 0 ration arrived, 1 delivery summary, 2 debt reminder.
    Q_INVOKABLE QString templateText(int kind) const;
    Q_INVOKABLE void setTemplateText(int kind, const QString &text);
    // Reads the family of the row shown at `row` and asks the view to open its
    // page at the counter (familyRequested).
    Q_INVOKABLE void openFamily(int row);

Q_SIGNALS:
    void rationChanged();
    void loadingChanged();
    void searchTextChanged();
    void filterChanged();
    void figuresChanged();
    void familyRequested(const QVariant &subscriber);
    void settingsChanged();
    void toldChanged();
    // A load ended (with or without success).
    void loadEnded();

protected:
    void start() override;

private:
    QCoro::Task<> runLoad();
    QCoro::Task<> runOpen(QString familyId);
    QCoro::Task<> runTell(QString familyId, QString message, QUrl address, int channel);
    void setLoading(bool loading);
    void applyFilter();
    QString owedText(const OutstandingFamily &family) const;
    QString nameOf(int material) const;
    QString unitOf(int material) const;

    Ration m_ration;
    RationOutstanding m_open;
    QList<Item> m_items; // the materials snapshot, for names and units
    QHash<QString, int> m_itemAt;
    QList<QString> m_foldedText; // per family of m_open: its name and card, folded for the search
    OutstandingListModel *m_model;
    QString m_search;
    int m_filter = AllOpen;
    bool m_loading = false;
    bool m_loaded = false;
    bool m_again = false; // a delivery was written while a load ran
    QPointer<DeliveryService> m_followed;
    QPointer<AppSettings> m_settings;
    QHash<QString, QDateTime> m_told; // family id -> when told of this ration
    QHash<QString, int> m_arrears;    // family id -> earlier rations it is still owed from
    QSet<QString> m_passedOver;       // no number a chat can take, this run
    bool m_telling = false;
};
