// The families list model taking one change of its source at a time: after
// each change the shown rows must be what a whole new source list would show,
// reached through exactly one row signal (or none when the change is hidden by
// the search), under QAbstractItemModelTester.

#include "presentation/screens/subscribers/SubscriberListModel.h"

#include <QAbstractItemModelTester>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QtTest>

namespace {

Subscriber family(const QString &id, const QString &name, const QString &card = {})
{
    Subscriber s;
    s.id = id;
    s.headOfHouseholdName = name;
    s.rationCardNumber = card.isEmpty() ? QStringLiteral("9") + id : card;
    return s;
}

// Ids and names of the shown rows, read through the model's roles.
QStringList shownRows(const SubscriberListModel &m)
{
    QStringList out;
    for (int r = 0; r < m.rowCount(); ++r) {
        const QModelIndex i = m.index(r);
        out << m.data(i, SubscriberListModel::IdRole).toString() + u':' +
                   m.data(i, SubscriberListModel::NameRole).toString();
    }
    return out;
}

QStringList shownBySetSource(const QList<Subscriber> &source, const QString &search)
{
    SubscriberListModel fresh;
    fresh.setSearchText(search);
    fresh.setSource(source);
    return shownRows(fresh);
}

// The row signals of a model as text: "insert 2", "remove 0", "move 1 3"
// (3: the row's place after the move), "change 2".
class SignalLog
{
public:
    explicit SignalLog(QAbstractItemModel *m)
    {
        QObject::connect(m, &QAbstractItemModel::rowsInserted, m,
                         [this](const QModelIndex &, int first, int last) {
                             log << QStringLiteral("insert %1").arg(first) +
                                        (last != first ? QStringLiteral("-%1").arg(last) : QString());
                         });
        QObject::connect(m, &QAbstractItemModel::rowsRemoved, m,
                         [this](const QModelIndex &, int first, int last) {
                             log << QStringLiteral("remove %1").arg(first) +
                                        (last != first ? QStringLiteral("-%1").arg(last) : QString());
                         });
        QObject::connect(
            m, &QAbstractItemModel::rowsMoved, m,
            [this](const QModelIndex &, int first, int, const QModelIndex &, int dest) {
                log << QStringLiteral("move %1 %2").arg(first).arg(dest > first ? dest - 1 : dest);
            });
        QObject::connect(m, &QAbstractItemModel::dataChanged, m,
                         [this](const QModelIndex &a, const QModelIndex &b) {
                             log << QStringLiteral("change %1").arg(a.row()) +
                                        (b.row() != a.row() ? QStringLiteral("-%1").arg(b.row()) : QString());
                         });
        QObject::connect(m, &QAbstractItemModel::modelReset, m, [this] { log << QStringLiteral("reset"); });
    }
    QStringList log;
};

// Sorted by name; the search "علي" shows 1, 3 and 5.
QList<Subscriber> sixFamilies()
{
    return {family(QStringLiteral("f0"), QStringLiteral("أحمد")),
            family(QStringLiteral("f1"), QStringLiteral("باسم علي")),
            family(QStringLiteral("f2"), QStringLiteral("جاسم")),
            family(QStringLiteral("f3"), QStringLiteral("علي حسن")),
            family(QStringLiteral("f4"), QStringLiteral("كاظم"), QStringLiteral("104")),
            family(QStringLiteral("f5"), QStringLiteral("ياسر علي"))};
}

} // namespace

