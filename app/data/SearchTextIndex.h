#pragma once

#include <QList>
#include <QString>
#include <QStringView>

namespace searchtext {

// One text of each record of a list (a family's name, folded by fold(); or
// its card number as written), one entry per record in the list's order,
// made once when a record arrives or changes. Every entry lives in one
// string, so a search runs over one block of memory rather than a string per
// record: two bytes per character of the text, two for the separator and
// four for where the entry ends.
//
// A plain value with Qt's implicit sharing: a copy handed to another thread
// reads the texts as they were, while the list's own copy takes changes (the
// first change after the copy is made copies the texts once).
class Index
{
public:
    enum class Texts
    {
        Folded, // each text as fold() makes it
        AsGiven,
    };
    explicit Index(Texts texts = Texts::Folded) : m_folded(texts == Texts::Folded) {}

    qsizetype size() const { return m_ends.size(); }
    void reserve(qsizetype entries, qsizetype characters);

    void append(QStringView text);
    void insert(qsizetype at, QStringView text);
    void replace(qsizetype at, QStringView text);
    void remove(qsizetype at);
    // Taken out at `from`, put in at `to` of the list after the move, with a new text.
    void move(qsizetype from, qsizetype to, QStringView text);

    // The text of entry `at` as kept.
    QStringView at(qsizetype at) const;
    // Does entry `at` contain `needle` (an empty one is in every entry)? A
    // folded index is asked with a fold()ed needle.
    bool contains(qsizetype at, QStringView needle) const { return textContains(this->at(at), needle); }
    // The entries containing `needle`, ascending.
    QList<int> matching(QStringView needle) const;

    // What the index holds, for the benchmarks' bytes per record.
    qsizetype bytes() const;

private:
    static bool textContains(QStringView text, QStringView needle);
    qsizetype startOf(qsizetype at) const { return at == 0 ? 0 : m_ends.at(at - 1); }
    QString entryText(QStringView text) const;
    void shiftEnds(qsizetype from, qsizetype by);

    bool m_folded;
    QString m_text;        // the entries, each followed by the separator
    QList<quint32> m_ends; // where entry i ends in m_text, its separator included
};

} // namespace searchtext
