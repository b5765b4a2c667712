// The receipt printer as a page uses it: made from QML, asked with a family's
// id and a ration's id, reading everything from the real built-in backend,
// writing a real PDF that is read back.

#include "Backend.h"
#include "ReceiptPdf.h"
#include "data/models/Profile.h"
#include "presentation/screens/subscriber_details/ReceiptPrinter.h"
#include "printing/ReceiptDocument.h"
#include "providers/MessageBar.h"
#include "services/DeliveryService.h"
#include "services/ProfileService.h"
#include "startup/AppSetup.h"

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include <sqlite3.h>

using namespace receipttest;

namespace {

QString arabicDigits(const QString &ascii)
{
    QString out = ascii;
    for (QChar &c : out)
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
            c = QChar(char16_t(0x0660 + (c.unicode() - '0')));
    return out;
}

QString lineWith(const QStringList &lines, const QString &needle)
{
    const QString f = flat(needle);
    for (const QString &l : lines)
        if (l.contains(f))
            return l;
    return {};
}

QString textOfRow(const sb::Json &out, const char *column)
{
    const sb::Json &row = out.is_array() ? out.at(0) : out;
    return QString::fromStdString(row.at(column).get<std::string>());
}

} // namespace

class TestReceiptPrinter : public QObject
{
    Q_OBJECT

    support::Backend &fx() { return support::Backend::get(); }

    MessageBar bar;

    QQmlEngine *m_engine = nullptr;

    // A printer made the way a page makes it.
    std::unique_ptr<ReceiptPrinter> newPrinter()
    {
        QQmlComponent component(m_engine);
        component.setData("import Sunbulon\nReceiptPrinter {}\n", QUrl());
        // Its two collaborators, as the page gives them.
        QObject *made = component.createWithInitialProperties(
            {{QStringLiteral("services"), QVariant::fromValue(fx().services())},
             {QStringLiteral("messageBar"), QVariant::fromValue(&bar)}});
        if (!made) {
            qWarning() << component.errors();
            return nullptr;
        }
        auto *printer = qobject_cast<ReceiptPrinter *>(made);
        if (!printer) {
            delete made;
            return nullptr;
        }
        return std::unique_ptr<ReceiptPrinter>(printer);
    }

    void setProfile(const QString &name, const QString &phone, const QString &address)
    {
        Profile p;
        p.fullName = name;
        p.phoneNumber = phone;
        p.address = address;
        QCoro::waitFor(fx().services()->profiles()->updateProfile(p));
    }

