/*
 * Reads the hand-overs of one family and turns them into display rows when QML asks for them. The
 * records are kept as read, and the ration numbers are looked up while the rows are built, so
 * either can arrive first. After start(), a delivery write leads back to load(), and reload()
 * keeps the answer of the newest read.
 */
#include "presentation/screens/subscriber_details/FamilyHandoversViewModel.h"

#include "printing/ReceiptDocument.h"
#include "providers/MessageBar.h"
#include "services/DeliveryService.h"
#include "services/Services.h"

#include <QStringList>

FamilyHandoversViewModel::FamilyHandoversViewModel(QObject *parent) : ScreenViewModel(parent) {}

void FamilyHandoversViewModel::setFamilyId(const QString &id)
{
    if (m_familyId == id)
        return;
    m_familyId = id;
    Q_EMIT familyIdChanged();
    if (services() && messageBar())
        load();
}

void FamilyHandoversViewModel::setRationNumbers(const QVariantMap &numbers)
{
    if (m_rationNumbers == numbers)
        return;
    m_rationNumbers = numbers;
    // The rows are built from this map, so announcing a change is enough to refresh them; nothing
    // is read from the service.
    Q_EMIT handoversChanged();
}

void FamilyHandoversViewModel::start()
{
    // Every merge and undo of this computer keeps a hand-over: read them
    // again after each.
    if (!m_watching) {
        // However often start() runs, the flag keeps one connection, so a write does not trigger
        // several reads.
        m_watching = true;
        connect(services()->deliveries(), &TableService::written, this, &FamilyHandoversViewModel::load);
    }
    load();
}

void FamilyHandoversViewModel::load()
{
    if (m_familyId.isEmpty() || !services() || isGone())
        return;
    reload();
}

QCoro::Task<> FamilyHandoversViewModel::reload()
{
    const int generation = ++m_generation;
    const QString familyId = m_familyId;
    auto read = services()->handovers()->handoversOfFamily(familyId);
    auto rows = co_await step(std::move(read));
    // A newer reload() has raised the counter in the meantime, so this answer may belong to the
    // previous family and is dropped.
    if (rows.gone() || generation != m_generation)
        co_return;
    if (rows.failed()) {
        messageBar()->failure(QStringLiteral("حدث خطأ في جلب سجل الاستلام: ") + rows.error());
        co_return;
    }
    m_handovers = *rows;
    Q_EMIT handoversChanged();
}

QString FamilyHandoversViewModel::whoText(const Handover &h)
{
    switch (h.kind) {
    case CollectedBy::Kind::Head:
        return QStringLiteral("رب الأسرة");
    case CollectedBy::Kind::Collector:
        return h.collectedName + QStringLiteral(" (مخوّل)");
    case CollectedBy::Kind::Other:
        return h.collectedName;
    case CollectedBy::Kind::Contractor:
        return QStringLiteral("المتعهد ") + h.collectedName;
    }
    return {};
}

QVariantList FamilyHandoversViewModel::handovers() const
{
    QVariantList out;
    for (const Handover &h : m_handovers) {
        QStringList names;
        for (auto it = h.items.begin(); it != h.items.end(); ++it) {
            // The name is looked up just in JSON objects. An item that is no object, or has no
            // "name" holding a string, is still listed, as a deleted material, so the row shows
            // that something was handed over.
            const auto name = it->is_object() ? it->find("name") : it->end();
            names.append(it->is_object() && name != it->end() && name->is_string()
                             ? QString::fromStdString(name->get<std::string>())
                             : QStringLiteral("مادة محذوفة"));
        }
        QVariantMap m;
        m.insert(QStringLiteral("when"), printing::ReceiptDocument::formatTime(h.at));
        // A ration missing from the map gives an empty text here.
        m.insert(QStringLiteral("ration"), m_rationNumbers.value(h.rationId).toString());
        m.insert(QStringLiteral("materials"), names.join(QStringLiteral("، ")));
        // A return replaces the collector in this column, whatever kind the hand-over has.
        m.insert(QStringLiteral("who"), h.takenBack ? QStringLiteral("أُعيدت إلى الوكيل") : whoText(h));
        m.insert(QStringLiteral("via"),
                 h.viaContractor ? QStringLiteral("عبر المتعهد") : QStringLiteral("عند الوكيل"));
        m.insert(QStringLiteral("takenBack"), h.takenBack);
        out.append(m);
    }
    return out;
}
