// The backups screen through the real main window against the real built-in
// backend (in this process, on its own database): opened from the home tab,
// the last daily snapshot shown, a backup file saved through the save dialog
// and restored through the open dialog after the confirmation that names what
// it holds, damaged files refused with nothing changed, and an agent's export
// imported into another built-in backend with the same rows.

#include "presentation/screens/backup/BackupViewModel.h"
#include "providers/DashboardProvider.h"
#include "providers/MessageBar.h"
#include "providers/NavigationProvider.h"
#include "services/BackupService.h"
#include "services/ProfileService.h"
#include "services/Services.h"
#include "services/SubscriberService.h"
#include "services/backend/SupabaseClient.h"
#include "support/UiWindow.h"

#include <LocalBackend.h>
#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>
#include <QtQml/qqmlextensionplugin.h>
#include <memory>

Q_IMPORT_QML_PLUGIN(SunbulonPlugin)

namespace {

const QString password = QStringLiteral("secret-pass-1");
const QStringList agentTables = {
    QStringLiteral("contractors"), QStringLiteral("subscribers"),        QStringLiteral("items"),
    QStringLiteral("rations"),     QStringLiteral("monthly_deliveries"), QStringLiteral("profiles")};

// A built-in backend on a folder of its own and a client signed in to it.
struct Site
{
    QTemporaryDir dir;
    std::unique_ptr<sbserver::LocalBackend> server;
    std::unique_ptr<sb::SupabaseClient> client;

    bool start(bool dailySnapshots)
    {
        sbserver::ServerOptions o;
        o.databasePath = dir.filePath(QStringLiteral("sunbulon.sqlite"));
        o.dataDir = dir.path();
        o.dailySnapshots = dailySnapshots;
        o.firstSnapshotDelayMs = 0;
        server = std::make_unique<sbserver::LocalBackend>(o);
        QString error;
        if (!server->start(&error))
            return false;
        sb::SupabaseClient::Options options;
        options.url = server->baseUrl();
        options.anonKey = server->anonKey();
        options.storageKey = QStringLiteral("backup-ui-") + QUuid::createUuid().toString(QUuid::Id128);
        options.useCredentialStore = false;
        client = std::make_unique<sb::SupabaseClient>(options);
        QCoro::waitFor(client->start());
        return true;
    }

    QString signUp()
    {
        const QString email =
            QStringLiteral("agent-%1@example.org").arg(QUuid::createUuid().toString(QUuid::Id128).left(12));
        QCoro::waitFor(client->auth()->signUp(email, password));
        return client->auth()->currentUserId();
    }

    QString insert(const QString &table, const sb::Json &row)
    {
        const sb::Json out = QCoro::waitFor(client->from(table).insert(row, QStringLiteral("id")));
        return QString::fromStdString((out.is_array() ? out.at(0) : out).at("id").get<std::string>());
    }

    // The signed-in agent's rows of every table as the API sends them, his
    // own id written as OWNER (another backend gives him another id).
    QMap<QString, QByteArray> rows()
    {
        const QByteArray owner = client->auth()->currentUserId().toUtf8();
        QMap<QString, QByteArray> out;
        for (const QString &t : agentTables) {
            sb::Query q = client->from(t);
            q.select(QStringLiteral("*")).order(QStringLiteral("id"), true);
            QByteArray body = QCoro::waitFor(q.getRaw());
            out.insert(t, body.replace(owner, "OWNER"));
        }
        return out;
    }

