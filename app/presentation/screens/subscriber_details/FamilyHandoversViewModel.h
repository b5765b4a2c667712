#pragma once

#include "presentation/ScreenViewModel.h"
#include "services/HandoverService.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QString>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

// A family's hand-overs on its page, newest first: when, which ration, what,
// who collected, at the counter or through a contractor. Read again after
// every delivery written from this computer.
class FamilyHandoversViewModel : public ScreenViewModel
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString familyId READ familyId WRITE setFamilyId NOTIFY familyIdChanged)
    // Ration id -> its number, for the rows (the page's rations).
    Q_PROPERTY(QVariantMap rationNumbers READ rationNumbers WRITE setRationNumbers NOTIFY handoversChanged)
    // One map per hand-over: when ("yyyy/MM/dd - hh:mm a", Iraq time),
    // ration (its number), materials (names), who, via ("عند الوكيل" or
    // "عبر المتعهد"), takenBack.
    Q_PROPERTY(QVariantList handovers READ handovers NOTIFY handoversChanged)

public:
    explicit FamilyHandoversViewModel(QObject *parent = nullptr);

    QString familyId() const { return m_familyId; }
    void setFamilyId(const QString &id);
    QVariantMap rationNumbers() const { return m_rationNumbers; }
    void setRationNumbers(const QVariantMap &numbers);
    QVariantList handovers() const;
    int count() const { return int(m_handovers.size()); }

    Q_INVOKABLE void load();
    QCoro::Task<> reload();

    // Who collected, as a row says it.
    static QString whoText(const Handover &h);

Q_SIGNALS:
    void familyIdChanged();
    void handoversChanged();

protected:
    void start() override;

private:
    QString m_familyId;
    QVariantMap m_rationNumbers;
    QList<Handover> m_handovers;
    int m_generation = 0;
    bool m_watching = false;
};
