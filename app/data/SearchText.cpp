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

} // namespace

QString fold(const QString &text)
{
    const QString lower = text.toLower();
    QString out;
    out.reserve(lower.size());
    for (const QChar c : lower) {
        if (!isDropped(c.unicode()))
            out.append(QChar(folded(c.unicode())));
    }
    return out;
}

bool matches(const QString &text, const QString &query)
{
    return query.isEmpty() || fold(text).contains(fold(query));
}

} // namespace searchtext
