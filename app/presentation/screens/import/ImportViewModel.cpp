#include "presentation/screens/import/ImportViewModel.h"

#include "data/OffThread.h"
#include "services/SubscriberService.h"

#include <QApplication>
#include <QCoroFuture>
#include <QFileDialog>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTimer>
#include <atomic>

using namespace familyimport;

namespace {

QString changesText(const QList<FieldChange> &changes)
{
    QStringList lines;
    for (const FieldChange &c : changes)
        lines.append(c.label + QStringLiteral(": ") + (c.before.isEmpty() ? QStringLiteral("—") : c.before) +
                     QStringLiteral(" ← ") + c.after);
    return lines.join(u'\n');
}

} // namespace

// --- ImportPreviewModel ------------------------------------------------------

ImportPreviewModel::ImportPreviewModel(QObject *parent) : QAbstractListModel(parent) {}

void ImportPreviewModel::show(const QList<Entry> *entries, const QList<bool> *update, Kind kind)
{
    beginResetModel();
    m_entries = entries;
    m_update = update;
    m_rows.clear();
    if (entries)
        for (int i = 0; i < entries->size(); ++i)
            if (entries->at(i).kind == kind)
                m_rows.append(i);
    endResetModel();
}

void ImportPreviewModel::updateChanged()
{
    if (!m_rows.isEmpty())
        Q_EMIT dataChanged(index(0), index(int(m_rows.size()) - 1), {UpdateRole});
}

int ImportPreviewModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant ImportPreviewModel::data(const QModelIndex &index, int role) const
{
    if (!m_entries || !index.isValid() || index.row() >= m_rows.size())
        return {};
    const int at = m_rows.at(index.row());
    const Entry &e = m_entries->at(at);
    switch (role) {
    case RowRole:
        return e.row;
    case NameRole:
        return e.name;
    case CardRole:
        return e.card;
    case DetailRole:
        return e.kind == Kind::Changed ? changesText(e.changes) : e.reason;
    case ChangesRole: {
        QVariantList out;
        for (const FieldChange &c : e.changes)
            out.append(QVariantMap{{QStringLiteral("label"), c.label},
                                   {QStringLiteral("before"), c.before},
                                   {QStringLiteral("after"), c.after}});
        return out;
    }
    case UpdateRole:
        return m_update && at < m_update->size() && m_update->at(at);
    default:
        return {};
    }
}

QHash<int, QByteArray> ImportPreviewModel::roleNames() const
{
    return {{RowRole, "sheetRow"},  {NameRole, "name"},       {CardRole, "card"},
            {DetailRole, "detail"}, {ChangesRole, "changes"}, {UpdateRole, "update"}};
}

// --- ImportViewModel ---------------------------------------------------------

ImportViewModel::ImportViewModel(QObject *parent)
    : ScreenViewModel(parent), m_model(new ImportPreviewModel(this))
{
}

ImportViewModel::~ImportViewModel()
{
    delete m_fileDialog;
}

void ImportViewModel::setDashboard(DashboardProvider *dashboard)
{
    if (m_dashboard == dashboard)
        return;
    m_dashboard = dashboard;
    Q_EMIT dashboardChanged();
}

void ImportViewModel::start() {}

QString ImportViewModel::fileName() const
{
    return QFileInfo(m_path).fileName();
}

QVariantList ImportViewModel::columns() const
{
    QVariantList out;
    for (int c = 0; c < m_layout.mapping.size(); ++c)
        out.append(QVariantMap{{QStringLiteral("header"), m_layout.headers.value(c)},
                               {QStringLiteral("sample"), m_layout.samples.value(c)},
                               {QStringLiteral("field"), int(m_layout.mapping.at(c))}});
    return out;
}

int ImportViewModel::headerRow() const
{
    return m_rows && m_layout.headerIndex >= 0 ? m_rows->at(m_layout.headerIndex).number : 0;
}

QStringList ImportViewModel::fieldLabels() const
{
    QStringList out;
    for (int f = 0; f < kFieldCount; ++f)
        out.append(fieldLabel(Field(f)));
    return out;
}

QVariantList ImportViewModel::counts() const
{
    QVariantList out;
    for (int k = 0; k < kKindCount; ++k)
        out.append(m_preview.counts[k]);
    return out;
}

QStringList ImportViewModel::kindLabels() const
{
    return {QStringLiteral("جديدة"),  QStringLiteral("تتغير"),          QStringLiteral("دون تغيير"),
            QStringLiteral("مرفوضة"), QStringLiteral("مكررة في الملف"), QStringLiteral("ليست في الملف")};
}

