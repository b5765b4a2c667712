#!/usr/bin/python3
# The benchmark's sheet, as an agent's list from the distribution centre: a
# title row, Arabic headers, then ROWS families; the first half are the
# agent's own families (card numbers 100000 + i, as support::addFamilies
# writes them) with another phone, the rest new.  make-sheet.py OUT.xlsx ROWS
import sys
import openpyxl

out, rows = sys.argv[1], int(sys.argv[2])
wb = openpyxl.Workbook(write_only=True)
ws = wb.create_sheet("العوائل")
ws.append(["قائمة عوائل الوكيل"])
ws.append(["اسم رب الأسرة", "رقم البطاقة التموينية", "عدد الأفراد", "رقم الهاتف", "الملاحظات", "المنطقة"])
for i in range(rows):
    card = str(100000 + i) if i < rows // 2 else str(200000 + i)
    ws.append(["رب الأسرة %d" % i, card, 1 + i % 8, "0780%07d" % i, "ملاحظة %d" % i if i % 3 == 0 else None,
               "حي %d" % (i % 40)])
wb.save(out)
