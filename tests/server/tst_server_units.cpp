// The backend's own parsers: the JSON body reader (which must keep raw bytes)
// and the query-string parser, on the shapes the official client sends and
// on malformed input.

#include "Db.h"
#include "Json.h"
#include "Query.h"

#include <QTest>

using namespace sbserver;

// Checks the backend's JSON reader, query-string parser, realtime filter parser and statement
// cache by calling them directly. The parser tests are mostly table driven: a slot ending in _data
// fills rows, and Qt Test runs the slot of the same name once per row, which fetches the columns
// by name. A parsed condition tree is flattened by describe() into one line of text, so a row can
// state the whole expected tree as a string. Slots share no state; each builds its own database,
// value or query.
class ServerUnits : public QObject
{
    Q_OBJECT

    static QString describe(const Condition &c)
    {
        // Negation is a flag on leaves and groups alike, so a group reads "not and(...)" and a
        // leaf "not status in [...]".
        QString s = c.negate ? QStringLiteral("not ") : QString();
        if (c.type == Condition::Leaf) {
            s += QString::fromStdString(c.filter.column + " " + c.filter.op + " ");
            // An in condition has its values in filter.list, other operators in filter.value.
            // Joining with a bar keeps a comma inside a value visible: the values "a,b" and "c(d)"
            // print as [a,b|c(d)].
            if (c.filter.op == "in") {
                QStringList l;
                for (auto &v : c.filter.list)
                    l << QString::fromStdString(v);
                s += "[" + l.join('|') + "]";
            } else {
                s += QString::fromStdString(c.filter.value);
            }
            return s;
        }
        QStringList parts;
        for (auto &k : c.children)
            parts << describe(k);
        // Whatever is neither a leaf nor an Or prints as and(. The root is such a group even for
        // one filter, hence "and(name eq a b)".
        return s + (c.type == Condition::Or ? "or(" : "and(") + parts.join(", ") + ")";
    }

private Q_SLOTS:
    // A statement still bound to a large value it wrote gives that room back
    // between requests, one left on a row it read is reset; both run again
    // as before, from the cache.
    void statementsGiveBackTheirValues()
    {
        sbserver::Db db;
        std::string error;
        QVERIFY2(db.openAsIs(":memory:", error), error.c_str());
        db.exec("CREATE TABLE t (id INTEGER PRIMARY KEY, v TEXT)");
        // For this counter SQLite reports the bytes the statement holds now and ignores the reset
        // flag.
        const auto memory = [](sqlite3_stmt *st) {
            return sqlite3_stmt_status(st, SQLITE_STMTSTATUS_MEMUSED, 0);
        };
        // 4,194,304 bytes, so large that the value outweighs the compiled statement; the later
        // limit of a quarter is 1,048,576.
        const int large = 4 * 1024 * 1024;

        sqlite3_stmt *write = db.prepare("INSERT INTO t (v) VALUES (?)");
        db.bind(write, {std::string(large, 'x')});
        QCOMPARE(sqlite3_step(write), SQLITE_DONE);
        sqlite3_stmt *read = db.prepare("SELECT v FROM t");
        // Stopping on the row, with no step to the end, leaves the statement active and holding
        // the value it read.
        QCOMPARE(sqlite3_step(read), SQLITE_ROW);
        QCOMPARE(sqlite3_column_bytes(read, 0), large);
        QVERIFY(memory(write) > large);

        db.releaseStatements();
        QVERIFY(memory(write) < large / 4 && memory(read) < large / 4);
        // The table has one row, so a statement that had not been reset would answer SQLITE_DONE
        // here instead of giving the row again.
        QCOMPARE(sqlite3_step(read), SQLITE_ROW);
        QCOMPARE(sqlite3_column_bytes(read, 0), large);
        // The same SQL text must give the same pointer, which shows that releasing memory did not
        // finalize the cached statement.
        QCOMPARE(db.prepare("INSERT INTO t (v) VALUES (?)"), write);
    }

