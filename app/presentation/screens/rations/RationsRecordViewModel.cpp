/*
 * Loads the recorded rations for a list and turns them into the maps its cards show. runLoad()
 * fills m_rations and fillRows() then builds m_rows from it in the same order, so one index finds
 * both a card and its ration. Two signals of the ration service keep the list current: a
 * correction edits the held rations in place, a change of state loads them again.
 */
#include "RationsRecordViewModel.h"

#include "services/RationService.h"
#include "services/Services.h"

#include <QHash>
#include <optional>

RationsRecordViewModel::RationsRecordViewModel(QObject *parent) : ScreenViewModel(parent)
{
    // Nothing shown yet: the screen is busy until its first load ends.
    setBusy(true);
}

void RationsRecordViewModel::load()
{
    runLoad();
}

QVariant RationsRecordViewModel::rationAt(int index) const
{
    if (index < 0 || index >= m_rations.size())
        return {};
    return QVariant::fromValue(m_rations.at(index));
}

void RationsRecordViewModel::start()
{
    RationService *service = services() ? services()->rations() : nullptr;
    if (!service)
        return;
    // The rows carry no quantities, so changing m_rations is enough and changed() is not emitted;
    // the next rationAt() hands out the new figures.
    connect(service, &RationService::quantitiesCorrected, this,
            [this](const QString &rationId, const sb::Json &itemQuantities) {
                for (Ration &r : m_rations)
                    if (r.id == rationId)
                        r.itemQuantities = itemQuantities;
            });
    // A ration closed or reopened from its details: the list reads the
    // state as stored (its time is the backend's).
    connect(service, &RationService::stateChanged, this, [this] { load(); });
}

void RationsRecordViewModel::fillRows()
{
    // Counted in a pass of its own, since a row must know whether a later ration shares its
    // number. Numbers are compared trimmed: "12" and "12 " make 2 under "12", and both rows get
    // their recorded time.
    QHash<QString, int> perNumber;
    for (const Ration &r : std::as_const(m_rations))
        ++perNumber[r.rationNumber.trimmed()];
    m_rows.clear();
    m_rows.reserve(m_rations.size());
    for (const Ration &r : std::as_const(m_rations)) {
        const bool shared = perNumber.value(r.rationNumber.trimmed()) > 1;
        m_rows.append(
            QVariantMap{{QStringLiteral("rationNumber"), r.rationNumber},
                        {QStringLiteral("dateText"), r.rationDate.toString(QStringLiteral("yyyy-MM-dd"))},
                        {QStringLiteral("closed"), r.closed()},
                        {QStringLiteral("recordedText"),
                         shared ? QStringLiteral("سُجّلت في \u2066") +
                                      r.createdAt.toLocalTime().toString(QStringLiteral("yyyy-MM-dd hh:mm")) +
                                      QStringLiteral("\u2069")
                                : QString()}});
    }
}

QCoro::Task<> RationsRecordViewModel::runLoad()
{
    // If load 2 begins while load 1 still waits, load 1 finds 1 != 2 after its read and leaves the
    // list, the error and the busy flag to load 2.
    const int generation = ++m_generation;
    setBusy(true);
    m_error.clear();
    Q_EMIT changed();

    RationService *service = services() ? services()->rations() : nullptr;
    std::optional<QList<Ration>> loaded;
    QString failure;
    if (!service || service->currentUserId().isEmpty()) {
        failure = QStringLiteral("المستخدم غير مسجل");
        if (isGone())
            co_return;
    } else {
        auto read = co_await step(service->rationsNewestFirst());
        if (read.gone())
            co_return;
        if (read.failed())
            failure = read.error();
        else
            loaded = std::move(*read);
    }
    if (generation != m_generation)
        co_return;
    if (loaded) {
        m_rations = *loaded;
        fillRows();
    } else {
        // A failed load empties the list as well, so that old cards do not stand under the error.
        m_rations.clear();
        m_rows.clear();
        m_error = QStringLiteral("حدث خطأ: ") + failure;
    }
    setBusy(false);
    Q_EMIT changed();
}
