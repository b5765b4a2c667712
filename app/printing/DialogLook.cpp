#include "printing/DialogLook.h"

#include "printing/PrintDocument.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFont>
#include <QPalette>
#include <QProxyStyle>
#include <QPushButton>
#include <QStyleFactory>
#include <QWidget>

namespace printing {

namespace {

// Fusion draws from the palette on every desktop; the proxy drops the
// underlines of mnemonics, whatever the platform's setting.
class DialogStyle : public QProxyStyle
{
public:
    DialogStyle() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {}
    int styleHint(StyleHint hint, const QStyleOption *option, const QWidget *widget,
                  QStyleHintReturn *returnData) const override
    {
        if (hint == QStyle::SH_UnderlineShortcut)
            return 0;
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
};

QStyle *dialogStyle()
{
    // One for the run, owned by the application.
    static QStyle *style = [] {
        auto *s = new DialogStyle;
        s->setParent(qApp);
        return s;
    }();
    return style;
}

} // namespace

QPalette dialogPalette()
{
    // The colours of the screens (AppStyle): background, surface, text, teal.
    const QColor background(0x12, 0x14, 0x13);
    const QColor surface(0x1c, 0x21, 0x20);
    const QColor raised(0x23, 0x2a, 0x29);
    const QColor text(0xe1, 0xe3, 0xe2);
    const QColor muted(0xa9, 0xb4, 0xb2);
    const QColor teal(0x4d, 0xb6, 0xac);
    QPalette p;
    p.setColor(QPalette::Window, background);
    p.setColor(QPalette::WindowText, text);
    p.setColor(QPalette::Base, surface);
    p.setColor(QPalette::AlternateBase, raised);
    p.setColor(QPalette::ToolTipBase, raised);
    p.setColor(QPalette::ToolTipText, text);
    p.setColor(QPalette::PlaceholderText, muted);
    p.setColor(QPalette::Text, text);
    p.setColor(QPalette::Button, raised);
    p.setColor(QPalette::ButtonText, text);
    p.setColor(QPalette::BrightText, Qt::white);
    p.setColor(QPalette::Light, raised.lighter(130));
    p.setColor(QPalette::Midlight, raised.lighter(115));
    p.setColor(QPalette::Mid, raised.darker(120));
    p.setColor(QPalette::Dark, background.darker(130));
    p.setColor(QPalette::Shadow, Qt::black);
    p.setColor(QPalette::Highlight, teal);
    p.setColor(QPalette::HighlightedText, Qt::black);
    p.setColor(QPalette::Link, teal);
    for (const QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        p.setColor(QPalette::Disabled, role, muted);
    return p;
}

void applyDialogLook(QWidget *dialog)
{
    if (!dialog)
        return;
    dialog->setStyle(dialogStyle());
    const auto children = dialog->findChildren<QWidget *>();
    for (QWidget *child : children)
        child->setStyle(dialogStyle());
    dialog->setPalette(dialogPalette());
    dialog->setLayoutDirection(Qt::RightToLeft);
    try {
        QFont font(loadCairoFonts().regular);
        font.setPointSizeF(10);
        dialog->setFont(font);
    } catch (const PrintError &) {
        // Without the font the toolkit's own one stays: still readable.
    }
    // The toolkit's catalogue calls Cancel "ألغِ", which reads as a word cut
    // short; the screens say "إلغاء".
    const QString cancel = QStringLiteral("إلغاء");
    if (auto *files = qobject_cast<QFileDialog *>(dialog))
        files->setLabelText(QFileDialog::Reject, cancel);
    const auto boxes = dialog->findChildren<QDialogButtonBox *>();
    for (QDialogButtonBox *box : boxes)
        if (QPushButton *b = box->button(QDialogButtonBox::Cancel))
            b->setText(cancel);
    // The places beside a file list wide enough for "الحاسوب".
    if (auto *places = dialog->findChild<QWidget *>(QStringLiteral("sidebar")))
        places->setMinimumWidth(places->fontMetrics().horizontalAdvance(QStringLiteral("الحاسوب")) + 56);
}

} // namespace printing
