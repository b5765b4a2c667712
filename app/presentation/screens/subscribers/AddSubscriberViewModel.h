#pragma once

#include "data/BackendError.h"
#include "data/models/Subscriber.h"
#include "presentation/ScreenViewModel.h"

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <QVariant>
#include <QtQml/qqmlregistration.h>
#include <optional>

// The family form: a new family (no record given) or corrections to one.
// Checks run only when a save is asked for; the row sent never carries the
// id, the creation time or the debt columns.
class AddSubscriberViewModel : public ScreenViewModel
{
    Q_OBJECT
    QML_ELEMENT
    // Set once by the screen; an invalid value means add mode.
    Q_PROPERTY(QVariant subscriber READ subscriber WRITE setSubscriber NOTIFY modeChanged)
    Q_PROPERTY(bool editMode READ editMode NOTIFY modeChanged)
    Q_PROPERTY(QString name MEMBER m_name NOTIFY fieldsChanged)
    Q_PROPERTY(QString phone MEMBER m_phone NOTIFY fieldsChanged)
    Q_PROPERTY(QString cardNumber MEMBER m_cardNumber NOTIFY fieldsChanged)
    Q_PROPERTY(QString persons MEMBER m_persons NOTIFY fieldsChanged)
    Q_PROPERTY(QString notes MEMBER m_notes NOTIFY fieldsChanged)
    Q_PROPERTY(bool active READ active WRITE setActive NOTIFY fieldsChanged)
    Q_PROPERTY(QString nameError READ nameError NOTIFY errorsChanged)
    Q_PROPERTY(QString phoneError READ phoneError NOTIFY errorsChanged)
    Q_PROPERTY(QString cardNumberError READ cardNumberError NOTIFY errorsChanged)
    Q_PROPERTY(QString personsError READ personsError NOTIFY errorsChanged)
    // A family of the agent already has the card number typed: the question
    // naming it, empty when none waits (saveDespiteDuplicate, openDuplicate).
    Q_PROPERTY(QString duplicateWarning READ duplicateWarning NOTIFY duplicateChanged)

public:
    explicit AddSubscriberViewModel(QObject *parent = nullptr);

    QVariant subscriber() const;
    void setSubscriber(const QVariant &value);
    bool editMode() const { return m_record.has_value(); }
    bool active() const { return m_status == QLatin1String("active"); }
    void setActive(bool on);
    QString status() const { return m_status; }
    QString nameError() const { return m_nameError; }
    QString phoneError() const { return m_phoneError; }
    QString cardNumberError() const { return m_cardNumberError; }
    QString personsError() const { return m_personsError; }

    // Both save buttons: `close` for the main one, false for "save and add another".
    Q_INVOKABLE void save(bool close);
    QString duplicateWarning() const { return m_duplicateWarning; }
    // The answers to duplicateWarning: save the new family all the same, open
    // the family that has the number (openFamilyRequested), or neither.
    Q_INVOKABLE void saveDespiteDuplicate();
    Q_INVOKABLE void openDuplicate();
    Q_INVOKABLE void dropDuplicate();

    // The message for a total-persons text, or empty when it is accepted:
    // Western digits only, a whole number of at least 1.
    static constexpr int kMaxPersons = 100;
    static QString checkPersons(const QString &text);
    // The row sent for the current fields, keys in the order the backend gets them.
    sb::Json rowFor(const QString &userId) const;

Q_SIGNALS:
    void modeChanged();
    void fieldsChanged();
    void errorsChanged();
    // The form is done and closes with `result` (true: a family was saved).
    void finished(const QVariant &result);
    // One save finished, successfully or not (the form may stay open).
    void saveFinished(bool ok);
    void duplicateChanged();
    // The agent chose to open the family that already has the card number.
    void openFamilyRequested(const QVariant &family);

private:
    QCoro::Task<> handleSave(bool close);
    bool validate();
    void reset();

    std::optional<Subscriber> m_record;
    QString m_duplicateWarning;
    std::optional<Subscriber> m_duplicate;
    bool m_duplicateAccepted = false;
    bool m_duplicateClose = true;
    QString m_name, m_phone, m_cardNumber, m_persons, m_notes;
    QString m_status = QStringLiteral("active");
    QString m_nameError, m_phoneError, m_cardNumberError, m_personsError;
};
