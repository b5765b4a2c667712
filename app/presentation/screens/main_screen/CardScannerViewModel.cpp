/*
 * Watches the key presses of the main screen's window and tells a scan from typing by its speed.
 * setScreen() and followWindow() keep the event filter on the right window, eventFilter() gathers
 * closely spaced characters in m_burst, and an Enter ending a long enough burst goes through
 * openCard() and lookUp() to familyFound. A change of window or of active empties the burst.
 */
#include "CardScannerViewModel.h"

#include "services/SubscriberService.h"

#include <QKeyEvent>

CardScannerViewModel::CardScannerViewModel(QObject *parent) : ScreenViewModel(parent)
{
    m_clock.start();
}

CardScannerViewModel::~CardScannerViewModel()
{
    if (m_window)
        m_window->removeEventFilter(this);
}

// An item may have no window yet or move to another later, so windowChanged is followed as well as
// the present window. A null screen, or an object that is no item, leaves no window filtered.
void CardScannerViewModel::setScreen(QObject *object)
{
    auto *screen = qobject_cast<QQuickItem *>(object);
    if (m_screen == screen)
        return;
    if (m_screen)
        disconnect(m_screen, nullptr, this, nullptr);
    m_screen = screen;
    if (m_screen)
        connect(m_screen, &QQuickItem::windowChanged, this, &CardScannerViewModel::followWindow);
    followWindow(m_screen ? m_screen->window() : nullptr);
    Q_EMIT screenChanged();
}

void CardScannerViewModel::followWindow(QQuickWindow *window)
{
    if (m_window == window)
        return;
    if (m_window)
        m_window->removeEventFilter(this);
    m_window = window;
    // Installed after the window's own keys (Enter on buttons and dialogs), so
    // a scan's Enter is seen first.
    if (m_window)
        m_window->installEventFilter(this);
    reset();
}

void CardScannerViewModel::setActive(bool active)
{
    if (m_active == active)
        return;
    m_active = active;
    reset();
    Q_EMIT activeChanged();
}

QString CardScannerViewModel::cardNumberOf(const QString &typed)
{
    QString out = typed.trimmed();
    // Digits are mapped by their offset in the block: U+0663 is 3 past U+0660 and becomes '3'.
    for (QChar &c : out) {
        const char16_t u = c.unicode();
        if (u >= 0x0660 && u <= 0x0669)
            c = QChar(u'0' + (u - 0x0660));
        else if (u >= 0x06F0 && u <= 0x06F9)
            c = QChar(u'0' + (u - 0x06F0));
    }
    return out;
}

void CardScannerViewModel::reset()
{
    m_burst.clear();
    m_lastAt = 0;
}

// When the key was pressed: the window system's stamp, so that keys queued
// behind a busy moment keep the pauses a person left between them.
qint64 CardScannerViewModel::timeOf(const QKeyEvent *key) const
{
    return key->timestamp() != 0 ? qint64(key->timestamp()) : m_clock.elapsed();
}

bool CardScannerViewModel::focusInDialog() const
{
    const QQuickItem *focus = m_window ? m_window->activeFocusItem() : nullptr;
    // A popup's contents sit under Qt's private class QQuickPopupItem, so the check climbs the
    // parents and goes by class name.
    for (const QQuickItem *item = focus; item; item = item->parentItem()) {
        if (item->inherits("QQuickPopupItem"))
            return true;
    }
    return false;
}

bool CardScannerViewModel::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_window || event->type() != QEvent::KeyPress)
        return ScreenViewModel::eventFilter(watched, event);
    auto *key = static_cast<QKeyEvent *>(event);
    if (!m_active || key->isAutoRepeat()) {
        reset();
        return false;
    }
    const qint64 at = timeOf(key);
    // A stamp behind the last one (another source of keys) starts afresh.
    const bool close = !m_burst.isEmpty() && at >= m_lastAt && at - m_lastAt <= maxGapMs;
    const auto modifiers = key->modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier);

    // Leaves m_burst and m_lastAt alone: a Shift between two characters neither breaks the burst
    // nor restarts its pause.
    if (key->key() == Qt::Key_Shift)
        return false; // a scanner's capital letters
    if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && modifiers == Qt::NoModifier) {
        const QString burst = m_burst;
        // The Enter must itself be close: 1234 with Enter 10 ms later is a scan, with Enter 200 ms
        // later it is typing and the Enter goes on.
        const bool scanned = close && burst.size() >= minLength && !focusInDialog();
        reset();
        if (!scanned)
            return false;
        openCard(burst);
        return true;
    }
    const QString text = key->text();
    if (modifiers != Qt::NoModifier || text.size() != 1 || !text.at(0).isPrint() || text.at(0).isSpace()) {
        reset();
        return false;
    }
    if (!close)
        m_burst.clear();
    m_burst += text;
    m_lastAt = at;
    return false;
}

void CardScannerViewModel::openCard(const QString &card)
{
    const QString number = cardNumberOf(card);
    if (number.isEmpty() || !services())
        return;
    lookUp(number);
}

// Takes the card by value, since the caller's string is gone once the coroutine is suspended.
QCoro::Task<> CardScannerViewModel::lookUp(QString card)
{
    const auto family = co_await step(services()->subscribers()->familyByCard(card));
    if (family.gone())
        co_return;
    if (family.failed()) {
        messageBar()->failure(QStringLiteral("حدث خطأ: ") + family.error());
        co_return;
    }
    // The step's result holds an optional of its own, empty when no family has the card.
    if (!family->has_value()) {
        messageBar()->warning(QStringLiteral("لا توجد عائلة تحمل البطاقة رقم ") + card);
        co_return;
    }
    Q_EMIT familyFound(QVariant::fromValue(**family));
}
