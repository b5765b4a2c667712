// Settings left empty on a fresh install are done without, soundly: the
// support action says the chat cannot be opened, and the legal pages promise
// no contact address they do not have.

#include "presentation/SupportChat.h"
#include "providers/MessageBar.h"
#include "services/AppSettings.h"
#include "support/UiWindow.h"

#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>
#include <memory>

// Checks the behaviour that depends on two settings, the support number and the contact address.
// Each test first calls install(), which replaces the whole set of run objects with one built on
// the chosen values, then looks at the outcome: the message bar after a refused support chat, or
// the blocks property of a legal page created straight from its QML without a window. The page
// test runs once per page and address state, so the empty and the filled case are held against the
// same code.
Q_IMPORT_QML_PLUGIN(SunbulonPlugin)

class FreshSettings : public QObject
{
    Q_OBJECT

    // The run's objects on these settings; the legal pages need no services.
    std::unique_ptr<uitest::RunObjects> run;
    MessageBar *bar = nullptr;

    void install(const QString &supportNumber, const QString &contactEmail)
    {
        AppSettings::Values v;
        v.supportNumber = supportNumber;
        v.contactEmail = contactEmail;
        // The old objects go before the new ones are built; a plain assignment would construct the
        // second set while the first still lived. Until bar is set again below, it points into the
        // destroyed set.
        run.reset();
        run = std::make_unique<uitest::RunObjects>(nullptr, v);
        bar = &run->messageBar;
    }

private Q_SLOTS:
    void initTestCase() { uitest::setUpOnce(); }

    void supportWithoutNumber()
    {
        install(QString(), QString());
        QVERIFY(!sbui::openSupportChat(run->settings, *bar));
        QVERIFY(bar->shown());
        QCOMPARE(bar->text(), QStringLiteral("لا يمكن فتح واتساب. الرجاء التأكد من تثبيته."));
        QCOMPARE(bar->kind(), MessageBar::Notice);
    }

    void legalPages_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("email");
        QTest::addColumn<int>("sections");

        for (const char *file : {"PrivacyPolicyScreen.qml", "TermsOfServiceScreen.qml"}) {
            QTest::addRow("%s, no address", file) << QString(file) << QString() << 9;
            // An address adds exactly one section to either page, so nine become ten.
            QTest::addRow("%s, an address", file)
                << QString(file) << QStringLiteral("support@sunbulon.example") << 10;
        }
    }

    void legalPages()
    {
        QFETCH(QString, file);
        QFETCH(QString, email);
        QFETCH(int, sections);
        install(QStringLiteral("9647700000000"), email);
        QQmlApplicationEngine engine;
        sbui::setUpEngine(engine);
        QQmlComponent component(
            &engine, QUrl(QStringLiteral("qrc:/qt/qml/Sunbulon/presentation/screens/legal/") + file));
        // Declared after the engine, so the page is destroyed first, also when a failed check
        // returns early.
        std::unique_ptr<QObject> page(component.create());
        QVERIFY2(page, qPrintable(uitest::describe(component.errors())));
        int seen = 0;
        QString last;
        for (const QVariant &b : page->property("blocks").toList()) {
            const QVariantMap block = b.toMap();
            if (block.value("kind") == QLatin1String("section"))
                ++seen;
            // Updated for blocks of every kind, so after the loop it holds the page's closing
            // text, which has to end with the address.
            last = block.value("text").toString();
            // No sentence offers an e-mail that is not there.
            if (email.isEmpty())
                QVERIFY2(!last.contains(QStringLiteral("البريد الإلكتروني المخصص")) &&
                             !last.contains(QStringLiteral("مراسلتنا")),
                         qPrintable(last));
        }
        QCOMPARE(seen, sections);
        if (!email.isEmpty())
            QVERIFY(last.endsWith(email));
    }
};

QTEST_MAIN(FreshSettings)
#include "tst_fresh_settings.moc"