bool ImportViewModel::canImport() const
{
    if (m_stage != QLatin1String("preview") || !m_preview.problem.isEmpty())
        return false;
    if (m_preview.counts[int(Kind::New)] > 0)
        return true;
    for (int i = 0; i < m_preview.entries.size(); ++i)
        if (m_preview.entries.at(i).kind == Kind::Changed && m_update.value(i))
            return true;
    return false;
}

void ImportViewModel::setCategory(int category)
{
    if (category < 0 || category >= kKindCount || category == m_category)
        return;
    m_category = category;
    m_model->show(&m_preview.entries, &m_update, Kind(m_category));
    Q_EMIT categoryChanged();
}

void ImportViewModel::setStage(const QString &stage)
{
    if (m_stage == stage)
        return;
    m_stage = stage;
    Q_EMIT stageChanged();
    Q_EMIT previewChanged();
}

void ImportViewModel::setProgress(double progress)
{
    if (qFuzzyCompare(m_progress + 2, progress + 2))
        return;
    m_progress = progress;
    Q_EMIT progressChanged();
}

void ImportViewModel::askFile()
{
    if (busy() || (m_fileDialog && m_fileDialog->isVisible()))
        return;
    // The toolkit's own dialog, the same on every desktop; it needs a widgets application.
    if (!qobject_cast<QApplication *>(QCoreApplication::instance())) {
        messageBar()->failure(QStringLiteral("تعذّر فتح نافذة اختيار الملف."), 8000);
        return;
    }
    auto *dialog = new QFileDialog(nullptr, QStringLiteral("استيراد العوائل من ملف"),
                                   QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation),
                                   QStringLiteral("جداول (*.xlsx *.ods *.csv)"));
    dialog->setObjectName(QStringLiteral("importFileDialog"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    dialog->setWindowModality(Qt::ApplicationModal);
    // Names only: the detail columns write dates and sizes in English.
    dialog->setViewMode(QFileDialog::List);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setFileMode(QFileDialog::ExistingFile);
    connect(dialog, &QFileDialog::fileSelected, this, [this](const QString &file) { openFile(file); });
    m_fileDialog = dialog;
    dialog->open();
}

void ImportViewModel::openFile(const QString &path, int sheet)
{
    if (busy() || path.isEmpty())
        return;
    read(path, sheet);
}

void ImportViewModel::chooseSheet(int sheet)
{
    if (busy() || m_path.isEmpty() || sheet == m_sheet || sheet < 0 || sheet >= m_sheetNames.size())
        return;
    read(m_path, sheet);
}

QCoro::Task<> ImportViewModel::read(QString path, int sheet)
{
    setBusy(true);
    setStage(QStringLiteral("reading"));
    setProgress(0);
    // The reading thread writes how far it is; the window reads it as it draws.
    auto share = std::make_shared<std::atomic<int>>(0);
    auto *poll = new QTimer(this);
    poll->setInterval(50);
    connect(poll, &QTimer::timeout, this, [this, share] { setProgress(share->load() / 100.0); });
    poll->start();

    struct Read
    {
        sheets::SheetReading reading;
        Layout layout;
    };
    auto reading = offThread([path, sheet, share] {
        Read r;
        r.reading = sheets::readSheet(path, sheet, [share](int p) { share->store(p); });
        if (r.reading.ok())
            r.layout = guessLayout(r.reading.rows);
        return r;
    });
    auto readTask = [](QFuture<Read> f) -> QCoro::Task<Read> { co_return co_await f; }(reading);
    // The agent's families are asked for once and kept for every preview.
    std::shared_ptr<const QList<Subscriber>> families = m_families;
    auto familiesTask = [](SubscriberService *s, std::shared_ptr<const QList<Subscriber>> have)
        -> QCoro::Task<std::shared_ptr<const QList<Subscriber>>> {
        if (have)
            co_return have;
        co_return std::make_shared<const QList<Subscriber>>(co_await s->everyFamily());
    }(services()->subscribers(), families);
    auto both = co_await step(bothOf(std::move(readTask), std::move(familiesTask)));
    if (both.gone())
        co_return;
    poll->deleteLater();
    if (both.failed()) {
        messageBar()->failure(QStringLiteral("حدث خطأ: ") + both.error());
        setStage(m_rows ? QStringLiteral("preview") : QStringLiteral("choose"));
        setBusy(false);
        co_return;
    }
    Read &r = both->first;
    if (!r.reading.ok()) {
        messageBar()->failure(r.reading.error, 8000);
        setStage(m_rows ? QStringLiteral("preview") : QStringLiteral("choose"));
        setBusy(false);
        co_return;
    }
    if (r.reading.rows.isEmpty()) {
        messageBar()->failure(QStringLiteral("الملف لا يحوي أي صف"), 8000);
        setStage(m_rows ? QStringLiteral("preview") : QStringLiteral("choose"));
        setBusy(false);
        co_return;
    }
    m_path = path;
    m_sheetNames = r.reading.sheetNames;
    m_sheet = r.reading.sheet;
    m_rows = std::make_shared<const QList<sheets::SheetRow>>(std::move(r.reading.rows));
    m_families = both->second;
    m_layout = std::move(r.layout);
    setProgress(1);
    Q_EMIT layoutChanged();
    co_await rebuildPreview();
}

void ImportViewModel::setMapping(int column, int field)
{
    // The mapping is the preview's: it stays while the file is read or written.
    if (m_stage != QLatin1String("preview") || column < 0 || column >= m_layout.mapping.size() || field < 0 ||
        field >= kFieldCount)
        return;
    const Field f = Field(field);
    if (m_layout.mapping.at(column) == f)
        return;
    if (f != Field::None && f != Field::IntoNotes)
        for (Field &other : m_layout.mapping)
            if (other == f)
                other = Field::None;
    m_layout.mapping[column] = f;
    Q_EMIT layoutChanged();
    rebuildPreview();
}

QCoro::Task<> ImportViewModel::rebuildPreview()
{
    if (!m_rows || !m_families)
        co_return;
    const int generation = ++m_generation;
    setBusy(true);
    auto rows = m_rows;
    auto families = m_families;
    const Layout layout = m_layout;
    auto work = offThread([rows, families, layout] { return preview(*rows, layout, *families); });
    auto made = co_await step([](QFuture<Preview> f) -> QCoro::Task<Preview> { co_return co_await f; }(work));
    if (made.gone())
        co_return;
    if (generation != m_generation)
        co_return; // a later mapping asked for its own preview
    setBusy(false);
    if (made.failed()) {
        messageBar()->failure(QStringLiteral("حدث خطأ: ") + made.error());
        co_return;
    }
    showPreview(std::move(*made));
}

void ImportViewModel::showPreview(Preview preview)
{
    m_preview = std::move(preview);
    m_update = QList<bool>(m_preview.entries.size(), true);
    m_model->show(&m_preview.entries, &m_update, Kind(m_category));
    setStage(QStringLiteral("preview"));
    Q_EMIT previewChanged();
}

void ImportViewModel::setUpdate(int row, bool update)
{
    const int at = m_model->entryAt(row);
    if (m_stage != QLatin1String("preview") || at < 0 || m_preview.entries.at(at).kind != Kind::Changed ||
        m_update.at(at) == update)
        return;
    m_update[at] = update;
    m_model->updateChanged();
    Q_EMIT previewChanged();
}

void ImportViewModel::setUpdateAll(bool update)
{
    if (m_stage != QLatin1String("preview"))
        return;
    for (int i = 0; i < m_update.size(); ++i)
        if (m_preview.entries.at(i).kind == Kind::Changed)
            m_update[i] = update;
    m_model->updateChanged();
    Q_EMIT previewChanged();
}

void ImportViewModel::importNow()
{
    if (busy() || !canImport())
        return;
    write();
}

QCoro::Task<> ImportViewModel::write()
{
    setBusy(true);
    setStage(QStringLiteral("writing"));
    setProgress(-1);
    QList<SubscriberService::Fields> added;
    QList<SubscriberService::Change> changed;
    int left = m_preview.counts[int(Kind::Refused)] + m_preview.counts[int(Kind::Repeated)];
    for (int i = 0; i < m_preview.entries.size(); ++i) {
        const Entry &e = m_preview.entries.at(i);
        if (e.kind == Kind::New)
            added.append(e.fields);
        else if (e.kind == Kind::Changed && m_update.at(i))
            changed.append(SubscriberService::Change{e.familyId, e.fields, e.columns});
        else if (e.kind == Kind::Changed)
            ++left;
    }
    const auto done = co_await step(services()->subscribers()->importFamilies(added, changed));
    if (done.gone())
        co_return;
    setBusy(false);
    if (done.failed()) {
        messageBar()->failure(QStringLiteral("لم يُستورد شيء: ") + done.error(), 8000);
        setProgress(0);
        setStage(QStringLiteral("preview"));
        co_return;
    }
    m_summary =
        QStringLiteral("أضيفت %1 عائلة، وحُدّثت %2، وتُركت %3").arg(done->added).arg(done->updated).arg(left);
    m_families.reset(); // a file read next is compared with the families as they are now
    setProgress(1);
    setStage(QStringLiteral("done"));
    if (m_dashboard)
        m_dashboard->refresh();
}
