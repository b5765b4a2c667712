// Quantities written on every screen and paper: a tenth, an exact half away
// from zero, on the decimal value and never on the binary one.

#include "data/QuantityText.h"

#include <QtTest>

class QuantityTextTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void written_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("tenths");
        QTest::addColumn<QString>("wholeOrTenths");
        QTest::newRow("whole") << 50.0 << "50.0"
                               << "50";
        QTest::newRow("zero") << 0.0 << "0.0"
                              << "0";
        QTest::newRow("a tenth") << 0.1 << "0.1"
                                 << "0.1";
        QTest::newRow("half held below it") << 0.35 << "0.4"
                                            << "0.4";
        QTest::newRow("half held above it") << 0.45 << "0.5"
                                            << "0.5";
        QTest::newRow("product held below a whole") << 8.2 * 15 << "123.0"
                                                    << "123";
        QTest::newRow("product held below a half") << 0.15 * 3 << "0.5"
                                                   << "0.5";
        QTest::newRow("product held above") << 0.1 * 3 << "0.3"
                                            << "0.3";
        QTest::newRow("below a half") << 3.24 << "3.2"
                                      << "3.2";
        QTest::newRow("rounds to a whole, yet was none") << 4.96 << "5.0"
                                                         << "5.0";
        QTest::newRow("negative half") << -2.25 << "-2.3"
                                       << "-2.3";
        QTest::newRow("negative whole") << -3.0 << "-3.0"
                                        << "-3";
        QTest::newRow("negative nearly nothing") << -0.01 << "0.0"
                                                 << "0.0";
        QTest::newRow("large") << 250000.05 << "250000.1"
                               << "250000.1";
        QTest::newRow("not a number") << std::nan("") << "0.0"
                                      << "0";
    }
    void written()
    {
        QFETCH(double, value);
        QFETCH(QString, tenths);
        QFETCH(QString, wholeOrTenths);
        QCOMPARE(quantity::tenths(value), tenths);
        QCOMPARE(quantity::wholeOrTenths(value), wholeOrTenths);
    }
};

QTEST_GUILESS_MAIN(QuantityTextTest)
#include "tst_quantity_text.moc"
