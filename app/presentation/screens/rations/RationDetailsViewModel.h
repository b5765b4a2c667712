#pragma once

#include "FamilyListModel.h"
#include "data/StockFigures.h"
#include "data/models/Item.h"
#include "data/models/Ration.h"
#include "data/models/Subscriber.h"
#include "presentation/ExportingViewModel.h"
#include "providers/DashboardProvider.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <optional>

// One recorded ration: how many of its families were served and, per
// material, what was received, handed out and is left, all reckoned from the
// ration's own snapshots and its delivery records. Also corrects the received
// quantities and deletes the ration with its records.
//
// The received quantities are the ration's own, copied when the ration is
// set and read afresh by every load, so that a correction made since (here,
// from the list's older copy, or on another computer) is what the screen
// shows and what the next correction starts from. A load (and a refresh)
// reads the ration's light row, the materials snapshot and what the backend
// reckons of the records (a few kilobytes); the families snapshot, megabytes
// on a large ration, is read only when a list of families is first opened.
//
// Without its materials the ration offers no correction: the form would have
// no field and would write an empty map over the quantities.
//
// A correction and a deletion reload the dashboard's figures, which follow
// the latest ration.
class RationDetailsViewModel : public ExportingViewModel
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(
        DashboardProvider *dashboard READ dashboard WRITE setDashboard NOTIFY dashboardChanged REQUIRED)
    // The ration shown (a Ration from the record list).
    Q_PROPERTY(QVariant ration READ rationForQml WRITE setRation NOTIFY rationChanged)
    Q_PROPERTY(QString rationNumber READ rationNumber NOTIFY rationChanged)
    // A load or a deletion is under way (the base's busy flag; set until the first load ends).
    Q_PROPERTY(bool isLoading READ busy NOTIFY busyChanged)
    Q_PROPERTY(int totalCount READ totalCount NOTIFY figuresChanged)
    Q_PROPERTY(int deliveredCount READ deliveredCount NOTIFY figuresChanged)
    Q_PROPERTY(int pendingCount READ pendingCount NOTIFY figuresChanged)
    // One map per line of each quantity card: name, amount ("50 كغم").
    Q_PROPERTY(QVariantList receivedLines READ receivedLines NOTIFY figuresChanged)
    Q_PROPERTY(QVariantList distributedLines READ distributedLines NOTIFY figuresChanged)
    Q_PROPERTY(QVariantList remainingLines READ remainingLines NOTIFY figuresChanged)
    // The families of the summary line last opened, and its title.
    Q_PROPERTY(FamilyListModel *familyList READ familyList CONSTANT)
    Q_PROPERTY(QString familyListTitle READ familyListTitle NOTIFY familyListTitleChanged)
    // The families of the line opened are being read.
    Q_PROPERTY(bool familyListLoading READ familyListLoading NOTIFY familyListLoadingChanged)
    // The materials snapshot was read: only then is a correction offered.
    Q_PROPERTY(bool materialsRead READ materialsRead NOTIFY figuresChanged)
    // Why the materials are missing (the failure's text), empty when they were read.
    Q_PROPERTY(QString materialsFailure READ materialsFailure NOTIFY figuresChanged)
    // A correction that passed its checks but sets a material below what was
    // already handed out waits for the agent: the question, empty when none waits.
    Q_PROPERTY(QString correctionWarning READ correctionWarning NOTIFY correctionWarningChanged)
    // Per field of the correction form, its message after the last save, empty when it passed.
    Q_PROPERTY(QStringList correctionErrors READ correctionErrors NOTIFY correctionErrorsChanged)
    // The stock per material (stock::materialsOf): one map each with name,
    // unit, the numbers received, due, handedOut, adjusted, left and surplus
    // (one decimal; adjusted with its sign), and arrivalNote. Empty until the
    // stock was read.
    Q_PROPERTY(QVariantList stockLines READ stockLines NOTIFY figuresChanged)
    // The adjustments, oldest first: id, itemId, name, amount ("-2.0"), unit,
    // quantity (as typed back in the form), reason, note, date, loss (bool).
    Q_PROPERTY(QVariantList adjustmentLines READ adjustmentLines NOTIFY figuresChanged)
    // Why the stock could not be read, empty when it was.
    Q_PROPERTY(QString stockFailure READ stockFailure NOTIFY figuresChanged)
    // The reasons an adjustment may give, in order.
    Q_PROPERTY(QStringList adjustmentReasons READ adjustmentReasons CONSTANT)
    // The adjustment form's messages after the last save, empty when it passed.
    Q_PROPERTY(QString adjustmentQuantityError READ adjustmentQuantityError NOTIFY adjustmentErrorsChanged)
    Q_PROPERTY(QString adjustmentReasonError READ adjustmentReasonError NOTIFY adjustmentErrorsChanged)
    // An adjustment is being written or removed.
    Q_PROPERTY(bool adjustmentSaving READ adjustmentSaving NOTIFY adjustmentSavingChanged)
    // The ration is closed: no delivery, correction or deletion until it is reopened.
    Q_PROPERTY(bool closed READ closed NOTIFY stateChanged)
    // Its state in words: when it was closed, or when and why it was last reopened; empty
    // for a ration never closed.
    Q_PROPERTY(QString stateText READ stateText NOTIFY stateChanged)
    // The reopening form's message after the last try, empty when it passed.
    Q_PROPERTY(QString reopenError READ reopenError NOTIFY reopenErrorChanged)

