/*
 * Holds the state of a form that creates or edits a contractor and the families linked to him. The
 * families on offer are read first, and the form is busy until that read ends. Three sets then
 * work together: the families on offer, the field's current choice, and the ticks, which are a
 * draft copied from the choice on opening and merged back on confirming. Saving checks the name,
 * then sends its requests one after another, comparing the choice with the record as it was loaded
 * to find which links to add or remove.
 */
#include "presentation/screens/contractors/AddEditContractorViewModel.h"

#include "providers/MessageBar.h"
#include "services/ContractorService.h"
#include "services/Services.h"
#include "services/SubscriberService.h"

#include <QPointer>

namespace {

QVariantMap chipOf(const Subscriber &s)
{
    return {{QStringLiteral("id"), s.id}, {QStringLiteral("name"), s.headOfHouseholdName}};
}

} // namespace

AddEditContractorViewModel::AddEditContractorViewModel(QObject *parent) : ScreenViewModel(parent)
{
    setBusy(true);
}

QVariant AddEditContractorViewModel::contractor() const
{
    return m_record ? QVariant::fromValue(*m_record) : QVariant();
}

void AddEditContractorViewModel::setContractor(const QVariant &value)
{
    // Anything that does not hold a Contractor means add mode; if no record was set either,
    // nothing changes and no signal goes out.
    if (!value.isValid() || value.isNull() || !value.canConvert<Contractor>()) {
        if (!m_record)
            return;
        m_record.reset();
        m_selected.clear();
    } else {
        m_record = value.value<Contractor>();
        m_name = m_record->name;
        // A working copy: m_record keeps the families as loaded, and the save compares against
        // them.
        m_selected = m_record->subscribers;
        Q_EMIT nameChanged();
    }
    Q_EMIT modeChanged();
    Q_EMIT selectionChanged();
}

QStringList AddEditContractorViewModel::selectedIds() const
{
    QStringList ids;
    ids.reserve(m_selected.size());
    for (const Subscriber &s : m_selected)
        ids.append(s.id);
    return ids;
}

QVariantList AddEditContractorViewModel::chips() const
{
    QVariantList out;
    out.reserve(m_selected.size());
    for (const Subscriber &s : m_selected)
        out.append(chipOf(s));
    return out;
}

QVariantList AddEditContractorViewModel::pickerEntries() const
{
    QVariantList out;
    for (const Subscriber &s : m_available) {
        // An empty search lets every available family through.
        if (!m_search.isEmpty() && !subscriberMatches(s, m_search))
            continue;
        out.append(QVariantMap{
            {QStringLiteral("id"), s.id},
            {QStringLiteral("name"), s.headOfHouseholdName},
            {QStringLiteral("card"), s.rationCardNumber},
        });
    }
    return out;
}

void AddEditContractorViewModel::start()
{
    fetchAvailableSubscribers();
}

QCoro::Task<> AddEditContractorViewModel::fetchAvailableSubscribers()
{
    setBusy(true);
    // The record's id is read here, so the contractor must be set before start() runs; add mode
    // passes an empty id.
    auto task = services()->contractors()->availableFamilies(m_record ? m_record->id : QString());
    auto read = co_await step(std::move(task));
    if (read.gone())
        co_return;
    if (read.done())
        m_available = std::move(*read);
    else
        messageBar()->failure(QStringLiteral("خطأ في جلب العوائل: ") + read.error());
    // Reached after a failed read too: the form becomes usable with nothing new on offer, and
    // loaded() still fires.
    setBusy(false);
    Q_EMIT pickerChanged();
    Q_EMIT loaded();
}

void AddEditContractorViewModel::removeChip(const QString &id)
{
    const auto before = m_selected.size();
    m_selected.removeIf([&id](const Subscriber &s) { return s.id == id; });
    if (m_selected.size() != before)
        Q_EMIT selectionChanged();
}

void AddEditContractorViewModel::openPicker()
{
    // Ticks left from an opening that was not confirmed are dropped here.
    m_picked.clear();
    for (const Subscriber &s : std::as_const(m_selected))
        m_picked.insert(s.id);
    m_search.clear();
    // isPicked() is a plain call without a notify signal, so bindings re-evaluate it only through
    // this counter.
    ++m_pickRevision;
    Q_EMIT pickerChanged();
    Q_EMIT pickedChanged();
}

