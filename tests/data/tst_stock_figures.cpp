// The stock arithmetic of a ration's material: what is left in store and the
// surplus to return, from what came, what is due, what went out (at the
// counter and through contractors alike) and each kind of adjustment; and the
// checks of an adjustment typed by the agent.

#include "data/StockFigures.h"

#include <QTest>

using stock::Adjustment;
using stock::Direction;

namespace {
// Builds an adjustment for the figure tests. The optional way matters only for a reason that has
// no direction of its own.
Adjustment adjustment(const QString &itemId, double quantity, const QString &reason,
                      std::optional<Direction> direction = std::nullopt)
{
    Adjustment a;
    a.itemId = itemId;
    a.quantity = quantity;
    a.reason = reason;
    // The reason's own direction wins, then the one passed in, then Loss. So "فائض" gives Found
    // whatever is passed, and "أخرى" with nothing passed ends up as a Loss.
    a.direction = stock::directionOf(reason).value_or(direction.value_or(Direction::Loss));
    return a;
}
} // namespace

// Qt Test finds the private slots through the meta-object and runs each as a test. A slot ending
// in _data is not a test itself: it fills the table for the slot of the same name, which then runs
// once per row.
class TestStockFigures : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void reasonsKeepTheirDirection()
    {
        // Pins the order of the list as well as its content. The extra parentheses keep the
        // preprocessor from taking the commas inside the braces for macro arguments.
        QCOMPARE(stock::reasons(), (QStringList{"تالف", "نقص عند الاستلام", "مفقود", "فائض", "أخرى"}));
        // directionOf gives an optional, and an empty one never equals a Direction, so these lines
        // also prove that a direction is there.
        QCOMPARE(stock::directionOf(QStringLiteral("تالف")), Direction::Loss);
        QCOMPARE(stock::directionOf(QStringLiteral("نقص عند الاستلام")), Direction::Loss);
        QCOMPARE(stock::directionOf(QStringLiteral("مفقود")), Direction::Loss);
        QCOMPARE(stock::directionOf(QStringLiteral("فائض")), Direction::Found);
        // A listed reason without a direction and a reason off the list both give an empty result,
        // so directionOf alone cannot tell them apart. checkAdjustment does, with a different
        // message for each.
        QVERIFY(!stock::directionOf(QStringLiteral("أخرى")));
        QVERIFY(!stock::directionOf(QStringLiteral("سرقة")));
        // Checks the round trip only, so the texts may change as long as both functions change
        // together. The enumerator's own name is not one of those texts.
        QCOMPARE(stock::directionFromText(stock::directionText(Direction::Found)), Direction::Found);
        QCOMPARE(stock::directionFromText(stock::directionText(Direction::Loss)), Direction::Loss);
        QVERIFY(!stock::directionFromText(QStringLiteral("Loss")));
    }

    // One material (rice, adult quota 2) of a ration whose snapshot counts
    // `persons`: received, what went out at the counter and through a
    // contractor, the adjustments, and the figures they give.
    void figures_data()
    {
        // Each row must stream its values in this column order and with these exact types, hence
        // 40.0 for a double and 20 for an int. The names must match the QFETCH lines in figures().
        QTest::addColumn<double>("received");
        QTest::addColumn<int>("persons");
        QTest::addColumn<double>("counter");
        QTest::addColumn<double>("contractor");
        QTest::addColumn<QList<Adjustment>>("adjustments");
        QTest::addColumn<double>("losses");
        QTest::addColumn<double>("found");
        QTest::addColumn<double>("left");
        QTest::addColumn<double>("stillDue");
        QTest::addColumn<double>("surplus");

        // The expected figures follow three sums: left = received + found - losses - handed out;
        // still due = due - handed out, not below zero; surplus = left - still due, not below
        // zero.
        const QString rice = QStringLiteral("rice");
        // Due 2 × 20 = 40 throughout.
        QTest::newRow("received, nothing out: all of it left, nothing beyond what is due")
            << 40.0 << 20 << 0.0 << 0.0 << QList<Adjustment>{} << 0.0 << 0.0 << 40.0 << 40.0 << 0.0;
        QTest::newRow("more received than due: the difference goes back")
            << 50.0 << 20 << 0.0 << 0.0 << QList<Adjustment>{} << 0.0 << 0.0 << 50.0 << 40.0 << 10.0;
        // Handing out lowers what is left and what is still due by the same amount, so the surplus
        // stays put: 50 - 20 = 30 left, 40 - 20 = 20 still due, 10 over, the same 10 as in the row
        // before.
        QTest::newRow("the counter and a contractor both hand out")
            << 50.0 << 20 << 12.0 << 8.0 << QList<Adjustment>{} << 0.0 << 0.0 << 30.0 << 20.0 << 10.0;
        QTest::newRow("everyone served: what is left all goes back")
            << 50.0 << 20 << 30.0 << 10.0 << QList<Adjustment>{} << 0.0 << 0.0 << 10.0 << 0.0 << 10.0;
        QTest::newRow("damaged: a loss")
            << 50.0 << 20 << 10.0 << 0.0 << QList<Adjustment>{adjustment(rice, 4, QStringLiteral("تالف"))}
            << 4.0 << 0.0 << 36.0 << 30.0 << 6.0;
        QTest::newRow("short at receipt: a loss")
            << 50.0 << 20 << 10.0 << 0.0
            << QList<Adjustment>{adjustment(rice, 2.5, QStringLiteral("نقص عند الاستلام"))} << 2.5 << 0.0
            << 37.5 << 30.0 << 7.5;
        QTest::newRow("missing: a loss")
            << 50.0 << 20 << 10.0 << 0.0 << QList<Adjustment>{adjustment(rice, 1, QStringLiteral("مفقود"))}
            << 1.0 << 0.0 << 39.0 << 30.0 << 9.0;
        QTest::newRow("surplus: a find")
            << 40.0 << 20 << 10.0 << 0.0 << QList<Adjustment>{adjustment(rice, 3, QStringLiteral("فائض"))}
            << 0.0 << 3.0 << 33.0 << 30.0 << 3.0;
        // The loss eats into what is due: 35 left against 40 still due would be -5, and the
        // surplus stops at 0.
        QTest::newRow("other, told as a loss")
            << 40.0 << 20 << 0.0 << 0.0
            << QList<Adjustment>{adjustment(rice, 5, QStringLiteral("أخرى"), Direction::Loss)} << 5.0 << 0.0
            << 35.0 << 40.0 << 0.0;
        QTest::newRow("other, told as a find")
            << 40.0 << 20 << 0.0 << 0.0
            << QList<Adjustment>{adjustment(rice, 5, QStringLiteral("أخرى"), Direction::Found)} << 0.0 << 5.0
            << 45.0 << 40.0 << 5.0;
        // Losses are 4 + 0.5 = 4.5 and finds 1, so 50 + 1 - 4.5 - 15 = 31.5 is left. With 25 still
        // due, 6.5 goes back. Counting the 9 of oil would break both the losses and what is left.
        QTest::newRow("losses and finds add up; another material's count for nothing")
            << 50.0 << 20 << 10.0 << 5.0
            << QList<Adjustment>{adjustment(rice, 4, QStringLiteral("تالف")),
                                 adjustment(rice, 1, QStringLiteral("فائض")),
                                 adjustment(QStringLiteral("oil"), 9, QStringLiteral("مفقود")),
                                 adjustment(rice, 0.5, QStringLiteral("أخرى"), Direction::Loss)}
            << 4.5 << 1.0 << 31.5 << 25.0 << 6.5;
        // What is left keeps its sign, 20 - 15 - 8 = -3, so a shortage shows, while the surplus is
        // held at 0.
        QTest::newRow("lost more than is left: left in store below zero, never a surplus")
            << 20.0 << 20 << 15.0 << 0.0 << QList<Adjustment>{adjustment(rice, 8, QStringLiteral("تالف"))}
            << 8.0 << 0.0 << -3.0 << 25.0 << 0.0;
        // Here 40 - 45 would make the still due -5. Without the floor at zero the surplus would
        // come out as 5 + 5 = 10, more than the 5 in store.
        QTest::newRow("handed out beyond what was due: nothing still due, all that is left goes back")
            << 50.0 << 20 << 45.0 << 0.0 << QList<Adjustment>{} << 0.0 << 0.0 << 5.0 << 0.0 << 5.0;
        QTest::newRow("no families in the snapshot: nothing due")
            << 12.0 << 0 << 0.0 << 0.0 << QList<Adjustment>{} << 0.0 << 0.0 << 12.0 << 0.0 << 12.0;
    }
    void figures()
    {
        QFETCH(double, received);
        QFETCH(int, persons);
        QFETCH(double, counter);
        QFETCH(double, contractor);
        QFETCH(QList<Adjustment>, adjustments);
        QFETCH(double, losses);
        QFETCH(double, found);
        QFETCH(double, left);
        QFETCH(double, stillDue);
        QFETCH(double, surplus);

        Item rice;
        rice.id = QStringLiteral("rice");
        rice.name = QStringLiteral("رز");
        rice.unit = QStringLiteral("كغم");
        rice.adultQuota = 2;
        sb::Json quantities = sb::Json::object();
        quantities["rice"] = received;
        // materialsOf takes one handed-out sum per material id, so the counter and the contractor
        // are added before the call: 12 and 8 go in as 20.
        const QHash<QString, double> handedOut{{QStringLiteral("rice"), counter + contractor}};
        const QList<stock::MaterialStock> all =
            stock::materialsOf({rice}, quantities, persons, handedOut, adjustments, sb::Json::object());
        // A failed QCOMPARE returns from the test, so at(0) below is not reached with an empty
        // list.
        QCOMPARE(all.size(), 1);
        const stock::Figures &f = all.at(0).figures;
        QCOMPARE(f.received, received);
        QCOMPARE(f.due, 2.0 * persons);
        QCOMPARE(f.handedOut, counter + contractor);
        QCOMPARE(f.losses, losses);
        QCOMPARE(f.found, found);
        QCOMPARE(f.leftInStore(), left);
        QCOMPARE(f.stillDue(), stillDue);
        QCOMPARE(f.surplus(), surplus);
        // The net of the adjustments is signed, a loss being negative: 1 - 4.5 = -3.5 in the mixed
        // row.
        QCOMPARE(f.adjusted(), found - losses);
        // The adjustments handed back with a material must be its own. The row with oil puts this
        // to the test.
        for (const Adjustment &a : all.at(0).adjustments)
            QCOMPARE(a.itemId, rice.id);
    }

    // A correction of what was received changes the received figure alone:
    // the adjustments stay what they were.
    void aCorrectionChangesReceivedOnly()
    {
        Item rice;
        rice.id = QStringLiteral("rice");
        rice.adultQuota = 1;
        const QList<Adjustment> adjustments{adjustment(rice.id, 3, QStringLiteral("تالف"))};
        const QHash<QString, double> handedOut{{rice.id, 4}};
        sb::Json before = sb::Json::object(), after = sb::Json::object();
        // A whole number here and a fraction in the next line: both kinds of JSON number must be
        // read as quantities.
        before["rice"] = 10;
        after["rice"] = 14.5;
        // The figures are copied, not bound by reference, because the list they come from is a
        // temporary that dies at the end of the statement.
        const stock::Figures a =
            stock::materialsOf({rice}, before, 5, handedOut, adjustments, sb::Json::object()).at(0).figures;
        const stock::Figures b =
            stock::materialsOf({rice}, after, 5, handedOut, adjustments, sb::Json::object()).at(0).figures;
        // 10 - 3 lost - 4 handed out = 3, and 14.5 - 3 - 4 = 7.5: what is left moves by exactly
        // the 4.5 of the correction.
        QCOMPARE(a.leftInStore(), 3.0);
        QCOMPARE(b.leftInStore(), 7.5);
        QCOMPARE(b.losses, a.losses);
        QCOMPARE(b.due, a.due);
        QCOMPARE(b.handedOut, a.handedOut);
    }

    // The materials in snapshot order, then a received one the snapshot
    // lacks; a material not received counts 0; the arrival notes by id.
    void materialsInOrder()
    {
        Item flour, rice;
        flour.id = QStringLiteral("flour");
        flour.name = QStringLiteral("طحين");
        flour.adultQuota = 9;
        rice.id = QStringLiteral("rice");
        rice.name = QStringLiteral("رز");
        rice.adultQuota = 2;
        // Flour is in the snapshot but was not received, and "gone" was received but is not in the
        // snapshot, so each side lacks something the other has.
        const sb::Json received = sb::Json::parse(R"({"rice": 20, "gone": 5})");
        const sb::Json notes = sb::Json::parse(R"({"flour": "  كيسان ممزقان ", "rice": 7})");
        const QList<stock::MaterialStock> all = stock::materialsOf({flour, rice}, received, 3, {}, {}, notes);
        QCOMPARE(all.size(), 3);
        QCOMPARE(all.at(0).itemId, QStringLiteral("flour"));
        QCOMPARE(all.at(0).figures.received, 0.0);
        QCOMPARE(all.at(0).figures.due, 27.0);
        // The note comes back trimmed of the spaces around it. The rice note is a number, not
        // text, and must count as no note instead of failing.
        QCOMPARE(all.at(0).arrivalNote, QStringLiteral("كيسان ممزقان"));
        QCOMPARE(all.at(1).itemId, QStringLiteral("rice"));
        QCOMPARE(all.at(1).arrivalNote, QString());
        QCOMPARE(all.at(2).itemId, QStringLiteral("gone"));
        // With no snapshot item to take a name from, a fixed label stands in. There is no quota
        // either, so nothing is due and all 5 stay in store.
        QCOMPARE(all.at(2).name, QStringLiteral("مادة محذوفة"));
        QCOMPARE(all.at(2).figures.due, 0.0);
        QCOMPARE(all.at(2).figures.leftInStore(), 5.0);
    }

    void checks_data()
    {
        QTest::addColumn<QString>("quantity");
        QTest::addColumn<QString>("reason");
        QTest::addColumn<int>("direction"); // 0 none, 1 loss, 2 found
        QTest::addColumn<QString>("quantityError");
        QTest::addColumn<QString>("reasonError");
        // The quantity expected back: 0 whenever the quantity is refused, so "-2" does not come
        // back as -2. An error in the reason leaves it as read.
        QTest::addColumn<double>("read");
        QTest::newRow("a loss") << "2.5"
                                << "تالف" << 0 << ""
                                << "" << 2.5;
        QTest::newRow("Arabic digits and the Arabic decimal mark") << "٣٫٥"
                                                                   << "فائض" << 0 << ""
                                                                   << "" << 3.5;
        QTest::newRow("empty") << ""
                               << "تالف" << 0 << "أدخل الكمية"
                               << "" << 0.0;
        QTest::newRow("letters") << "كيس"
                                 << "تالف" << 0 << "رقم غير صالح"
                                 << "" << 0.0;
        QTest::newRow("zero") << "0"
                              << "مفقود" << 0 << "الكمية يجب أن تكون أكبر من صفر"
                              << "" << 0.0;
        QTest::newRow("below zero") << "-2"
                                    << "مفقود" << 0 << "الكمية يجب أن تكون أكبر من صفر"
                                    << "" << 0.0;
        // The quantity and the reason are judged apart: a bad reason leaves the quantity error
        // empty and the 1 still comes back.
        QTest::newRow("a reason off the list") << "1"
                                               << "سرقة" << 0 << ""
                                               << "اختر السبب" << 1.0;
        QTest::newRow("other without a way") << "1"
                                             << "أخرى" << 0 << ""
                                             << "حدّد هل هي نقص أم زيادة" << 1.0;
        QTest::newRow("other as a find") << "1"
                                         << "أخرى" << 2 << ""
                                         << "" << 1.0;
        // The way says loss while the reason means a find. The clash is no error, since a way is
        // asked for only when the reason has none.
        QTest::newRow("a way given with a reason of its own counts for nothing") << "1"
                                                                                 << "فائض" << 1 << ""
                                                                                 << "" << 1.0;
    }
    void checks()
    {
        QFETCH(QString, quantity);
        QFETCH(QString, reason);
        QFETCH(int, direction);
        QFETCH(QString, quantityError);
        QFETCH(QString, reasonError);
        QFETCH(double, read);
        // Stays empty for 0, which is how checkAdjustment is told that no way was chosen.
        std::optional<Direction> way;
        if (direction == 1)
            way = Direction::Loss;
        else if (direction == 2)
            way = Direction::Found;
        const stock::AdjustmentCheck c = stock::checkAdjustment(quantity, reason, way);
        QCOMPARE(c.quantityError, quantityError);
        QCOMPARE(c.reasonError, reasonError);
        QCOMPARE(c.ok(), quantityError.isEmpty() && reasonError.isEmpty());
        QCOMPARE(c.quantity, read);
    }
};

// Runs the tests without a GUI application, so no display is needed. The .moc include must follow
// the class, because a Q_OBJECT class defined in a .cpp file needs its generated code in the same
// file.
QTEST_GUILESS_MAIN(TestStockFigures)
#include "tst_stock_figures.moc"