public:
    enum FamilyGroup
    {
        AllFamilies,
        DeliveredFamilies,
        PendingFamilies
    };
    Q_ENUM(FamilyGroup)

    explicit RationDetailsViewModel(QObject *parent = nullptr);

    DashboardProvider *dashboard() const { return m_dashboard; }
    void setDashboard(DashboardProvider *dashboard);

    void setRation(const QVariant &ration);
    void setRation(const Ration &ration);
    QVariant rationForQml() const { return QVariant::fromValue(m_ration); }
    QString rationNumber() const { return m_ration.rationNumber; }
    bool isLoading() const { return busy(); }
    int totalCount() const { return m_familyCount; }
    int deliveredCount() const { return int(m_delivered.size()); }
    int pendingCount() const { return m_familyCount - int(m_delivered.size()); }
    QVariantList receivedLines() const;
    QVariantList distributedLines() const;
    QVariantList remainingLines() const;
    FamilyListModel *familyList() const { return m_familyList; }
    QString familyListTitle() const { return m_familyListTitle; }
    bool familyListLoading() const { return m_familyListLoading; }
    QStringList correctionErrors() const { return m_correctionErrors; }
    bool materialsRead() const { return m_materialsRead; }
    QString materialsFailure() const { return m_materialsFailure; }
    QString correctionWarning() const { return m_correctionWarning; }
    QVariantList stockLines() const;
    QVariantList adjustmentLines() const;
    QString stockFailure() const { return m_stockFailure; }
    QStringList adjustmentReasons() const { return stock::reasons(); }
    QString adjustmentQuantityError() const { return m_adjustmentCheck.quantityError; }
    QString adjustmentReasonError() const { return m_adjustmentCheck.reasonError; }
    bool adjustmentSaving() const { return m_adjustmentSaving; }
    // The stock as shown (tests).
    QList<stock::MaterialStock> stock() const;
    bool closed() const { return m_ration.closed(); }
    QString stateText() const;
    QString reopenError() const { return m_reopenError; }

    // The received quantities shown, in their order (tests).
    const sb::Json &receivedQuantities() const { return m_received; }
    const QList<Item> &rationItems() const { return m_rationItems; }

    Q_INVOKABLE void load();
    // Fills familyList with a summary line's families and returns true; for an
    // empty line shows the bar that says so and returns false. The first time,
    // the families are read meanwhile (familyListLoading); when that read
    // fails, the bar says so and familiesFailed() follows.
    Q_INVOKABLE bool openFamilies(int group);
    // The correction form: one map per material of the ration (id, name,
    // unit, text holding its received quantity as stored, 0 when absent).
    Q_INVOKABLE QVariantList correctionFields() const;
    // Checks the texts (one per field of correctionFields(), same order) and,
    // when they pass, stores them; correctionSaved() follows a stored correction.
    // A material set below what was handed out asks first (correctionWarning).
    Q_INVOKABLE void saveCorrection(const QStringList &texts);
    // The answer to correctionWarning: go on stores the correction, else nothing.
    Q_INVOKABLE void answerCorrectionWarning(bool goOn);
    // Deletes the ration with its delivery records; deleted() follows.
    Q_INVOKABLE void deleteRation();
    // The adjustment form: the ration's materials (id, name, unit), in order.
    Q_INVOKABLE QVariantList adjustmentMaterials() const;
    // Checks and writes an adjustment: a new one when `id` is empty, else
    // replaces adjustment `id`. `direction` counts for "أخرى" only: 1 a
    // loss, 2 a find, 0 not chosen. `day` is yyyy-MM-dd (empty: today).
    // adjustmentSaved() follows, and the figures are read again.
    Q_INVOKABLE void saveAdjustment(const QString &id, const QString &itemId, const QString &quantityText,
                                    const QString &reason, int direction, const QString &note,
                                    const QString &day);
    // Removes adjustment `id`; the figures are read again.
    Q_INVOKABLE void removeAdjustment(const QString &id);
    // Clears the form's messages (a form opened afresh).
    Q_INVOKABLE void clearAdjustmentErrors();
    // What closing asks the agent to confirm: one map per material received
    // (name, received, due, handedOut, left: texts with the unit).
    Q_INVOKABLE QVariantList closingSummary() const;
    // Closes the ration; stateSaved() follows.
    Q_INVOKABLE void closeRation();
    // Reopens the ration for `reason`; a reason of blanks alone is refused
    // here (reopenError) as the backends refuse it. stateSaved() follows.
    Q_INVOKABLE void reopenRation(const QString &reason);
    // The distribution as a spreadsheet: each family of the snapshot with what
    // it was due and handed per material, and the totals; asked where to in
    // the save dialog, or written to `path` (its suffix chooses .xlsx or .csv).
    Q_INVOKABLE void askExport();
    void exportTo(const QString &path);