    // A little of everything an agent has: a contractor, families (Arabic
    // names, members, a debt with decimals), a material, a ration with its
    // snapshots, a delivery and his profile.
    void fill(int families)
    {
        const QString contractor = insert(QStringLiteral("contractors"), {{"name", "متعهد الحي"}});
        QString first;
        for (int i = 0; i < families; ++i) {
            SubscriberService::Fields f;
            f.userId = client->auth()->currentUserId();
            f.name = QStringLiteral("عائلة رقم %1").arg(i);
            f.phone = QStringLiteral("0770000%1").arg(1000 + i);
            f.cardNumber = QString::number(5000 + i);
            f.persons = 1 + i % 7;
            f.debt = i % 3 ? 2.5 * i : 0;
            sb::Json row = SubscriberService::row(f);
            row["contractor_id"] = contractor.toStdString();
            const QString id = insert(QStringLiteral("subscribers"), row);
            if (first.isEmpty())
                first = id;
        }
        insert(QStringLiteral("items"),
               {{"name", "طحين"}, {"adultQuota", 9}, {"childQuota", 4.5}, {"unit", "كغم"}});
        const QString ration =
            insert(QStringLiteral("rations"),
                   sb::Json::parse(
                       "{\"rationNumber\":\"12\",\"rationDate\":\"2026-11-01T00:00:00\",\"yearMonth\":\"2026-"
                       "11\",\"itemQuantities\":{\"طحين\":2.50},\"items_snapshot\":{\"طحين\":{\"adultQuota\":"
                       "9,\"unit\":\"كغم\"}},\"subscribers_snapshot\":[{\"id\":\"x\",\"persons\":3}]}"));
        insert(QStringLiteral("monthly_deliveries"), {{"subscriber_id", first.toStdString()},
                                                      {"ration_id", ration.toStdString()},
                                                      {"yearMonth", "2026-11"},
                                                      {"deliveredItems", {{"طحين", 9}}}});
    }
};

// waitFor() never returns from a task that throws: the failure's text comes
// back instead, empty when the work went through.
template <typename T> QCoro::Task<QString> failureOf(QCoro::Task<T> task)
{
    try {
        co_await task;
    } catch (const std::exception &e) {
        co_return QString::fromUtf8(e.what());
    }
    co_return QString();
}

} // namespace

class TestBackupUi : public QObject
{
    Q_OBJECT

    Site site;
    std::unique_ptr<Services> services;
    BackupService *backups = nullptr;
    std::unique_ptr<uitest::RunObjects> run;
    NavigationProvider *navigation = nullptr;
    MessageBar *bar = nullptr;
    std::unique_ptr<QQmlApplicationEngine> engine;
    QQuickWindow *window = nullptr;
    QTemporaryDir files;

    template <typename T = QQuickItem> T *find(const QString &name) const
    {
        return uitest::find<T>(window->contentItem(), name);
    }
    QQuickItem *shown(const QString &name) const
    {
        QQuickItem *item = find(name);
        return item && item->isVisible() ? item : nullptr;
    }
    QQuickItem *top() const
    {
        auto *stack = find(QStringLiteral("appStack"));
        return stack ? stack->property("currentItem").value<QQuickItem *>() : nullptr;
    }
    QString topName() const
    {
        auto *stack = find(QStringLiteral("appStack"));
        if (!stack || stack->property("busy").toBool() || !top())
            return QString();
        return top()->objectName();
    }
    BackupViewModel *model() const
    {
        return top() ? uitest::find<BackupViewModel>(top(), QStringLiteral("backupModel")) : nullptr;
    }
    // The layer that dialogs are shown in.
    QQuickItem *overlay() const { return uitest::overlay(window->contentItem()); }
    QQuickItem *button(const QString &text, QQuickItem *from = nullptr) const
    {
        return uitest::buttonWithText(from ? from : overlay(), text);
    }
    // Every visible text of the overlay, for what a dialog says.
    QStringList overlayTexts(QQuickItem *from = nullptr) const
    {
        if (!from)
            from = overlay();
        QStringList out;
        if (!from || !from->isVisible())
            return out;
        if (from->inherits("QQuickText") || from->inherits("QQuickTextInput"))
            out << from->property("text").toString();
        const auto children = from->childItems();
        for (QQuickItem *child : children)
            out << overlayTexts(child);
        return out;
    }
    void shoot(const QString &file) const { QVERIFY(uitest::shoot(window, file)); }

    void openScreen()
    {
        if (topName() == QLatin1String("BackupScreen"))
            return;
        navigation->setIndex(NavigationProvider::HomeTab);
        QTRY_VERIFY_WITH_TIMEOUT(shown(QStringLiteral("homeScroll")), 20000);
        QQuickItem *entry = shown(QStringLiteral("openBackupButton"));
        QVERIFY(entry);
        QCOMPARE(entry->property("text").toString(), QStringLiteral("النسخ الاحتياطي"));
        // Scrolled into view as a finger would, then tapped.
        QQuickItem *scroll = shown(QStringLiteral("homeScroll"));
        const qreal y =
            entry->mapToItem(scroll->property("contentItem").value<QQuickItem *>(), QPointF()).y();
        const qreal maxY = std::max(0.0, scroll->property("contentHeight").toReal() - scroll->height());
        scroll->setProperty("contentY", std::clamp(y - scroll->height() / 3, 0.0, maxY));
        QVERIFY(uitest::tap(entry));
        QTRY_COMPARE(topName(), QStringLiteral("BackupScreen"));
        QVERIFY(model());
    }

