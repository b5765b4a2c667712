// Figures for a ration's distribution exported (printed, never asserted): a
// ration of 10,000 families (4 persons each) and 30 materials with 10,000
// delivery records (two families in three received it whole, the rest part
// or nothing) and a contractor for a tenth of the families, exported from
// its details' view-model to .xlsx and to .csv: the time from the call to the
// file written, the longest stretch the user-interface thread did not return
// to its event loop meanwhile, and the process's peak resident memory over
// the export (its high-water mark reset just before). Then the parts alone:
// building the table from the read records, and writing it.
// Run through scripts/bench-export.sh.

#include "BenchKit.h"
#include "data/models/Ration.h"
#include "presentation/screens/rations/RationDetailsViewModel.h"
#include "providers/DashboardProvider.h"
#include "providers/MessageBar.h"
#include "services/ContractorService.h"
#include "services/DeliveryService.h"
#include "services/RationService.h"
#include "sheets/ExportTables.h"
#include "sheets/SheetWriter.h"
#include "support/Backend.h"
#include "support/Outcome.h"
#include "support/UiWindow.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <cstdio>

namespace {

const int kFamilies = bench::familiesAsked();
constexpr int kMaterials = 30;

// Resident memory now and its high-water mark, in MB (/proc/self/status).
double statusMb(const char *field)
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray key = QByteArray(field) + ':';
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith(key))
            return line.mid(key.size()).trimmed().split(' ').value(0).toDouble() / 1024.0;
    return -1;
}

// Starts a new high-water mark of resident memory (Linux: clear_refs 5).
void resetPeak()
{
    QFile f(QStringLiteral("/proc/self/clear_refs"));
    if (f.open(QIODevice::WriteOnly))
        f.write("5");
}

} // namespace

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    uitest::setUpOnce();
    support::Backend &fx = support::Backend::get();
    fx.newAgent();
    QTemporaryDir out;

    QElapsedTimer setup;
    setup.start();
    const support::Families seeded = fx.addFamilies(kFamilies, 3);
    sb::Json items = sb::Json::object();
    sb::Json quantities = sb::Json::object();
    for (int k = 0; k < kMaterials; ++k) {
        const std::string id = "item-" + std::to_string(k);
        items[id] = {{"name", "مادة غذائية " + std::to_string(k + 1)},
                     {"adultQuota", 0.5 + k % 4},
                     {"childQuota", 0.5},
                     {"unit", k % 3 == 0 ? "لتر" : "كغم"}};
        quantities[id] = 50000 + k;
    }
    support::RationRow ration;
    ration.number = std::string("12");
    ration.date = "2026-12-01T00:00:00.000";
    ration.items = items;
    ration.quantities = quantities;
    ration.families = seeded.snapshot;
    const std::string rationId = fx.addRationRow(ration);
    support::addDeliveries(*fx.client(), rationId, seeded.ids, "2026-12", [&](int i) -> sb::Json {
        if (i % 6 == 5)
            return nullptr;
        sb::Json got = sb::Json::object();
        for (int k = 0; k < kMaterials; ++k)
            if (i % 3 != 2 || k % 2 == 0)
                got["item-" + std::to_string(k)] =
                    DeliveryService::deliveredEntry(items.at("item-" + std::to_string(k)));
        return got;
    });
    Services *services = fx.services();
    const auto contractor = run(services->contractors()->addContractor(QStringLiteral("متعهد المنطقة")));
    QStringList linked;
    for (int i = 0; i < kFamilies; i += 10)
        linked << QString::fromStdString(seeded.ids[size_t(i)]);
    run(services->subscribers()->setContractor(linked, contractor.value.value_or(QString())));
    std::printf("setup-s %.1f\nfamilies %d\nmaterials %d\ndelivery-records %d\n", setup.elapsed() / 1000.0,
                kFamilies, kMaterials, kFamilies - kFamilies / 6);
    std::fflush(stdout);

    const auto rations = run(services->rations()->rationsNewestFirst());
    if (!rations.value || rations.value->isEmpty())
        qFatal("no ration");
    DashboardProvider dashboard(services);
    MessageBar bar;

    // From the view-model: the reads, the table and the file, as the agent's tap runs them.
    for (const char *suffix : {"xlsx", "xlsx", "csv"}) {
        RationDetailsViewModel vm;
        vm.setDashboard(&dashboard);
        vm.setRation(rations.value->first());
        vm.setServices(services);
        vm.setMessageBar(&bar);
        QSignalSpy done(&vm, &RationDetailsViewModel::exportFinished);
        const QString file = out.filePath(QStringLiteral("توزيع.") + QLatin1String(suffix));
        const double before = statusMb("VmRSS");
        resetPeak();
        bench::StallProbe probe;
        QElapsedTimer t;
        probe.start();
        t.start();
        vm.exportTo(file);
        if (!done.wait(120000) || !done.first().at(0).toBool())
            qFatal("the export did not finish: %s", qPrintable(bar.text()));
        const double ms = t.nsecsElapsed() / 1e6;
        const double stall = probe.stopMs();
        std::printf("export-%s-ms %.1f\nexport-%s-longest-ui-stretch-ms %.1f\nexport-%s-rss-before-mb %.1f\n"
                    "export-%s-peak-rss-mb %.1f\nexport-%s-file-kb %.0f\n",
                    suffix, ms, suffix, stall, suffix, before, suffix, statusMb("VmHWM"), suffix,
                    QFileInfo(file).size() / 1024.0);
        std::fflush(stdout);
    }

    // The parts alone, on this thread.
    const QString id = QString::fromStdString(rationId);
    sheets::Distribution d;
    d.rationNumber = QStringLiteral("12");
    const auto snapshots = run(services->rations()->snapshots(id));
    d.itemsSnapshot = snapshots.value->items;
    d.families = snapshots.value->families;
    const auto keys = run(services->deliveries()->deliveredKeysOfRation(id));
    for (const DeliveredKeys &k : keys.value.value())
        d.handedKeys.insert(k.subscriberId, k.itemIds);
    d.deliveredAt = run(services->deliveries()->deliveryTimesOfRation(id)).value.value();
    d.contractorOf =
        run(services->contractors()->contractorNamesOfFamilies()).value.value_or(QHash<QString, QString>());
    QElapsedTimer t;
    t.start();
    const sheets::Table table = sheets::distributionTable(d);
    std::printf("table-build-ms %.1f\ntable-rows %lld\ntable-columns %lld\n", t.nsecsElapsed() / 1e6,
                static_cast<long long>(table.rows.size()), static_cast<long long>(table.columns.size()));
    for (const auto &[format, name] :
         {std::pair{sheets::Format::Xlsx, "xlsx"}, std::pair{sheets::Format::Csv, "csv"}}) {
        t.start();
        sheets::write(table, out.filePath(QStringLiteral("وحده.") + QLatin1String(name)), format);
        std::printf("write-%s-ms %.1f\n", name, t.nsecsElapsed() / 1e6);
    }
    return 0;
}
