/*
 * Gives Qt's accessibility tree a separate entry for text inputs that declare an `accessibleName`
 * property. Constructing PasswordAccessible installs a factory; Qt calls it for an object it needs
 * an interface for, and a null answer passes the object on to the next factory. The entry stores
 * nothing of its own: it reads the item's properties at each query, so a changed echo mode, focus
 * or text shows without any update.
 */
#include "PasswordAccessible.h"

#include <QAccessible>
#include <QAccessibleObject>
#include <QQuickItem>
#include <QQuickWindow>

namespace {

// A field that asks for it: its echo mode is set after the field is made, when
// the tree may already hold its interface, so the interface follows the mode.
bool wantsInterface(const QObject *object)
{
    // An undeclared property reads as an invalid QVariant, so a field without `accessibleName`
    // keeps Qt's own interface.
    return object->inherits("QQuickTextInput") && object->property("accessibleName").isValid();
}

bool isPassword(const QObject *object)
{
    const int echo = object->property("echoMode").toInt();
    return echo == 2 /* Password */ || echo == 3 /* PasswordEchoOnEdit */;
}

class PasswordFieldInterface : public QAccessibleObject, public QAccessibleTextInterface
{
public:
    explicit PasswordFieldInterface(QQuickItem *item) : QAccessibleObject(item) {}

    // The cast holds because the constructor takes nothing but a QQuickItem.
    QQuickItem *item() const { return static_cast<QQuickItem *>(object()); }

    QWindow *window() const override { return item()->window(); }

    QAccessibleInterface *parent() const override
    {
        QQuickItem *up = item()->parentItem();
        if (!up)
            return nullptr;
        // The window's root items are not in the tree: the window stands for them.
        if (item()->window() && up == item()->window()->contentItem())
            return QAccessible::queryAccessibleInterface(item()->window());
        return QAccessible::queryAccessibleInterface(up);
    }
    QAccessibleInterface *child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface *) const override { return -1; }

    QAccessible::Role role() const override { return QAccessible::EditableText; }

    QAccessible::State state() const override
    {
        QAccessible::State s;
        // Read anew on each call: a field switched from mode 2 to mode 0 stops being a password
        // entry here, while its role stays EditableText.
        s.passwordEdit = isPassword(item());
        s.editable = true;
        s.focusable = true;
        s.focused = item()->hasActiveFocus();
        s.disabled = !item()->isEnabled();
        s.readOnly = item()->property("readOnly").toBool();
        if (!item()->window() || !item()->window()->isVisible() || !item()->isVisible() ||
            qFuzzyIsNull(item()->opacity()))
            s.invisible = true;
        return s;
    }

    QRect rect() const override
    {
        if (!item()->window() || !item()->isVisible())
            return {};
        const QPointF topLeft = item()->mapToScene(QPointF(0, 0));
        return QRect(item()->window()->mapToGlobal(topLeft.toPoint()),
                     QSize(int(item()->width()), int(item()->height())));
    }

    QString text(QAccessible::Text t) const override
    {
        switch (t) {
        case QAccessible::Name:
            return item()->property("accessibleName").toString();
        case QAccessible::Value:
            return shown();
        default:
            return {};
        }
    }

    void *interface_cast(QAccessible::InterfaceType type) override
    {
        // The two bases lie at different addresses in the object, and the caller gets a bare void
        // pointer, so the cast to the text base has to happen here.
        if (type == QAccessible::TextInterface)
            return static_cast<QAccessibleTextInterface *>(this);
        return QAccessibleObject::interface_cast(type);
    }

    // The text interface: what is drawn on screen, so a password only as its bullets.
    void selection(int, int *start, int *end) const override { *start = *end = 0; }
    int selectionCount() const override { return 0; }
    // The editing calls do nothing, so an assistive tool can read the field but not move its
    // cursor or selection.
    void addSelection(int, int) override {}
    void removeSelection(int) override {}
    void setSelection(int, int, int) override {}
    int cursorPosition() const override { return item()->property("cursorPosition").toInt(); }
    void setCursorPosition(int) override {}
    QString text(int start, int end) const override { return shown().mid(start, end - start); }
    int characterCount() const override { return int(shown().size()); }
    QRect characterRect(int) const override { return {}; }
    int offsetAtPoint(const QPoint &) const override { return -1; }
    void scrollToSubstring(int, int) override {}
    QString attributes(int, int *start, int *end) const override
    {
        *start = *end = 0;
        return {};
    }

private:
    // The sole source of the field's text for the tree; it must stay on `displayText`, since
    // `text` holds the clear password. For five typed characters drawn as bullets,
    // characterCount() gives 5 and text(1, 3) gives mid(1, 2), two bullets.
    QString shown() const { return item()->property("displayText").toString(); }
};

// Qt's accessibility cache owns the interface returned here and keeps it for the object.
QAccessibleInterface *passwordFieldFactory(const QString &, QObject *object)
{
    auto *item = qobject_cast<QQuickItem *>(object);
    if (!item || !wantsInterface(item))
        return nullptr;
    return new PasswordFieldInterface(item);
}

} // namespace

PasswordAccessible::PasswordAccessible(QObject *parent) : QObject(parent)
{
    // Installed after Qt Quick's own factory (the window exists by now): the
    // factory installed last is asked first.
    QAccessible::installFactory(passwordFieldFactory);
}
