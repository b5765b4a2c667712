/*
 * Works out which of the guide's steps are done from what the account holds, and remembers where
 * the agent stopped. start() restores the saved place, then load() reads the profile, materials,
 * families and latest ration into the members isDone() judges by. Skips and moves change
 * m_progress, and keep() writes it and tells the screen. Until a first load succeeds, no step
 * counts as done.
 */
#include "GuideViewModel.h"

#include "data/models/Item.h"
#include "data/models/Profile.h"
#include "data/models/Ration.h"
#include "data/models/Subscriber.h"
#include "services/ItemService.h"
#include "services/ProfileService.h"
#include "services/RationService.h"
#include "services/SubscriberService.h"

#include <QLocale>
#include <QVariantMap>

GuideViewModel::GuideViewModel(QObject *parent) : ScreenViewModel(parent) {}

void GuideViewModel::start()
{
    m_userId = services()->profiles()->currentUserId();
    m_progress = GuideProgress::read(m_userId);
    // The saved place shows at once, before the account has answered.
    Q_EMIT changed();
    // No advance here: the guide opens at the saved step even when its work is already there.
    load(false);
}

void GuideViewModel::refresh()
{
    if (services())
        load(true);
}

QStringList GuideViewModel::states() const
{
    QStringList out;
    // Done is asked before skipped, so a skipped step whose work turns up reads "done".
    for (int i = 0; i < stepCount; ++i)
        out << (isDone(i)                        ? QStringLiteral("done")
                : m_progress.skipped.contains(i) ? QStringLiteral("skipped")
                                                 : QStringLiteral("open"));
    return out;
}

bool GuideViewModel::isDone(int index) const
{
    switch (index) {
    case 0:
        return !m_agentName.trimmed().isEmpty();
    case 1:
        return m_itemCount > 0;
    case 2:
        return m_familyCount > 0;
    case 3:
        return m_rationCount > 0;
    }
    // An index outside the four steps is never done.
    return false;
}

void GuideViewModel::skip()
{
    const int current = m_progress.step;
    // The list holds a step once at most, and no step already done; keep(), at the end of
    // moveOnFrom(), writes the addition.
    if (!m_progress.skipped.contains(current) && !isDone(current))
        m_progress.skipped.append(current);
    moveOnFrom(current);
}

void GuideViewModel::goTo(int index)
{
    if (index < 0 || index >= stepCount)
        return;
    m_progress.step = index;
    // Going to a step reopens a finished guide.
    m_progress.finished = false;
    keep();
}

// The next step after `index` that is neither done nor skipped; else the
// first skipped one left; else the guide is through.
void GuideViewModel::moveOnFrom(int index)
{
    for (int i = index + 1; i < stepCount; ++i) {
        if (!isDone(i) && !m_progress.skipped.contains(i)) {
            m_progress.step = i;
            keep();
            return;
        }
    }
    // From the start again, this time taking skipped steps too. With 0 and 3 done, 1 skipped and 2
    // just left, it goes to 1. `index` itself is passed over, so leaving the last undone step
    // finishes the guide.
    for (int i = 0; i < stepCount; ++i) {
        if (!isDone(i) && i != index) {
            m_progress.step = i;
            keep();
            return;
        }
    }
    m_progress.finished = true;
    keep();
}

void GuideViewModel::keep()
{
    try {
        GuideProgress::write(m_userId, m_progress);
    } catch (const std::exception &e) {
        messageBar()->failure(QStringLiteral("حدث خطأ: ") + sb::errorText(e));
    }
    // Sent even when the write failed: the screen follows m_progress in memory.
    Q_EMIT changed();
}

QCoro::Task<> GuideViewModel::load(bool advance)
{
    if (busy())
        co_return;
    setBusy(true);
    const auto profile = co_await step(services()->profiles()->getProfile());
    // Once the screen is gone, no member may be touched, so each wait is followed by this check.
    if (profile.gone())
        co_return;
    const auto items = co_await step(services()->items()->currentItems());
    if (items.gone())
        co_return;
    const auto families = co_await step(services()->subscribers()->servedFamilies());
    if (families.gone())
        co_return;
    const auto latest = co_await step(services()->rations()->latestRationId());
    if (latest.gone())
        co_return;
    setBusy(false);
    // The first error is shown and the earlier figures all stay, so a failed read never mixes old
    // and new counts.
    for (const QString &error : {profile.error(), items.error(), families.error(), latest.error()}) {
        if (!error.isEmpty()) {
            messageBar()->failure(QStringLiteral("حدث خطأ: ") + error);
            co_return;
        }
    }
    m_agentName = profile->fullName;
    m_itemCount = int(items->size());
    m_familyCount = int(families->size());
    m_personCount = 0;
    for (const Subscriber &s : *families)
        m_personCount += s.familySize();
    // Only whether there is a ration matters to isDone(), not how many.
    m_rationCount = latest->has_value() ? 1 : 0;
    m_due.clear();
    for (const Item &item : *items) {
        const double due = item.adultQuota * m_personCount;
        QVariantMap row;
        row[QStringLiteral("name")] = item.name;
        // Twelve significant digits hide binary rounding: 0.1 × 3 prints as 0.3.
        row[QStringLiteral("due")] = QLocale::c().toString(due, 'g', 12) + QLatin1Char(' ') + item.unit;
        m_due.append(row);
    }
    // A step whose work is there is no longer a skipped one.
    for (int i = 0; i < stepCount; ++i) {
        if (isDone(i))
            m_progress.skipped.removeAll(i);
    }
    // moveOnFrom() announces the change through keep(), so the signal is sent here only when the
    // guide stays where it is.
    if (advance && isDone(m_progress.step))
        moveOnFrom(m_progress.step);
    else
        Q_EMIT changed();
}
