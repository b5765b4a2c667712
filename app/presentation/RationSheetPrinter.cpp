/*
 * Turns a ration into a printable table of families against materials. The three print methods
 * differ only in the Source, contractor and received map they pass to run(), which fetches the
 * profile, the ration's snapshots and, for families still left, the outstanding amounts, one after
 * the other. It then builds the columns and rows, stores the document in m_document and calls
 * deliver(). Without a print dialog, deliver() only asks for a path, and savePdf() later writes
 * the stored document, so it does nothing before a first run has made one.
 */
#include "presentation/RationSheetPrinter.h"

#include "data/models/Item.h"
#include "data/models/Profile.h"
#include "presentation/SaveFileDialog.h"
#include "services/DeliveryService.h"
#include "services/ProfileService.h"
#include "services/RationService.h"
#include "services/Services.h"

#include <QDir>
#include <QSet>

using printing::RationSheetDocument;

RationSheetPrinter::RationSheetPrinter(QObject *parent) : ScreenViewModel(parent) {}

std::optional<Ration> RationSheetPrinter::rationOf(const QVariant &value)
{
    // canConvert() also accepts types that merely have a conversion to Ration, so the exact type
    // is required here; anything else is read as a map.
    if (value.canConvert<Ration>() && value.metaType() == QMetaType::fromType<Ration>())
        return value.value<Ration>();
    const QVariantMap map = value.toMap();
    // A value that is no map yields an empty one and ends here too; the print methods then return
    // without a message.
    if (map.value(QStringLiteral("id")).toString().isEmpty())
        return std::nullopt;
    Ration r;
    r.id = map.value(QStringLiteral("id")).toString();
    r.yearMonth = map.value(QStringLiteral("yearMonth")).toString();
    r.rationNumber = map.value(QStringLiteral("rationNumber")).toString();
    r.rationDate = map.value(QStringLiteral("rationDate")).toDateTime();
    r.createdAt = map.value(QStringLiteral("createdAt")).toDateTime();
    const QVariantMap quantities = map.value(QStringLiteral("itemQuantities")).toMap();
    for (auto it = quantities.begin(); it != quantities.end(); ++it)
        r.itemQuantities[it.key().toStdString()] = it.value().toDouble();
    return r;
}

void RationSheetPrinter::printSignatureSheet(const QVariant &ration, int scope, int order, bool toFile)
{
    const auto r = rationOf(ration);
    if (!r)
        return;
    // Any scope other than StillLeft prints all families, and run() likewise sorts by name for any
    // order other than ByCard.
    run(*r, scope == StillLeft ? Source::Left : Source::All, order, {}, {}, toFile);
}

void RationSheetPrinter::printContractorSignatureSheet(const QVariant &ration, const QVariant &contractor,
                                                       bool toFile)
{
    const auto r = rationOf(ration);
    if (!r || !contractor.canConvert<Contractor>())
        return;
    run(*r, Source::Contractor, ByName, contractor.value<Contractor>(), {}, toFile);
}

void RationSheetPrinter::printHandOver(const QVariant &ration, const QVariant &contractor,
                                       const QVariantMap &received, bool toFile)
{
    const auto r = rationOf(ration);
    if (!r || !contractor.canConvert<Contractor>())
        return;
    run(*r, Source::HandOver, ByName, contractor.value<Contractor>(), received, toFile);
}

