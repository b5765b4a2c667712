#pragma once

#include "presentation/ScreenViewModel.h"
#include "services/CollectorService.h"
#include "services/HandoverService.h"

#include <QCoroTask>
#include <QDate>
#include <QList>
#include <QObject>
#include <QString>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

// The people a family allows to collect its ration, on the family's page:
// the list, adding, changing and removing one, and the choice of who
// collected that the delivery confirmations offer (the head, one of these, or
// another person named there).
class FamilyCollectorsViewModel : public ScreenViewModel
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString familyId READ familyId WRITE setFamilyId NOTIFY familyIdChanged)
    // One map per collector, in the order added: id, name, relation, phone,
    // idNumber, note, validUntil ("yyyy-MM-dd", empty: no end), validUntilText
    // (as shown), expired, label (name and relation, as offered).
    Q_PROPERTY(QVariantList collectors READ collectors NOTIFY collectorsChanged)
    Q_PROPERTY(bool saving READ busy NOTIFY busyChanged)

public:
    explicit FamilyCollectorsViewModel(QObject *parent = nullptr);

    QString familyId() const { return m_familyId; }
    void setFamilyId(const QString &id);
    QVariantList collectors() const;
    const QList<FamilyCollector> &collectorList() const { return m_collectors; }

    // The day "valid until" is compared with; today unless a test sets it.
    void setToday(const QDate &today) { m_today = today; }

    Q_INVOKABLE void load();
    // Adds (`fields` without id) or changes a collector: name, relation,
    // phone, idNumber, note, validUntil ("yyyy-MM-dd" or empty). A name is
    // required; a date that cannot be read is refused.
    Q_INVOKABLE void save(const QVariantMap &fields);
    Q_INVOKABLE void remove(const QString &id);
    // What a date field holds, checked: "" when it is empty or a date, else the message.
    Q_INVOKABLE QString dateError(const QString &text) const;

    // The delivery confirmations' choice (a map of kind "head" | "collector" |
    // "other", collectorId, name) as a merge sends it.
    static CollectedBy fromChoice(const QVariantMap &choice);

    QCoro::Task<> reload();
    QCoro::Task<bool> write(QVariantMap fields);
    QCoro::Task<> removeCollector(QString id);

Q_SIGNALS:
    void familyIdChanged();
    void collectorsChanged();
    // A save or a removal was written; the dialog closes on it.
    void saved();

protected:
    void start() override;

private:
    static QDate dateOf(const QString &text);

    QString m_familyId;
    QList<FamilyCollector> m_collectors;
    QDate m_today;
    int m_generation = 0;
};
