#include "data/SearchText.h"

namespace searchtext {

namespace {

bool isDropped(char16_t c)
{
    return c == u'\u0640'                        // tatweel
           || (c >= u'\u064B' && c <= u'\u065F') // harakat, shadda, sukun
           || c == u'\u0670'                     // superscript alef
           || (c >= u'\u06D6' && c <= u'\u06ED') // Quranic marks
           || c == u'\u200B' || c == u'\u200C' || c == u'\u200D' || c == u'\u200E' || c == u'\u200F' ||
           c == u'\u061C' || c == u'\uFEFF';
}

char16_t folded(char16_t c)
{
    switch (c) {
    case u'\u0622': // آ
    case u'\u0623': // أ
    case u'\u0625': // إ
    case u'\u0671': // ٱ
        return u'\u0627';
    case u'\u0629': // ة
        return u'\u0647';
    case u'\u0649': // ى
    case u'\u06CC': // ی
    case u'\u0626': // ئ
        return u'\u064A';
    case u'\u0624': // ؤ
        return u'\u0648';
    case u'\u06A9': // ک
        return u'\u0643';
    default:
        break;
    }
    if (c >= u'\u0660' && c <= u'\u0669')
        return u'0' + (c - u'\u0660');
    if (c >= u'\u06F0' && c <= u'\u06F9')
        return u'0' + (c - u'\u06F0');
    return c;
}

// Characters whose lower case is themselves or plain ASCII: lowering them one
// by one is what QString::toLower does to the whole text.
bool lowersAlone(char16_t c)
{
    return c < 0x80 || (c >= 0x0600 && c <= 0x06FF) || (c >= 0x2000 && c <= 0x206F) || c == 0xFEFF;
}

void foldLowered(QStringView lower, QString &out)
{
    for (const QChar c : lower) {
        if (!isDropped(c.unicode()))
            out.append(QChar(folded(c.unicode())));
    }
}

} // namespace

void foldAppend(QStringView text, QString &out)
{
    // Written straight into the string's own memory: an index folds
    // 100,000 names at once, and appending one character at a time cost
    // most of it.
    const qsizetype start = out.size();
    out.resize(start + text.size());
    QChar *const begin = out.data();
    QChar *w = begin + start;
    for (const QChar c : text) {
        char16_t u = c.unicode();
        if (u < 0x80) {
            *w++ = QChar(u >= u'A' && u <= u'Z' ? char16_t(u + (u'a' - u'A')) : u);
            continue;
        }
        if (!lowersAlone(u)) {
            // Case mapping beyond ASCII may change the length (and surrogate
            // pairs): the whole text goes through QString's own.
            out.truncate(start);
            foldLowered(text.toString().toLower(), out);
            return;
        }
        if (!isDropped(u))
            *w++ = QChar(folded(u));
    }
    out.truncate(w - begin);
}

QString fold(const QString &text)
{
    QString out;
    out.reserve(text.size());
    foldAppend(text, out);
    return out;
}

bool matches(const QString &text, const QString &query)
{
    return query.isEmpty() || fold(text).contains(fold(query));
}

} // namespace searchtext
