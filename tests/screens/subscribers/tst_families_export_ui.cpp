// Through the real screens: the families tab's export menu, the save dialog
// (its suggested name, its folder made when missing, the type chosen in its
// filter), and the files it writes read back by openpyxl and Python's csv.

#include "../../sheets/SheetReadBack.h"
#include "Backend.h"
#include "UiWindow.h"
#include "qmlsingletons.h"
#include "sheets/ExportFile.h"
#include "sheets/ExportTables.h"

#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

// Drives the real main window from the export button to files on disk. The first slot empties the
// documents folder, seeds two families (one owing 1500, one owing nothing) and loads the window
// that both tests share. Each test then goes the same way: openFromMenu returns the visible save
// dialog, typeAndSave fills and accepts it, the message bar tells that the file is written, and
// only then is it read back. Qt Test runs the slots in the order they are declared, so the debts
// test begins where the list test left the window.
Q_IMPORT_QML_PLUGIN(SunbulonPlugin)

using Fixture = support::Backend;

class TestFamiliesExportUi : public QObject
{
    Q_OBJECT

    QTemporaryDir files;
    QString documents;
    // Declared before the engine, so that even without cleanupTestCase the engine would be
    // destroyed first.
    std::unique_ptr<uitest::RunObjects> run;
    std::unique_ptr<QQmlApplicationEngine> engine;
    // Belongs to the engine as its root object; not valid once the engine is reset.
    QQuickWindow *window = nullptr;

    // Looks in the window's content first and in the overlay second, because open popups put their
    // items there. Null when the item is missing or hidden, so it can serve directly as a wait
    // condition.
    QQuickItem *shown(const QString &name) const
    {
        QQuickItem *item = uitest::find<QQuickItem>(window->contentItem(), name);
        if (!item)
            item = uitest::find<QQuickItem>(uitest::overlay(window->contentItem()), name);
        return item && item->isVisible() ? item : nullptr;
    }

    bool menuOpen() const
    {
        // Looked up as a QObject: a Qt Quick popup is not itself an item. It is already visible
        // while its opening transition runs, so opacity and scale must both have reached 1 too.
        auto *menu = uitest::find<QObject>(window->contentItem(), QStringLiteral("exportMenu"));
        return menu && menu->property("visible").toBool() && menu->property("opacity").toReal() == 1.0 &&
               menu->property("scale").toReal() == 1.0;
    }
    bool menuClosed() const
    {
        auto *menu = uitest::find<QObject>(window->contentItem(), QStringLiteral("exportMenu"));
        return menu && !menu->property("visible").toBool();
    }

    static QFileDialog *saveDialog()
    {
        // The dialog is a widget window apart from the QML scene, so it is sought among the
        // application's top-level widgets, and by object name so that no other file dialog is
        // taken for it.
        const auto windows = QApplication::topLevelWidgets();
        for (QWidget *w : windows)
            if (auto *d = qobject_cast<QFileDialog *>(w);
                d && d->isVisible() && d->objectName() == QLatin1String(sheets::saveDialogName))
                return d;
        return nullptr;
    }

    // Opens the export menu and taps `entry`; the save dialog it opens.
    QFileDialog *openFromMenu(const QString &entry, const QString &picture = {})
    {
        if (!uitest::tap(shown(QStringLiteral("exportButton"))))
            return nullptr;
        // Open once its opening transition has ended (a tap during it may miss).
        if (!QTest::qWaitFor([&] { return shown(entry) && menuOpen(); }, 20000))
            return nullptr;
        uitest::nextFrame(window);
        if (!picture.isEmpty())
            uitest::shoot(window, picture);
        if (!uitest::tap(shown(entry)))
            return nullptr;
        return QTest::qWaitFor([] { return saveDialog() != nullptr; }, 20000) ? saveDialog() : nullptr;
    }

    // Types `file` in the dialog's name field as the agent would, then its Save button.
    static void typeAndSave(QFileDialog *d, const QString &file)
    {
        // This object name comes from Qt's own widget dialog; a native platform dialog would have
        // no such child.
        auto *name = d->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
        QVERIFY(name);
        name->setFocus();
        name->clear();
        // Each character travels as the event's text, since Arabic letters have no Latin-1
        // character for keyClick to take.
        for (const QChar c : file)
            QTest::sendKeyEvent(QTest::Click, name, Qt::Key_unknown, QString(c), Qt::NoModifier);
        QCOMPARE(name->text(), file);
        auto *buttons = d->findChild<QDialogButtonBox *>();
        QVERIFY(buttons);
        QPushButton *save = buttons->button(QDialogButtonBox::Save);
        QVERIFY(save && save->isEnabled());
        QTest::mouseClick(save, Qt::LeftButton);
        QTRY_VERIFY(!saveDialog());
    }

private Q_SLOTS:
    void initTestCase()
    {
        uitest::setUpOnce();
        QVERIFY(files.isValid());
        // The agent's documents folder, under the home folder this test is
        // given (CMakeLists.txt), and not made yet: the dialog makes it.
        QVERIFY2(QDir::homePath().endsWith(QLatin1String("/home-families_export_ui")),
                 qPrintable(QDir::homePath()));
        documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
        // Both path checks must stay ahead of the removal below, which deletes the whole folder: a
        // failed check leaves the slot before anything outside the test's home can be touched.
        QVERIFY(documents.startsWith(QDir::homePath() + QLatin1Char('/')));
        QVERIFY(QDir(documents).removeRecursively());

        Fixture &fx = Fixture::get();
        fx.newAgent();
        // The leading zero in the card number is there to be lost if an export treats it as a
        // number.
        fx.addFamily({QStringLiteral("ياسر كاظم"), QStringLiteral("05501"), 5, QStringLiteral("active"), 0});
        fx.addFamily(
            {QStringLiteral("جميل مدين"), QStringLiteral("7002"), 4, QStringLiteral("active"), 1500});
        run = std::make_unique<uitest::RunObjects>(fx.services(), uitest::runSettings());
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
        // The QML objects go first, while the run objects they were set up with still exist.
        engine.reset();
        run.reset();
    }