QCoro::Task<> RationSheetPrinter::run(Ration ration, Source source, int order, Contractor contractor,
                                      QVariantMap received, bool toFile)
{
    if (!services() || busy())
        co_return;
    setBusy(true);
    const QString failurePrefix = QStringLiteral("خطأ في جلب بيانات الطباعة: ");
    const auto profile = co_await step(services()->profiles()->getProfile());
    if (profile.gone())
        co_return;
    if (profile.failed()) {
        setBusy(false);
        messageBar()->failure(failurePrefix + profile.error());
        co_return;
    }
    const auto snapshots = co_await step(services()->rations()->snapshots(ration.id));
    if (snapshots.gone())
        co_return;
    if (snapshots.failed()) {
        setBusy(false);
        messageBar()->failure(failurePrefix + snapshots.error());
        co_return;
    }
    // Filled only for Source::Left; its presence later decides whether rows come from the
    // outstanding amounts or from the snapshot's families.
    std::optional<RationOutstanding> open;
    if (source == Source::Left) {
        auto left = co_await step(services()->deliveries()->outstandingOfRation(ration.id));
        if (left.gone())
            co_return;
        if (left.failed()) {
            setBusy(false);
            messageBar()->failure(failurePrefix + left.error());
            co_return;
        }
        open = std::move(*left);
    }
    setBusy(false);

    const sb::Json &items = snapshots->items;
    // These three lists run in parallel: index i is the same material in each, and every family's
    // row of amounts follows that order too. Skipping an item in just one of them would shift
    // amounts under the wrong column.
    QStringList ids;
    QList<double> quota;
    QList<RationSheetDocument::Material> materials;
    for (auto it = items.begin(); it != items.end(); ++it) {
        const QString id = QString::fromStdString(it.key());
        const Item item = Item::fromSnapshot(id, items, services()->rations()->currentUserId());
        ids.append(id);
        quota.append(item.adultQuota);
        materials.append({item.name, item.unit});
    }

    QList<RationSheetDocument::Family> families;
    // Stays empty when no contractor was passed, and is consulted only for the two contractor
    // sources.
    QSet<QString> his;
    for (const Subscriber &s : std::as_const(contractor.subscribers))
        his.insert(s.id);
    if (open) {
        for (const OutstandingFamily &f : std::as_const(open->families)) {
            QList<double> owed;
            for (const QString &id : std::as_const(ids)) {
                // The outstanding amounts have their own material order, so each column is looked
                // up by id. With ids [a, b], outstanding materials [b] and owed [4], the row
                // becomes [0, 4].
                const qsizetype at = open->materials.indexOf(id);
                owed.append(at < 0 ? 0 : f.owed.value(at));
            }
            families.append({f.name, f.card, f.persons, owed});
        }
    } else {
        for (const Subscriber &s : std::as_const(snapshots->families)) {
            // The ration's snapshot decides who can appear: a family of the contractor that is not
            // in it gets no row.
            if ((source == Source::Contractor || source == Source::HandOver) && !his.contains(s.id))
                continue;
            QStringList takes;
            const bool listed = received.contains(s.id);
            // Once the map has entries, a family without one is left out, while a family listed
            // with no items keeps its row, with every amount 0.
            if (source == Source::HandOver && !received.isEmpty()) {
                if (!listed)
                    continue;
                takes = received.value(s.id).toStringList();
            }
            QList<double> due;
            for (qsizetype i = 0; i < ids.size(); ++i) {
                const bool counts =
                    source != Source::HandOver || received.isEmpty() || takes.contains(ids.at(i));
                // For a family size of 4, quotas [2, 5] and only the second item taken, the row is
                // [0, 20]. A zero holds the place of the item not taken, keeping the columns
                // aligned.
                due.append(counts ? quota.at(i) * s.familySize() : 0);
            }
            families.append({s.headOfHouseholdName, s.rationCardNumber, s.familySize(), due});
        }
    }
    // Returns before m_document is replaced, so a document from an earlier run stays the current
    // one.
    if (families.isEmpty()) {
        messageBar()->warning(QStringLiteral("لا توجد عوائل لطباعتها في هذا الكشف."));
        co_return;
    }

    RationSheetDocument::Header header;
    header.agentName = profile->fullName;
    header.agencyNumber = profile->agencyNumber;
    header.rationNumber = ration.rationNumber;
    header.rationDate = ration.rationDate;
    header.contractor = contractor.name;
    switch (source) {
    case Source::All:
        header.scope = QStringLiteral("جميع العوائل");
        break;
    case Source::Left:
        header.scope = QStringLiteral("من لم يستلم بعد");
        break;
    case Source::Contractor:
    case Source::HandOver:
        header.scope = QStringLiteral("عوائل المتعهد: ") + contractor.name;
        break;
    }
    // Only the hand-over source changes the kind of document; the other three are signature sheets
    // that differ in their rows and scope line.
    const auto kind = source == Source::HandOver ? RationSheetDocument::Kind::ContractorHandOver
                                                 : RationSheetDocument::Kind::Signature;
    m_document = std::make_shared<RationSheetDocument>(kind, header, materials, families,
                                                       order == ByCard ? RationSheetDocument::Order::ByCard
                                                                       : RationSheetDocument::Order::ByName);
    deliver(toFile);
}

void RationSheetPrinter::deliver(bool toFile)
{
    if (!toFile && printing::canShowPrintDialog()) {
        try {
            printing::printWithDialog(*m_document);
        } catch (const printing::PrintError &e) {
            // A printing failure is reported here and goes no further, so the exception never
            // leaves the coroutine that called deliver().
            messageBar()->failure(QStringLiteral("خطأ في جلب بيانات الطباعة: ") + e.message());
        }
        Q_EMIT documentReady();
        return;
    }
    Q_EMIT documentReady();
    // Nothing is written yet: the signal carries only a suggestion built from the job name, and
    // the document waits in m_document until savePdf() is called with the path chosen.
    Q_EMIT saveRequested(sbui::documentsPath(m_document->jobName()));
}

void RationSheetPrinter::savePdf(const QString &path)
{
    // The path is normalised first, so the file written and the one named in the message are the
    // same, ".pdf" included.
    const QString file = sbui::chosenPdf(path);
    if (!m_document || file.isEmpty())
        return;
    try {
        printing::savePdf(*m_document, file);
        messageBar()->success(QStringLiteral("تم حفظ الكشف في الملف: ") + QDir::toNativeSeparators(file));
    } catch (const printing::PrintError &e) {
        messageBar()->failure(QStringLiteral("تعذّر حفظ الملف: ") + e.message());
    }
}
