#include "WindowKeys.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QQmlContext>
#include <QQmlProperty>
#include <QQuickItem>

WindowKeys::WindowKeys(QObject *parent) : QObject(parent) {}

void WindowKeys::setWindow(QQuickWindow *window)
{
    if (m_window == window)
        return;
    if (m_window)
        m_window->removeEventFilter(this);
    m_window = window;
    if (m_window)
        m_window->installEventFilter(this);
    Q_EMIT windowChanged();
}

namespace {

bool isEnter(const QKeyEvent *key)
{
    const auto modifiers = key->modifiers() & ~Qt::KeypadModifier;
    return (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && modifiers == Qt::NoModifier;
}

// The item a dialog's parts hang from, found through its public parts.
QQuickItem *popupItemOf(QObject *dialog)
{
    for (const char *part : {"contentItem", "footer", "header", "background"}) {
        auto *item = dialog->property(part).value<QQuickItem *>();
        if (item && item->parentItem())
            return item->parentItem();
    }
    return nullptr;
}

// The role a dialog's button was given (DialogButtonBox.buttonRole); -1 when none.
int roleOf(QQuickItem *button)
{
    QQmlContext *context = qmlContext(button);
    if (!context)
        return -1;
    const QQmlProperty role(button, QStringLiteral("DialogButtonBox.buttonRole"), context);
    return role.isValid() ? role.read().toInt() : -1;
}

// The button that gives the dialog's main answer: the one in its button box
// with the accept or yes role, else the last one that is not a refusal (the
// house order puts the action after "إلغاء"). None when the dialog has no
// button box: its own content decides.
QQuickItem *mainButtonOf(QObject *dialog)
{
    QObject *box = dialog->property("footer").value<QQuickItem *>();
    if (!box || !box->inherits("QQuickDialogButtonBox"))
        return nullptr;
    enum
    {
        Accept = 0,
        Reject = 1,
        Yes = 5,
        No = 6
    };
    QQuickItem *last = nullptr;
    const int count = box->property("count").toInt();
    for (int i = 0; i < count; ++i) {
        QQuickItem *button = nullptr;
        QMetaObject::invokeMethod(box, "itemAt", Q_RETURN_ARG(QQuickItem *, button), Q_ARG(int, i));
        if (!button || !button->isVisible() || !button->isEnabled() ||
            !button->inherits("QQuickAbstractButton"))
            continue;
        const int role = roleOf(button);
        if (role == Accept || role == Yes)
            return button;
        if (role != Reject && role != No)
            last = button;
    }
    return last;
}

} // namespace

QObject *WindowKeys::openDialogFor(QQuickItem *focus) const
{
    QObject *root = m_window->contentItem();
    if (!root)
        return nullptr;
    QObject *modal = nullptr;
    const auto objects = root->findChildren<QObject *>();
    for (QObject *o : objects) {
        if (!o->inherits("QQuickDialog") || !o->property("opened").toBool())
            continue;
        QQuickItem *popupItem = popupItemOf(o);
        if (popupItem && focus && (popupItem == focus || popupItem->isAncestorOf(focus)))
            return o;
        if (o->property("modal").toBool())
            modal = o;
    }
    // A modal dialog opened without taking the focus still owns the keyboard.
    return modal;
}

bool WindowKeys::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_window || m_delivering || event->type() != QEvent::KeyPress)
        return QObject::eventFilter(watched, event);
    auto *key = static_cast<QKeyEvent *>(event);
    if (!isEnter(key))
        return false;

    QQuickItem *focus = m_window->activeFocusItem();
    if (focus && focus->inherits("QQuickAbstractButton")) {
        if (focus->isEnabled()) {
            QKeyEvent press(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
            QKeyEvent release(QEvent::KeyRelease, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
            QCoreApplication::sendEvent(m_window, &press);
            QCoreApplication::sendEvent(m_window, &release);
        }
        return true;
    }

    // Everyone else first: a multi-line field keeps its new line, a form its submit.
    // A modal dialog swallows every key that reaches it, so a one-line field's
    // Enter, or Enter on the dialog itself, counts as unused whatever came back.
    const bool unusedInDialog =
        focus && (focus->inherits("QQuickTextInput") || focus->inherits("QQuickPopupItem"));
    m_delivering = true;
    key->setAccepted(false);
    QCoreApplication::sendEvent(m_window, key);
    m_delivering = false;
    if (!key->isAccepted() || unusedInDialog) {
        if (QObject *dialog = openDialogFor(m_window->activeFocusItem())) {
            // As a click on it: its own handler runs, or the box's accept.
            if (QQuickItem *button = mainButtonOf(dialog))
                QMetaObject::invokeMethod(button, "clicked");
        }
    }
    return true;
}
