// Amounts of dinars as every screen and document of the debt writes them:
// Iraqi Arabic digits grouped by thousands, decimals only when the amount
// has them.

#include "data/MoneyText.h"

#include <QtTest>

class MoneyTextTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void written_data()
    {
        QTest::addColumn<double>("amount");
        QTest::addColumn<QString>("text");
        QTest::newRow("whole, grouped") << 2500.0 << QStringLiteral("٢٬٥٠٠");
        QTest::newRow("a million") << 1250000.0 << QStringLiteral("١٬٢٥٠٬٠٠٠");
        QTest::newRow("nothing") << 0.0 << QStringLiteral("٠");
        QTest::newRow("a half keeps its decimal") << 1500.5 << QStringLiteral("١٬٥٠٠٫٥");
        QTest::newRow("three decimals as entered") << 2.125 << QStringLiteral("٢٫١٢٥");
        QTest::newRow("a whole held as a binary fraction") << 0.1 * 3 * 10 << QStringLiteral("٣");
        QTest::newRow("below a thousandth is nothing, unsigned") << -0.0004 << QStringLiteral("٠");
    }
    void written()
    {
        QFETCH(double, amount);
        QFETCH(QString, text);
        QCOMPARE(money::text(amount), text);
        QCOMPARE(money::withCurrency(amount), text + QStringLiteral(" د.ع"));
    }

    // Money paid ahead: the figure with a minus sign, in the same digits.
    void belowZero()
    {
        const QString t = money::text(-300);
        QVERIFY2(t.contains(QStringLiteral("٣٠٠")) && t.size() > 3, qPrintable(t));
        QVERIFY(t != money::text(300));
    }
};

QTEST_APPLESS_MAIN(MoneyTextTest)
#include "tst_money_text.moc"
