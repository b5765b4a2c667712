#include "sheets/SheetReader.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QLocale>
#include <QStringDecoder>
#include <QXmlStreamReader>
#include <cmath>
#include <cstring>
#include <minizip/unzip.h>
#include <optional>

namespace sheets {

namespace {

// What refuses a file; caught once at the top and turned into the reading's error.
struct Refusal
{
    QString text;
};

[[noreturn]] void refuse(const char16_t *text)
{
    throw Refusal{QString::fromUtf16(text)};
}

const char16_t kDamaged[] = u"الملف تالف أو ليس جدولاً صالحاً، فلم يُقرأ منه شيء";
const char16_t kBomb[] = u"الملف يتمدد عند فتحه إلى حجم أكبر بكثير من أي جدول عوائل، فلم يُفتح";
const char16_t kTooManyRows[] = u"الجدول أكبر مما يُستورد: فيه أكثر من 200000 صف";
const char16_t kTooManyColumns[] = u"الجدول أعرض مما يُستورد: فيه أكثر من 512 عموداً";
const char16_t kDeclarations[] = u"الملف يحمل تعريفات لا يحملها جدول حقيقي، فلم يُفتح";
const char16_t kTooDeep[] = u"بنية الملف متداخلة أكثر مما يحمله جدول حقيقي، فلم يُفتح";

// ---------------------------------------------------------------------------
// The zip container, read from memory through minizip's own I/O hooks.

struct MemoryFile
{
    const QByteArray *data = nullptr;
    qint64 position = 0;
};

voidpf memOpen(voidpf opaque, const void *, int)
{
    auto *f = new MemoryFile;
    f->data = static_cast<const QByteArray *>(opaque);
    return f;
}

uLong memRead(voidpf, voidpf stream, void *buf, uLong size)
{
    auto *f = static_cast<MemoryFile *>(stream);
    const qint64 left = f->data->size() - f->position;
    const qint64 n = std::min<qint64>(qint64(size), std::max<qint64>(left, 0));
    if (n > 0)
        std::memcpy(buf, f->data->constData() + f->position, size_t(n));
    f->position += n;
    return uLong(n);
}

uLong memWrite(voidpf, voidpf, const void *, uLong)
{
    return 0;
}

ZPOS64_T memTell(voidpf, voidpf stream)
{
    return ZPOS64_T(static_cast<MemoryFile *>(stream)->position);
}

long memSeek(voidpf, voidpf stream, ZPOS64_T offset, int origin)
{
    auto *f = static_cast<MemoryFile *>(stream);
    qint64 base = 0;
    switch (origin) {
    case ZLIB_FILEFUNC_SEEK_SET:
        base = 0;
        break;
    case ZLIB_FILEFUNC_SEEK_CUR:
        base = f->position;
        break;
    case ZLIB_FILEFUNC_SEEK_END:
        base = f->data->size();
        break;
    default:
        return -1;
    }
    const qint64 to = base + qint64(offset);
    if (to < 0 || to > f->data->size())
        return -1;
    f->position = to;
    return 0;
}

int memClose(voidpf, voidpf stream)
{
    delete static_cast<MemoryFile *>(stream);
    return 0;
}

int memError(voidpf, voidpf)
{
    return 0;
}

class Zip
{
public:
    Zip(const QByteArray &data, const SheetLimits &limits) : m_data(data), m_limits(limits)
    {
        zlib_filefunc64_def io{};
        io.zopen64_file = memOpen;
        io.zread_file = memRead;
        io.zwrite_file = memWrite;
        io.ztell64_file = memTell;
        io.zseek64_file = memSeek;
        io.zclose_file = memClose;
        io.zerror_file = memError;
        io.opaque = const_cast<QByteArray *>(&m_data);
        m_zip = unzOpen2_64("memory", &io);
        if (!m_zip)
            refuse(kDamaged);
    }
    ~Zip()
    {
        if (m_zip)
            unzClose(m_zip);
    }
    Zip(const Zip &) = delete;
    Zip &operator=(const Zip &) = delete;