    void jsonReader_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<bool>("valid");
        // The outer spaces must not end up in raw, and 2.50, -0.0 and 1e3 would change their
        // spelling if they went through a number type.
        QTest::newRow("nested, numbers kept")
            << QByteArray(" {\"a\":[1,2.50,-0.0,1e3],\"b\":{\"c\":null}} ") << true;
        QTest::newRow("escapes and pairs") << QByteArray("\"\\u0645\\ud83d\\ude00\\n\\\"\"") << true;
        QTest::newRow("Arabic text") << QByteArray("\"سنبلون\"") << true;
        QTest::newRow("trailing comma") << QByteArray("[1,]") << false;
        QTest::newRow("leading zero") << QByteArray("01") << false;
        QTest::newRow("bare fraction") << QByteArray("1.") << false;
        QTest::newRow("lone surrogate") << QByteArray("\"\\ud83d\"") << false;
        QTest::newRow("NUL escape") << QByteArray("\"\\u0000\"") << false;
        QTest::newRow("raw control byte") << QByteArray("\"a\x01\"") << false;
        // C0 AF would decode to 0x2F, a slash, which has a one-byte form; UTF-8 forbids the longer
        // one.
        QTest::newRow("overlong UTF-8") << QByteArray("\"\xC0\xAF\"") << false;
        // D8 announces a two-byte sequence, but the closing quote follows instead of a
        // continuation byte.
        QTest::newRow("truncated UTF-8") << QByteArray("\"\xD8\"") << false;
        QTest::newRow("two documents") << QByteArray("{} {}") << false;
        // The brackets balance, so depth is the only reason to refuse this text.
        QTest::newRow("too deep") << QByteArray(500, '[') + QByteArray(500, ']') << false;
        QTest::newRow("empty") << QByteArray() << false;
    }

    void jsonReader()
    {
        QFETCH(QByteArray, text);
        QFETCH(bool, valid);
        json::Value v;
        QCOMPARE(json::parse(std::string_view(text.constData(), size_t(text.size())), v), valid);
        if (valid)
            QCOMPARE(QByteArray(v.raw.data(), qsizetype(v.raw.size())), text.trimmed());
    }

    void membersKeepOrderAndBytes()
    {
        json::Value v;
        QVERIFY(json::parse("{\"z\":1,\"a\":2.50,\"m\":{\"k\":10.0}}", v));
        std::vector<std::pair<std::string, json::Value>> m;
        // An ordinary sorted map would put "a" first; the source order z, a, m has to survive.
        QVERIFY(json::members(v, m));
        QCOMPARE(m.size(), size_t(3));
        QCOMPARE(m[0].first, std::string("z"));
        QCOMPARE(std::string(m[1].second.raw), std::string("2.50"));
        QCOMPARE(std::string(m[2].second.raw), std::string("{\"k\":10.0}"));
    }

    void queryStrings_data()
    {
        QTest::addColumn<QByteArray>("query");
        QTest::addColumn<QString>("where"); // empty: parse must fail
        QTest::newRow("client's in filter")
            << QByteArray("select=*&user_id=eq.U&status=in.%28active%2Csuspended%29")
            << "and(user_id eq U, status in [active|suspended])";
        // Quotes shield the comma and the parentheses, so this is four values and not five.
        QTest::newRow("quoted in values") << QByteArray("id=in.(%22a,b%22,%22c(d)%22,plain,sp ace)")
                                          << "and(id in [a,b|c(d)|plain|sp ace])";
        QTest::newRow("or with is and eq")
            << QByteArray("or=%28contractor_id.is.null%2Ccontractor_id.eq.X%29")
            << "and(or(contractor_id is null, contractor_id eq X))";
        QTest::newRow("nested and negated") << QByteArray("or=(a.gt.1,not.and(b.lt.2,c.neq.3))")
                                            << "and(or(a gt 1, not and(b lt 2, c neq 3)))";
        QTest::newRow("not in") << QByteArray("status=not.in.(inactive)") << "and(not status in [inactive])";
        QTest::newRow("plus is a space") << QByteArray("name=eq.a+b") << "and(name eq a b)";
        // The first dot ends the operator; the one before the milliseconds belongs to the value.
        QTest::newRow("value with dots") << QByteArray("rationDate=gte.2024-05-01T00%3A00%3A00.000")
                                         << "and(rationDate gte 2024-05-01T00:00:00.000)";
        QTest::newRow("unknown operator") << QByteArray("a=xx.1") << "";
        QTest::newRow("no operator") << QByteArray("a=1") << "";
        QTest::newRow("bad is value") << QByteArray("a=is.maybe") << "";
        QTest::newRow("in without list") << QByteArray("a=in.x") << "";
        QTest::newRow("unbalanced or") << QByteArray("or=(a.eq.1") << "";
        QTest::newRow("logic nested too deeply")
            << QByteArray("or=") + QByteArray("or(").repeated(40).mid(2) + "a.eq.1" +
                   QByteArray(")").repeated(39)
            << "";
        QTest::newRow("bad limit") << QByteArray("limit=-1") << "";
        QTest::newRow("bad order") << QByteArray("order=a.sideways") << "";
        QTest::newRow("embedded select") << QByteArray("select=*,items(*)") << "";
    }

    void queryStrings()
    {
        QFETCH(QByteArray, query);
        QFETCH(QString, where);
        Query q;
        QueryError e;
        bool ok = parseQuery(std::string_view(query.constData(), size_t(query.size())), q, e);
        // An empty expected text means the query must be refused, and a refusal must also carry a
        // message.
        QCOMPARE(ok, !where.isEmpty());
        if (ok)
            QCOMPARE(describe(q.where), where);
        else
            QVERIFY(!e.message.empty());
    }

    void selectOrderAndConflict()
    {
        Query q;
        QueryError e;
        QVERIFY(parseQuery(
            "select=subscriber_id%2CdeliveredItems,%22headOfHouseholdName%22,n:name"
            "&order=created_at.desc.nullslast,name&on_conflict=subscriber_id%2C+ration_id&limit=1&offset=2",
            q, e));
        QCOMPARE(q.select.size(), size_t(4));
        QCOMPARE(q.select[2].column, std::string("headOfHouseholdName"));
        QCOMPARE(q.select[3].alias, std::string("n"));
        QCOMPARE(q.order.size(), size_t(2));
        QVERIFY(q.order[0].descending && q.order[0].nulls == OrderItem::Last);
        // The encoded comma is followed by a plus, which decodes to a space; it must not become
        // part of "ration_id".
        QCOMPARE(*q.onConflict, (std::vector<std::string>{"subscriber_id", "ration_id"}));
        QCOMPARE(*q.limit, 1);
        QCOMPARE(*q.offset, 2);
    }

    void realtimeFilters_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        QTest::newRow("eq") << "user_id=eq.abc" << true;
        QTest::newRow("in") << "status=in.(active,suspended)" << true;
        QTest::newRow("no operator") << "user_id=abc" << false;
        // The query-string parser accepts is.null, but this one must refuse it.
        QTest::newRow("is not served") << "user_id=is.null" << false;
        QTest::newRow("no column") << "=eq.1" << false;
    }

    void realtimeFilters()
    {
        QFETCH(QString, text);
        QFETCH(bool, valid);
        Filter f;
        QCOMPARE(parseRealtimeFilter(text.toStdString(), f), valid);
    }
};

// The class is declared in a source file, so its moc output has to be included below for the slots
// to be found.
QTEST_MAIN(ServerUnits)
#include "tst_server_units.moc"
