#pragma once

#include <QObject>
#include <QQmlEngine>

// Qt 6.4 hides the accessible name of every field in a password echo mode (its
// QQuickAccessibleAttached::name() answers nothing once the field is a password
// edit), so a screen reader announces "password text" with no label. Placed
// once in the window, this gives a text field that declares an
// `accessibleName` property its own accessible interface: an entry named by
// that property, a password entry while its echo mode hides the text, whose
// text reaches the tree only as drawn on screen (Qt 6.4's own interface hands
// the clear password to the tree).
//
//     TextField {
//         echoMode: TextInput.Password
//         readonly property string accessibleName: "كلمة المرور"
//         Accessible.name: accessibleName
//     }
class PasswordAccessible : public QObject
{
    Q_OBJECT
    QML_ELEMENT

public:
    explicit PasswordAccessible(QObject *parent = nullptr);
};