    // The file dialog the screen has open, if any.
    static QFileDialog *fileDialog()
    {
        const auto windows = QApplication::topLevelWidgets();
        for (QWidget *w : windows)
            if (auto *d = qobject_cast<QFileDialog *>(w); d && d->isVisible())
                return d;
        return nullptr;
    }

    // Chooses `file` in the file dialog that `buttonName` opens, as the agent
    // would: its path typed in the dialog's name field (the name it offers
    // first given back as `offered`), then the dialog's own button pressed.
    void choose(const QString &buttonName, const QString &title, const QString &file,
                const QString &picture = {}, QString *offered = nullptr)
    {
        QVERIFY(uitest::tap(shown(buttonName)));
        QTRY_VERIFY(fileDialog());
        QFileDialog *d = fileDialog();
        QCOMPARE(d->windowTitle(), title);
        auto *name = d->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
        QVERIFY(name);
        if (offered)
            *offered = name->text();
        if (!picture.isEmpty() && !uitest::screenshotDir().isEmpty())
            QVERIFY(d->grab().save(uitest::screenshotDir() + QLatin1Char('/') + picture));
        name->setFocus();
        name->clear();
        for (const QChar c : file)
            QTest::sendKeyEvent(QTest::Click, name, Qt::Key_unknown, QString(c), Qt::NoModifier);
        QCOMPARE(name->text(), file);
        auto *buttons = d->findChild<QDialogButtonBox *>();
        QVERIFY(buttons);
        QPushButton *accept = buttons->button(
            d->acceptMode() == QFileDialog::AcceptSave ? QDialogButtonBox::Save : QDialogButtonBox::Open);
        QVERIFY(accept && accept->isEnabled());
        QTest::mouseClick(accept, Qt::LeftButton);
        QTRY_VERIFY(!fileDialog());
    }

    void waitIdle() { QTRY_VERIFY_WITH_TIMEOUT(model() && !model()->busy(), 60000); }

private Q_SLOTS:
    void initTestCase()
    {
        uitest::setUpOnce();
        QVERIFY(files.isValid());
        QVERIFY(site.start(true));
        site.signUp();
        site.fill(40);
        QCoro::waitFor(Services(site.client.get()).profiles()->markSetupDialogSeen());
        services = std::make_unique<Services>(site.client.get(), site.server.get());
        backups = services->backups();
        run = std::make_unique<uitest::RunObjects>(services.get());
        navigation = &run->navigation;
        bar = &run->messageBar;

        engine = std::make_unique<QQmlApplicationEngine>();
        sbui::setUpEngine(*engine);
        engine->load(QUrl(QStringLiteral("qrc:/qt/qml/Sunbulon/presentation/Main.qml")));
        QVERIFY(!engine->rootObjects().isEmpty());
        window = qobject_cast<QQuickWindow *>(engine->rootObjects().constFirst());
        QVERIFY(window);
        window->resize(420, 780);
        QVERIFY(QTest::qWaitForWindowExposed(window));
    }

    void cleanupTestCase()
    {
        engine.reset();
        run.reset();
    }

    // The day's snapshot, taken at start, is what the screen reports.
    void showsLastSnapshot()
    {
        const QString folder = site.server->backupsFolder();
        QTRY_VERIFY_WITH_TIMEOUT(
            QFileInfo::exists(QDir(folder).filePath(BackupService::fileNameFor(QDate::currentDate()))),
            30000);
        openScreen();
        model()->refresh();
        const sbserver::SnapshotFile last = backups->lastSnapshot();
        const QString text = find(QStringLiteral("lastSnapshotLabel"))->property("text").toString();
        QVERIFY2(text.contains(QLocale::c().toString(last.time.date(), QStringLiteral("yyyy/MM/dd"))),
                 qPrintable(text));
        QVERIFY2(text.contains(BackupViewModel::sizeText(last.size)), qPrintable(text));
        QVERIFY(shown(QStringLiteral("saveCopyButton")) && shown(QStringLiteral("restoreButton")));
        QVERIFY(shown(QStringLiteral("exportButton")) && shown(QStringLiteral("importButton")));
        shoot(QStringLiteral("backup-screen.png"));
    }

