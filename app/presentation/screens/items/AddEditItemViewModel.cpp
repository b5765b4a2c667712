#include "AddEditItemViewModel.h"

#include "AppObjects.h"
#include "data/QuotaText.h"
#include "presentation/ScreenGuard.h"
#include "providers/MessageBar.h"
#include "services/Services.h"

#include <QDateTime>
#include <optional>

AddEditItemViewModel::AddEditItemViewModel(QObject *parent)
    : QObject(parent), m_service(AppObjects::services()->items())
{
}

void AddEditItemViewModel::setServices(Services *services)
{
    m_service = services->items();
}

QVariant AddEditItemViewModel::item() const
{
    return m_editing ? QVariant::fromValue(*m_editing) : QVariant();
}

void AddEditItemViewModel::setItem(const QVariant &item)
{
    if (!item.canConvert<Item>())
        return; // nothing given: a new material, with the defaults
    m_editing = item.value<Item>();
    m_name = m_editing->name;
    m_adultQuota = quota::format(m_editing->adultQuota);
    m_childQuota = quota::format(m_editing->childQuota);
    m_unit = m_editing->unit;
    Q_EMIT itemChanged();
    Q_EMIT textsChanged();
}

QString AddEditItemViewModel::title() const
{
    return isEditing() ? QStringLiteral("تعديل مادة") : QStringLiteral("إضافة مادة جديدة");
}

bool AddEditItemViewModel::validate()
{
    m_nameError = m_name.isEmpty() ? QStringLiteral("الرجاء إدخال اسم المادة") : QString();
    m_adultQuotaError = m_adultQuota.isEmpty() ? QStringLiteral("الرجاء إدخال حصة البالغ") : QString();
    m_unitError = m_unit.isEmpty() ? QStringLiteral("الرجاء إدخال وحدة القياس") : QString();
    Q_EMIT errorsChanged();
    return m_nameError.isEmpty() && m_adultQuotaError.isEmpty() && m_unitError.isEmpty();
}

void AddEditItemViewModel::setSaving(bool saving)
{
    if (m_saving == saving)
        return;
    m_saving = saving;
    Q_EMIT savingChanged();
}

void AddEditItemViewModel::saveItem()
{
    // A second tap while the first save runs would store the material twice.
    if (m_saving)
        return;
    if (!validate())
        return;
    const QString userId = m_service->currentUserId();
    if (userId.isEmpty()) {
        AppObjects::messageBar()->failure(QStringLiteral("خطأ: المستخدم غير مسجل"));
        return;
    }

    // Editing starts from the loaded material so that its id, owner, creation
    // time and the stored form of unchanged quotas carry over.
    Item item = m_editing ? *m_editing : Item();
    if (!m_editing) {
        item.id.clear();
        item.userId = userId;
        item.createdAt = QDateTime::currentDateTime();
    }
    item.name = m_name;
    item.adultQuota = quota::parse(m_adultQuota);
    item.childQuota = quota::parse(m_childQuota);
    item.unit = m_unit;
    runSave(std::move(item), isEditing());
}

QCoro::Task<> AddEditItemViewModel::runSave(Item item, bool editing)
{
    ScreenGuard guard(this);
    setSaving(true);
    std::optional<QString> failure;
    try {
        if (editing)
            co_await m_service->updateItem(std::move(item));
        else
            co_await m_service->addItem(std::move(item));
    } catch (const sb::BackendError &e) {
        failure = e.message();
    } catch (const std::exception &e) {
        failure = QString::fromUtf8(e.what());
    }
    if (!guard)
        co_return; // the form was closed meanwhile
    setSaving(false);
    if (failure) {
        AppObjects::messageBar()->failure(QStringLiteral("حدث خطأ أثناء الحفظ: ") + *failure);
        co_return;
    }
    Q_EMIT saved();
}
