#pragma once

#include "data/models/DebtEntry.h"
#include "data/models/Subscriber.h"
#include "presentation/ScreenViewModel.h"
#include "printing/DebtStatementDocument.h"

#include <QCoroTask>
#include <QDate>
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <memory>

// A family's debt book on its page: the entries newest first with the
// balance after each, a payment or a charge written from a dialog, the
// statement of a period printed or saved, and the family as it stands now
// (for the reminder). The debt card's own save is an entry too: the book
// reloads after every write to the families.
class DebtBookViewModel : public ScreenViewModel
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QVariant subscriber READ subscriberForQml WRITE setSubscriber NOTIFY familyChanged)
    // Each entry: kind (0 opening, 1 charge, 2 payment), kindText, amountText,
    // balanceText, dateText, note.
    Q_PROPERTY(QVariantList entries READ entries NOTIFY entriesChanged)
    Q_PROPERTY(double balance READ balance NOTIFY familyChanged)
    Q_PROPERTY(QString balanceText READ balanceText NOTIFY familyChanged)
    // The balance as the debt card's amount field writes it.
    Q_PROPERTY(QString balanceFieldText READ balanceFieldText NOTIFY familyChanged)
    Q_PROPERTY(QString entryError READ entryError NOTIFY entryErrorChanged)
    Q_PROPERTY(bool loaded READ loaded NOTIFY entriesChanged)
    // The family with its debt as it is now, for the reminder.
    Q_PROPERTY(QVariant familyNow READ familyNow NOTIFY familyChanged)
    // Today and the date of the oldest entry (the statement's default period),
    // as yyyy/MM/dd.
    Q_PROPERTY(QString todayText READ todayText CONSTANT)
    Q_PROPERTY(QString firstDateText READ firstDateText NOTIFY entriesChanged)

public:
    explicit DebtBookViewModel(QObject *parent = nullptr);

    QVariant subscriberForQml() const { return QVariant::fromValue(m_family); }
    void setSubscriber(const QVariant &subscriber);
    QVariantList entries() const { return m_rows; }
    double balance() const { return m_family.debtAmount; }
    QString balanceText() const;
    QString balanceFieldText() const;
    QString entryError() const { return m_entryError; }
    bool loaded() const { return m_loaded; }
    QVariant familyNow() const { return QVariant::fromValue(m_family); }
    QString todayText() const;
    QString firstDateText() const;

    // The dates the forms take: yyyy/MM/dd or yyyy-MM-dd, in any digits.
    static QDate readDate(const QString &text);

    Q_INVOKABLE void load();
    // A payment or a charge; `dateText` empty is today. entryAdded() once written.
    Q_INVOKABLE void addEntry(bool payment, const QString &amountText, const QString &dateText,
                              const QString &note);
    Q_INVOKABLE void clearEntryError();
    // The statement of from..to on A4 or the 80 mm roll, to the print
    // dialog or (toFile, or a run without the dialog) to a file asked for
    // with saveRequested.
    Q_INVOKABLE void printStatement(const QString &fromText, const QString &toText, bool roll, bool toFile);
    Q_INVOKABLE void savePdf(const QString &path);

    // The last statement made (tests).
    const printing::DebtStatementDocument *lastStatement() const { return m_statement.get(); }

Q_SIGNALS:
    void familyChanged();
    void entriesChanged();
    void entryErrorChanged();
    void entryAdded();
    void saveRequested(const QString &suggestedPath);
    void statementReady();

protected:
    void start() override;

private:
    QCoro::Task<> reload();
    QCoro::Task<> write(bool payment, double amount, QDate date, QString note);
    QCoro::Task<> makeStatement(QDate from, QDate to, bool roll, bool toFile);
    void setEntryError(const QString &error);
    void show(const QList<DebtEntry> &book);

    Subscriber m_family;
    QList<DebtEntry> m_book;
    QVariantList m_rows;
    QString m_entryError;
    bool m_loaded = false;
    bool m_reloadAgain = false;
    bool m_reloading = false;
    std::shared_ptr<printing::DebtStatementDocument> m_statement;
};
