// The toolkit's print and file dialogs in the application's look: the dark
// palette, no mnemonic underlines, and buttons wide enough for their Arabic
// words.

#include "UiWindow.h"
#include "printing/DialogLook.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QStyle>
#include <QTemporaryDir>
#include <QTest>

// Opens a file dialog and a print dialog, applies the application's look to each, shows it, and
// then measures the live widgets. Both tests follow the same order: look first, then show and wait
// for exposure, then the shared palette and button checks, then an optional screenshot. A check
// that fails inside a shared helper returns from that helper only, so the test carries on but is
// still recorded as failed.
class TestDialogLook : public QObject
{
    Q_OBJECT

    // Every visible button of `dialog` shows its whole text.
    static void buttonsFit(QWidget *dialog)
    {
        const auto buttons = dialog->findChildren<QPushButton *>();
        int seen = 0;
        for (QPushButton *b : buttons) {
            // A hidden button may never have been laid out, and one without text has no words to
            // cut short.
            if (!b->isVisible() || b->text().isEmpty())
                continue;
            ++seen;
            QString text = b->text();
            // The mnemonic marker is not drawn as a letter, so counting it would overstate the
            // width needed.
            text.remove(QLatin1Char('&'));
            const int needed = b->fontMetrics().horizontalAdvance(text);
            // The catalogue's "ألغِ" reads as a word cut short.
            QVERIFY2(!text.startsWith(QStringLiteral("ألغ")), qPrintable(text));
            // Text 60 pixels wide needs a button of at least 68.
            QVERIFY2(b->width() >= needed + 8,
                     qPrintable(QStringLiteral("%1: %2 < %3").arg(text).arg(b->width()).arg(needed + 8)));
        }
        // Without this, a dialog where the loop skipped every button would pass unchecked.
        QVERIFY(seen > 0);
    }

    static void looksDark(QWidget *dialog)
    {
        // Lightness runs from 0 to 255.
        QVERIFY(dialog->palette().color(QPalette::Window).lightness() < 40);
        QVERIFY(dialog->palette().color(QPalette::WindowText).lightness() > 180);
        QCOMPARE(dialog->style()->styleHint(QStyle::SH_UnderlineShortcut, nullptr, dialog), 0);
        QCOMPARE(dialog->layoutDirection(), Qt::RightToLeft);
    }

    static void shoot(QWidget *dialog, const QString &file)
    {
        if (!uitest::screenshotDir().isEmpty())
            QVERIFY(dialog->grab().save(uitest::screenshotDir() + QLatin1Char('/') + file));
    }

private Q_SLOTS:
    // As a run starts: Arabic catalogues for the toolkit's dialogs, right to left.
    void initTestCase() { uitest::setUpOnce(); }

    void fileDialog()
    {
        QTemporaryDir dir;
        QFileDialog dialog(nullptr, QStringLiteral("حفظ القائمة في ملف"), dir.path());
        // The platform's own dialog would have no Qt child widgets for the checks to find.
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        printing::applyDialogLook(&dialog);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        looksDark(&dialog);
        buttonsFit(&dialog);
        auto *places = dialog.findChild<QWidget *>(QStringLiteral("sidebar"));
        QVERIFY(places);
        QVERIFY(places->width() >= places->fontMetrics().horizontalAdvance(QStringLiteral("الحاسوب")) + 40);
        shoot(&dialog, QStringLiteral("dialog-file.png"));
    }

    void printDialog()
    {
        // Declared before the dialog, which keeps a pointer to it, so it is destroyed after it.
        QPrinter printer(QPrinter::HighResolution);
        QPrintDialog dialog(&printer);
        dialog.setWindowTitle(QStringLiteral("طباعة"));
        printing::applyDialogLook(&dialog);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        looksDark(&dialog);
        buttonsFit(&dialog);
        shoot(&dialog, QStringLiteral("dialog-print.png"));
    }
};

QTEST_MAIN(TestDialogLook)
#include "tst_dialog_look.moc"
