#pragma once

#include "data/models/Item.h"
#include "presentation/ScreenViewModel.h"
#include "providers/DashboardProvider.h"

#include <QCoroTask>
#include <QDate>
#include <QDateTime>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <optional>

// Recording the ration just received, from the home screen: the inventory
// form's state (its materials, its date) and the steps that store the row.
// It lives inside the home screen: a step that resumes after the screen has
// gone stops without a word. A stored ration reloads the dashboard's figures.
//
// Before the row is written, two slips that cost a month are looked for: a
// ration number already recorded this month, and a material received below
// what the families are due. Either one asks the agent (warning) whether to
// record all the same or go back to the form, which opens again as he left it.
class RationRecorder : public ScreenViewModel
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(
        DashboardProvider *dashboard READ dashboard WRITE setDashboard NOTIFY dashboardChanged REQUIRED)
    // One map per material of the form, in the order the materials came:
    // {id, label, due}, label "كمية <name> المستلمة (<unit>)", due what
    // today's families are due of it ("المستحق للعوائل: 45 كغم": the
    // dashboard's persons × the adult quota; empty before the dashboard
    // counted them).
    Q_PROPERTY(QVariantList materials READ materials NOTIFY formChanged)
    // The day of receipt as the form shows it (yyyy-MM-dd).
    Q_PROPERTY(QString dateText READ dateText NOTIFY dateChanged)
    // The days the calendar offers, as yyyy-MM-dd: 1 January 2020 to today.
    Q_PROPERTY(QString earliestDay READ earliestDay CONSTANT)
    Q_PROPERTY(QString latestDay READ latestDay NOTIFY formChanged)
    // What was found before storing, as the question put to the agent; empty when none waits.
    Q_PROPERTY(QString warning READ warning NOTIFY warningChanged)

public:
    explicit RationRecorder(QObject *parent = nullptr);

    DashboardProvider *dashboard() const { return m_dashboard; }
    void setDashboard(DashboardProvider *dashboard);

    // The stored date of receipt: midnight of the day picked in the calendar,
    // or, when none was picked, the moment the form was opened with its
    // fraction of a second (`openedMicros`: microseconds beyond the
    // milliseconds of `openedAt`). Local time, no zone.
    struct RationDate
    {
        QString text;      // 2025-03-05T00:00:00.000, 2024-05-01T14:03:07.250031
        QString yearMonth; // 2025-03
    };
    static RationDate rationDate(std::optional<QDate> pickedDay, const QDateTime &openedAt, int openedMicros);

    // The message under a field after "تأكيد", empty when the text passes.
    Q_INVOKABLE static QString numberError(const QString &text);
    Q_INVOKABLE static QString quantityError(const QString &text);
    // A whole number as typed::readNumber reads it (every digit shape, thousands
    // in groups of three, a sign allowed, ".0" counting as whole).
    static std::optional<qint64> wholeNumber(const QString &text);

    QVariantList materials() const;
    QString dateText() const;
    QDate selectedDate() const;
    QDate earliestDate() const { return QDate(2020, 1, 1); }
    QDate latestDate() const { return QDate::currentDate(); }
    QString earliestDay() const { return earliestDate().toString(Qt::ISODate); }
    QString latestDay() const { return latestDate().toString(Qt::ISODate); }

    // Loads the materials; none: the orange bar and no form; else the form
    // opens (formReady) with an empty number and today's moment.
    Q_INVOKABLE void begin();
    // A day chosen in the calendar, yyyy-MM-dd (outside the offered days: ignored).
    Q_INVOKABLE void pickDay(const QString &day);
    void pickDate(const QDate &day);
    // "تأكيد": true when every field passed; the ration is then stored. The
    // quantity texts are in the order of `materials`.
    // `arrivalNotes`, one per material when given, is what the agent saw of
    // each when the batch arrived; blank notes are not kept.
    Q_INVOKABLE bool confirm(const QString &rationNumber, const QStringList &quantityTexts,
                             const QStringList &arrivalNotes = {});

    QString warning() const { return m_warning; }
    // The answer to the warning: go on records the ration, else the form opens again.
    Q_INVOKABLE void answerWarning(bool goOn);

    // The last stored ration's id (tests).
    QString lastRecordedId() const { return m_lastId; }

Q_SIGNALS:
    void dashboardChanged();
    void formChanged();
    void dateChanged();
    // The materials are there: the form opens.
    void formReady();
    // Storing ended, stored or not (after the dashboard's reload on success).
    void finished(bool stored);
    void warningChanged();
    // A warning waits for answerWarning().
    void warningRaised();
    void warningAnswered(bool goOn);
    // The agent went back from a warning: the form opens again, as he left it.
    void formReopened();

private:
    QCoro::Task<> runStart();
    QCoro::Task<> runStore(QString rationNumber, QList<qint64> quantities, QList<Item> formItems,
                           RationDate date, sb::Json arrivalNotes);
    QPointer<DashboardProvider> m_dashboard;
    QList<Item> m_items;
    QDateTime m_openedAt;
    int m_openedMicros = 0;
    std::optional<QDate> m_pickedDay;
    bool m_starting = false;
    QString m_lastId;
    QString m_warning;
};
