#!/usr/bin/env python3
"""Reads a spreadsheet file back with readers that share nothing with the
application's writer, and prints what they saw as JSON:

    read_sheet.py FILE.xlsx   openpyxl: the first sheet's title, whether it
                              reads right to left, its frozen cell, whether
                              each header cell is bold, and every cell as
                              {"t": "n"|"s"|"d"|"b", "v": value} or null
    read_sheet.py FILE.csv    Python's csv module: whether the file starts
                              with a UTF-8 byte-order mark, and the rows
"""

import csv
import datetime
import io
import json
import sys


def cell(value):
    if value is None:
        return None
    if isinstance(value, bool):
        return {"t": "b", "v": value}
    if isinstance(value, (int, float)):
        return {"t": "n", "v": value}
    if isinstance(value, (datetime.datetime, datetime.date)):
        return {"t": "d", "v": value.isoformat()}
    return {"t": "s", "v": str(value)}


def read_xlsx(path):
    import openpyxl

    book = openpyxl.load_workbook(path)
    sheet = book.worksheets[0]
    rows = [[cell(v) for v in row] for row in sheet.iter_rows(values_only=True)]
    header = next(sheet.iter_rows(min_row=1, max_row=1), ())
    widths = {}
    for key, dim in sheet.column_dimensions.items():
        if dim.width:
            for index in range(dim.min or 0, (dim.max or 0) + 1):
                widths[openpyxl.utils.get_column_letter(index)] = dim.width
    return {
        "sheets": len(book.worksheets),
        "title": sheet.title,
        "rtl": bool(sheet.sheet_view.rightToLeft),
        "freeze": sheet.freeze_panes,
        "headerBold": [bool(c.font and c.font.b) for c in header],
        "lastRowBold": [bool(c.font and c.font.b) for c in sheet[sheet.max_row]],
        "widths": widths,
        "rows": rows,
    }


def read_csv(path):
    raw = open(path, "rb").read()
    text = raw.decode("utf-8-sig")
    return {"bom": raw.startswith(b"\xef\xbb\xbf"), "rows": list(csv.reader(io.StringIO(text, newline="")))}


def main():
    path = sys.argv[1]
    data = read_csv(path) if path.lower().endswith(".csv") else read_xlsx(path)
    json.dump(data, sys.stdout, ensure_ascii=False)


if __name__ == "__main__":
    main()
