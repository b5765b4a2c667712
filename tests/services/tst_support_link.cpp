// Addresses handed to the desktop: only a scheme some application is
// registered for is opened, so that "opened" means someone will answer.

#include "DesktopHandlers.h"
#include "services/SupportLink.h"

#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QTest>

class UrlCatcher : public QObject
{
    Q_OBJECT
public:
    QList<QUrl> opened;
public Q_SLOTS:
    void open(const QUrl &url) { opened << url; }
};

class TestSupportLink : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void handlerLookup()
    {
        support::DesktopHandlers desktop;
        QVERIFY(!SupportLink::handlerRegistered(QStringLiteral("tel")));
        // Listed, but the application is not there.
        desktop.registerHandler(QStringLiteral("tel"), QStringLiteral("dialer.desktop"), false);
        QVERIFY(!SupportLink::handlerRegistered(QStringLiteral("tel")));
        // Listed and there; the scheme is matched whatever its case.
        desktop.registerHandler(QStringLiteral("tel"), QStringLiteral("softphone.desktop"));
        QVERIFY(SupportLink::handlerRegistered(QStringLiteral("tel")));
        QVERIFY(SupportLink::handlerRegistered(QStringLiteral("TEL")));
        QVERIFY(!SupportLink::handlerRegistered(QStringLiteral("https")));
        QVERIFY(!SupportLink::handlerRegistered(QString()));

        // The system's cache of associations counts as well.
        QDir(desktop.path()).mkpath(QStringLiteral("share/applications"));
        QFile cache(desktop.path() + QStringLiteral("/share/applications/mimeinfo.cache"));
        QVERIFY(cache.open(QIODevice::WriteOnly));
        cache.write("[MIME Cache]\nx-scheme-handler/https=browser.desktop;\n");
        cache.close();
        QFile app(desktop.path() + QStringLiteral("/share/applications/browser.desktop"));
        QVERIFY(app.open(QIODevice::WriteOnly));
        app.close();
        QVERIFY(SupportLink::handlerRegistered(QStringLiteral("https")));
    }

    // A desktop that would "open" anything (a browser taking every address,
    // here the catcher) is not asked for a scheme nobody handles.
    void openOnlyWithAHandler()
    {
        support::DesktopHandlers desktop;
        UrlCatcher catcher;
        QDesktopServices::setUrlHandler(QStringLiteral("tel"), &catcher, "open");
        const QUrl call(QStringLiteral("tel:07700000000"));
        QVERIFY(!SupportLink::openExternally(call));
        QVERIFY(catcher.opened.isEmpty());

        desktop.registerHandler(QStringLiteral("tel"), QStringLiteral("softphone.desktop"));
        QVERIFY(SupportLink::openExternally(call));
        QCOMPARE(catcher.opened, QList<QUrl>{call});
        QDesktopServices::unsetUrlHandler(QStringLiteral("tel"));
    }
};

QTEST_MAIN(TestSupportLink)
#include "tst_support_link.moc"