    // A backup file saved through the save dialog, the agent's work going on
    // after it, then the file restored through the open dialog: the
    // confirmation names its date and counts, and every row comes back.
    void saveThenRestore()
    {
        openScreen();
        const QMap<QString, QByteArray> before = site.rows();
        const QString file = files.filePath(BackupService::fileNameFor(QDate::currentDate()));
        QString offered;
        const QDateTime savedFrom = QDateTime::currentDateTime();
        choose(QStringLiteral("saveCopyButton"), QStringLiteral("حفظ نسخة في ملف"), file,
               QStringLiteral("backup-save-dialog.png"), &offered);
        QCOMPARE(offered, BackupService::fileNameFor(QDate::currentDate()));
        waitIdle();
        const QDateTime savedUntil = QDateTime::currentDateTime();
        QCOMPARE(bar->property("kind").toInt(), int(MessageBar::Success));
        QVERIFY(QFileInfo::exists(file));

        // Work after the copy.
        SubscriberService::Fields f;
        f.userId = site.client->auth()->currentUserId();
        f.name = QStringLiteral("عائلة بعد النسخة");
        site.insert(QStringLiteral("subscribers"), SubscriberService::row(f));
        QVERIFY(site.rows() != before);

        choose(QStringLiteral("restoreButton"), QStringLiteral("استرجاع من نسخة"), file,
               QStringLiteral("backup-open-dialog.png"));
        QTRY_VERIFY_WITH_TIMEOUT(button(QStringLiteral("استرجاع")), 30000);
        QObject *confirmation = top()->findChild<QObject *>(QStringLiteral("restoreConfirmation"));
        QVERIFY(confirmation);
        QTRY_VERIFY(confirmation->property("opened").toBool());
        const QString said = overlayTexts().join(QLatin1Char('\n'));
        QVERIFY2(said.contains(QLocale::c().toString(QDate::currentDate(), QStringLiteral("yyyy/MM/dd"))),
                 qPrintable(said));
        // The copy's time in the computer's own time, as every time shown
        // (the tests run in Baghdad's zone, three hours from UTC).
        const auto hourText = [](const QDateTime &t) {
            return QStringLiteral(" الساعة ") + QLocale::c().toString(t.time(), QStringLiteral("hh:"));
        };
        QVERIFY2(said.contains(hourText(savedFrom)) || said.contains(hourText(savedUntil)), qPrintable(said));
        QVERIFY2(said.contains(QStringLiteral("العوائل: 40")), qPrintable(said));
        QVERIFY2(said.contains(QStringLiteral("الحصص: 1")), qPrintable(said));
        QVERIFY2(said.contains(QStringLiteral("التسليمات: 1")), qPrintable(said));
        shoot(QStringLiteral("backup-restore-confirmation.png"));
        QVERIFY(uitest::tap(button(QStringLiteral("استرجاع"))));
        // Gone from the screen, so that the next tap is not taken by it.
        QTRY_VERIFY(!confirmation->property("visible").toBool());
        waitIdle();
        QCOMPARE(bar->property("text").toString(),
                 QStringLiteral("تم الاسترجاع، وحُفظت بياناتك السابقة نسخةً في مجلد النسخ."));
        QVERIFY(site.server->isRunning());
        QCOMPARE(site.rows(), before);
    }

    void damagedFileRefused_data()
    {
        QTest::addColumn<QByteArray>("damage");
        QTest::addColumn<QString>("message");
        QTest::newRow("cut short") << QByteArray("half")
                                   << QStringLiteral("ملف النسخة ناقص، ربما لم يكتمل نسخه. لم يتغير شيء.");
        QTest::newRow("altered") << QByteArray("flip")
                                 << QStringLiteral(
                                        "ملف النسخة معدَّل أو تالف ولا يطابق ما كُتب فيه. لم يتغير شيء.");
        QTest::newRow("not a backup")
            << QByteArray("text") << QStringLiteral("هذا الملف ليس نسخة احتياطية من سنبلون. لم يتغير شيء.");
    }

