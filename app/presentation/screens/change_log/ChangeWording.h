#pragma once

// How an entry of the change record reads on the screens and on paper, in
// Arabic: what happened, when, by which account, from which computer, what
// it is about (the family, the ration), and each field before and after as
// the screens show it. Every table the record holds and every field of it is
// named in one table (ChangeWording.cpp): a new recorded table is a few lines
// there. A table or a field the table does not name is shown as it is named
// in the data, never hidden.

#include "services/ChangeLogService.h"

#include <QHash>
#include <QList>
#include <QString>

namespace changewords {

struct FieldChange
{
    QString name;
    QString before; // empty: none (an addition)
    QString after;  // empty: none (a deletion)
};

struct ChangeLine
{
    QString title; // "عُدّلت العائلة"
    QString kind;  // added, changed, removed, delivered, undone: the row's mark
    QString when;  // local time, 2027-01-02 08:15
    QString who;   // "بواسطة: ..."
    QString where; // "من هذا الحاسوب" ...
    QString about; // "العائلة: ... · الحصة رقم 3"
    QList<FieldChange> fields;
};

// What the words need beyond the entry: whose record it is, on which
// computer it is read, and the names of materials and contractors by id.
struct Context
{
    QString ownUserId;
    QString ownName; // the agent's own name ("" : "أنت")
    QString installationId;
    QHash<QString, QString> materialNames;
    QHash<QString, QString> contractorNames;
};

ChangeLine describe(const ChangeEntry &entry, const ChangePage &page, const Context &context);

// A field's name and a value as the screens show it (tests, the print).
QString fieldName(const QString &table, const QString &field);
QString valueText(const QString &table, const QString &field, const sb::Json &value, const Context &context);

// A field as a line reads: "الحالة: فعال ← معلق" (a value alone for an
// addition or a deletion); styled, the name bold and the value before greyed.
QString plainText(const FieldChange &field);
QString styledText(const FieldChange &field);

// "السجل سليم", or the first entry that does not fit, and why.
QString checkText(const ChainCheck &check);

} // namespace changewords
