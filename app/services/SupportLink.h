#pragma once

#include <QObject>
#include <QString>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QJSEngine;

// The WhatsApp chat with technical support, offered by the sign-in screen and
// the home screen. The address is the click-to-chat address from the settings,
// the support number, and the greeting as the "text" query parameter.
//
// From QML:  SupportLink.open()
class SupportLink : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    // The greeting the chat opens with.
    static QString message();
    // `chatAddress` + `number` + "?text=" + the percent-encoded greeting.
    static QUrl chatUrl(const QString &chatAddress, const QString &number);
    // The address for the settings of this run.
    Q_INVOKABLE static QUrl url();

    // Asks the platform to open the chat in the application that handles it.
    // When it cannot, the message bar says so (default colour) and this
    // returns false.
    Q_INVOKABLE static bool open();

    static SupportLink *create(QQmlEngine *, QJSEngine *);

private:
    using QObject::QObject;
};
