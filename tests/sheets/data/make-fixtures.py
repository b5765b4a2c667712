#!/usr/bin/python3
# Writes the spreadsheet fixtures of tests/sheets: files as office programs
# and hand-made attacks give them. Run once, commit what it writes; the tests
# only read. Needs python3-openpyxl, and soffice for the LibreOffice file.
import io, os, shutil, subprocess, sys, tempfile, zipfile

here = os.path.dirname(os.path.abspath(__file__))
os.chdir(here)

import openpyxl

# openpyxl: a title row, a merged title, Arabic headers, card numbers as
# text (leading zero) and as numbers, persons as 5.0, empty rows, a second sheet.
wb = openpyxl.Workbook()
ws = wb.active
ws.title = "العوائل"
ws.sheet_view.rightToLeft = True
ws["A1"] = "قائمة عوائل الوكيل - حي الجهاد"
ws.merge_cells("A1:F1")
ws["A2"] = "تاريخ الطبع: 2026-12-01"
ws.append([])
ws.append(["ت", "اسم رب الأسرة", "رقم البطاقة التموينية", "عدد الأفراد", "رقم الهاتف", "الملاحظات"])
ws.append([1, "علي حسين كاظم", "0123", 5.0, "07701234567", "قرب الجامع"])
ws.append([2, "فاطمة جاسم محمد", 456789, 3, "07812345678", None])
ws.append([])
ws.append([3, "حسن عبد الله", "٠٧٨٩", "٤", None, "بلا هاتف"])
ws.append([4, "زينب كريم", 1002003, 2.5, "07900000000", None])
ws.merge_cells("F5:F6")
other = wb.create_sheet("ملاحظات")
other["A1"] = "ورقة ثانية"
other["A2"] = 42
wb.save("openpyxl-families.xlsx")

# The CSVs: Windows-1256 with commas and CRLF, UTF-8 with semicolons and quotes.
rows_1256 = "الاسم,رقم البطاقة,عدد الأفراد,الهاتف\r\nكريم ناصر,7001,4,07700000001\r\nسعاد علي,7002,2,\r\n"
with open("windows-1256.csv", "wb") as f:
    f.write(rows_1256.encode("cp1256"))
with open("semicolon.csv", "wb") as f:
    f.write("\ufeffname;card;persons;notes\n"
            "\"Ali; the elder\";0042;3;\"قال \"\"نعم\"\"\nوذهب\"\n"
            "مريم;0043;1;\n".encode("utf-8"))

# LibreOffice: a CSV it converts, as an agent's sheet saved from Calc.
if shutil.which("soffice"):
    work = tempfile.mkdtemp()
    src = os.path.join(work, "libreoffice-families.csv")
    with open(src, "w", encoding="utf-8") as f:
        f.write("اسم رب الأسرة,رقم البطاقة,عدد الأفراد,الهاتف,الحالة,الدين\n")
        f.write("سلمان داود,9001,6,07705550001,نشط,2500\n")
        f.write("هدى عباس,9002,1,07705550002,محجوب,0\n")
        f.write("مصطفى جواد,9003,3,07705550003,نشط,\n")
    for kind in ("xlsx", "ods"):
        subprocess.run(["soffice", "--headless", f"-env:UserInstallation=file://{work}/profile",
                        "--infilter=CSV:44,34,76,1", "--convert-to", kind, "--outdir", work, src],
                       check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        shutil.copy(os.path.join(work, "libreoffice-families." + kind), here)
    shutil.rmtree(work)
else:
    print("soffice not found: the LibreOffice fixtures are left as they are", file=sys.stderr)

# Hostile and damaged files.
def xlsx_with(sheet_xml, extra=None):
    buf = io.BytesIO()
    with zipfile.ZipFile(buf, "w", zipfile.ZIP_DEFLATED) as z:
        z.writestr("[Content_Types].xml", '<?xml version="1.0"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types"/>')
        z.writestr("xl/workbook.xml", '<?xml version="1.0"?><workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships"><sheets><sheet name="S" sheetId="1" r:id="rId1"/></sheets></workbook>')
        z.writestr("xl/_rels/workbook.xml.rels", '<?xml version="1.0"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rId1" Type="worksheet" Target="worksheets/sheet1.xml"/></Relationships>')
        z.writestr("xl/worksheets/sheet1.xml", sheet_xml)
        for name, data in (extra or {}).items():
            z.writestr(name, data)
    return buf.getvalue()

head = '<?xml version="1.0"?><worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><sheetData>'
tail = '</sheetData></worksheet>'

laughs = ('<?xml version="1.0"?><!DOCTYPE lolz [<!ENTITY lol "lol"><!ENTITY lol2 "&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;">'
          '<!ENTITY lol3 "&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;">]>'
          '<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><sheetData>'
          '<row r="1"><c r="A1" t="inlineStr"><is><t>&lol3;</t></is></c></row>' + tail)
open("hostile-entities.xlsx", "wb").write(xlsx_with(laughs))
open("hostile-deep.xlsx", "wb").write(xlsx_with(head + '<row r="1"><c r="A1" t="inlineStr"><is><t>x</t></is></c></row>' + "<x>" * 5000 + "</x>" * 5000 + tail))
# One part of a little under 300 MB of spaces: a few hundred kilobytes zipped.
buf = io.BytesIO()
with zipfile.ZipFile(buf, "w", zipfile.ZIP_DEFLATED, compresslevel=9) as z:
    z.writestr("xl/workbook.xml", '<?xml version="1.0"?><workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships"><sheets><sheet name="S" sheetId="1" r:id="rId1"/></sheets></workbook>')
    with z.open("xl/worksheets/sheet1.xml", "w", force_zip64=True) as part:
        part.write(head.encode())
        chunk = b" " * (1 << 20)
        for _ in range(300):
            part.write(chunk)
        part.write(tail.encode())
open("hostile-bomb.xlsx", "wb").write(buf.getvalue())
# A sheet whose one cell lies far beyond any column of families.
open("hostile-wide.xlsx", "wb").write(xlsx_with(head + '<row r="1"><c r="ZZ1" t="inlineStr"><is><t>x</t></is></c></row>' + tail))
# A shared-string index that points nowhere.
open("damaged-index.xlsx", "wb").write(xlsx_with(head + '<row r="1"><c r="A1" t="s"><v>7</v></c></row>' + tail))
# Cut-off downloads: the first half of real files.
for src, dst in (("openpyxl-families.xlsx", "damaged-cut.xlsx"), ("libreoffice-families.ods", "damaged-cut.ods")):
    if os.path.exists(src):
        data = open(src, "rb").read()
        open(dst, "wb").write(data[: len(data) // 2])
# A CSV whose quote never closes.
open("damaged-quote.csv", "wb").write('الاسم,رقم البطاقة\n"علي,100\n'.encode("utf-8"))
# A part altered after zipping: its checksum no longer matches.
data = bytearray(open("openpyxl-families.xlsx", "rb").read())
z = zipfile.ZipFile(io.BytesIO(bytes(data)))
info = z.getinfo("xl/worksheets/sheet1.xml")
start = info.header_offset + 30 + len(info.filename.encode()) + len(info.extra)
data[start + info.compress_size // 2] ^= 0x55
open("damaged-checksum.xlsx", "wb").write(bytes(data))
