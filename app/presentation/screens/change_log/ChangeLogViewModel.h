#pragma once

#include "ChangeEntryModel.h"
#include "ChangeWording.h"
#include "presentation/ScreenViewModel.h"
#include "printing/ChangeRecordDocument.h"

#include <QCoroTask>
#include <QString>
#include <QTimer>
#include <QtQml/qqmlregistration.h>
#include <memory>

// The change record as the agent reads it: the whole record (searchable by a
// family's name or card, and by date), a family's history or a ration's
// (subscriberId / rationId set by the screen that opens it), newest first,
// a page at a time as the agent scrolls. Its chain checked on demand, and
// what the filter gives printed on A4 or saved to PDF.
class ChangeLogViewModel : public ScreenViewModel
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString subscriberId READ subscriberId WRITE setSubscriberId NOTIFY filterChanged)
    Q_PROPERTY(QString rationId READ rationId WRITE setRationId NOTIFY filterChanged)
    // The title of the screen and of the print.
    Q_PROPERTY(QString heading READ heading WRITE setHeading NOTIFY headingChanged)
    Q_PROPERTY(QString searchText READ searchText WRITE setSearchText NOTIFY filterChanged)
    // Days as yyyy-MM-dd, both included; empty: no bound.
    Q_PROPERTY(QString fromDate READ fromDate WRITE setFromDate NOTIFY filterChanged)
    Q_PROPERTY(QString untilDate READ untilDate WRITE setUntilDate NOTIFY filterChanged)
    Q_PROPERTY(ChangeEntryModel *entries READ entries CONSTANT)
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY loadingChanged)
    Q_PROPERTY(bool loaded READ loaded NOTIFY loadingChanged)
    Q_PROPERTY(bool canLoadMore READ canLoadMore NOTIFY loadingChanged)
    Q_PROPERTY(bool checking READ checking NOTIFY chainChanged)
    Q_PROPERTY(bool chainChecked READ chainChecked NOTIFY chainChanged)
    Q_PROPERTY(bool chainOk READ chainOk NOTIFY chainChanged)
    Q_PROPERTY(QString chainText READ chainText NOTIFY chainChanged)
    // This computer's installation (AppSettings::installationId() unless set).
    Q_PROPERTY(QString installationId READ installationId WRITE setInstallationId NOTIFY filterChanged)

public:
    explicit ChangeLogViewModel(QObject *parent = nullptr);

    QString subscriberId() const { return m_filter.subscriberId; }
    void setSubscriberId(const QString &id);
    QString rationId() const { return m_filter.rationId; }
    void setRationId(const QString &id);
    QString heading() const { return m_heading; }
    void setHeading(const QString &heading);
    QString searchText() const { return m_search; }
    void setSearchText(const QString &text);
    QString fromDate() const { return m_fromDate; }
    void setFromDate(const QString &day);
    QString untilDate() const { return m_untilDate; }
    void setUntilDate(const QString &day);
    QString installationId() const;
    void setInstallationId(const QString &id);

    ChangeEntryModel *entries() const { return m_model; }
    bool isLoading() const { return m_loading; }
    bool loaded() const { return m_loaded; }
    bool canLoadMore() const { return m_more && !m_loading; }
    bool checking() const { return m_checking; }
    bool chainChecked() const { return m_chainChecked; }
    bool chainOk() const { return m_chain.ok; }
    QString chainText() const { return m_chainText; }

    // The filter as the service takes it (tests).
    ChangeFilter filter() const;
    const printing::ChangeRecordDocument *lastDocument() const { return m_document.get(); }

    Q_INVOKABLE void reload();
    // The next page, below the last entry shown.
    Q_INVOKABLE void loadMore();
    Q_INVOKABLE void checkChain();
    // Every entry the filter gives, on A4: to the printer, or to a file
    // (saveRequested) when `toFile` or no print dialog can be shown.
    Q_INVOKABLE void printRecord(bool toFile);
    Q_INVOKABLE void savePdf(const QString &path);

Q_SIGNALS:
    void filterChanged();
    void headingChanged();
    void loadingChanged();
    void chainChanged();
    void loadEnded();
    void saveRequested(const QString &suggestedPath);
    void documentReady();

protected:
    void start() override;

private:
    QCoro::Task<> runLoad(int generation, bool append);
    QCoro::Task<> runCheck();
    QCoro::Task<> runPrint(bool toFile);
    QCoro::Task<bool> readContext();
    void setLoading(bool loading);
    void filterEdited(bool soon);
    QList<changewords::ChangeLine> linesOf(const ChangePage &page) const;
    QStringList filterLines() const;

    ChangeFilter m_filter;
    QString m_heading;
    QString m_search;
    QString m_fromDate;
    QString m_untilDate;
    mutable QString m_installation;
    ChangeEntryModel *m_model;
    changewords::Context m_context;
    bool m_contextRead = false;
    QString m_agencyNumber;
    int m_generation = 0;
    qint64 m_lastSeq = 0;
    bool m_loading = false;
    bool m_loaded = false;
    bool m_more = false;
    bool m_checking = false;
    bool m_chainChecked = false;
    bool m_printing = false;
    ChainCheck m_chain;
    QString m_chainText;
    QTimer m_searchPause;
    std::shared_ptr<printing::ChangeRecordDocument> m_document;
};
