// The families list model taking one change of its source at a time: after
// each change the shown rows must be what a whole new source list would show,
// reached through exactly one row signal (or none when the change is hidden by
// the search), under QAbstractItemModelTester.

#include "data/SearchText.h"
#include "presentation/screens/subscribers/SubscriberListModel.h"

#include <QAbstractItemModelTester>
#include <QFutureWatcher>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QtTest>

namespace {

// An omitted card number becomes "9" plus the id, so family "f0" gets card "9f0". A search
// containing digits can therefore find a family through this made-up card, which matters when
// choosing ids and searches for a new test row.
Subscriber family(const QString &id, const QString &name, const QString &card = {})
{
    // Only these three fields are filled in; the others keep the defaults of Subscriber.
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
        // Reading goes through index() and data(), as a view would do it, so a row whose index or
        // role answer is wrong shows up in the comparison. The "id:name" form is the same one
        // shownByFullScan builds, which lets the two lists be compared directly.
        const QModelIndex i = m.index(r);
        out << m.data(i, SubscriberListModel::IdRole).toString() + u':' +
                   m.data(i, SubscriberListModel::NameRole).toString();
    }
    return out;
}

QStringList shownBySetSource(const QList<Subscriber> &source, const QString &search)
{
    // The search is set before the source, so the rows come from filtering a whole list once and
    // not from following earlier rows. The result is read straight after setSource, without
    // waiting, so this helper relies on a fresh model answering a small source in place.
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
    // Connections hang on the model, while the lambdas write into this object: no row signal may
    // arrive after the log is gone. Signals sent before construction are not recorded, so tests
    // build the log after the setup whose signals should not count.
    explicit SignalLog(QAbstractItemModel *m)
    {
        QObject::connect(m, &QAbstractItemModel::rowsInserted, m,
                         [this](const QModelIndex &, int first, int last) {
                             // A single row gives "insert 2"; rows 2 to 4 in one signal give
                             // "insert 2-4". A model that reports a range where one row was
                             // expected thus fails the text comparison.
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
                // Qt gives the destination as the row before which the moved one is placed,
                // counted while it is still at its old place. Moving row 1 to row 3 arrives as
                // dest 4 and is logged as 4 - 1 = 3; moving row 3 up to 1 arrives as dest 1 and
                // stays 1. Only the first moved row is written, so the log suits moves of one row.
                log << QStringLiteral("move %1 %2").arg(first).arg(dest > first ? dest - 1 : dest);
            });
        QObject::connect(m, &QAbstractItemModel::dataChanged, m,
                         [this](const QModelIndex &a, const QModelIndex &b) {
                             log << QStringLiteral("change %1").arg(a.row()) +
                                        (b.row() != a.row() ? QStringLiteral("-%1").arg(b.row()) : QString());
                         });
        // A reset is logged too, so a model that rebuilds itself instead of reporting the single
        // row change cannot pass unnoticed.
        QObject::connect(m, &QAbstractItemModel::modelReset, m, [this] { log << QStringLiteral("reset"); });
    }
    QStringList log;
};

// Sorted by name; the search "علي" shows 1, 3 and 5.
QList<Subscriber> sixFamilies()
{
    // Positions matter here: the expected rows in oneSourceChange_data are worked out from this
    // order. Only f4 has a card of its own, "104", for the card search; the others carry "9f0",
    // "9f1" and so on, which do not contain "104".
    return {family(QStringLiteral("f0"), QStringLiteral("أحمد")),
            family(QStringLiteral("f1"), QStringLiteral("باسم علي")),
            family(QStringLiteral("f2"), QStringLiteral("جاسم")),
            family(QStringLiteral("f3"), QStringLiteral("علي حسن")),
            family(QStringLiteral("f4"), QStringLiteral("كاظم"), QStringLiteral("104")),
            family(QStringLiteral("f5"), QStringLiteral("ياسر علي"))};
}

