#pragma once

#include "data/models/Subscriber.h"
#include "presentation/ExportingViewModel.h"
#include "sheets/SheetWriter.h"

#include <QCoroTask>
#include <QList>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

// The families who owe, the largest debt first, with what they owe together:
// each opens its page, gets a reminder, and the list goes to a spreadsheet.
// It follows every write to the families (a payment, a debt card's save).
class DebtorsViewModel : public ExportingViewModel
{
    Q_OBJECT
    QML_ELEMENT
    // Each row: subscriber (the Subscriber), name, card, phone, amountText.
    Q_PROPERTY(QVariantList rows READ rows NOTIFY rowsChanged)
    Q_PROPERTY(int count READ count NOTIFY rowsChanged)
    Q_PROPERTY(double total READ total NOTIFY rowsChanged)
    Q_PROPERTY(QString totalText READ totalText NOTIFY rowsChanged)
    Q_PROPERTY(bool loaded READ loaded NOTIFY rowsChanged)

public:
    explicit DebtorsViewModel(QObject *parent = nullptr);

    QVariantList rows() const { return m_rows; }
    int count() const { return int(m_families.size()); }
    double total() const;
    QString totalText() const;
    bool loaded() const { return m_loaded; }
    const QList<Subscriber> &families() const { return m_families; }

    // The list as a sheet: name, card, phone, debt, with the total last.
    sheets::Table table() const;

    Q_INVOKABLE void load();
    Q_INVOKABLE void askExport();
    Q_INVOKABLE void exportTo(const QString &path);

Q_SIGNALS:
    void rowsChanged();

protected:
    void start() override;

private:
    QCoro::Task<> reload();

    QList<Subscriber> m_families;
    QVariantList m_rows;
    bool m_loaded = false;
    bool m_again = false;
};
