#pragma once

#include "presentation/ScreenViewModel.h"
#include "services/ItemService.h"

#include <QCoroTask>
#include <QString>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

// The material form: adds a material, or edits the one it was given. Four
// texts: name, adult quota, child quota and unit; the child quota has no field
// but is loaded and saved. Fields are checked only on save, and only for being
// empty: blanks count as content and nothing is trimmed.
class AddEditItemViewModel : public ScreenViewModel
{
    Q_OBJECT
    QML_ELEMENT
    // The material to edit (an Item), or nothing to add one. Set once, when the form opens.
    Q_PROPERTY(QVariant item READ item WRITE setItem NOTIFY itemChanged)
    Q_PROPERTY(bool isEditing READ isEditing NOTIFY itemChanged)
    Q_PROPERTY(QString title READ title NOTIFY itemChanged)
    Q_PROPERTY(QString name MEMBER m_name NOTIFY textsChanged)
    Q_PROPERTY(QString adultQuota MEMBER m_adultQuota NOTIFY textsChanged)
    Q_PROPERTY(QString childQuota MEMBER m_childQuota NOTIFY textsChanged)
    Q_PROPERTY(QString unit MEMBER m_unit NOTIFY textsChanged)
    // Each field's message after the last save attempt, empty when it passed.
    Q_PROPERTY(QString nameError READ nameError NOTIFY errorsChanged)
    Q_PROPERTY(QString adultQuotaError READ adultQuotaError NOTIFY errorsChanged)
    Q_PROPERTY(QString unitError READ unitError NOTIFY errorsChanged)
    // A save is under way; further saves are ignored meanwhile.
    Q_PROPERTY(bool saving READ busy NOTIFY busyChanged)

public:
    explicit AddEditItemViewModel(QObject *parent = nullptr);

    QVariant item() const;
    void setItem(const QVariant &item);
    bool isEditing() const { return m_editing.has_value(); }
    QString title() const;
    QString nameError() const { return m_nameError; }
    QString adultQuotaError() const { return m_adultQuotaError; }
    QString unitError() const { return m_unitError; }

    Q_INVOKABLE void saveItem();

Q_SIGNALS:
    void itemChanged();
    void textsChanged();
    void errorsChanged();
    // The material was stored: the form closes.
    void saved();

private:
    bool validate();
    QCoro::Task<> runSave(Item item, bool editing);

    std::optional<Item> m_editing;
    QString m_name;
    QString m_adultQuota;
    QString m_childQuota;
    QString m_unit = QStringLiteral("كيلو");
    QString m_nameError;
    QString m_adultQuotaError;
    QString m_unitError;
};
