#include "AddEditItemViewModel.h"

#include "data/QuotaText.h"
#include "data/TypedNumber.h"

#include <QDateTime>

AddEditItemViewModel::AddEditItemViewModel(QObject *parent) : ScreenViewModel(parent) {}

QVariant AddEditItemViewModel::item() const
{
    return m_editing ? QVariant::fromValue(*m_editing) : QVariant();
}

void AddEditItemViewModel::setItem(const QVariant &item)
{
    if (!item.canConvert<Item>())
        return; // nothing given: a new material, with the defaults
    // From here on isEditing is true, so saveItem starts from this copy instead of an empty
    // record.
    m_editing = item.value<Item>();
    m_name = m_editing->name;
    // A stored quota of 2 becomes the text "2.0", which saveItem parses back to 2.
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
    // A quota is never stored as a number other than the one typed: what the
    // reader refuses is told under the field.
    m_adultQuotaError = m_adultQuota.isEmpty() ? QStringLiteral("الرجاء إدخال حصة البالغ")
                                               : typed::readNumber(m_adultQuota).message();
    m_unitError = m_unit.isEmpty() ? QStringLiteral("الرجاء إدخال وحدة القياس") : QString();
    Q_EMIT errorsChanged();
    return m_nameError.isEmpty() && m_adultQuotaError.isEmpty() && m_unitError.isEmpty();
}

void AddEditItemViewModel::saveItem()
{
    // A second tap while the first save runs would store the material twice.
    if (busy())
        return;
    if (!validate())
        return;
    const QString userId = services()->items()->currentUserId();
    if (userId.isEmpty()) {
        messageBar()->failure(QStringLiteral("خطأ: المستخدم غير مسجل"));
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
    item.adultQuota = *typed::readNumber(m_adultQuota).value;
    // The child quota has no field: what it held is kept, a new material's is 0.
    item.childQuota = typed::readNumber(m_childQuota).value.value_or(0);
    item.unit = m_unit;
    runSave(std::move(item), isEditing());
}

QCoro::Task<> AddEditItemViewModel::runSave(Item item, bool editing)
{
    setBusy(true);
    ItemService *items = services()->items();
    auto save = editing ? items->updateItem(std::move(item)) : items->addItem(std::move(item));
    const auto done = co_await step(std::move(save));
    if (done.gone())
        co_return;
    setBusy(false);
    if (done.failed()) {
        messageBar()->failure(QStringLiteral("حدث خطأ أثناء الحفظ: ") + done.error());
        co_return;
    }
    Q_EMIT saved();
}
