// Telling families from the agent's own phone: the phone made international,
// the templates filled and kept, and the address opened, WhatsApp or SMS by
// what the desktop has.

#include "services/FamilyNotices.h"

#include <QTemporaryDir>
#include <QTest>

// Nothing is opened or sent here: the checks compare only the strings and addresses that the
// notices functions return. The phone and address tests take their cases from the tables in their
// _data functions, and the template test keeps its file in a temporary directory. The address test
// swaps the shared handler query for one that answers from the row, so the computer running it has
// no say in the result. An empty expected string means that no number or address can be made.
class TestFamilyNotices : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void phones_data()
    {
        // The local form loses its 0 and gains 964, so 07701234567 becomes 9647701234567, with
        // neither plus nor 00 in front.
        QTest::addColumn<QString>("phone");
        QTest::addColumn<QString>("international");
        // Iraqi mobiles, however written.
        QTest::newRow("07 local") << "07701234567"
                                  << "9647701234567";
        QTest::newRow("blanks and dashes") << "0770 123-4567"
                                           << "9647701234567";
        QTest::newRow("Arabic-Indic digits") << QStringLiteral("٠٧٧٠١٢٣٤٥٦٧") << "9647701234567";
        QTest::newRow("Eastern digits") << QStringLiteral("۰۷۸۰۱۲۳۴۵۶۷") << "9647801234567";
        QTest::newRow("without the trunk 0") << "7701234567"
                                             << "9647701234567";
        QTest::newRow("+964") << "+964 770 123 4567"
                              << "9647701234567";
        QTest::newRow("00964") << "00964-770-1234567"
                               << "9647701234567";
        // The 0 has to go even after the country code; kept, it would give 96407701234567, one
        // digit too many.
        QTest::newRow("964 with the trunk 0 kept") << "+964 0770 123 4567"
                                                   << "9647701234567";
        // U+200E is invisible and can come along with copied text, so it must be skipped and not
        // make the phone unreadable.
        QTest::newRow("brackets and a direction mark")
            << QStringLiteral("\u200E(0770) 123 4567") << "9647701234567";
        // Another country, written with its prefix: kept as written.
        QTest::newRow("Sweden +46") << "+46 70 123 45 67"
                                    << "46701234567";
        QTest::newRow("Jordan 00962") << "00962 79 123 4567"
                                      << "962791234567";
        // Not a number a chat can take.
        QTest::newRow("Baghdad landline") << "01 7123456"
                                          << "";
        // The country code alone is not enough: what follows it must still be a mobile number.
        QTest::newRow("Iraqi landline with 964") << "+964 1 712 3456"
                                                 << "";
        QTest::newRow("too short") << "0770123"
                                   << "";
        QTest::newRow("too long") << "077012345678"
                                  << "";
        QTest::newRow("no number") << QStringLiteral("لا يوجد رقم") << "";
        QTest::newRow("empty") << ""
                               << "";
        // With the plus dropped like a dash, the digits would read 07701234567 and pass as a
        // mobile.
        QTest::newRow("a plus in the middle") << "0770+1234567"
                                              << "";
        // The digits of the Swedish row again; with neither + nor 00 nothing says that 46 is a
        // country.
        QTest::newRow("foreign without a prefix") << "46701234567"
                                                  << "";
    }
    void phones()
    {
        QFETCH(QString, phone);
        QFETCH(QString, international);
        QCOMPARE(notices::internationalPhone(phone), international);
    }

    // The built-in texts until the agent writes his own; his kept in the
    // file; an empty text gives the built-in one back; every placeholder
    // filled, the rest left as written.
    void templates()
    {
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("t.ini"));
        using Kind = FamilyNotice::Kind;
        {
            // The block ends this object before the next one opens the file, so the agent's text
            // can only come back from the file.
            notices::Templates t(file);
            QCOMPARE(t.text(Kind::RationArrived), notices::Templates::builtIn(Kind::RationArrived));
            QVERIFY(t.text(Kind::DebtReminder).contains(QStringLiteral("{المبلغ}")));
            // Two placeholders that get values below and one that gets none, which must keep its
            // braces.
            t.setText(Kind::RationArrived,
                      QStringLiteral("يا {الاسم}، الحصة {رقم_الحصة} عندنا. {غير معروف}"));
        }
        notices::Templates again(file);
        const QString mine = again.text(Kind::RationArrived);
        QCOMPARE(notices::Templates::fill(mine, {{QStringLiteral("الاسم"), QStringLiteral("أم علي")},
                                                 {QStringLiteral("رقم_الحصة"), QStringLiteral("12")}}),
                 QStringLiteral("يا أم علي، الحصة 12 عندنا. {غير معروف}"));
        QCOMPARE(again.text(Kind::DeliverySummary), notices::Templates::builtIn(Kind::DeliverySummary));
        // Blanks alone count as empty. The result is read through a third object, so the change
        // must be in the file while this one still lives.
        again.setText(Kind::RationArrived, QStringLiteral("  "));
        QCOMPARE(notices::Templates(file).text(Kind::RationArrived),
                 notices::Templates::builtIn(Kind::RationArrived));
    }

    void addresses_data()
    {
        QTest::addColumn<QStringList>("handlers");
        QTest::addColumn<QString>("address");
        // 0 stands for WhatsApp and 1 for SMS, as the enum converts to int.
        QTest::addColumn<int>("channel");
        // The UTF-8 bytes of the text given in addresses(). A bare "&" would end the text
        // parameter there, so it has to arrive as %26.
        const QString text =
            QStringLiteral("%D9%88%D8%B5%D9%84%D8%AA%20%D8%A7%D9%84%D8%AD%D8%B5%D8%A9%20%26%20%3F");
        // With both handlers present WhatsApp wins, and the address is still the https one.
        QTest::newRow("WhatsApp's application")
            << QStringList{"whatsapp", "sms"} << "https://wa.me/9647701234567?text=" + text << 0;
        QTest::newRow("a browser for WhatsApp Web")
            << QStringList{"https"} << "https://wa.me/9647701234567?text=" + text << 0;
        QTest::newRow("only SMS") << QStringList{"sms"} << "sms:+9647701234567?body=" + text << 1;
        // The channel in this row is not compared, because the address is empty.
        QTest::newRow("nothing") << QStringList{} << "" << 0;
    }
    // The text reaches the chat exactly as written (every byte outside the
    // unreserved set percent-encoded, "&" and "?" among them).
    void addresses()
    {
        QFETCH(QStringList, handlers);
        QFETCH(QString, address);
        QFETCH(int, channel);
        // handlerQuery() hands out the shared function itself, so the old one is saved before it
        // is replaced.
        const notices::HandlerQuery kept = notices::handlerQuery();
        notices::handlerQuery() = [handlers](const QString &scheme) { return handlers.contains(scheme); };
        FamilyNotice::Channel used = FamilyNotice::Channel::WhatsApp;
        const QUrl url =
            notices::addressFor(QStringLiteral("9647701234567"), QStringLiteral("وصلت الحصة & ?"),
                                QStringLiteral("https://wa.me/"), &used);
        // Put back before the first comparison: a failed QCOMPARE leaves the function at once, and
        // this row's answers would stay in force for whatever runs next.
        notices::handlerQuery() = kept;
        QCOMPARE(QString::fromLatin1(url.toEncoded()), address);
        if (!address.isEmpty())
            QCOMPARE(int(used), channel);
        // No number, no address, whatever the desktop has.
        QVERIFY(notices::addressFor(QString(), QStringLiteral("x"), QStringLiteral("https://wa.me/"), nullptr)
                    .isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestFamilyNotices)
#include "tst_family_notices.moc"