    // Flour 2.4, rice 1.5, sugar 0.75 a person; the family snapshot holds the
    // given families with the given persons.
    QString addRation(const QString &number, const QList<QPair<QString, int>> &snapshotFamilies)
    {
        sb::Json items = sb::Json::parse(R"({
            "flour": {"name": "طحين", "adultQuota": 2.4, "childQuota": 1, "unit": "كغم"},
            "rice": {"name": "رز", "adultQuota": 1.5, "childQuota": 1, "unit": "كغم"},
            "sugar": {"name": "سكر", "adultQuota": 0.75, "childQuota": 0.5, "unit": "كغم"}
        })");
        sb::Json snapshot = sb::Json::array();
        for (const auto &[id, persons] : snapshotFamilies) {
            Subscriber s;
            s.id = id;
            s.userId = fx().client()->auth()->currentUserId();
            s.headOfHouseholdName = QStringLiteral("اسم قديم");
            s.familyMembers = Subscriber::membersForSize(persons);
            s.createdAt = QDateTime::currentDateTimeUtc();
            snapshot.push_back(s.toMap());
        }
        sb::Json row = sb::Json::object();
        row["user_id"] = fx().client()->auth()->currentUserId().toStdString();
        row["rationNumber"] = number.toStdString();
        row["rationDate"] = "2026-12-01T10:00:00";
        row["yearMonth"] = "2026-12";
        row["itemQuantities"] = sb::Json::object();
        row["items_snapshot"] = items;
        row["subscribers_snapshot"] = snapshot;
        return textOfRow(
            QCoro::waitFor(fx().client()->from(QStringLiteral("rations")).insert(row, QStringLiteral("id"))),
            "id");
    }

    // One statement on the backend's own database, for what its interface
    // will not do (a record's creation time is stamped by the backend
    // whatever the client sends); true when it changed exactly one row.
    bool changeOneRow(const char *sql, const QStringList &values)
    {
        const QString path =
            QFileInfo(fx().server().outboxPath()).dir().filePath(QStringLiteral("db.sqlite"));
        sqlite3 *db = nullptr;
        if (sqlite3_open(path.toUtf8().constData(), &db) != SQLITE_OK) {
            sqlite3_close(db);
            return false;
        }
        sqlite3_busy_timeout(db, 5000);
        sqlite3_stmt *statement = nullptr;
        bool ok = sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) == SQLITE_OK;
        for (int i = 0; ok && i < values.size(); ++i) {
            const QByteArray value = values.at(i).toUtf8();
            ok = sqlite3_bind_text(statement, i + 1, value.constData(), int(value.size()),
                                   SQLITE_TRANSIENT) == SQLITE_OK;
        }
        ok = ok && sqlite3_step(statement) == SQLITE_DONE && sqlite3_changes(db) == 1;
        sqlite3_finalize(statement);
        sqlite3_close(db);
        return ok;
    }

    // The record as a delivery writes it; returns created_at as the backend
    // then gives it.
    QString deliver(const QString &familyId, const QString &rationId, const QStringList &keys,
                    const QString &createdAt = {})
    {
        static const QHash<QString, std::tuple<const char *, double>> known = {
            {QStringLiteral("flour"), {"طحين", 2.4}},
            {QStringLiteral("rice"), {"رز", 1.5}},
            {QStringLiteral("sugar"), {"سكر", 0.75}}};
        sb::Json delivered = sb::Json::object();
        for (const QString &k : keys)
            delivered[k.toStdString()] = {{"name", std::get<0>(known.value(k))},
                                          {"quotaUsed", std::get<1>(known.value(k))},
                                          {"unit", "كغم"}};
        sb::Json row = sb::Json::object();
        row["subscriber_id"] = familyId.toStdString();
        row["ration_id"] = rationId.toStdString();
        row["yearMonth"] = "2026-12";
        row["deliveredItems"] = delivered;
        const QString stamped = textOfRow(QCoro::waitFor(fx().client()
                                                             ->from(QStringLiteral("monthly_deliveries"))
                                                             .insert(row, QStringLiteral("created_at"))),
                                          "created_at");
        if (createdAt.isEmpty())
            return stamped;
        if (!changeOneRow(
                "UPDATE monthly_deliveries SET created_at = ?1 WHERE subscriber_id = ?2 AND ration_id = ?3",
                {createdAt, familyId, rationId}))
            return {};
        sb::Query q = fx().client()->from(QStringLiteral("monthly_deliveries"));
        q.select(QStringLiteral("created_at"))
            .eq(QStringLiteral("subscriber_id"), familyId.toStdString())
            .eq(QStringLiteral("ration_id"), rationId.toStdString());
        return textOfRow(QCoro::waitFor(q.get()), "created_at");
    }

    // Runs `request` on `printer` and waits for its end.
    static bool finish(ReceiptPrinter *printer, const std::function<void()> &request)
    {
        QSignalSpy done(printer, &ReceiptPrinter::finished);
        request();
        return !done.isEmpty() || done.wait(20000);
    }

