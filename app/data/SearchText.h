#pragma once

#include <QString>
#include <QStringView>

// Searching Arabic names as a reader expects: the hamza forms of alef, taa
// marbuta and haa, alef maqsura and yaa are written interchangeably, and
// tatweel and diacritics are decoration. Both the searched text and the typed
// text are folded the same way and then compared by "contains".
namespace searchtext {

// Lower case; أ إ آ ٱ → ا, ة → ه, ى ی → ي, ؤ → و, ئ → ي, ک → ك; tatweel,
// diacritics and direction marks dropped; Arabic-Indic and Eastern digits as
// 0–9.
QString fold(const QString &text);
// The same, appended to `out` (an index folding 100,000 names makes no
// string per name).
void foldAppend(QStringView text, QString &out);

// Does `text` contain `query` once both are folded (an empty query matches
// everything)?
bool matches(const QString &text, const QString &query);

} // namespace searchtext
