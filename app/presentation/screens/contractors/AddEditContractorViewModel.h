#pragma once

#include "data/models/Contractor.h"
#include "presentation/ScreenViewModel.h"

#include <QCoroTask>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <optional>

// The contractor form: a new contractor (none given) or a change to one, with
// the families he takes goods for. The families that may be chosen are read
// when the form opens (busy until then); the choice is made in a drop-down
// whose ticks apply to the field only when confirmed.
class AddEditContractorViewModel : public ScreenViewModel
{
    Q_OBJECT
    QML_ELEMENT
    // Set once by the screen, before it completes; invalid means add mode.
    Q_PROPERTY(QVariant contractor READ contractor WRITE setContractor NOTIFY modeChanged)
    Q_PROPERTY(bool editMode READ editMode NOTIFY modeChanged)
    Q_PROPERTY(QString name MEMBER m_name NOTIFY nameChanged)
    Q_PROPERTY(QString nameError READ nameError NOTIFY nameErrorChanged)
    // The chosen families, as chips: id, name.
    Q_PROPERTY(QVariantList chips READ chips NOTIFY selectionChanged)
    // The drop-down: the available families that match its search: id, name, card.
    Q_PROPERTY(QVariantList pickerEntries READ pickerEntries NOTIFY pickerChanged)
    Q_PROPERTY(QString pickerSearch READ pickerSearch NOTIFY pickerChanged)
    // Grows with every tick in the drop-down, for bindings on isPicked().
    Q_PROPERTY(int pickRevision READ pickRevision NOTIFY pickedChanged)

public:
    explicit AddEditContractorViewModel(QObject *parent = nullptr);

    QVariant contractor() const;
    void setContractor(const QVariant &value);
    bool editMode() const { return m_record.has_value(); }
    QString nameError() const { return m_nameError; }
    QVariantList chips() const;
    QVariantList pickerEntries() const;
    QString pickerSearch() const { return m_search; }
    QList<Subscriber> available() const { return m_available; }
    QStringList selectedIds() const;
    int pickRevision() const { return m_pickRevision; }
    // Ticked in the drop-down.
    Q_INVOKABLE bool isPicked(const QString &id) const { return m_picked.contains(id); }

    // The chip of family `id` was removed.
    Q_INVOKABLE void removeChip(const QString &id);
    // The drop-down opens: its ticks start from the field's choice, its search empty.
    Q_INVOKABLE void openPicker();
    Q_INVOKABLE void setPickerSearch(const QString &text);
    Q_INVOKABLE void setPicked(const QString &id, bool on);
    // The drop-down's confirm button: its ticks become the field's choice.
    Q_INVOKABLE void confirmPicker();
    // The title bar's save button.
    Q_INVOKABLE void save();

    // The message for a name, empty when accepted.
    static QString checkName(const QString &name);

Q_SIGNALS:
    void modeChanged();
    void nameChanged();
    void nameErrorChanged();
    void selectionChanged();
    void pickerChanged();
    void pickedChanged();
    // The available families have been read (or failed).
    void loaded();
    // The form is done and closes with `result` (true: saved).
    void finished(const QVariant &result);
    // One save finished, successfully or not.
    void saveFinished(bool ok);

protected:
    // The families that may be chosen are read.
    void start() override;

private:
    QCoro::Task<> fetchAvailableSubscribers();
    QCoro::Task<> saveForm();

    std::optional<Contractor> m_record;
    QString m_name;
    QString m_nameError;
    QList<Subscriber> m_available;
    QList<Subscriber> m_selected;
    QSet<QString> m_picked; // the drop-down's ticks
    QString m_search;
    int m_pickRevision = 0;
};
