#pragma once

#include "data/models/Contractor.h"
#include "data/models/Ration.h"
#include "presentation/ScreenViewModel.h"
#include "printing/RationSheetDocument.h"

#include <QCoroTask>
#include <QString>
#include <QVariant>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>
#include <memory>
#include <optional>

// Gathers and prints the distribution week's sheets of one ration (the
// signature sheet, the contractor's hand-over sheet): the agent's profile,
// the ration's materials and families, what each family is due or still owed.
// Opens the print dialog; a run without one, and the save action, ask for a
// file (saveRequested) and write the PDF there.
class RationSheetPrinter : public ScreenViewModel
{
    Q_OBJECT
    QML_ELEMENT

public:
    enum Scope
    {
        AllFamilies,
        StillLeft
    };
    Q_ENUM(Scope)
    enum Order
    {
        ByName,
        ByCard
    };
    Q_ENUM(Order)

    explicit RationSheetPrinter(QObject *parent = nullptr);

    // The signature sheet of `ration` for all its families or those still
    // left, sorted by name or card number; to a file when `toFile`.
    Q_INVOKABLE void printSignatureSheet(const QVariant &ration, int scope, int order, bool toFile);
    // The signature sheet of `ration` for the families of `contractor` (a
    // Contractor with its families).
    Q_INVOKABLE void printContractorSignatureSheet(const QVariant &ration, const QVariant &contractor,
                                                   bool toFile);
    // The contractor's hand-over sheet: `received` maps each of his families'
    // ids to the item ids it receives through him (after a pass); empty, every
    // family of his in the ration's snapshot with every material it is due.
    Q_INVOKABLE void printHandOver(const QVariant &ration, const QVariant &contractor,
                                   const QVariantMap &received, bool toFile);
    // Writes the document asked for to `path` (a local path or a file URL).
    Q_INVOKABLE void savePdf(const QString &path);

    // A ration as QML hands one over: a Ration, or the map of
    // Ration::toVariantMap() (the dashboard's latest ration).
    static std::optional<Ration> rationOf(const QVariant &value);

    // The last document made (tests).
    const printing::RationSheetDocument *lastDocument() const { return m_document.get(); }

Q_SIGNALS:
    void saveRequested(const QString &suggestedPath);
    // A document was made and printed or is waiting for its file.
    void documentReady();

private:
    enum class Source
    {
        All,
        Left,
        Contractor,
        HandOver
    };
    QCoro::Task<> run(Ration ration, Source source, int order, Contractor contractor, QVariantMap received,
                      bool toFile);
    void deliver(bool toFile);

    std::shared_ptr<printing::RationSheetDocument> m_document;
};
