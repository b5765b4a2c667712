#pragma once

#include "presentation/ScreenViewModel.h"
#include "presentation/screens/import/FamilyImport.h"
#include "providers/DashboardProvider.h"

#include <QAbstractListModel>
#include <QPointer>
#include <QStringList>
#include <QVariantList>
#include <memory>

class QFileDialog;

// The preview's rows of one kind (new, changed, ...), as the list shows them.
class ImportPreviewModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by ImportViewModel")

public:
    enum Role
    {
        RowRole = Qt::UserRole + 1,
        NameRole,
        CardRole,
        DetailRole,
        ChangesRole,
        UpdateRole,
    };
    explicit ImportPreviewModel(QObject *parent = nullptr);

    // Shows the entries of `kind` among `entries`; `update` says, per entry,
    // whether a matched family is to be changed.
    void show(const QList<familyimport::Entry> *entries, const QList<bool> *update, familyimport::Kind kind);
    // The entry index behind list row `row`.
    int entryAt(int row) const { return m_rows.value(row, -1); }
    void updateChanged();

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

private:
    const QList<familyimport::Entry> *m_entries = nullptr;
    const QList<bool> *m_update = nullptr;
    QList<int> m_rows;
};

// The import screen: a file chosen, its sheet and columns, the preview
// against the agent's families, and one write of the whole import.
class ImportViewModel : public ScreenViewModel
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(
        DashboardProvider *dashboard READ dashboard WRITE setDashboard NOTIFY dashboardChanged REQUIRED)
    // choose, reading, preview, writing, done
    Q_PROPERTY(QString stage READ stage NOTIFY stageChanged)
    Q_PROPERTY(QString fileName READ fileName NOTIFY stageChanged)
    Q_PROPERTY(QStringList sheetNames READ sheetNames NOTIFY stageChanged)
    Q_PROPERTY(int sheet READ sheet NOTIFY stageChanged)
    // One map per column of the sheet: header, sample, field (index in fieldLabels).
    Q_PROPERTY(QVariantList columns READ columns NOTIFY layoutChanged)
    Q_PROPERTY(int headerRow READ headerRow NOTIFY layoutChanged)
    Q_PROPERTY(QStringList fieldLabels READ fieldLabels CONSTANT)
    // new, changed, unchanged, refused, repeated, missing, and the matched families to be skipped.
    Q_PROPERTY(QVariantList counts READ counts NOTIFY previewChanged)
    Q_PROPERTY(QStringList kindLabels READ kindLabels CONSTANT)
    Q_PROPERTY(QString problem READ problem NOTIFY previewChanged)
    Q_PROPERTY(bool canImport READ canImport NOTIFY previewChanged)
    Q_PROPERTY(int category READ category WRITE setCategory NOTIFY categoryChanged)
    Q_PROPERTY(ImportPreviewModel *entries READ entries CONSTANT)
    // 0..1 while reading; -1 when the length is unknown (the write).
    Q_PROPERTY(double progress READ progress NOTIFY progressChanged)
    Q_PROPERTY(QString summary READ summary NOTIFY stageChanged)

public:
    explicit ImportViewModel(QObject *parent = nullptr);
    ~ImportViewModel() override;

    DashboardProvider *dashboard() const { return m_dashboard; }
    void setDashboard(DashboardProvider *dashboard);

    QString stage() const { return m_stage; }
    QString fileName() const;
    QStringList sheetNames() const { return m_sheetNames; }
    int sheet() const { return m_sheet; }
    QVariantList columns() const;
    int headerRow() const;
    QStringList fieldLabels() const;
    QVariantList counts() const;
    QStringList kindLabels() const;
    QString problem() const { return m_preview.problem; }
    bool canImport() const;
    int category() const { return m_category; }
    void setCategory(int category);
    ImportPreviewModel *entries() const { return m_model; }
    double progress() const { return m_progress; }
    QString summary() const { return m_summary; }

    // Opens the file dialog; the file chosen is read.
    Q_INVOKABLE void askFile();
    // Reads sheet `sheet` of the file at `path` and previews it.
    Q_INVOKABLE void openFile(const QString &path, int sheet = 0);
    Q_INVOKABLE void chooseSheet(int sheet);
    // Column `column` is taken as field `field` (an index in fieldLabels); a
    // field another column had goes from it.
    Q_INVOKABLE void setMapping(int column, int field);
    // Whether the matched family on list row `row` is changed or left.
    Q_INVOKABLE void setUpdate(int row, bool update);
    Q_INVOKABLE void setUpdateAll(bool update);
    // Writes the whole import in one call.
    Q_INVOKABLE void importNow();

Q_SIGNALS:
    void dashboardChanged();
    void stageChanged();
    void layoutChanged();
    void previewChanged();
    void categoryChanged();
    void progressChanged();

protected:
    void start() override;

private:
    QCoro::Task<> read(QString path, int sheet);
    QCoro::Task<> rebuildPreview();
    QCoro::Task<> write();
    void setStage(const QString &stage);
    void setProgress(double progress);
    void showPreview(familyimport::Preview preview);

    QPointer<DashboardProvider> m_dashboard;
    QPointer<QFileDialog> m_fileDialog;
    QString m_stage = QStringLiteral("choose");
    QString m_path;
    QStringList m_sheetNames;
    int m_sheet = 0;
    // The rows read, shared with the work off the UI thread.
    std::shared_ptr<const QList<sheets::SheetRow>> m_rows;
    std::shared_ptr<const QList<Subscriber>> m_families;
    familyimport::Layout m_layout;
    familyimport::Preview m_preview;
    QList<bool> m_update;
    int m_category = 0;
    ImportPreviewModel *m_model = nullptr;
    double m_progress = 0;
    QString m_summary;
    int m_generation = 0; // the latest preview asked for; older answers are dropped
};
