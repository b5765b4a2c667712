#pragma once

#include "data/models/Ration.h"
#include "presentation/ExportingViewModel.h"
#include "presentation/screens/history/HistoryResultModel.h"
#include "sheets/SheetWriter.h"

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

// The archive tab: a month, one of its rations, and every family of that
// ration with whether and when it received it. It only reads. A month's
// rations are read in their light columns; the chosen ration's snapshots
// (families and materials) are read when it is chosen, with its delivery
// times beside them.
//
// The results area shows the first that holds of: loading; no month chosen;
// no ration in the month; no ration chosen; nothing left by the search; the
// list. Answers that come after a newer choice, or after the screen closed,
// change nothing.
class HistoryViewModel : public ExportingViewModel
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool monthChosen READ monthChosen NOTIFY monthChanged)
    // "1. اختر الشهر والسنة", then the chosen month's name and year.
    Q_PROPERTY(QString monthText READ monthText NOTIFY monthChanged)
    // The picker's first, last and initial months (the chosen one, or the present one).
    Q_PROPERTY(int firstYear READ firstYear CONSTANT)
    Q_PROPERTY(int firstMonth READ firstMonth CONSTANT)
    Q_PROPERTY(int lastYear READ lastYear NOTIFY monthChanged)
    Q_PROPERTY(int lastMonth READ lastMonth NOTIFY monthChanged)
    Q_PROPERTY(int pickerYear READ pickerYear NOTIFY monthChanged)
    Q_PROPERTY(int pickerMonth READ pickerMonth NOTIFY monthChanged)
    // The month's rations, newest by date first, as the drop-down shows them.
    Q_PROPERTY(QStringList rationLabels READ rationLabels NOTIFY rationsChanged)
    Q_PROPERTY(int rationIndex READ rationIndex NOTIFY rationsChanged)
    Q_PROPERTY(bool loading READ busy NOTIFY busyChanged)
    Q_PROPERTY(QString searchText READ searchText WRITE setSearchText NOTIFY searchTextChanged)
    Q_PROPERTY(HistoryResultModel *results READ results CONSTANT)
    // The results area's text; empty while loading and while the list shows.
    Q_PROPERTY(QString emptyText READ emptyText NOTIFY areaChanged)

public:
    explicit HistoryViewModel(QObject *parent = nullptr);

    static constexpr int firstYear() { return 2020; }
    static constexpr int firstMonth() { return 1; }
    static int lastYear();
    static int lastMonth();

    bool monthChosen() const { return m_year != 0; }
    QString monthText() const;
    int pickerYear() const { return monthChosen() ? m_year : lastYear(); }
    int pickerMonth() const { return monthChosen() ? m_month : lastMonth(); }
    QStringList rationLabels() const;
    int rationIndex() const { return m_rationIndex; }
    const QList<Ration> &rations() const { return m_rations; }
    bool loading() const { return busy(); }
    QString searchText() const { return m_searchText; }
    void setSearchText(const QString &text);
    HistoryResultModel *results() const { return m_results; }
    QString emptyText() const;

    // A month from the picker (outside January 2020 to the present month: ignored).
    Q_INVOKABLE void chooseMonth(int year, int month);
    // A ration of the drop-down, by its place in `rationLabels`.
    Q_INVOKABLE void chooseRation(int index);
    // Asks the screen to show the details of the shown row `row`.
    Q_INVOKABLE void showDetails(int row);
    // The report as shown (the chosen ration's families, the search applied)
    // as a spreadsheet: asked where to in the save dialog, or written to
    // `path` (its suffix chooses .xlsx or .csv).
    Q_INVOKABLE void askExport();
    void exportTo(const QString &path);

Q_SIGNALS:
    void monthChanged();
    void rationsChanged();
    void searchTextChanged();
    void areaChanged();
    // One family's details: title, rationLine, delivered, statusLine, itemLines.
    void detailsRequested(const QVariantMap &details);

private:
    QCoro::Task<> fetchRationsForMonth(int year, int month, quint64 request);
    QCoro::Task<> fetchHistoryForRation(Ration ration, quint64 request);
    bool exportableReport(sheets::Table *table, QString *fileBase);

    HistoryResultModel *m_results;
    int m_year = 0; // 0: no month chosen
    int m_month = 0;
    QList<Ration> m_rations;
    int m_rationIndex = -1;
    sb::Json m_items = sb::Json::object(); // the chosen ration's materials snapshot, once its results came
    QString m_searchText;
    quint64 m_request = 0; // the latest choice; older answers are dropped
};