    bool has(const char *name) { return unzLocateFile(m_zip, name, 1) == UNZ_OK; }

    // The part's bytes inflated, refused once they pass the part's or the
    // file's budget whatever its header claims; nothing when there is no
    // such part.
    std::optional<QByteArray> part(const QString &name)
    {
        const QByteArray wanted = name.toUtf8();
        if (unzLocateFile(m_zip, wanted.constData(), 1) != UNZ_OK)
            return std::nullopt;
        unz_file_info64 info{};
        if (unzGetCurrentFileInfo64(m_zip, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK)
            refuse(kDamaged);
        if (qint64(info.uncompressed_size) > m_limits.partBytes ||
            m_inflated + qint64(info.uncompressed_size) > m_limits.inflatedBytes)
            refuse(kBomb);
        if (unzOpenCurrentFile(m_zip) != UNZ_OK)
            refuse(kDamaged);
        QByteArray out;
        out.reserve(qsizetype(std::min<ZPOS64_T>(info.uncompressed_size, 16u << 20)));
        char buffer[64 * 1024];
        for (;;) {
            const int n = unzReadCurrentFile(m_zip, buffer, sizeof buffer);
            if (n < 0) {
                unzCloseCurrentFile(m_zip);
                refuse(kDamaged);
            }
            if (n == 0)
                break;
            m_inflated += n;
            if (out.size() + n > m_limits.partBytes || m_inflated > m_limits.inflatedBytes) {
                unzCloseCurrentFile(m_zip);
                refuse(kBomb);
            }
            out.append(buffer, n);
        }
        // A wrong checksum (a cut or altered part) is told on closing.
        if (unzCloseCurrentFile(m_zip) != UNZ_OK)
            refuse(kDamaged);
        return out;
    }

private:
    const QByteArray &m_data;
    const SheetLimits &m_limits;
    unzFile m_zip = nullptr;
    qint64 m_inflated = 0;
};

// ---------------------------------------------------------------------------
// XML parts: a stream reader that refuses declarations (no entity of a DTD is
// ever expanded) and nesting deeper than any sheet has.

class Xml
{
public:
    Xml(const QByteArray &bytes, const SheetLimits &limits) : m_reader(bytes), m_limits(limits)
    {
        m_reader.setNamespaceProcessing(true);
    }

    // The next start or end of an element, or the text between; false at the end.
    bool next()
    {
        for (;;) {
            const QXmlStreamReader::TokenType token = m_reader.readNext();
            switch (token) {
            case QXmlStreamReader::StartElement:
                if (++m_depth > m_limits.depth)
                    refuse(kTooDeep);
                return true;
            case QXmlStreamReader::EndElement:
                --m_depth;
                return true;
            case QXmlStreamReader::Characters:
                return true;
            case QXmlStreamReader::DTD:
            case QXmlStreamReader::EntityReference:
                refuse(kDeclarations);
            case QXmlStreamReader::Invalid:
                refuse(kDamaged);
            case QXmlStreamReader::EndDocument:
                return false;
            default:
                break;
            }
        }
    }

    bool isStart(QLatin1String name) const { return m_reader.isStartElement() && m_reader.name() == name; }
    bool isEnd(QLatin1String name) const { return m_reader.isEndElement() && m_reader.name() == name; }
    bool isText() const { return m_reader.isCharacters(); }
    QStringView text() const { return m_reader.text(); }
    QStringView attribute(QLatin1String name) const
    {
        for (const QXmlStreamAttribute &a : m_reader.attributes())
            if (a.name() == name)
                return a.value();
        return {};
    }
    qint64 offset() const { return m_reader.characterOffset(); }

private:
    QXmlStreamReader m_reader;
    const SheetLimits &m_limits;
    int m_depth = 0;
};

// Collects a sheet's rows, keeping only those that hold something and
// refusing a sheet larger than any list of families.
class Rows
{
public:
    explicit Rows(const SheetLimits &limits) : m_limits(limits) {}

