#pragma once

#include "data/models/Subscriber.h"
#include "presentation/ScreenViewModel.h"
#include "services/AppSettings.h"

#include <QCoroTask>
#include <QPointer>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

// One notice to one family, from its page: the latest ration has arrived
// (with what the family is still due of it), what it received of that ration,
// or a reminder of its debt, worded by the agent's template, opened as a
// WhatsApp chat (or an SMS where WhatsApp is not there) and kept with the
// family.
class FamilyNoticeSender : public ScreenViewModel
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(AppSettings *settings READ settings WRITE setSettings NOTIFY settingsChanged)

public:
    enum Kind
    {
        RationArrived,
        DeliverySummary,
        DebtReminder
    };
    Q_ENUM(Kind)

    explicit FamilyNoticeSender(QObject *parent = nullptr);

    AppSettings *settings() const { return m_settings; }
    void setSettings(AppSettings *settings);

    // `subscriber`: the family (a Subscriber).
    Q_INVOKABLE void send(const QVariant &subscriber, int kind);

Q_SIGNALS:
    void settingsChanged();
    // The chat was opened and the notice kept.
    void sent();

private:
    QCoro::Task<> run(Subscriber family, int kind);

    QPointer<AppSettings> m_settings;
};
