#pragma once

// What an import of families makes of a sheet: where its header is, which
// column holds what, and, against the agent's families, what each row would
// do. Plain values only, so all of it runs off the UI thread.

#include "data/models/Subscriber.h"
#include "services/SubscriberService.h"
#include "sheets/SheetReader.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace familyimport {

// What a column of the sheet is taken as. The order is the drop-down's.
enum class Field
{
    None,      // left out
    Name,      // اسم رب الأسرة
    Card,      // رقم البطاقة التموينية
    Persons,   // عدد الأفراد
    Phone,     // رقم الهاتف
    Notes,     // الملاحظات
    Status,    // الحالة
    Debt,      // الدين
    IntoNotes, // joined into the notes as "header: value"
};
constexpr int kFieldCount = 9;
QString fieldLabel(Field field);
// The field a header names, by the headers agents' sheets use in Arabic and
// English; None when it names none.
Field fieldOfHeader(const QString &header);

// The largest family the form takes; a larger count is a slip in the sheet.
constexpr int kMaxPersons = 100;

struct Layout
{
    int headerIndex = -1; // index in the reading's rows of the header row; -1: none
    QStringList headers;  // the header row's cells, one per column
    QStringList samples;  // the first data row's cells
    QList<Field> mapping; // one per column
};

// The header row (the first of the first 30 rows that names the most known
// fields, so title rows above it are passed over) and the mapping its
// headers suggest, each field at most once.
Layout guessLayout(const QList<sheets::SheetRow> &rows);

enum class Kind
{
    New,       // a family to add
    Changed,   // matches a family by card number and would change it
    Unchanged, // matches a family and changes nothing
    Refused,   // cannot be imported, with the reason
    Repeated,  // its card number came in an earlier row of the sheet
    Missing,   // a family of the agent that the sheet does not mention
};
constexpr int kKindCount = 6;

struct FieldChange
{
    QString label;  // what changes ("رقم الهاتف")
    QString before; // as the family has it
    QString after;  // as the sheet has it
};

struct Entry
{
    Kind kind = Kind::New;
    int row = 0; // the sheet's row number; 0 for a family the sheet does not mention
    QString name;
    QString card;
    QString reason; // Refused, Repeated
    QList<FieldChange> changes;
    // What is written: a new family's fields, or a matched family's id, its
    // fields after the import and the columns that change.
    QString familyId;
    SubscriberService::Fields fields;
    QStringList columns;
};

struct Preview
{
    QList<Entry> entries; // in the sheet's order, the families it does not mention last
    int counts[kKindCount] = {};
    QString problem; // the mapping cannot import (no name or no card column): why
};

// Every data row below the header against the agent's `families` (archived
// ones included: a sheet may bring one back).
Preview preview(const QList<sheets::SheetRow> &rows, const Layout &layout, const QList<Subscriber> &families);

// Card numbers compare as the agent reads them: blanks around dropped,
// Arabic-Indic digits as 0–9.
QString cardKey(const QString &card);

} // namespace familyimport