void AddEditContractorViewModel::setPickerSearch(const QString &text)
{
    if (text == m_search)
        return;
    m_search = text;
    Q_EMIT pickerChanged();
}

void AddEditContractorViewModel::setPicked(const QString &id, bool on)
{
    if (on == m_picked.contains(id))
        return;
    if (on)
        m_picked.insert(id);
    else
        m_picked.remove(id);
    ++m_pickRevision;
    Q_EMIT pickedChanged();
}

// With A and B chosen, B and C on offer and A and C ticked, A stays because it is not on offer, B
// goes and C is added: the result is A, C. If nothing could be read, the whole choice stays.
void AddEditContractorViewModel::confirmPicker()
{
    // A chosen family the drop-down does not offer (one suspended since it was
    // linked) could not be unticked there: it stays, and leaves only by its chip.
    QSet<QString> offered;
    for (const Subscriber &s : std::as_const(m_available))
        offered.insert(s.id);
    QList<Subscriber> chosen;
    for (const Subscriber &s : std::as_const(m_selected))
        if (!offered.contains(s.id))
            chosen.append(s);
    for (const Subscriber &s : std::as_const(m_available))
        if (m_picked.contains(s.id))
            chosen.append(s);
    m_selected = std::move(chosen);
    Q_EMIT selectionChanged();
}

QString AddEditContractorViewModel::checkName(const QString &name)
{
    return name.trimmed().isEmpty() ? QStringLiteral("الاسم مطلوب") : QString();
}

void AddEditContractorViewModel::save()
{
    saveForm();
}

namespace {

// The requests of one save, in their order. They go on while the view-model
// lives, also after its screen was taken off the stack: a contractor written
// without his families would be half a save.
QCoro::Task<> writeContractor(QPointer<QObject> alive, ContractorService *contractors,
                              SubscriberService *families, std::optional<Contractor> record, QString name,
                              QStringList chosen)
{
    // Adding needs two steps, since the families can be linked only once the new id is known.
    if (!record) {
        auto insert = contractors->addContractor(name);
        const QString id = co_await insert;
        if (!alive)
            co_return;
        auto link = families->setContractor(chosen, id); // no request when nobody is chosen
        co_await link;
        co_return;
    }
    const QString id = record->id;
    QStringList before;
    for (const Subscriber &s : std::as_const(record->subscribers))
        before.append(s.id);
    // With families 1 and 2 before and 2 and 3 chosen, added is 3 and removed is 1; family 2
    // causes no request.
    QStringList added, removed;
    for (const QString &f : chosen)
        if (!before.contains(f))
            added.append(f);
    for (const QString &f : std::as_const(before))
        if (!chosen.contains(f))
            removed.append(f);
    auto rename = contractors->renameContractor(id, name);
    co_await rename;
    if (!alive)
        co_return;
    // Linking before unlinking; each one request, none when empty.
    auto link = families->setContractor(added, id);
    co_await link;
    if (!alive)
        co_return;
    // An empty contractor id is what unlinks a family.
    auto unlink = families->setContractor(removed, QString());
    co_await unlink;
}

} // namespace

QCoro::Task<> AddEditContractorViewModel::saveForm()
{
    // Also blocks a second save while one is running or the families are still being read.
    if (busy())
        co_return;
    m_nameError = checkName(m_name);
    // Emitted for a valid name as well, so that an earlier message disappears.
    Q_EMIT nameErrorChanged();
    if (!m_nameError.isEmpty())
        co_return;
    setBusy(true);
    // Record, name and ids are passed by value, so the coroutine owns its copies across every
    // suspension and later edits to the form do not reach it.
    auto task = writeContractor(this, services()->contractors(), services()->subscribers(), m_record,
                                m_name.trimmed(), selectedIds());
    const auto saved = co_await step(std::move(task));
    if (saved.gone())
        co_return;
    if (saved.failed()) {
        messageBar()->failure(QStringLiteral("فشل الحفظ: ") + saved.error());
        // Only a failure clears busy here, letting the user try again; after a success it stays
        // set while the form closes.
        setBusy(false);
        Q_EMIT saveFinished(false);
        co_return;
    }
    Q_EMIT saveFinished(true);
    Q_EMIT finished(true);
}
