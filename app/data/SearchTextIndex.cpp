#include "data/SearchTextIndex.h"

#include "data/SearchText.h"

#include <algorithm>
#include <numeric>

namespace searchtext {

namespace {

// fold() drops it from every text, so no folded needle holds it and a match
// never runs from one entry into the next. A needle given as typed may hold
// it: then each entry is looked at alone.
constexpr QChar kSeparator = QChar(u'\u200B');

// Where `needle` (not empty) starts in `text` at or after `from`, or -1: the
// first character is looked for with the vector search of QStringView and the
// rest compared where it is found.
qsizetype find(QStringView text, QStringView needle, qsizetype from)
{
    const QChar first = needle.front();
    const QStringView rest = needle.sliced(1);
    const qsizetype last = text.size() - needle.size();
    while (from <= last) {
        const qsizetype at = text.indexOf(first, from);
        if (at < 0 || at > last)
            return -1;
        if (text.sliced(at + 1, rest.size()) == rest)
            return at;
        from = at + 1;
    }
    return -1;
}

} // namespace

void Index::reserve(qsizetype entries, qsizetype characters)
{
    m_ends.reserve(entries);
    m_text.reserve(characters);
}

QString Index::entryText(QStringView text) const
{
    QString out;
    if (m_folded)
        foldAppend(text, out);
    else
        out = text.toString();
    out.append(kSeparator);
    return out;
}

void Index::shiftEnds(qsizetype from, qsizetype by)
{
    if (by == 0)
        return;
    for (qsizetype i = from; i < m_ends.size(); ++i)
        m_ends[i] = quint32(qsizetype(m_ends.at(i)) + by);
}

void Index::append(QStringView text)
{
    if (m_folded)
        foldAppend(text, m_text);
    else
        m_text.append(text);
    m_text.append(kSeparator);
    m_ends.append(quint32(m_text.size()));
}

void Index::insert(qsizetype at, QStringView text)
{
    const QString entry = entryText(text);
    const qsizetype start = startOf(at);
    m_text.insert(start, entry);
    m_ends.insert(at, quint32(start + entry.size()));
    shiftEnds(at + 1, entry.size());
}

void Index::replace(qsizetype at, QStringView text)
{
    const QString entry = entryText(text);
    const qsizetype start = startOf(at);
    const qsizetype oldSize = m_ends.at(at) - start;
    m_text.replace(start, oldSize, entry);
    shiftEnds(at, entry.size() - oldSize);
}

void Index::remove(qsizetype at)
{
    const qsizetype start = startOf(at);
    const qsizetype oldSize = m_ends.at(at) - start;
    m_text.remove(start, oldSize);
    m_ends.removeAt(at);
    shiftEnds(at, -oldSize);
}

void Index::move(qsizetype from, qsizetype to, QStringView text)
{
    remove(from);
    insert(to, text);
}

QStringView Index::at(qsizetype at) const
{
    const qsizetype start = startOf(at);
    return QStringView(m_text).sliced(start, m_ends.at(at) - start - 1);
}

bool Index::textContains(QStringView text, QStringView needle)
{
    return needle.isEmpty() || find(text, needle, 0) >= 0;
}

QList<int> Index::matching(QStringView needle) const
{
    QList<int> out;
    const qsizetype n = size();
    if (needle.isEmpty()) {
        out.resize(n);
        std::iota(out.begin(), out.end(), 0);
        return out;
    }
    if (needle.contains(kSeparator)) {
        for (qsizetype i = 0; i < n; ++i)
            if (contains(i, needle))
                out.append(int(i));
        return out;
    }
    // One pass over the whole text: each match names its entry, and the
    // search goes on after that entry.
    const QStringView text(m_text);
    qsizetype entry = 0;
    qsizetype from = 0;
    while (entry < n) {
        const qsizetype at = find(text, needle, from);
        if (at < 0)
            break;
        entry = std::upper_bound(m_ends.cbegin() + entry, m_ends.cend(), quint32(at)) - m_ends.cbegin();
        out.append(int(entry));
        from = m_ends.at(entry);
        ++entry;
    }
    return out;
}

qsizetype Index::bytes() const
{
    return m_text.capacity() * qsizetype(sizeof(QChar)) + m_ends.capacity() * qsizetype(sizeof(quint32));
}

} // namespace searchtext
