// libFuzzer target: the spreadsheet reader fed arbitrary bytes as each kind
// of file it reads. Whatever comes in, it returns rows or a refusal, within
// its limits: never a crash, a hang or memory past the limits.

#include "sheets/SheetReader.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    static const QString names[] = {QStringLiteral("f.xlsx"), QStringLiteral("f.ods"),
                                    QStringLiteral("f.csv")};
    // The first byte picks the kind and the sheet; the rest is the file.
    const QByteArray file(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));
    sheets::SheetLimits limits;
    limits.partBytes = 8 << 20;
    limits.inflatedBytes = 16 << 20;
    limits.rows = 20000;
    const sheets::SheetReading r = sheets::readSheetData(file, names[data[0] % 3], data[0] / 3 % 3, limits);
    if (!r.ok() && !r.rows.isEmpty())
        __builtin_trap(); // a refusal never comes with rows
    if (r.rows.size() > limits.rows)
        __builtin_trap();
    for (const sheets::SheetRow &row : r.rows)
        if (row.cells.size() > limits.columns || row.number < 1)
            __builtin_trap();
    return 0;
}