    void begin(int number)
    {
        m_number = number;
        m_cells.clear();
        m_filled = false;
    }
    void set(int column, QString text)
    {
        if (column < 0)
            return;
        const bool blank = text.trimmed().isEmpty();
        if (blank)
            return;
        if (column >= m_limits.columns)
            refuse(kTooManyColumns);
        while (m_cells.size() <= column)
            m_cells.append(QString());
        m_cells[column] = std::move(text);
        m_filled = true;
    }
    // Ends the row, kept `times` over (a repeated row of .ods).
    void end(int times = 1)
    {
        if (!m_filled)
            return;
        for (int i = 0; i < times; ++i) {
            if (m_out.size() >= m_limits.rows)
                refuse(kTooManyRows);
            m_out.append(SheetRow{m_number + i, m_cells});
        }
    }
    QList<SheetRow> take() { return std::move(m_out); }

private:
    const SheetLimits &m_limits;
    QList<SheetRow> m_out;
    QStringList m_cells;
    int m_number = 0;
    bool m_filled = false;
};

// "C12" → column 2 (from 0) and row 12; nothing for what is no cell reference.
std::optional<std::pair<int, int>> cellReference(QStringView ref)
{
    qsizetype i = 0;
    qint64 column = 0;
    while (i < ref.size() && ref[i] >= u'A' && ref[i] <= u'Z') {
        column = column * 26 + (ref[i].unicode() - u'A' + 1);
        if (column > 16384)
            return std::nullopt;
        ++i;
    }
    if (i == 0 || i == ref.size())
        return std::nullopt;
    bool ok = false;
    const int row = ref.mid(i).toInt(&ok);
    if (!ok || row < 1 || row > 1048576)
        return std::nullopt;
    return std::pair<int, int>{int(column - 1), row};
}

// ---------------------------------------------------------------------------
// .xlsx

// "worksheets/sheet1.xml" from xl/, "/xl/worksheets/sheet1.xml" from the root.
QString partPath(const QString &target)
{
    if (target.startsWith(u'/'))
        return target.mid(1);
    QString path = QStringLiteral("xl/") + target;
    // "../" inside a target stays inside the package: resolve it against xl/.
    QStringList parts;
    for (const QString &p : path.split(u'/')) {
        if (p == QLatin1String("..")) {
            if (!parts.isEmpty())
                parts.removeLast();
        } else if (!p.isEmpty() && p != QLatin1String(".")) {
            parts.append(p);
        }
    }
    return parts.join(u'/');
}

QStringList sharedStrings(Zip &zip, const SheetLimits &limits)
{
    QStringList out;
    const std::optional<QByteArray> bytes = zip.part(QStringLiteral("xl/sharedStrings.xml"));
    if (!bytes)
        return out;
    Xml xml(*bytes, limits);
    QString current;
    bool inItem = false, inText = false, inPhonetic = false;
    while (xml.next()) {
        if (xml.isStart(QLatin1String("si"))) {
            inItem = true;
            current.clear();
        } else if (xml.isEnd(QLatin1String("si"))) {
            inItem = false;
            out.append(current);
        } else if (xml.isStart(QLatin1String("rPh"))) {
            inPhonetic = true; // a reading aid for East Asian names, no part of the text
        } else if (xml.isEnd(QLatin1String("rPh"))) {
            inPhonetic = false;
        } else if (xml.isStart(QLatin1String("t"))) {
            inText = true;
        } else if (xml.isEnd(QLatin1String("t"))) {
            inText = false;
        } else if (xml.isText() && inItem && inText && !inPhonetic) {
            current += xml.text();
        }
    }
    return out;
}

SheetReading readXlsx(const QByteArray &data, int sheet, const std::function<void(int)> &progress,
                      const SheetLimits &limits)
{
    Zip zip(data, limits);
    SheetReading reading;

    // The workbook's sheets in order, each with the part that holds it.
    QStringList relIds;
    if (const std::optional<QByteArray> workbook = zip.part(QStringLiteral("xl/workbook.xml"))) {
        Xml xml(*workbook, limits);
        while (xml.next())
            if (xml.isStart(QLatin1String("sheet"))) {
                reading.sheetNames.append(xml.attribute(QLatin1String("name")).toString());
                relIds.append(xml.attribute(QLatin1String("id")).toString());
            }
    } else {
        refuse(kDamaged);
    }
    QHash<QString, QString> targets;
    if (const std::optional<QByteArray> rels = zip.part(QStringLiteral("xl/_rels/workbook.xml.rels"))) {
        Xml xml(*rels, limits);
        while (xml.next())
            if (xml.isStart(QLatin1String("Relationship")))
                targets.insert(xml.attribute(QLatin1String("Id")).toString(),
                               partPath(xml.attribute(QLatin1String("Target")).toString()));
    }
    if (reading.sheetNames.isEmpty())
        refuse(kDamaged);
    reading.sheet = sheet >= 0 && sheet < reading.sheetNames.size() ? sheet : 0;
    QString target = targets.value(relIds.value(reading.sheet));
    if (target.isEmpty())
        target = QStringLiteral("xl/worksheets/sheet%1.xml").arg(reading.sheet + 1);

    const QStringList shared = sharedStrings(zip, limits);
    const std::optional<QByteArray> sheetXml = zip.part(target);
    if (!sheetXml)
        refuse(kDamaged);

    Xml xml(*sheetXml, limits);
    Rows rows(limits);
    const qint64 total = std::max<qint64>(sheetXml->size(), 1);
    int lastPercent = -1;
    int rowNumber = 0, column = -1;
    QString type, value;
    bool inRow = false, inCell = false, inValue = false, inInline = false, inText = false;
    while (xml.next()) {
        if (xml.isStart(QLatin1String("row"))) {
            bool ok = false;
            const int r = xml.attribute(QLatin1String("r")).toInt(&ok);
            rowNumber = ok && r > rowNumber && r <= 1048576 ? r : rowNumber + 1;
            if (rowNumber > 1048576)
                refuse(kTooManyRows);
            rows.begin(rowNumber);
            inRow = true;
            column = -1;
            if (progress) {
                const int percent = int(xml.offset() * 100 / total);
                if (percent != lastPercent)
                    progress(lastPercent = std::min(percent, 100));
            }
        } else if (xml.isEnd(QLatin1String("row"))) {
            rows.end();
            inRow = false;
        } else if (inRow && xml.isStart(QLatin1String("c"))) {
            const auto ref = cellReference(xml.attribute(QLatin1String("r")));
            column = ref ? ref->first : column + 1;
            type = xml.attribute(QLatin1String("t")).toString();
            value.clear();
            inCell = true;
        } else if (inCell && xml.isEnd(QLatin1String("c"))) {
            QString text;
            if (type == QLatin1String("s")) {
                bool ok = false;
                const int index = value.trimmed().toInt(&ok);
                if (!ok || index < 0 || index >= shared.size())
                    refuse(kDamaged);
                text = shared.at(index);
            } else if (type.isEmpty() || type == QLatin1String("n")) {
                text = numberText(value);
            } else {
                text = value; // str, inlineStr, b, e, d: the text stored
            }
            rows.set(column, std::move(text));
            inCell = false;
        } else if (inCell && xml.isStart(QLatin1String("v"))) {
            inValue = true;
        } else if (inCell && xml.isEnd(QLatin1String("v"))) {
            inValue = false;
        } else if (inCell && xml.isStart(QLatin1String("is"))) {
            inInline = true;
        } else if (inCell && xml.isEnd(QLatin1String("is"))) {
            inInline = false;
        } else if (inInline && xml.isStart(QLatin1String("t"))) {
            inText = true;
        } else if (inInline && xml.isEnd(QLatin1String("t"))) {
            inText = false;
        } else if (xml.isText() && inCell && (inValue || (inInline && inText))) {
            value += xml.text();
        }
    }
    reading.rows = rows.take();
    return reading;
}

// ---------------------------------------------------------------------------
// .ods

SheetReading readOds(const QByteArray &data, int sheet, const std::function<void(int)> &progress,
                     const SheetLimits &limits)
{
    Zip zip(data, limits);
    const std::optional<QByteArray> content = zip.part(QStringLiteral("content.xml"));
    if (!content)
        refuse(kDamaged);
    SheetReading reading;
    Xml xml(*content, limits);
    Rows rows(limits);
    const qint64 total = std::max<qint64>(content->size(), 1);
    int lastPercent = -1;
    int tableIndex = -1, rowNumber = 0, column = 0, rowRepeat = 1, cellRepeat = 1, paragraphs = 0;
    bool reading_ = false, inCell = false, inParagraph = false, numeric = false;
    QString cellText;
    const auto repeat = [&](QLatin1String name) {
        bool ok = false;
        const int n = xml.attribute(name).toInt(&ok);
        return ok && n > 0 ? std::min(n, 1048576) : 1;
    };
    while (xml.next()) {
        if (xml.isStart(QLatin1String("table"))) {
            reading.sheetNames.append(xml.attribute(QLatin1String("name")).toString());
            ++tableIndex;
            reading_ = tableIndex == sheet;
            rowNumber = 0;
        } else if (xml.isEnd(QLatin1String("table"))) {
            reading_ = false;
        } else if (!reading_) {
            continue;
        } else if (xml.isStart(QLatin1String("table-row"))) {
            rowRepeat = repeat(QLatin1String("number-rows-repeated"));
            rows.begin(rowNumber + 1);
            column = 0;
            if (progress) {
                const int percent = int(xml.offset() * 100 / total);
                if (percent != lastPercent)
                    progress(lastPercent = std::min(percent, 100));
            }
        } else if (xml.isEnd(QLatin1String("table-row"))) {
            rows.end(rowRepeat);
            rowNumber += rowRepeat;
            if (rowNumber > 1048576)
                refuse(kTooManyRows);
        } else if (xml.isStart(QLatin1String("table-cell")) ||
                   xml.isStart(QLatin1String("covered-table-cell"))) {
            cellRepeat = repeat(QLatin1String("number-columns-repeated"));
            const QStringView type = xml.attribute(QLatin1String("value-type"));
            numeric = type == QLatin1String("float") || type == QLatin1String("percentage") ||
                      type == QLatin1String("currency");
            cellText = numeric ? numberText(xml.attribute(QLatin1String("value")).toString()) : QString();
            paragraphs = 0;
            inCell = true;
        } else if (inCell && (xml.isEnd(QLatin1String("table-cell")) ||
                              xml.isEnd(QLatin1String("covered-table-cell")))) {
            if (!cellText.trimmed().isEmpty()) {
                if (column + cellRepeat > limits.columns)
                    refuse(kTooManyColumns);
                for (int i = 0; i < cellRepeat; ++i)
                    rows.set(column + i, cellText);
            }
            column += cellRepeat;
            inCell = false;
        } else if (inCell && !numeric && xml.isStart(QLatin1String("p"))) {
            if (paragraphs++ > 0)
                cellText += u'\n';
            inParagraph = true;
        } else if (inCell && xml.isEnd(QLatin1String("p"))) {
            inParagraph = false;
        } else if (inParagraph && !numeric && xml.isStart(QLatin1String("s"))) {
            bool ok = false;
            const int n = xml.attribute(QLatin1String("c")).toInt(&ok);
            cellText += QString(ok && n > 0 ? std::min(n, 64) : 1, u' ');
        } else if (inParagraph && !numeric && xml.isStart(QLatin1String("tab"))) {
            cellText += u'\t';
        } else if (inParagraph && !numeric && xml.isText()) {
            cellText += xml.text();
        }
    }
    if (reading.sheetNames.isEmpty())
        refuse(kDamaged);
    if (sheet < 0 || sheet >= reading.sheetNames.size())
        return readOds(data, 0, progress, limits);
    reading.sheet = sheet;
    reading.rows = rows.take();
    return reading;
}

// ---------------------------------------------------------------------------
// .csv

// The separator the first lines use most outside quotes: comma, semicolon
// (Excel where the decimal mark is a comma) or tab.
QChar separatorOf(const QString &text)
{
    int commas = 0, semicolons = 0, tabs = 0, lines = 0;
    bool quoted = false;
    for (qsizetype i = 0; i < text.size() && lines < 20; ++i) {
        const QChar c = text.at(i);
        if (c == u'"')
            quoted = !quoted;
        else if (quoted)
            continue;
        else if (c == u',')
            ++commas;
        else if (c == u';')
            ++semicolons;
        else if (c == u'\t')
            ++tabs;
        else if (c == u'\n')
            ++lines;
    }
    if (semicolons > commas && semicolons >= tabs)
        return u';';
    if (tabs > commas && tabs > semicolons)
        return u'\t';
    return u',';
}

SheetReading readCsv(const QByteArray &data, const std::function<void(int)> &progress,
                     const SheetLimits &limits)
{
    const QString text = decodeCsv(data);
    const QChar separator = separatorOf(text);
    SheetReading reading;
    reading.sheetNames.append(QString());
    Rows rows(limits);
    int rowNumber = 1, column = 0, lastPercent = -1;
    QString field;
    bool quoted = false;
    rows.begin(rowNumber);
    const qsizetype n = text.size();
    const auto endField = [&] {
        rows.set(column++, field);
        field.clear();
    };
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text.at(i);
        if (quoted) {
            if (c == u'"') {
                if (i + 1 < n && text.at(i + 1) == u'"') {
                    field += u'"';
                    ++i;
                } else {
                    quoted = false;
                }
            } else {
                field += c;
            }
            continue;
        }
        if (c == u'"' && field.trimmed().isEmpty()) {
            field.clear();
            quoted = true;
        } else if (c == separator) {
            endField();
        } else if (c == u'\r' || c == u'\n') {
            if (c == u'\r' && i + 1 < n && text.at(i + 1) == u'\n')
                ++i;
            endField();
            rows.end();
            rows.begin(++rowNumber);
            column = 0;
            if (progress && (rowNumber & 1023) == 0) {
                const int percent = int(i * 100 / std::max<qsizetype>(n, 1));
                if (percent != lastPercent)
                    progress(lastPercent = percent);
            }
        } else {
            field += c;
        }
    }
    if (quoted)
        refuse(kDamaged); // a quote never closed: the file was cut
    endField();
    rows.end();
    reading.rows = rows.take();
    return reading;
}

QString lowerSuffix(const QString &fileName)
{
    return QFileInfo(fileName).suffix().toLower();
}

} // namespace

QString numberText(const QString &raw)
{
    const QString t = raw.trimmed();
    bool ok = false;
    const double v = QLocale::c().toDouble(t, &ok);
    if (!ok || !std::isfinite(v))
        return t;
    if (v == std::floor(v) && std::fabs(v) < 1e15)
        return QString::number(qint64(v));
    return QString::number(v, 'g', 15);
}

QString decodeCsv(const QByteArray &bytes)
{
    QByteArray body = bytes;
    if (body.startsWith("\xEF\xBB\xBF"))
        body.remove(0, 3);
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(body);
    if (!utf8.hasError())
        return text;
    // Windows-1256 (Arabic): the bytes 0x80–0xFF; the lower half is ASCII.
    static constexpr char16_t upper[128] = {
        0x20AC, 0x067E, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0679, 0x2039,
        0x0152, 0x0686, 0x0698, 0x0688, 0x06AF, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
        0x06A9, 0x2122, 0x0691, 0x203A, 0x0153, 0x200C, 0x200D, 0x06BA, 0x00A0, 0x060C, 0x00A2, 0x00A3,
        0x00A4, 0x00A5, 0x00A6, 0x00A7, 0x00A8, 0x00A9, 0x06BE, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x00AF,
        0x00B0, 0x00B1, 0x00B2, 0x00B3, 0x00B4, 0x00B5, 0x00B6, 0x00B7, 0x00B8, 0x00B9, 0x061B, 0x00BB,
        0x00BC, 0x00BD, 0x00BE, 0x061F, 0x06C1, 0x0621, 0x0622, 0x0623, 0x0624, 0x0625, 0x0626, 0x0627,
        0x0628, 0x0629, 0x062A, 0x062B, 0x062C, 0x062D, 0x062E, 0x062F, 0x0630, 0x0631, 0x0632, 0x0633,
        0x0634, 0x0635, 0x0636, 0x00D7, 0x0637, 0x0638, 0x0639, 0x063A, 0x0640, 0x0641, 0x0642, 0x0643,
        0x00E0, 0x0644, 0x00E2, 0x0645, 0x0646, 0x0647, 0x0648, 0x00E7, 0x00E8, 0x00E9, 0x00EA, 0x00EB,
        0x0649, 0x064A, 0x00EE, 0x00EF, 0x064B, 0x064C, 0x064D, 0x064E, 0x00F4, 0x064F, 0x0650, 0x00F7,
        0x0651, 0x00F9, 0x0652, 0x00FB, 0x00FC, 0x200E, 0x200F, 0x06D2};
    text.resize(body.size());
    QChar *out = text.data();
    for (qsizetype i = 0; i < body.size(); ++i) {
        const auto b = static_cast<unsigned char>(body.at(i));
        out[i] = b < 0x80 ? QChar(char16_t(b)) : QChar(upper[b - 0x80]);
    }
    return text;
}

SheetReading readSheetData(const QByteArray &data, const QString &fileName, int sheet,
                           const SheetLimits &limits)
{
    const std::function<void(int)> none;
    SheetReading reading;
    try {
        if (data.size() > limits.fileBytes)
            refuse(u"الملف أكبر مما يحمله جدول عوائل، فلم يُفتح");
        const QString suffix = lowerSuffix(fileName);
        if (suffix == QLatin1String("xlsx") || suffix == QLatin1String("xlsm"))
            reading = readXlsx(data, sheet, none, limits);
        else if (suffix == QLatin1String("ods"))
            reading = readOds(data, sheet, none, limits);
        else if (suffix == QLatin1String("csv") || suffix == QLatin1String("txt"))
            reading = readCsv(data, none, limits);
        else if (suffix == QLatin1String("xls"))
            refuse(u"هذه صيغة الجداول القديمة (xls): احفظ الجدول بصيغة xlsx ثم استورده");
        else
            refuse(u"نوع الملف غير مدعوم: اختر ملفاً بصيغة xlsx أو ods أو csv");
    } catch (const Refusal &r) {
        reading = SheetReading{};
        reading.error = r.text;
    }
    return reading;
}

SheetReading readSheet(const QString &path, int sheet, const std::function<void(int)> &progress,
                       const SheetLimits &limits)
{
    SheetReading reading;
    try {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            refuse(u"تعذر فتح الملف: تأكد أنه موجود وأنك تملك قراءته");
        if (file.size() > limits.fileBytes)
            refuse(u"الملف أكبر مما يحمله جدول عوائل، فلم يُفتح");
        const QByteArray data = file.read(limits.fileBytes + 1);
        if (data.size() > limits.fileBytes)
            refuse(u"الملف أكبر مما يحمله جدول عوائل، فلم يُفتح");
        const QString suffix = lowerSuffix(path);
        if (suffix == QLatin1String("xlsx") || suffix == QLatin1String("xlsm"))
            reading = readXlsx(data, sheet, progress, limits);
        else if (suffix == QLatin1String("ods"))
            reading = readOds(data, sheet, progress, limits);
        else if (suffix == QLatin1String("csv") || suffix == QLatin1String("txt"))
            reading = readCsv(data, progress, limits);
        else
            return readSheetData(data, path, sheet, limits);
        if (progress)
            progress(100);
    } catch (const Refusal &r) {
        reading = SheetReading{};
        reading.error = r.text;
    }
    return reading;
}

} // namespace sheets