// What a search shows, found the plain way: every family looked at, its name
// folded, its card number as written against the text as typed and folded.
QStringList shownByFullScan(const QList<Subscriber> &source, const QString &search)
{
    QStringList out;
    // Names are left to searchtext::matches, which gets the text as typed, while cards are tried
    // with both forms of it. An upper-case "XY" is found in "XY-12" as typed, and Arabic-Indic
    // digits need the folded form to be found in a card written "5501". An empty search is
    // contained in each card, so it shows the whole source.
    const QString folded = searchtext::fold(search);
    for (const Subscriber &s : source)
        if (searchtext::matches(s.headOfHouseholdName, search) || s.rationCardNumber.contains(search) ||
            s.rationCardNumber.contains(folded))
            out << s.id + u':' + s.headOfHouseholdName;
    return out;
}

// Names and card numbers written the ways an agent meets them.
QList<Subscriber> spellings()
{
    // Twelve families, so "insert 12" in the change texts appends. The list mixes hamza forms,
    // tatweel, diacritics, a Farsi yeh, Latin letters in both cases and one card written in
    // Arabic-Indic digits. Changing its order or length shifts the positions used by
    // liveChangesWhileASearchRuns_data and staleSearchDropped.
    return {family(u"a"_qs, u"عبد الأمير كاظم"_qs, u"5501"_qs),
            family(u"b"_qs, u"ابراهيم جاسم"_qs, u"7702"_qs),
            family(u"c"_qs, u"إبراهيم علي"_qs, u"1234"_qs),
            family(u"d"_qs, u"فاطمة علي"_qs, u"5512"_qs),
            family(u"e"_qs, u"مصطفى حسن"_qs, u"8801"_qs),
            family(u"f"_qs, u"عـلي حسين"_qs, u"9001"_qs),
            family(u"g"_qs, u"مُحَمَّد علي"_qs, u"1255"_qs),
            family(u"h"_qs, u"Ali Hassan"_qs, u"XY-12"_qs),
            family(u"i"_qs, u"ALI kareem"_qs, u"xy-9"_qs),
            family(u"j"_qs, u"علی رضا"_qs, u"3003"_qs),
            family(u"k"_qs, u"زينب"_qs, u"٥٥٠٢"_qs),
            family(u"l"_qs, u"هائل"_qs, u"4455"_qs)};
}

// A change of the source written as text: "insert 2 NAME", "remove 3",
// "update 1 NAME", "move 0 5 NAME"; made to `source` and `model` alike.
void change(const QString &op, QList<Subscriber> &source, SubscriberListModel &model, int &next)
{
    // Splitting at each space also cuts names of several words apart; they are joined again below.
    // The positions refer to the list as the earlier changes left it, not to the list the test
    // started with.
    const QStringList w = op.split(u' ');
    const QString kind = w.at(0);
    const int a = w.at(1).toInt();
    // Removal carries no name and returns before `next` is advanced, so it uses up no id.
    if (kind == u"remove") {
        source.removeAt(a);
        model.removeSource(a);
        return;
    }
    // Only a move has a second position, which pushes its name one word further: "move 0 7 عبد
    // علي" has its name from word 3 on, "insert 3 علي جديد" from word 2 on.
    const int b = kind == u"move" ? w.at(2).toInt() : -1;
    const QString name = w.mid(kind == u"move" ? 3 : 2).join(u' ');
    // The "n" prefix keeps ids made here apart from the letters of spellings() and from the plain
    // numbers of changesWhileSearchesRun. Updates and moves advance the counter as well, although
    // they replace the id below.
    Subscriber f = family(QStringLiteral("n%1").arg(next++), name);
    if (kind == u"insert") {
        source.insert(a, f);
        model.insertSource(a, f);
        return;
    }
    // An update or a move keeps the family's id and card and changes its name alone, so whether
    // the row enters or leaves a name search depends on the new name.
    f.id = source.at(a).id;
    f.rationCardNumber = source.at(a).rationCardNumber;
    if (kind == u"update") {
        source[a] = f;
        model.updateSource(a, f);
    } else {
        // QList::move leaves the element at index b, counted after the move, so the new record is
        // written to source[b]. The model is given the same b, not Qt's row-before-which form.
        source.move(a, b);
        source[b] = f;
        model.moveSource(a, b, f);
    }
}

} // namespace

