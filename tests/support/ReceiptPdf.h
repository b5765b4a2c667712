#pragma once

// Reading a receipt back the way a person or another program gets it: its
// text through poppler's pdftotext, its page size through pdfinfo, its fonts
// through pdffonts.

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSizeF>
#include <QString>
#include <QStringList>

namespace receipttest {

inline QString run(const QString &program, const QStringList &args)
{
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return {};
    return QString::fromUtf8(p.readAllStandardOutput());
}

// The text, one string per line as poppler lays the page out.
inline QString textOf(const QString &pdfPath)
{
    return run(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), QStringLiteral("-enc"),
                                             QStringLiteral("UTF-8"), pdfPath, QStringLiteral("-")});
}

// Text for comparing: the Arabic presentation forms the font's glyphs map to
// folded back to plain letters (NFKC); direction marks, blanks, colons and
// Arabic vowel marks dropped (the extractor puts blanks where glyphs are
// spaced, and moves a colon or a mark to where the glyph was drawn).
inline QString flat(const QString &text)
{
    QString out;
    const QString folded = text.normalized(QString::NormalizationForm_KC);
    out.reserve(folded.size());
    for (QChar c : folded) {
        const char16_t u = c.unicode();
        if (c.isSpace() || (u >= 0x202A && u <= 0x202E) || u == 0x200E || u == 0x200F ||
            (u >= 0x2066 && u <= 0x2069) || u == ':' || (u >= 0x064B && u <= 0x0652))
            continue;
        out.append(c);
    }
    return out;
}

// Each line of the page, flattened; empty lines dropped.
inline QStringList flatLines(const QString &text)
{
    QStringList out;
    for (const QString &line : text.split(QLatin1Char('\n'))) {
        const QString f = flat(line);
        if (!f.isEmpty())
            out << f;
    }
    return out;
}

// The text as a person reads it, for a golden file: presentation forms
// folded back to plain letters (NFKC), direction marks dropped, each run of
// blanks one space (the extractor's column spacing is its own), empty lines
// dropped, and a "--- page N ---" line before each page.
inline QString readableText(const QString &text)
{
    QString out;
    const QStringList pages = text.split(QChar(0x0C));
    for (qsizetype p = 0; p < pages.size(); ++p) {
        QStringList lines;
        for (const QString &line : pages.at(p).split(QLatin1Char('\n'))) {
            QString kept;
            for (QChar c : line.normalized(QString::NormalizationForm_KC)) {
                const char16_t u = c.unicode();
                if ((u >= 0x202A && u <= 0x202E) || u == 0x200E || u == 0x200F ||
                    (u >= 0x2066 && u <= 0x2069))
                    continue;
                kept.append(c);
            }
            kept = kept.simplified();
            if (!kept.isEmpty())
                lines << kept;
        }
        if (lines.isEmpty())
            continue;
        out += QStringLiteral("--- page %1 ---\n").arg(p + 1) + lines.join(QLatin1Char('\n')) +
               QLatin1Char('\n');
    }
    return out;
}

struct PdfInfo
{
    int pages = 0;
    QSizeF pageSize; // points
};

inline PdfInfo infoOf(const QString &pdfPath)
{
    PdfInfo info;
    const QString out = run(QStringLiteral("pdfinfo"), {pdfPath});
    const auto pages =
        QRegularExpression(QStringLiteral("^Pages:\\s+(\\d+)"), QRegularExpression::MultilineOption)
            .match(out);
    if (pages.hasMatch())
        info.pages = pages.captured(1).toInt();
    const auto size = QRegularExpression(QStringLiteral("^Page size:\\s+([\\d.]+) x ([\\d.]+) pts"),
                                         QRegularExpression::MultilineOption)
                          .match(out);
    if (size.hasMatch())
        info.pageSize = QSizeF(size.captured(1).toDouble(), size.captured(2).toDouble());
    return info;
}

// The pdffonts lines of the Cairo faces.
inline QStringList cairoFontLines(const QString &pdfPath)
{
    return run(QStringLiteral("pdffonts"), {pdfPath})
        .split(QLatin1Char('\n'))
        .filter(QStringLiteral("Cairo"));
}

} // namespace receipttest