    // A damaged file chosen to restore: its message, no confirmation, and
    // the agent's rows as they were.
    void damagedFileRefused()
    {
        QFETCH(QByteArray, damage);
        QFETCH(QString, message);
        openScreen();
        const QString good = files.filePath(QStringLiteral("good.sunbulon-backup"));
        QString error;
        QVERIFY2(sbserver::writeBackup(site.server->databasePath(), good, nullptr, &error),
                 qPrintable(error));
        QFile in(good);
        QVERIFY(in.open(QIODevice::ReadOnly));
        QByteArray bytes = in.readAll();
        if (damage == "half")
            bytes.truncate(bytes.size() / 2);
        else if (damage == "flip")
            bytes[bytes.size() / 2] = char(bytes[bytes.size() / 2] ^ 0x20);
        else
            bytes = "ليست نسخة";
        const QString bad = files.filePath(QStringLiteral("bad.sunbulon-backup"));
        QFile out(bad);
        QVERIFY(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write(bytes);
        out.close();
        const QMap<QString, QByteArray> before = site.rows();

        choose(QStringLiteral("restoreButton"), QStringLiteral("استرجاع من نسخة"), bad);
        QTRY_COMPARE_WITH_TIMEOUT(bar->property("text").toString(), message, 30000);
        QCOMPARE(bar->property("kind").toInt(), int(MessageBar::Failure));
        QVERIFY(!model()->busy());
        QVERIFY(!button(QStringLiteral("استرجاع")));
        QVERIFY(model()->pendingRestoreText().isEmpty());
        QCOMPARE(site.rows(), before);
    }

    // The export, read through the API as from a hosted project, imported
    // into another built-in backend under another account: the same rows.
    void exportImportsIntoAnotherBackend()
    {
        openScreen();
        const QMap<QString, QByteArray> before = site.rows();
        const QString file = files.filePath(BackupService::exportNameFor(QDate::currentDate()));
        choose(QStringLiteral("exportButton"), QStringLiteral("تصدير بياناتي"), file);
        waitIdle();
        QCOMPARE(bar->property("kind").toInt(), int(MessageBar::Success));

        Site other;
        QVERIFY(other.start(false));
        other.signUp();
        BackupService importer(other.client.get(), other.server.get());
        QCOMPARE(QCoro::waitFor(failureOf(importer.importData(file))), QString());
        QCOMPARE(other.rows(), before);

        // Imported twice, nothing doubles.
        QCOMPARE(QCoro::waitFor(failureOf(importer.importData(file))), QString());
        QCOMPARE(other.rows(), before);
    }

    // The export is written as it is read: a ration's pages are small, so a
    // large record never sits whole in memory; every ration is there.
    void exportPagesThroughManyRations()
    {
        Site other;
        QVERIFY(other.start(false));
        other.signUp();
        for (int i = 0; i < 11; ++i)
            other.insert(
                QStringLiteral("rations"),
                sb::Json::parse(
                    QStringLiteral("{\"rationNumber\":\"%1\",\"rationDate\":\"2026-%2-01T00:00:00\","
                                   "\"yearMonth\":\"2026-%2\",\"subscribers_snapshot\":[{\"n\":%1}]}")
                        .arg(i)
                        .arg(1 + i % 12, 2, 10, QLatin1Char('0'))
                        .toStdString()));
        const QMap<QString, QByteArray> before = other.rows();
        BackupService exporter(other.client.get(), nullptr);
        const QString file = files.filePath(QStringLiteral("many.json"));
        QCOMPARE(QCoro::waitFor(failureOf(exporter.exportData(file))), QString());
        // Every row of the agent, readable by him alone, as his backups are.
        QCOMPARE(QFile::permissions(file) &
                     (QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther | QFile::WriteOther),
                 QFileDevice::Permissions());

        Site third;
        QVERIFY(third.start(false));
        third.signUp();
        BackupService importer(third.client.get(), third.server.get());
        QCOMPARE(QCoro::waitFor(failureOf(importer.importData(file))), QString());
        QCOMPARE(third.rows(), before);
    }
};

QTEST_MAIN(TestBackupUi)
#include "tst_backup_ui.moc"