// Two yardsticks check the model. shownBySetSource asks a fresh model for the whole list, which
// shows that step by step changes end where a full load does; shownByFullScan works without the
// model, so it also catches a mistake both ways of loading would share. Qt Test runs each slot
// once per row of the matching _data slot, with a new model each time, and an item model tester
// watches the model for broken row signals throughout.
class TestSubscriberListModel : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The search as an Arabic reader expects it, on a keystroke and on a new
    // source alike: spelling variants of one name, and card numbers typed
    // in Arabic-Indic digits.
    void arabicSearch_data()
    {
        // The rows hold the search and the complete list expected, so a family shown too many
        // fails as surely as one missing.
        QTest::addColumn<QString>("search");
        QTest::addColumn<QStringList>("shown");
        QTest::newRow("hamza on alef") << u"الامير"_qs << QStringList{u"1:عبد الأمير كاظم"_qs};
        QTest::newRow("typed with hamza, written without")
            << u"إبراهيم"_qs << QStringList{u"2:ابراهيم جاسم"_qs};
        QTest::newRow("taa marbuta as haa") << u"فاطمه"_qs << QStringList{u"3:فاطمة علي"_qs};
        QTest::newRow("alef maqsura as yaa") << u"مصطفي"_qs << QStringList{u"4:مصطفى حسن"_qs};
        // The typed text carries tatweel and a kasra that the stored name lacks; the marks must
        // drop out of the search itself, not only out of the names.
        QTest::newRow("tatweel and diacritics ignored") << u"عـلِـي"_qs << QStringList{u"3:فاطمة علي"_qs};
        QTest::newRow("card in arabic-indic digits") << u"٥٥٠١"_qs << QStringList{u"2:ابراهيم جاسم"_qs};
        QTest::newRow("no false match") << u"امين"_qs << QStringList{};
    }
    void arabicSearch()
    {
        QFETCH(QString, search);
        QFETCH(QStringList, shown);
        // Only family 2 has a card of its own; the others get "91", "93" and "94", which do not
        // contain 5501. The row for the Arabic-Indic digits therefore has exactly one answer.
        const QList<Subscriber> source{family(u"1"_qs, u"عبد الأمير كاظم"_qs),
                                       family(u"2"_qs, u"ابراهيم جاسم"_qs, u"5501"_qs),
                                       family(u"3"_qs, u"فاطمة علي"_qs), family(u"4"_qs, u"مصطفى حسن"_qs)};
        // Here the source is set first and the text grows afterwards, the opposite order of
        // shownBySetSource. Both ways must agree, since a shortcut that searches only the rows
        // already shown would lose a family dropped too early by a shorter text.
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

        // A null string stands for the empty search field.
        const QString none;
        const QString ali = QStringLiteral("علي");
        // Names come in as UTF-8 literals and must be read with fromUtf8; the operation words are
        // plain ASCII. Positions that an operation does not use are given as -1.
        auto row = [](const char *tag, const QString &search, const char *op, int from, int to,
                      const char *name, QStringList expected) {
            QTest::newRow(tag) << search << QString::fromLatin1(op) << from << to << QString::fromUtf8(name)
                               << expected;
        };
        using L = QStringList;
        // Without a search every source row is shown.
        row("insert first", none, "insert", 0, -1, "آدم", L{"insert 0"});
        // Position 6 equals the size of the source, the largest value an insert may take.
        row("insert last", none, "insert", 6, -1, "يوسف", L{"insert 6"});
        row("insert middle", none, "insert", 3, -1, "حسين", L{"insert 3"});
        row("remove first", none, "remove", 0, -1, "", L{"remove 0"});
        row("remove last", none, "remove", 5, -1, "", L{"remove 5"});
        row("update in place", none, "update", 2, -1, "جاسم محمد", L{"change 2"});
        // Moved families also get a new name here, hence two signals: the move, then a redraw at
        // the row's new place. The redraw alone would leave the row in its old position, and the
        // move alone would leave the old name on screen.
        row("move first to last", none, "move", 0, 5, "يونس", L{"move 0 5", "change 5"});
        row("move last to first", none, "move", 5, 0, "آمنة", L{"move 5 0", "change 0"});
        row("move down by one", none, "move", 2, 3, "عماد", L{"move 2 3", "change 3"});
        row("move up by one", none, "move", 3, 2, "جمال", L{"move 3 2", "change 2"});
        // From and to are equal, so no row moves. Qt's beginMoveRows refuses a move of a row onto
        // itself, and the model has to report only the changed name.
        row("move to own place", none, "move", 4, 4, "كريم", L{"change 4"});
        // The search shows f1, f3, f5 as rows 0, 1, 2.
        row("search: insert shown first", ali, "insert", 0, -1, "آل علي", L{"insert 0"});
        // Source position and shown row differ under a search: position 6 lies behind f1, f3 and
        // f5, so the new row is 3. In the next case position 2 has only f1 before it, so the row
        // is 1.
        row("search: insert shown last", ali, "insert", 6, -1, "يونس علي", L{"insert 3"});
        row("search: insert shown between", ali, "insert", 2, -1, "بشير علي", L{"insert 1"});
        // A family the search does not find still has to enter the source. No signal is expected,
        // and the sourceCount check in oneSourceChange shows that it was taken in.
        row("search: insert hidden", ali, "insert", 2, -1, "بشير", L{});
        row("search: insert hidden last", ali, "insert", 6, -1, "يونس", L{});
        // Source row 3 is f3; only f1 is shown above it, so row 1 goes.
        row("search: remove shown", ali, "remove", 3, -1, "", L{"remove 1"});
        row("search: remove shown last", ali, "remove", 5, -1, "", L{"remove 2"});
        row("search: remove hidden", ali, "remove", 2, -1, "", L{});
        row("search: remove hidden first", ali, "remove", 0, -1, "", L{});
        row("search: update stays shown", ali, "update", 3, -1, "علي حسين", L{"change 1"});
        // The new name no longer holds the search text, so an update of the source becomes a
        // removal from the shown rows; the next case is the reverse and becomes an insertion.
        row("search: update leaves", ali, "update", 3, -1, "عمر حسن", L{"remove 1"});
        row("search: update enters", ali, "update", 2, -1, "جاسم علي", L{"insert 1"});
        row("search: update enters first", ali, "update", 0, -1, "أحمد علي", L{"insert 0"});
        row("search: update stays hidden", ali, "update", 2, -1, "جعفر", L{});
        // f1 goes from source 1 to 5. With it taken out, f3 and f5 are both above its new place,
        // so it moves from row 0 to row 2.
        row("search: move shown down", ali, "move", 1, 5, "يحيى علي", L{"move 0 2", "change 2"});
        row("search: move shown up", ali, "move", 5, 0, "آل علي", L{"move 2 0", "change 0"});
        // Going from source 3 to 2 passes only f2, which is hidden. The shown order stays as it
        // was, so a redraw is expected and no move.
        row("search: move keeps shown row", ali, "move", 3, 2, "جمال علي", L{"change 1"});
        row("search: move past hidden rows only", ali, "move", 3, 4, "كامل علي", L{"change 1"});
        // The row is removed where it was shown, at 1, not at the place its source position would
        // have after the move.
        row("search: move leaves", ali, "move", 3, 0, "آدم", L{"remove 1"});
        // After the move from source 0 to 4, f1 and f3 lie above the family and f5 below, so it
        // enters as row 2. Counting shown rows against the order before the move can give another
        // place.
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
        // Count, log and spy are taken after the search and the source are set, so what they
        // record belongs to the one change below.
        const int countBefore = model.count();
        SignalLog log(&model);
        QSignalSpy counts(&model, &SubscriberListModel::countChanged);

        // An insert uses this record as it stands, with id "new". A removal ignores it.
        Subscriber changed = family(QStringLiteral("new"), name);
        if (op == QLatin1String("insert")) {
            source.insert(from, changed);
            model.insertSource(from, changed);
        } else if (op == QLatin1String("remove")) {
            source.removeAt(from);
            model.removeSource(from);
        } else {
            // Keeping id and card leaves the name as the only difference, which the card search
            // row depends on.
            changed.id = source.at(from).id;
            changed.rationCardNumber = source.at(from).rationCardNumber;
            if (op == QLatin1String("update")) {
                source[from] = changed;
                model.updateSource(from, changed);
            } else {
                source.move(from, to);
                // `to` is the index after the move, both for QList::move and for moveSource.
                source[to] = changed;
                model.moveSource(from, to, changed);
            }
        }

        // Texts and order must both match: a redraw reported before its move fails.
        QCOMPARE(log.log, expected);
        QCOMPARE(shownRows(model), shownBySetSource(source, search));
        QCOMPARE(model.sourceCount(), source.size());
        // countChanged must be sent exactly once when the number of shown rows changes and not at
        // all otherwise. Moves and redraws of shown rows, and changes to hidden ones, leave it
        // silent.
        QCOMPARE(counts.count(), model.count() != countBefore ? 1 : 0);
    }

    // Every search shows what a scan of every family shows: typed a key at a
    // time (each narrowing or widening the last), on this thread, on the
    // thread pool awaited key by key, and on the thread pool typed faster
    // than it answers (only the last text's rows are shown).
    void searchAsAFullScan_data()
    {
        // Each row is a sequence of texts put into the search field in turn; the last one decides
        // the final rows.
        QTest::addColumn<QStringList>("keys");
        QTest::addColumn<int>("mode");
        const struct
        {
            const char *tag;
            QStringList keys;
        } cases[] = {
            {"hamza typed letter by letter", {u"إ"_qs, u"إب"_qs, u"إبر"_qs, u"إبراهيم"_qs}},
            {"narrowing across spellings", {u"ع"_qs, u"عل"_qs, u"علي"_qs}},
            {"taken back", {u"علي ح"_qs, u"علي "_qs, u"علي"_qs, u"عل"_qs, QString()}},
            {"tatweel typed after", {u"علي"_qs, u"عـلي"_qs}},
            {"taa marbuta and alef maqsura", {u"فاطمه"_qs, u"مصطفي"_qs}},
            {"latin case", {u"a"_qs, u"al"_qs, u"ALI"_qs, u"AL"_qs}},
            {"card letters as typed", {u"X"_qs, u"XY"_qs, u"xy"_qs, u"xy-"_qs}},
            {"card in arabic-indic digits", {u"٥"_qs, u"٥٥"_qs, u"٥٥٠"_qs, u"٥٥٠١"_qs}},
            {"digits in names and cards", {u"1"_qs, u"12"_qs, u"55"_qs}},
            {"nothing, then everything", {u"qq"_qs, QString()}},
            {"marks only", {u"ـ"_qs, u"ـَ"_qs}},
        };
        // The index into this array is the mode number that searchAsAFullScan tests for, so the
        // order must stay as it is.
        const char *modes[] = {"in place", "thread pool, each awaited", "thread pool, typed at once"};
        // Eleven key sequences in three modes give 33 test rows.
        for (const auto &c : cases)
            for (int mode = 0; mode < 3; ++mode)
                QTest::addRow("%s, %s", c.tag, modes[mode]) << c.keys << mode;
    }
    void searchAsAFullScan()
    {
        QFETCH(QStringList, keys);
        QFETCH(int, mode);
        const QList<Subscriber> source = spellings();
        SubscriberListModel model;
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        // A limit of 0 sends even these twelve families to the thread pool; with the default limit
        // a list this small would be answered in place and modes 1 and 2 would test nothing of
        // their own.
        if (mode > 0)
            model.setInPlaceUpTo(0);
        model.setSource(source);
        for (const QString &key : keys) {
            // Compared before the key is set: when the rows already are what the new text shows,
            // the check below does not insist on a running search.
            const bool shownBefore = shownRows(model) == shownByFullScan(source, key);
            model.setSearchText(key);
            // Where the rows must change, the answer may not have come at once, or the pool was
            // not used. A text that folds to nothing, such as a lone tatweel, is exempt, because
            // it shows the whole list and needs no search.
            if (mode > 0 && !shownBefore)
                QVERIFY2(model.searching() || searchtext::fold(key).isEmpty(), qPrintable(key));
            // Going on without running the event loop means the next key arrives before the model
            // can take in the answer to this one.
            if (mode == 2)
                continue;
            // Only the awaited mode runs the event loop here. In place, the check after it must
            // hold as soon as setSearchText has returned.
            if (mode == 1)
                QTRY_VERIFY(!model.searching());
            QVERIFY(!model.searching());
            QCOMPARE(shownRows(model), shownByFullScan(source, key));
        }
        // For the keys typed at once this is the first wait; the other modes have already settled.
        QTRY_VERIFY(!model.searching());
        QCOMPARE(shownRows(model), shownByFullScan(source, keys.last()));
        // The text is handed back as typed, with its tatweel and letter case, not in folded form.
        QCOMPARE(model.searchText(), keys.last());
    }

    // Changes of the source made while a search runs on the thread pool:
    // the rows shown meanwhile follow them under the text they answer, and
    // the search's rows, once shown, are those of the source as it is then.
    void liveChangesWhileASearchRuns_data()
    {
        // `before` is the text whose rows stay on screen while the search for `search` runs.
        QTest::addColumn<QString>("before"); // the search shown when the next one starts
        QTest::addColumn<QString>("search");
        QTest::addColumn<QStringList>("changes");
        const QString none;
        const QString ali = u"علي"_qs;
        QTest::newRow("insert found") << none << ali << QStringList{u"insert 3 علي جديد"_qs};
        QTest::newRow("insert not found") << none << ali << QStringList{u"insert 0 آدم"_qs};
        QTest::newRow("insert last") << none << ali << QStringList{u"insert 12 يونس علي"_qs};
        // Position 2 is "إبراهيم علي", which the running search would find; its answer must not
        // bring the removed family back or shift the rows after it.
        QTest::newRow("remove found") << none << ali << QStringList{u"remove 2"_qs};
        QTest::newRow("remove not found") << none << ali << QStringList{u"remove 0"_qs};
        QTest::newRow("update enters") << none << ali << QStringList{u"update 4 مصطفى علي"_qs};
        QTest::newRow("update leaves") << none << ali << QStringList{u"update 3 فاطمة حسن"_qs};
        QTest::newRow("move enters") << none << ali << QStringList{u"move 0 7 عبد علي"_qs};
        QTest::newRow("move leaves") << none << ali << QStringList{u"move 6 1 محمد"_qs};
        QTest::newRow("move found to found") << none << ali << QStringList{u"move 2 9 علي ابراهيم"_qs};
        // Each position counts on the list left by the step before. After the insert and the
        // removal there are twelve families again, so "insert 12" appends, and the final "remove
        // 0" takes out the family that "move 10 0" had just brought to the front.
        QTest::newRow("a burst") << none << ali
                                 << QStringList{u"insert 0 علي الأول"_qs, u"remove 5"_qs,
                                                u"update 2 ابراهيم"_qs,   u"move 10 0 علي الثاني"_qs,
                                                u"insert 12 أخير"_qs,     u"remove 0"_qs};
        QTest::newRow("narrowing: insert found")
            << u"ع"_qs << ali << QStringList{u"insert 5 علي جديد"_qs, u"insert 0 عمر"_qs};
        // The second change keeps its family under "ع" but takes it out of "علي", so the same
        // change is a redraw for the rows on screen and a loss for the search under way.
        QTest::newRow("narrowing: update enters and leaves")
            << u"ع"_qs << ali << QStringList{u"update 4 مصطفى علي"_qs, u"update 2 إبراهيم عمر"_qs};
        QTest::newRow("narrowing: remove and move")
            << u"ع"_qs << ali << QStringList{u"remove 3"_qs, u"move 0 4 علي عبد"_qs, u"move 8 0 عمار"_qs};
        // From "علي" back to "ع" the answer holds more rows than are shown, so families inserted
        // or renamed meanwhile may belong to the coming list without appearing in the present one.
        QTest::newRow("widening: the list grows")
            << ali << u"ع"_qs << QStringList{u"insert 2 عمر"_qs, u"update 5 عباس"_qs, u"remove 0"_qs};
    }
    void liveChangesWhileASearchRuns()
    {
        QFETCH(QString, before);
        QFETCH(QString, search);
        QFETCH(QStringList, changes);
        QList<Subscriber> source = spellings();
        SubscriberListModel model;
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        // Set before the source and the texts, so that the search below runs on the pool, not in
        // place.
        model.setInPlaceUpTo(0);
        model.setSource(source);
        model.setSearchText(before);
        // The first text must be settled, or the rows compared in the loop would not yet be those
        // of `before`.
        QTRY_VERIFY(!model.searching());
        model.setSearchText(search);
        // If the search were already over here, the changes below would not meet a running one and
        // the test would prove nothing.
        QVERIFY(model.searching());
        int next = 0;
        for (const QString &op : changes) {
            change(op, source, model, next);
            QVERIFY2(model.searching(), qPrintable(op)); // the answer comes through the event loop
            // The old text still rules the rows: a family that only the new search finds must not
            // appear yet, and one that the old text finds must.
            QCOMPARE(shownRows(model), shownByFullScan(source, before));
        }
        QTRY_VERIFY(!model.searching());
        QCOMPARE(shownRows(model), shownByFullScan(source, search));
        // The texts kept for the search followed the changes too.
        QCOMPARE(shownRows(model), shownBySetSource(source, search));
    }

    // A search on the thread pool whose text moved on, or whose source was
    // replaced, is never shown, not even for a moment.
    void staleSearchDropped_data()
    {
        // Either "type" followed by a space and the next text, or "source" for a replaced source
        // list.
        QTest::addColumn<QString>("then"); // what follows the search for "ع"
        QTest::addColumn<QString>("shown");
        QTest::newRow("a longer text") << u"type علي"_qs << u"علي"_qs;
        QTest::newRow("another text") << u"type هائل"_qs << u"هائل"_qs;
        QTest::newRow("back to the empty field") << u"type"_qs << QString();
        QTest::newRow("a new source") << u"source"_qs << u"ع"_qs;
    }
    void staleSearchDropped()
    {
        QFETCH(QString, then);
        QFETCH(QString, shown);
        QList<Subscriber> source = spellings();
        SubscriberListModel model;
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        model.setInPlaceUpTo(0);
        model.setSource(source);
        // Connected after setSource, so the first filling of the list is not counted in the limit
        // at the end.
        SignalLog log(&model);
        QSignalSpy settled(&model, &SubscriberListModel::searchSettled);
        model.setSearchText(u"ع"_qs);
        QVERIFY(model.searching());
        if (then == u"source") {
            // Taking out row 1 shifts the families after it, and the added "عمار" is found by "ع".
            // Rows worked out by the old search would point at wrong families and miss the new
            // one.
            source.removeAt(1);
            source.append(family(u"z"_qs, u"عمار"_qs));
            model.setSource(source);
            // A new source has to be answered before setSource returns, even with the in-place
            // limit at 0.
            QVERIFY(!model.searching());
        } else {
            // Cuts off "type" and the space: "type علي" leaves "علي". For "type" alone position 5
            // lies past the end, and mid() gives an empty string, the cleared field.
            model.setSearchText(then.mid(5));
        }
        QTRY_VERIFY(!model.searching());
        // One settling for the two searches: the dropped one must not report.
        QCOMPARE(settled.count(), 1);
        // Both searches have ended and reported: nothing more is on its way.
        QTRY_COMPARE(model.findChildren<QFutureWatcherBase *>().size(), 0);
        // Checked again once the watchers are gone, because a late answer from the dropped search
        // could have raised the count after the first check.
        QCOMPARE(settled.count(), 1);
        QCOMPARE(shownRows(model), shownByFullScan(source, shown));
        // The rows changed once: one removal and one insertion at most, plus
        // the redraw of kept rows a new source brings.
        QVERIFY2(log.log.size() <= (then == u"source" ? 4 : 2), qPrintable(log.log.join(u',')));
    }

    // Random changes while random searches run on the thread pool: whenever
    // no search is running the rows are those of a full scan.
    void changesWhileSearchesRun()
    {
        // A fixed seed repeats the same changes and searches in each run. The timing of the thread
        // pool still varies.
        QRandomGenerator random(20270102);
        SubscriberListModel model;
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        model.setInPlaceUpTo(0);
        const QStringList words{u"علي"_qs, u"عـلي"_qs, u"حسن"_qs, u"زينب"_qs, u"فاطمة"_qs, u"Ali"_qs};
        // Includes the empty text, a name spelled otherwise than in the words above, and "1",
        // which finds families through their cards.
        const QStringList searches{QString(), u"ع"_qs, u"علي"_qs,  u"علي ح"_qs,
                                   u"ali"_qs, u"1"_qs, u"فاطمه"_qs};
        QList<Subscriber> source;
        int next = 0;
        const auto randomName = [&] {
            return words.at(random.bounded(int(words.size()))) + u' ' +
                   words.at(random.bounded(int(words.size())));
        };
        // Cards are numbers below 300, so many hold a 1 and many do not, and the search "1" shows
        // part of the list.
        for (int i = 0; i < 30; ++i)
            source << family(QString::number(next++), randomName(), QString::number(random.bounded(300)));
        model.setSource(source);
        int changeNo = 0;
        for (int step = 0; step < 400; ++step) {
            // A new text every seventh step, without waiting for the last search, so several
            // searches can be overtaken between two checks.
            if (step % 7 == 0)
                model.setSearchText(searches.at(random.bounded(int(searches.size()))));
            // The size is taken anew each step. Below ten families the step is an insertion, which
            // keeps the list from running empty and bounded(n) from being called with 0; an
            // insertion draws from n + 1 places so that it can also append.
            const int n = int(source.size());
            const int kind = random.bounded(4);
            QString op;
            if (kind == 0 || n < 10)
                op = QStringLiteral("insert %1 %2").arg(random.bounded(n + 1)).arg(randomName());
            else if (kind == 1)
                op = QStringLiteral("remove %1").arg(random.bounded(n));
            else if (kind == 2)
                op = QStringLiteral("update %1 %2").arg(random.bounded(n)).arg(randomName());
            else
                op = QStringLiteral("move %1 %2 %3")
                         .arg(random.bounded(n))
                         .arg(random.bounded(n))
                         .arg(randomName());
            change(op, source, model, changeNo);
            // Steps 22, 45, 68 and so on let the event loop run and the last search finish.
            // Between them the changes pile up on a search whose answer has not been taken in.
            if (step % 23 == 22) {
                QTRY_VERIFY(!model.searching());
                QVERIFY2(
                    shownRows(model) == shownByFullScan(source, model.searchText()),
                    qPrintable(
                        QStringLiteral("step %1: %2, search \"%3\"").arg(step).arg(op, model.searchText())));
            }
        }
    }

    // Long runs of random changes, searches coming and going between them.
    void runsOfChangesMatchAWholeList()
    {
        // Nothing here lowers the in-place limit, so each step is compared at once, without
        // waiting for a search.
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
        // Name and card are both drawn anew. An update or a move below keeps only the id, so a
        // family can enter or leave the search "1" by its card as well.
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
            // Done before the log is cleared, so the signals of a new search do not count against
            // the change that follows.
            if (step % 37 == 0)
                model.setSearchText(searches.at(random.bounded(int(searches.size()))));
            const int n = int(source.size());
            // Removal happens only above eight families. With fewer, a drawn 1 falls through to
            // the last branch and becomes a move, so the list, starting at twelve, stays at eight
            // or more.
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
                    // From and to may be equal; the model then has to treat the move as a change
                    // in place.
                    const int to = random.bounded(n);
                    source.move(from, to);
                    source[to] = f;
                    model.moveSource(from, to, f);
                    what = QStringLiteral("move %1 to %2").arg(from).arg(to);
                }
            }
            // One row signal at most, plus the redraw of a moved row.
            QVERIFY2(log.log.size() <= 2, qPrintable(what + u' ' + log.log.join(u',')));
            // Compared after each step, so a failure names the change that broke the rows, not a
            // later one that made it visible.
            QVERIFY2(
                shownRows(model) == shownBySetSource(source, model.searchText()),
                qPrintable(
                    QStringLiteral("step %1: %2, search \"%3\"").arg(step).arg(what, model.searchText())));
        }
    }
};

// Runs under a QCoreApplication without a GUI. Its event loop is what the waiting checks need to
// receive answers from the thread pool.
QTEST_GUILESS_MAIN(TestSubscriberListModel)
#include "tst_subscriber_list_model.moc"
