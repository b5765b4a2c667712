#pragma once

#include "data/models/FilterOption.h"
#include "data/models/Subscriber.h"
#include "presentation/ExportingViewModel.h"
#include "presentation/screens/subscribers/SubscriberListModel.h"
#include "providers/NavigationProvider.h"
#include "services/LiveFeed.h"
#include "sheets/SheetWriter.h"

#include <QCoroTask>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

// The families tab: the live list under "all", the four fetched filters, the
// search, and what a tap on a family does. Created with the tab and destroyed
// with it; every answer that arrives after that is dropped.
class SubscribersViewModel : public ExportingViewModel
{
    Q_OBJECT
    QML_ELEMENT
    // Whose pending action (view, edit, remove) a tap follows.
    Q_PROPERTY(
        NavigationProvider *navigation READ navigation WRITE setNavigation NOTIFY navigationChanged REQUIRED)
    Q_PROPERTY(SubscriberListModel *families READ families CONSTANT)
    Q_PROPERTY(int filter READ filter NOTIFY filterChanged)
    Q_PROPERTY(QString searchText READ searchText NOTIFY searchTextChanged)
    Q_PROPERTY(bool hasLatestRation READ hasLatestRation NOTIFY latestRationChanged)
    Q_PROPERTY(bool loading READ loading NOTIFY listStateChanged)
    Q_PROPERTY(QString errorText READ errorText NOTIFY listStateChanged)
    Q_PROPERTY(QString emptyText READ emptyText NOTIFY listStateChanged)
    // How far each family got with the latest ration, once followRationStates()
    // was asked for and the records are read; grows with every new reading.
    Q_PROPERTY(int rationStatesRevision READ rationStatesRevision NOTIFY rationStatesChanged)
    // The families still owed from a ration before the latest one
    // ("متأخرات"), read in one request; grows with every reading.
    Q_PROPERTY(int arrearsRevision READ arrearsRevision NOTIFY arrearsChanged)

public:
    explicit SubscribersViewModel(QObject *parent = nullptr);
    ~SubscribersViewModel() override;

    NavigationProvider *navigation() const { return m_navigation; }
    void setNavigation(NavigationProvider *navigation);

    SubscriberListModel *families() { return &m_model; }
    int filter() const { return int(m_filter); }
    QString searchText() const { return m_search; }
    bool hasLatestRation() const { return m_hasLatestRation; }
    QString latestRationId() const { return m_latestRationId; }
    bool loading() const;
    QString errorText() const;
    QString emptyText() const;
    QList<Subscriber> shownList() const { return m_model.shown(); }
    int rationStatesRevision() const { return m_statesRevision; }
    int arrearsRevision() const { return m_arrearsRevision; }
    // How many rations before the latest one still owe the family (0: none).
    Q_INVOKABLE int arrearsOf(const QString &familyId) const { return m_arrears.value(familyId); }

    enum RationState
    {
        StateUnknown = -1, // no latest ration, or not read yet
        StateNone = 0,     // no material of it received
        StatePartial = 1,  // some
        StateFull = 2,     // every material of it
    };
    Q_ENUM(RationState)
    // Reads what every family received of the latest ration, and again
    // whenever a record of it changes (a wide window shows it as a column).
    Q_INVOKABLE void followRationStates();
    Q_INVOKABLE int rationState(const QString &familyId) const;
    // The same for QML (the family cards of the shown list).
    Q_INVOKABLE QVariantList shownFamilies() const;

    // A segment was chosen (a FilterOption value). The two delivery segments
    // are refused while no latest ration is known.
    Q_INVOKABLE void chooseFilter(int filter);
    // The field's text; stored trimmed.
    Q_INVOKABLE void setSearch(const QString &text);

    // A tap on the family at `row`: what NavigationProvider's pending action says.
    Q_INVOKABLE void tap(int row);
    // The record of the family at `row`, for the screens it opens.
    Q_INVOKABLE QVariant subscriberAt(int row) const;
    // The add form closed with `result`.
    Q_INVOKABLE void addFormClosed(const QVariant &result);
    // The edit form closed with `result` (also without one).
    Q_INVOKABLE void editFormClosed(const QVariant &result);
    // The removal of `subscriber` was confirmed.
    Q_INVOKABLE void removeConfirmed(const QVariant &subscriber);

    // The title bar's print button; and saving the same document to a file.
    Q_INVOKABLE void handlePrint();
    Q_INVOKABLE void handleSave();
    // Writes the list asked for by handleSave() to `path` (a local path or a file URL).
    Q_INVOKABLE void savePdf(const QString &path);

    // The export menu: the list as shown (filter and search), or the
    // families in debt, asked where to in the save dialog and written there.
    Q_INVOKABLE void askExportList();
    Q_INVOKABLE void askExportDebts();
    // The same, written to `path` without a dialog (its suffix chooses .xlsx or .csv).
    void exportList(const QString &path);
    void exportDebts(const QString &path);

    // The confirmation text of removing the family named `name`.
    static QString deleteQuestion(const QString &name);

Q_SIGNALS:
    void navigationChanged();
    void filterChanged();
    void searchTextChanged();
    void latestRationChanged();
    void listStateChanged();
    // What a tap asks of the screen.
    void detailsRequested(const QVariant &subscriber);
    void editRequested(const QVariant &subscriber);
    void deleteRequested(const QVariant &subscriber, const QString &question);
    // Ask the agent where to save the list; `suggestedPath` in the documents folder.
    void saveRequested(const QString &suggestedPath);
    // A removal finished (successfully or not); for tests and the view.
    void removalFinished(bool ok);
    // The answer of a filter's fetch arrived, whether it is shown or was
    // overtaken by a later choice.
    void fetchAnswered(int filter);
    void rationStatesChanged();
    void arrearsChanged();

protected:
    // The latest-ration lookup (not awaited), then the live list.
    void start() override;

private:
    QCoro::Task<> fetchLatestRationInfo();
    void getSubscribersStream();
    QCoro::Task<QList<Subscriber>> getFilteredSubscribers(FilterOption filter);
    QCoro::Task<QList<Subscriber>> getSpecialFilteredSubscribers(FilterOption filter);
    QCoro::Task<> fetchSelectedFilter();
    QCoro::Task<> deleteSubscriber(Subscriber subscriber);
    void showSource();
    QCoro::Task<> readRationStates();
    QCoro::Task<> readArrears();
    bool refuseEmptyPrint();
    QCoro::Task<> runExportDebts(QString path);

    QPointer<NavigationProvider> m_navigation;
    FilterOption m_filter = FilterOption::all;
    QString m_search;
    bool m_hasLatestRation = false;
    QString m_latestRationId;

    QPointer<LiveFeed<Subscriber>> m_feed;

    QList<Subscriber> m_filteredRows;
    bool m_filteredReady = false;
    quint64 m_fetchSerial = 0;

    SubscriberListModel m_model;

    bool m_wantStates = false;
    bool m_readingStates = false;
    bool m_readStatesAgain = false;
    int m_statesRevision = 0;
    int m_rationItems = 0;                  // materials of the latest ration
    QHash<QString, int> m_receivedOfRation; // family id -> its materials received
    QPointer<ChangeFeed> m_rationRecords;

    int m_arrearsRevision = 0;
    bool m_readingArrears = false;
    QHash<QString, int> m_arrears; // family id -> earlier rations it is owed from

    // The list asked to be saved, as it was when the button was pressed.
    QList<Subscriber> m_saveList;
    FilterOption m_saveFilter = FilterOption::all;
    QString m_saveSearch;
};