private Q_SLOTS:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        for (const char *tool : {"pdftotext", "pdfinfo", "pdffonts"})
            if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
                QFAIL("poppler-utils (pdftotext, pdfinfo, pdffonts) are needed to read the receipt back");
        fx();
        m_engine = new QQmlEngine(this);
        sbui::setUpEngine(*m_engine);
    }

    void init() { bar.hide(); }

    // The whole path: the family's record, the ration's materials, the
    // persons of the ration's snapshot (not the family's size today), the
    // family's debt and the agent's contact, written to the chosen file.
    void savesWhatTheBackendHolds()
    {
        fx().newAgent();
        setProfile(QStringLiteral("وكيل المنصور"), QStringLiteral("07801112233"),
                   QStringLiteral("بغداد - المنصور"));
        const QString family = fx().addFamily(
            {QStringLiteral("كريم جاسم"), QStringLiteral("A-55"), 5, QStringLiteral("active"), 2500});
        const QString ration =
            addRation(QStringLiteral("7"), {{QStringLiteral("another-family"), 2}, {family, 3}});
        const QString stored = deliver(family, ration, {QStringLiteral("sugar"), QStringLiteral("flour")},
                                       QStringLiteral("2026-12-14T21:30:00.000000+00:00"));
        QCOMPARE(QDateTime::fromString(stored, Qt::ISODateWithMs).toUTC(),
                 QDateTime(QDate(2026, 12, 14), QTime(21, 30), Qt::UTC));

        auto printer = newPrinter();
        QVERIFY(printer);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("وصل"));
        QSignalSpy saved(printer.get(), &ReceiptPrinter::saved);
        QVERIFY(finish(printer.get(), [&] {
            QMetaObject::invokeMethod(printer.get(), "saveToFile", Q_ARG(QString, family),
                                      Q_ARG(QString, ration), Q_ARG(QString, path));
        }));
        // ".pdf" added to a name given without it.
        QCOMPARE(saved.size(), 1);
        QCOMPARE(saved.at(0).at(0).toString(), path + QStringLiteral(".pdf"));
        QCOMPARE(bar.kind(), MessageBar::Success);
        QVERIFY(bar.text().startsWith(QStringLiteral("تم حفظ الوصل في الملف: ")));
        QVERIFY(!printer->busy());

        const QString file = path + QStringLiteral(".pdf");
        const QStringList lines = flatLines(textOf(file));
        const QString all = lines.join(QLatin1Char('\n'));
        QVERIFY2(lineWith(lines, QStringLiteral("وكيل المنصور")).size() > 0, qPrintable(all));
        const QString receiver = lineWith(lines, QStringLiteral("المستلم"));
        QVERIFY2(receiver.contains(flat(QStringLiteral("كريم"))) &&
                     receiver.contains(flat(QStringLiteral("جاسم"))),
                 qPrintable(all));
        QVERIFY(lineWith(lines, QStringLiteral("رقم البطاقة:")).contains(QStringLiteral("A-55")));
        QVERIFY(lineWith(lines, QStringLiteral("رقم الحصة:")).contains(QStringLiteral("7")));
        QVERIFY2(lineWith(lines, QStringLiteral("عدد الأفراد:")).contains(QStringLiteral("3")),
                 qPrintable(all));
        const QString date = lineWith(lines, QStringLiteral("التاريخ:"));
        QVERIFY2(date.contains(flat(arabicDigits(QStringLiteral("2026/12/15")))) &&
                     date.contains(flat(arabicDigits(QStringLiteral("12:30")))) &&
                     date.contains(QStringLiteral("ص")),
                 qPrintable(date));
        // The record's order: sugar then flour; 3 persons: 2.25 -> 2.3 and 7.2. Rice was not handed over.
        QVERIFY2(lineWith(lines, QStringLiteral("سكر")).contains(QStringLiteral("2.3")), qPrintable(all));
        QVERIFY2(lineWith(lines, QStringLiteral("طحين")).contains(QStringLiteral("7.2")), qPrintable(all));
        QVERIFY(all.indexOf(flat(QStringLiteral("سكر"))) < all.indexOf(flat(QStringLiteral("طحين"))));
        QVERIFY(lineWith(lines, QStringLiteral("رز")).isEmpty());
        QVERIFY2(lineWith(lines, QStringLiteral("الدين السابق:"))
                     .contains(flat(arabicDigits(QStringLiteral("2٬500")))),
                 qPrintable(all));
        QVERIFY(lines.contains(QStringLiteral("07801112233")));
        QVERIFY(!lineWith(lines, QStringLiteral("بغداد - المنصور")).isEmpty());
        QCOMPARE(infoOf(file).pages, 1);
    }

    // A family that joined after the ration was recorded is counted as it is
    // now; an agent without a name is "الوكيل".
    void familyMissingFromSnapshot()
    {
        fx().newAgent();
        setProfile(QString(), QString(), QString());
        const QString family = fx().addFamily({QStringLiteral("منى"), QStringLiteral("B-1"), 4});
        const QString ration = addRation(QStringLiteral("8"), {});
        deliver(family, ration, {QStringLiteral("rice")});
        auto printer = newPrinter();
        QVERIFY(printer);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("r.pdf"));
        QVERIFY(finish(printer.get(), [&] { printer->saveToFile(family, ration, path); }));
        const QStringList lines = flatLines(textOf(path));
        QVERIFY2(lineWith(lines, QStringLiteral("عدد الأفراد:")).contains(QStringLiteral("4")),
                 qPrintable(lines.join('\n')));
        QVERIFY(lineWith(lines, QStringLiteral("رز")).contains(QStringLiteral("6")));
        QCOMPARE(lines.value(1), flat(QStringLiteral("الوكيل")));
    }

    // The receipt says who collected for the head when the last hand-over
    // of the ration was not his, after the rows it always has; the head's
    // own hand-over adds nothing, also after another person's.
    void whoCollected()
    {
        fx().newAgent();
        setProfile(QStringLiteral("وكيل"), QString(), QString());
        const QString family = fx().addFamily({QStringLiteral("جاسم محمد"), QStringLiteral("E-5"), 2});
        const QString ration = addRation(QStringLiteral("9"), {{family, 2}});
        auto merge = [&](const char *key, CollectedBy who) {
            DeliveryMerge row;
            row.subscriberId = family;
            row.rationId = ration;
            row.yearMonth = QStringLiteral("2026-12");
            row.deliveredItems[key] = {{"name", "مادة"}, {"quotaUsed", 1}, {"unit", "كغم"}};
            row.collectedBy = who;
            QCoro::waitFor(fx().services()->deliveries()->mergeDeliveries({row}));
        };
        auto printed = [&] {
            auto printer = newPrinter();
            QTemporaryDir dir;
            const QString path = dir.filePath(QStringLiteral("r.pdf"));
            [&] { QVERIFY(finish(printer.get(), [&] { printer->saveToFile(family, ration, path); })); }();
            return flatLines(textOf(path));
        };
        CollectedBy head, neighbour;
        neighbour.kind = CollectedBy::Kind::Other;
        neighbour.name = QStringLiteral("عباس الجار");

        merge("flour", head);
        QStringList lines = printed();
        QVERIFY2(lineWith(lines, QStringLiteral("استلمها")).isEmpty(), qPrintable(lines.join('\n')));

        merge("rice", neighbour);
        lines = printed();
        const QString line = lineWith(lines, QStringLiteral("استلمها"));
        for (const QString &word : {QStringLiteral("عباس"), QStringLiteral("الجار"), QStringLiteral("نيابة"),
                                    QStringLiteral("رب"), QStringLiteral("الأسرة")})
            QVERIFY2(line.contains(flat(word)), qPrintable(lines.join('\n')));
        // After the thanks that close the rows of every receipt.
        QVERIFY(lines.indexOf(line) > lines.indexOf(lineWith(lines, QStringLiteral("تطبيق سنبلون"))));

        merge("sugar", head);
        lines = printed();
        QVERIFY2(lineWith(lines, QStringLiteral("استلمها")).isEmpty(), qPrintable(lines.join('\n')));
    }

    // No receipt without something handed over: no record says so; a record
    // that lists nothing prints nothing; a failed read says what failed.
    // Nothing is written in any of these cases.
    void nothingToPrint()
    {
        fx().newAgent();
        const QString family = fx().addFamily({QStringLiteral("سالم"), QStringLiteral("C-2"), 2});
        const QString ration = addRation(QStringLiteral("9"), {{family, 2}});
        const QString emptyRation = addRation(QStringLiteral("10"), {{family, 2}});
        deliver(family, emptyRation, {});
        auto printer = newPrinter();
        QVERIFY(printer);
        QTemporaryDir dir;
        QSignalSpy saved(printer.get(), &ReceiptPrinter::saved);
        QSignalSpy asked(printer.get(), &ReceiptPrinter::saveRequested);

        QVERIFY(finish(printer.get(),
                       [&] { printer->saveToFile(family, ration, dir.filePath(QStringLiteral("a.pdf"))); }));
        QCOMPARE(bar.text(), QStringLiteral("لم يتم العثور على تفاصيل تاريخ التسليم لهذه الحصة."));
        QCOMPARE(bar.kind(), MessageBar::Notice);
        QCOMPARE(bar.duration(), 4000);

        bar.hide();
        QVERIFY(finish(printer.get(), [&] {
            printer->saveToFile(family, emptyRation, dir.filePath(QStringLiteral("b.pdf")));
        }));
        QVERIFY(!bar.shown());

        // The agent's profile row is gone: the failure is reported with its reason.
        deliver(family, ration, {QStringLiteral("flour")});
        QVERIFY(changeOneRow("DELETE FROM profiles WHERE id = ?1", {fx().client()->auth()->currentUserId()}));
        QVERIFY(finish(printer.get(), [&] { printer->print(family, ration); }));
        QVERIFY2(bar.text().startsWith(QStringLiteral("خطأ في جلب بيانات الطباعة: ")),
                 qPrintable(bar.text()));
        QVERIFY(bar.text().size() > QStringLiteral("خطأ في جلب بيانات الطباعة: ").size());

        QVERIFY(saved.isEmpty());
        QVERIFY(asked.isEmpty());
        QVERIFY(QDir(dir.path()).entryList(QDir::Files).isEmpty());
    }

    // Without a print dialog (this run has no widgets) print() offers a
    // file, named after the job with what a path cannot hold replaced; the
    // file chosen receives the receipt gathered before the question.
    void printOffersAFileWhenNoDialog()
    {
        fx().newAgent();
        setProfile(QStringLiteral("وكيل"), QString(), QString());
        const QString family = fx().addFamily({QStringLiteral("علي/حسن"), QStringLiteral("D-4"), 1});
        const QString ration = addRation(QStringLiteral("11"), {{family, 1}});
        deliver(family, ration, {QStringLiteral("flour"), QStringLiteral("rice"), QStringLiteral("sugar")});
        auto printer = newPrinter();
        QVERIFY(printer);
        QSignalSpy asked(printer.get(), &ReceiptPrinter::saveRequested);
        printer->print(family, ration);
        QVERIFY(printer->busy());
        // A second request while the first gathers is ignored.
        printer->requestSave(family, ration);
        QVERIFY(asked.wait(20000));
        QCOMPARE(asked.size(), 1);
        const QString suggested = asked.at(0).at(0).toString();
        QCOMPARE(QFileInfo(suggested).fileName(), QStringLiteral("وصل-علي-حسن-حصة-11.pdf"));
        QVERIFY(!printer->busy());

        QTemporaryDir dir;
        const QString chosen = dir.filePath(QStringLiteral("اختيار"));
        QSignalSpy saved(printer.get(), &ReceiptPrinter::saved);
        printer->savePdf(QUrl::fromLocalFile(chosen).toString());
        QCOMPARE(saved.size(), 1);
        QVERIFY(QFileInfo::exists(chosen + QStringLiteral(".pdf")));
        const QStringList lines = flatLines(textOf(chosen + QStringLiteral(".pdf")));
        // The extractor may cut the name at its slash: the given name is
        // looked for on the receiver's line, the rest in the text.
        const QString receiver = lineWith(lines, QStringLiteral("المستلم"));
        QVERIFY2(receiver.contains(flat(QStringLiteral("علي"))), qPrintable(receiver));
        QVERIFY2(lines.join(QString()).contains(QStringLiteral("سن")),
                 qPrintable(lines.join(QLatin1Char('\n'))));
        QVERIFY(lineWith(lines, QStringLiteral("سكر")).contains(QStringLiteral("0.8")));
        // The kept receipt was used once.
        printer->savePdf(dir.filePath(QStringLiteral("again.pdf")));
        QCOMPARE(saved.size(), 1);
    }
};

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    TestReceiptPrinter t;
    return QTest::qExec(&t, argc, argv);
}

#include "tst_receipt_printer.moc"