class TestSubscriberListModel : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The search as an Arabic reader expects it, on a keystroke and on a new
    // source alike: spelling variants of one name, and card numbers typed
    // in Arabic-Indic digits.
    void arabicSearch_data()
    {
        QTest::addColumn<QString>("search");
        QTest::addColumn<QStringList>("shown");
        QTest::newRow("hamza on alef") << u"الامير"_qs << QStringList{u"1:عبد الأمير كاظم"_qs};
        QTest::newRow("typed with hamza, written without")
            << u"إبراهيم"_qs << QStringList{u"2:ابراهيم جاسم"_qs};
        QTest::newRow("taa marbuta as haa") << u"فاطمه"_qs << QStringList{u"3:فاطمة علي"_qs};
        QTest::newRow("alef maqsura as yaa") << u"مصطفي"_qs << QStringList{u"4:مصطفى حسن"_qs};
        QTest::newRow("tatweel and diacritics ignored") << u"عـلِـي"_qs << QStringList{u"3:فاطمة علي"_qs};
        QTest::newRow("card in arabic-indic digits") << u"٥٥٠١"_qs << QStringList{u"2:ابراهيم جاسم"_qs};
        QTest::newRow("no false match") << u"امين"_qs << QStringList{};
    }
    void arabicSearch()
    {
        QFETCH(QString, search);
        QFETCH(QStringList, shown);
        const QList<Subscriber> source{family(u"1"_qs, u"عبد الأمير كاظم"_qs),
                                       family(u"2"_qs, u"ابراهيم جاسم"_qs, u"5501"_qs),
                                       family(u"3"_qs, u"فاطمة علي"_qs), family(u"4"_qs, u"مصطفى حسن"_qs)};
        SubscriberListModel typed;
        QAbstractItemModelTester tester(&typed);
        typed.setSource(source);
        // Typed one character at a time, each keystroke narrowing the last.
        for (qsizetype n = 1; n <= search.size(); ++n)
            typed.setSearchText(search.left(n));
        QCOMPARE(shownRows(typed), shown);
        QCOMPARE(shownBySetSource(source, search), shown);
    }

    void oneSourceChange_data()
    {
        QTest::addColumn<QString>("search");
        QTest::addColumn<QString>("op");           // insert / remove / update / move
        QTest::addColumn<int>("from");             // source row (insert: where it goes)
        QTest::addColumn<int>("to");               // move: source row after the move
        QTest::addColumn<QString>("name");         // of the new or changed family
        QTest::addColumn<QStringList>("expected"); // row signals, as SignalLog writes them

        const QString none;
        const QString ali = QStringLiteral("علي");
        auto row = [](const char *tag, const QString &search, const char *op, int from, int to,
                      const char *name, QStringList expected) {
            QTest::newRow(tag) << search << QString::fromLatin1(op) << from << to << QString::fromUtf8(name)
                               << expected;
        };
        using L = QStringList;
        // Without a search every source row is shown.
        row("insert first", none, "insert", 0, -1, "آدم", L{"insert 0"});
        row("insert last", none, "insert", 6, -1, "يوسف", L{"insert 6"});
        row("insert middle", none, "insert", 3, -1, "حسين", L{"insert 3"});
        row("remove first", none, "remove", 0, -1, "", L{"remove 0"});
        row("remove last", none, "remove", 5, -1, "", L{"remove 5"});
        row("update in place", none, "update", 2, -1, "جاسم محمد", L{"change 2"});
        row("move first to last", none, "move", 0, 5, "يونس", L{"move 0 5", "change 5"});
        row("move last to first", none, "move", 5, 0, "آمنة", L{"move 5 0", "change 0"});
        row("move down by one", none, "move", 2, 3, "عماد", L{"move 2 3", "change 3"});
        row("move up by one", none, "move", 3, 2, "جمال", L{"move 3 2", "change 2"});
        row("move to own place", none, "move", 4, 4, "كريم", L{"change 4"});
        // The search shows f1, f3, f5 as rows 0, 1, 2.
        row("search: insert shown first", ali, "insert", 0, -1, "آل علي", L{"insert 0"});
        row("search: insert shown last", ali, "insert", 6, -1, "يونس علي", L{"insert 3"});
        row("search: insert shown between", ali, "insert", 2, -1, "بشير علي", L{"insert 1"});
        row("search: insert hidden", ali, "insert", 2, -1, "بشير", L{});
        row("search: insert hidden last", ali, "insert", 6, -1, "يونس", L{});
        row("search: remove shown", ali, "remove", 3, -1, "", L{"remove 1"});
        row("search: remove shown last", ali, "remove", 5, -1, "", L{"remove 2"});
        row("search: remove hidden", ali, "remove", 2, -1, "", L{});
        row("search: remove hidden first", ali, "remove", 0, -1, "", L{});
        row("search: update stays shown", ali, "update", 3, -1, "علي حسين", L{"change 1"});
        row("search: update leaves", ali, "update", 3, -1, "عمر حسن", L{"remove 1"});
        row("search: update enters", ali, "update", 2, -1, "جاسم علي", L{"insert 1"});
        row("search: update enters first", ali, "update", 0, -1, "أحمد علي", L{"insert 0"});
        row("search: update stays hidden", ali, "update", 2, -1, "جعفر", L{});
        row("search: move shown down", ali, "move", 1, 5, "يحيى علي", L{"move 0 2", "change 2"});
        row("search: move shown up", ali, "move", 5, 0, "آل علي", L{"move 2 0", "change 0"});
        row("search: move keeps shown row", ali, "move", 3, 2, "جمال علي", L{"change 1"});
        row("search: move past hidden rows only", ali, "move", 3, 4, "كامل علي", L{"change 1"});
        row("search: move leaves", ali, "move", 3, 0, "آدم", L{"remove 1"});
        row("search: move enters", ali, "move", 0, 4, "كامل علي", L{"insert 2"});
        row("search: move enters last", ali, "move", 2, 5, "يونس علي", L{"insert 3"});
        row("search: move hidden", ali, "move", 4, 0, "آمنة", L{});
        row("search: move hidden across shown", ali, "move", 0, 4, "كامل", L{});
        // A card number search: the name no longer decides.
        row("card search: rename keeps shown", QStringLiteral("104"), "update", 4, -1, "كريم", L{"change 0"});
    }

    void oneSourceChange()
    {
        QFETCH(QString, search);
        QFETCH(QString, op);
        QFETCH(int, from);
        QFETCH(int, to);
        QFETCH(QString, name);
        QFETCH(QStringList, expected);

        SubscriberListModel model;
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        model.setSearchText(search);
        QList<Subscriber> source = sixFamilies();
        model.setSource(source);
        const int countBefore = model.count();
        SignalLog log(&model);
        QSignalSpy counts(&model, &SubscriberListModel::countChanged);

        Subscriber changed = family(QStringLiteral("new"), name);
        if (op == QLatin1String("insert")) {
            source.insert(from, changed);
            model.insertSource(from, changed);
        } else if (op == QLatin1String("remove")) {
            source.removeAt(from);
            model.removeSource(from);
        } else {
            changed.id = source.at(from).id;
            changed.rationCardNumber = source.at(from).rationCardNumber;
            if (op == QLatin1String("update")) {
                source[from] = changed;
                model.updateSource(from, changed);
            } else {
                source.move(from, to);
                source[to] = changed;
                model.moveSource(from, to, changed);
            }
        }

        QCOMPARE(log.log, expected);
        QCOMPARE(shownRows(model), shownBySetSource(source, search));
        QCOMPARE(model.sourceCount(), source.size());
        QCOMPARE(counts.count(), model.count() != countBefore ? 1 : 0);
    }

    // Long runs of random changes, searches coming and going between them.
    void runsOfChangesMatchAWholeList()
    {
        QRandomGenerator random(20260101);
        SubscriberListModel model;
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        SignalLog log(&model);
        const QStringList words{QStringLiteral("علي"),  QStringLiteral("حسن"), QStringLiteral("زينب"),
                                QStringLiteral("كاظم"), QStringLiteral("Ali"), QStringLiteral("ALI")};
        const QStringList searches{QString(), QStringLiteral("علي"), QStringLiteral("ali"),
                                   QStringLiteral("1"), QStringLiteral("زينب")};
        QList<Subscriber> source;
        int next = 0;
        auto randomFamily = [&] {
            const QString id = QString::number(next++);
            return family(id,
                          words.at(random.bounded(int(words.size()))) + u' ' +
                              words.at(random.bounded(int(words.size()))),
                          QString::number(random.bounded(200)));
        };
        for (int i = 0; i < 12; ++i)
            source << randomFamily();
        model.setSource(source);

        for (int step = 0; step < 600; ++step) {
            if (step % 37 == 0)
                model.setSearchText(searches.at(random.bounded(int(searches.size()))));
            const int n = int(source.size());
            const int kind = n == 0 ? 0 : random.bounded(4);
            log.log.clear();
            QString what;
            if (kind == 0 || n < 4) {
                const int at = random.bounded(n + 1);
                const Subscriber f = randomFamily();
                source.insert(at, f);
                model.insertSource(at, f);
                what = QStringLiteral("insert at %1").arg(at);
            } else if (kind == 1 && n > 8) {
                const int at = random.bounded(n);
                source.removeAt(at);
                model.removeSource(at);
                what = QStringLiteral("remove %1").arg(at);
            } else {
                const int from = random.bounded(n);
                Subscriber f = randomFamily();
                f.id = source.at(from).id;
                if (kind == 2) {
                    source[from] = f;
                    model.updateSource(from, f);
                    what = QStringLiteral("update %1").arg(from);
                } else {
                    const int to = random.bounded(n);
                    source.move(from, to);
                    source[to] = f;
                    model.moveSource(from, to, f);
                    what = QStringLiteral("move %1 to %2").arg(from).arg(to);
                }
            }
            // One row signal at most, plus the redraw of a moved row.
            QVERIFY2(log.log.size() <= 2, qPrintable(what + u' ' + log.log.join(u',')));
            QVERIFY2(
                shownRows(model) == shownBySetSource(source, model.searchText()),
                qPrintable(
                    QStringLiteral("step %1: %2, search \"%3\"").arg(step).arg(what, model.searchText())));
        }
    }
};

QTEST_GUILESS_MAIN(TestSubscriberListModel)
#include "tst_subscriber_list_model.moc"
