#pragma once

#include "presentation/ScreenViewModel.h"

#include <QList>
#include <QVariantList>

class Subscriber;

// Family cards printed from a family's page (its own card) or from the
// families list (the families it shows): the agent's name from his profile
// heads every card; the print dialog, or, in a run that cannot show one, a
// file in the documents folder.
class FamilyCardPrinter : public ScreenViewModel
{
    Q_OBJECT
    QML_ELEMENT
    // Where a run without a print dialog writes the cards; the documents
    // folder when empty.
    Q_PROPERTY(QString saveFolder MEMBER m_saveFolder NOTIFY saveFolderChanged)

public:
    explicit FamilyCardPrinter(QObject *parent = nullptr);

    // `families`: Subscriber values, in the order the cards are laid out.
    Q_INVOKABLE void printCards(const QVariantList &families);

Q_SIGNALS:
    void saveFolderChanged();
    // The cards were written to `path` (a run without a print dialog).
    void saved(const QString &path);

private:
    QCoro::Task<> run(QList<Subscriber> families);

    QString m_saveFolder;
};