Q_SIGNALS:
    void dashboardChanged();
    void rationChanged();
    void figuresChanged();
    void familyListTitleChanged();
    void familyListLoadingChanged();
    void familiesFailed();
    void correctionErrorsChanged();
    void correctionWarningChanged();
    void correctionSaved();
    void deleted();
    void adjustmentErrorsChanged();
    void adjustmentSavingChanged();
    void adjustmentSaved();
    void stateChanged();
    void stateSaved();
    void reopenErrorChanged();

private:
    QString nameOf(const QString &itemId) const;
    QString unitOf(const QString &itemId) const;
    QCoro::Task<> runLoad();
    QCoro::Task<> runReadFamilies(int group, int request);
    void fillFamilyList(int group);
    void setFamilyListLoading(bool loading);
    QCoro::Task<> runSave(sb::Json quantities);
    QCoro::Task<> runDelete();
    QCoro::Task<> runState(bool close, QString reason);
    void takeState(const Ration &row);
    QCoro::Task<> runExport(QString path);
    QCoro::Task<> runAdjustment(stock::Adjustment adjustment, bool removing);
    void setAdjustmentSaving(bool saving);

    QPointer<DashboardProvider> m_dashboard;
    Ration m_ration;
    sb::Json m_received = sb::Json::object(); // item id -> quantity, as stored
    QList<Item> m_rationItems;
    int m_familyCount = 0;
    QList<int> m_delivered; // positions in the families snapshot, ascending
    // The families snapshot once read, for the lists (it never changes).
    std::optional<QList<Subscriber>> m_families;
    QList<QString> m_distributedOrder;
    QHash<QString, double> m_distributed;
    FamilyListModel *m_familyList;
    QString m_familyListTitle;
    bool m_familyListLoading = false;
    int m_familyRequest = 0;
    QStringList m_correctionErrors;
    bool m_materialsRead = false;
    QString m_materialsFailure;
    QString m_correctionWarning;
    QString m_reopenError;
    sb::Json m_pendingCorrection; // the checked map that waits for the warning's answer
    int m_generation = 0;
    // The stock: persons of the families snapshot (-1 unread), adjustments, arrival notes.
    int m_persons = -1;
    QList<stock::Adjustment> m_adjustments;
    sb::Json m_arrivalNotes = sb::Json::object();
    QString m_stockFailure;
    stock::AdjustmentCheck m_adjustmentCheck;
    bool m_adjustmentSaving = false;
};