    // The list through the menu and the dialog: the name offered, then .csv
    // chosen in the type filter and a name typed without a suffix.
    void exportList()
    {
        // Rows count from 0, so this second row means both families have reached the list.
        QTRY_VERIFY_WITH_TIMEOUT(shown(QStringLiteral("familyRow1")), 15000);
        QFileDialog *d =
            openFromMenu(QStringLiteral("exportListItem"), QStringLiteral("families-export-menu.png"));
        QVERIFY(d);
        QCOMPARE(d->windowTitle(), QStringLiteral("تصدير القائمة"));
        // initTestCase removed this folder, so finding it now shows that it was made on the way to
        // the dialog. It also guards the next comparison: canonicalFilePath is empty for a missing
        // path, and two empty strings would match.
        QVERIFY(QFileInfo(documents).isDir());
        QCOMPARE(QFileInfo(d->directory().absolutePath()).canonicalFilePath(),
                 QFileInfo(documents).canonicalFilePath());
        auto *name = d->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
        QVERIFY(name);
        const QString today = QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
        QCOMPARE(name->text(), QStringLiteral("عوائل-") + today + QStringLiteral(".xlsx"));
        if (!uitest::screenshotDir().isEmpty())
            QVERIFY(d->grab().save(uitest::screenshotDir() + QStringLiteral("/families-export-dialog.png")));

        // The other type in the filter: the offered name follows it.
        auto *types = d->findChild<QComboBox *>(QStringLiteral("fileTypeCombo"));
        QVERIFY(types);
        QCOMPARE(types->count(), 2);
        types->setFocus();
        // A real key press makes the combo box emit activated, as a user's choice does;
        // setCurrentIndex would not.
        QTest::keyClick(types, Qt::Key_Down);
        QCOMPARE(d->selectedNameFilter(), QStringLiteral("نص مفصول بفواصل (*.csv)"));
        QCOMPARE(name->text(), QStringLiteral("عوائل-") + today + QStringLiteral(".csv"));

        // A full path, so the file lands in the temporary folder whatever folder the dialog shows.
        const QString base = files.filePath(QStringLiteral("قائمة"));
        typeAndSave(d, base);
        const QString written = base + QStringLiteral(".csv");
        QTRY_COMPARE_WITH_TIMEOUT(run->messageBar.text(), QStringLiteral("تم حفظ الملف: ") + written, 15000);
        const QJsonObject s = sheettest::readBack(written);
        QVERIFY(s.value(QStringLiteral("bom")).toBool());
        const QJsonArray rows = s.value(QStringLiteral("rows")).toArray();
        // The header and two families. جميل comes first by name although added second, so ياسر is
        // row 2.
        QCOMPARE(rows.size(), 3);
        QStringList header;
        for (const QJsonValue v : rows.at(0).toArray())
            header << v.toString();
        QCOMPARE(header, sheets::familyHeaders());
        QCOMPARE(rows.at(1).toArray().at(0).toString(), QStringLiteral("جميل مدين"));
        QCOMPARE(rows.at(2).toArray().at(1).toString(), QStringLiteral("05501"));
        QCOMPARE(rows.at(2).toArray().at(2).toString(), QStringLiteral("5"));
    }

    // The debts through the same menu, as the .xlsx offered first.
    void exportDebts()
    {
        // The menu may still be closing after the previous test, and a tap on the button could
        // then miss.
        QTRY_VERIFY(menuClosed());
        QFileDialog *d = openFromMenu(QStringLiteral("exportDebtsItem"));
        QVERIFY(d);
        QCOMPARE(d->windowTitle(), QStringLiteral("تصدير الديون"));
        const QString file = files.filePath(QStringLiteral("ديون.xlsx"));
        typeAndSave(d, file);
        // The path differs from the list test's, so that test's message cannot satisfy this wait.
        QTRY_COMPARE_WITH_TIMEOUT(run->messageBar.text(), QStringLiteral("تم حفظ الملف: ") + file, 15000);
        QTRY_VERIFY(menuClosed());
        uitest::nextFrame(window);
        uitest::shoot(window, QStringLiteral("families-export-saved.png"));
        const QJsonObject s = sheettest::readBack(file);
        QVERIFY(s.value(QStringLiteral("rtl")).toBool());
        // Freezing at A2 keeps row 1, the headings, in view.
        QCOMPARE(s.value(QStringLiteral("freeze")).toString(), QStringLiteral("A2"));
        // The headings, the one family that owes, and a closing row whose fourth cell is the sum,
        // 1500 + 0 = 1500. The family with no debt gets no row.
        QCOMPARE(s.value(QStringLiteral("rows")).toArray().size(), 3);
        QCOMPARE(sheettest::valueOf(s, 1, 0).toString(), QStringLiteral("جميل مدين"));
        // openpyxl's type for a number: the amount is not stored as text.
        QCOMPARE(sheettest::typeOf(s, 1, 3), QStringLiteral("n"));
        QCOMPARE(sheettest::valueOf(s, 2, 3).toDouble(), 1500.0);
    }
};

QTEST_MAIN(TestFamiliesExportUi)
#include "tst_families_export_ui.moc"
