// Figures for the distribution week (printed, never asserted):
//   the signature sheet of 10,000 families and 30 materials made as a PDF:
//   time, the memory it took at its peak, pages and bands;
//   get_ration_outstanding alone on a ration of 10,000 families with 10,000
//   records (every family still owed a part: the longest list);
//   "من لم يستلم بعد" from the push of its screen to its first drawn frame
//   with rows, and the longest stretch the user-interface thread spent
//   without returning to its event loop meanwhile.
// Run through scripts/bench-outstanding.sh.

#include "BenchKit.h"
#include "printing/PrintDocument.h"
#include "printing/RationSheetDocument.h"
#include "services/DeliveryService.h"
#include "services/RationService.h"
#include "support/Backend.h"
#include "support/UiWindow.h"

#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>
#include <cstdio>

// A QML module linked in statically is registered only if something refers to its plugin; without
// this reference the "import Sunbulon" in the helper component would not resolve.
Q_IMPORT_QML_PLUGIN(SunbulonPlugin)

namespace {

// Shared by the sheet, the seeded families and the row count awaited on the screen, so the phases
// change size together.
constexpr int kFamilies = 10000;
constexpr int kSheetMaterials = 30;

// kB of this process: its resident memory now ("VmRSS") or at its peak ("VmHWM").
long memoryKb(const char *field)
{
    // Without /proc both readings are -1, and the sheet's extra memory prints as 0 instead of
    // stopping the run.
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    // Skips the field and one more character, which is the tab when the caller's field includes
    // the colon: "VmRSS:", a tab and "51200 kB" leave 51200.
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(int(qstrlen(field)) + 1).trimmed().split(' ').value(0).toLong();
    return -1;
}

void signatureSheet()
{
    QList<printing::RationSheetDocument::Material> materials;
    const char *names[] = {"طحين", "رز", "سكر", "زيت", "عدس", "شاي", "حليب", "صابون", "معجون", "حمص"};
    // The number after the name keeps all 30 materials distinct: m = 23 takes the fourth name with
    // suffix 3.
    for (int m = 0; m < kSheetMaterials; ++m)
        materials.append(
            {QString::fromUtf8(names[m % 10]) + QString::number(m / 10 + 1), QStringLiteral("كغم")});
    QList<printing::RationSheetDocument::Family> families;
    families.reserve(kFamilies);
    for (int i = 0; i < kFamilies; ++i) {
        printing::RationSheetDocument::Family f{
            QStringLiteral("رب الأسرة عبد الله %1").arg(i), QString::number(100000 + i), 1 + i % 8, {}};
        // One quantity per material, in the order of the materials list. Family i = 2 has 3
        // persons, so material m = 4 gets 3 * 2 * 0.5 = 3.
        for (int m = 0; m < kSheetMaterials; ++m)
            f.quantities.append(f.persons * (1 + m % 3) * 0.5);
        families.append(std::move(f));
    }
    printing::RationSheetDocument::Header header;
    header.agentName = QStringLiteral("وكيل التجربة");
    header.agencyNumber = QStringLiteral("1234");
    header.rationNumber = QStringLiteral("1");
    header.rationDate = QDateTime::currentDateTime();
    header.scope = QStringLiteral("جميع العوائل");
    // VmHWM never falls while the process lives, so the second round's peak may still be the first
    // round's; the first round is the one measured from a fresh process.
    for (int run = 0; run < 2; ++run) {
        const long before = memoryKb("VmRSS:");
        QElapsedTimer t;
        t.start();
        // The clock covers both building the document and writing the PDF; the input lists were
        // filled before it started.
        const printing::RationSheetDocument doc(printing::RationSheetDocument::Kind::Signature, header,
                                                materials, families);
        const QByteArray pdf = printing::toPdf(doc);
        const double ms = t.nsecsElapsed() / 1e6;
        // Both memory readings are in kB: a rise from 61440 to 163840 prints as 100 MB. The PDF
        // bytes are still held when the peak is read.
        std::printf("sheet-families %d\nsheet-materials %d\nsheet-ms %.0f\nsheet-pages %d\nsheet-bands %d\n"
                    "sheet-pdf-bytes %lld\nsheet-peak-extra-mb %.0f\n",
                    kFamilies, kSheetMaterials, ms, doc.pageCount(), doc.bandCount(),
                    static_cast<long long>(pdf.size()), (memoryKb("VmHWM:") - before) / 1024.0);
        std::fflush(stdout);
    }
}

} // namespace

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    uitest::setUpOnce();
    // First, in a process that has done nothing else yet, so its peak is the sheet's.
    signatureSheet();

    support::Backend &fx = support::Backend::get();
    fx.newAgent();
    QElapsedTimer setup;
    setup.start();
    const support::Families seeded = fx.addFamilies(kFamilies, 3);
    sb::Json items = sb::Json::object();
    sb::Json quantities = sb::Json::object();
    const char *names[] = {"طحين", "رز", "سكر", "زيت", "عدس", "شاي", "حليب", "صابون"};
    // The "item-" ids tie together the ration's items, its quantities and the delivered items of
    // each record; adultQuota and quotaUsed both follow 1 + k % 3.
    for (int k = 0; k < 8; ++k) {
        const std::string id = "item-" + std::to_string(k);
        items[id] = {{"name", names[k]}, {"adultQuota", 1 + k % 3}, {"childQuota", 0.5}, {"unit", "كغم"}};
        quantities[id] = 50000 + k;
    }
    support::RationRow row;
    row.items = items;
    row.quantities = quantities;
    row.families = seeded.snapshot;
    const std::string rationId = fx.addRationRow(row);
    // A record for every family, each missing a material or two: all 10,000 are still owed a part.
    support::addDeliveries(*fx.client(), rationId, seeded.ids, "2026-12", [&](int i) {
        sb::Json delivered = sb::Json::object();
        // Among eight consecutive values of i + k exactly two are multiples of 4, so each record
        // leaves out two items: for i = 1 they are item-3 and item-7.
        for (int k = 0; k < 8; ++k)
            if ((i + k) % 4 != 0)
                delivered["item-" + std::to_string(k)] = {{"name", names[k]}, {"quotaUsed", 1 + k % 3}};
        return delivered;
    });
    std::printf("setup-s %.1f\nfamilies %d\ndelivery-records %d\n", setup.elapsed() / 1000.0, kFamilies,
                kFamilies);

    for (int i = 0; i < 3; ++i) {
        QElapsedTimer t;
        t.start();
        sb::Json params = sb::Json::object();
        params["p_ration_id"] = rationId;
        // The answer is kept as raw bytes so that the request and the decoding can be timed apart.
        const QByteArray body =
            QCoro::waitFor(fx.client()->rpcRaw(QStringLiteral("get_ration_outstanding"), params));
        const double rawMs = t.nsecsElapsed() / 1e6;
        // Restarting drops the request's time, already saved in rawMs, so decode-ms covers the
        // decoding alone.
        t.start();
        const RationOutstanding decoded = DeliveryService::outstandingFrom(body);
        std::printf("procedure-ms %.1f\nprocedure-bytes %lld\ndecode-ms %.1f\nopen-families %lld\n", rawMs,
                    static_cast<long long>(body.size()), t.nsecsElapsed() / 1e6,
                    static_cast<long long>(decoded.families.size()));
    }
    std::fflush(stdout);

    // constFirst() needs a list that is not empty; the ration added above provides the entry.
    const QList<Ration> rations = QCoro::waitFor(fx.services()->rations()->rationsNewestFirst());
    const Ration ration = rations.constFirst();
    // Declared before the engine, and therefore destroyed after it, so these objects outlive the
    // screens the engine holds.
    uitest::RunObjects run(fx.services(), uitest::runSettings());
    QQmlApplicationEngine engine;
    sbui::setUpEngine(engine);
    engine.load(QUrl(QStringLiteral("qrc:/qt/qml/Sunbulon/presentation/Main.qml")));
    auto *window = qobject_cast<QQuickWindow *>(engine.rootObjects().constFirst());
    window->resize(420, 780);
    // A window that is not exposed draws no frames, so there would be no first drawn frame to
    // time.
    if (!QTest::qWaitForWindowExposed(window))
        qFatal("the window was not shown");
    QQmlComponent helper(&engine);
    // These QML functions give the C++ code access to AppNavigator by name. The component has an
    // empty base URL, so the screen is given by its full qrc address.
    helper.setData(R"(
        import QtQuick
        import Sunbulon
        QtObject {
            function open(ration) {
                AppNavigator.push(Qt.resolvedUrl("qrc:/qt/qml/Sunbulon/presentation/screens/outstanding/OutstandingScreen.qml"),
                                  { ration: ration }, null)
            }
            function closeAll() { AppNavigator.closeAll() }
        })",
                   QUrl());
    std::unique_ptr<QObject> opener(helper.create());
    if (!opener)
        qFatal("%s", qPrintable(uitest::describe(helper.errors())));

    std::vector<double> drawn, stalls;
    // Each round starts with the screen closed; the medians printed at the end keep one slow
    // opening from deciding the figure.
    for (int i = 0; i < 5; ++i) {
        // Started before the push, so that the work done inside the push itself counts as a
        // stretch away from the event loop.
        bench::StallProbe probe;
        probe.start();
        QElapsedTimer clock;
        clock.start();
        // Untyped parameters of QML functions appear to the meta-object system as QVariant, so the
        // argument must be wrapped as one for the call to match.
        QMetaObject::invokeMethod(opener.get(), "open", Q_ARG(QVariant, QVariant::fromValue(ration)));
        // A full count shows that the model is loaded, but not that rows exist; requiring the
        // first row's item as well ties the time to visible content.
        const double ms = bench::untilDrawn(window, clock, [&] {
            auto *list = uitest::find<QQuickItem>(window->contentItem(), QStringLiteral("outstandingList"));
            return list && list->property("count").toInt() == kFamilies &&
                   uitest::find<QQuickItem>(window->contentItem(), QStringLiteral("outstandingRow0"));
        });
        const double stall = probe.stopMs();
        std::printf("open-list-first-drawn-ms %.1f\nopen-list-longest-ui-stretch-ms %.1f\n", ms, stall);
        std::fflush(stdout);
        drawn.push_back(ms);
        stalls.push_back(stall);
        QMetaObject::invokeMethod(opener.get(), "closeAll");
        QElapsedTimer wait;
        wait.start();
        // Events must keep running for the screen to go away. If the old list were still there,
        // the next round's condition could hold at once and give a false short time. The wait ends
        // after 10 seconds at the latest.
        while (uitest::find<QQuickItem>(window->contentItem(), QStringLiteral("OutstandingScreen")) &&
               wait.elapsed() < 10000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    std::printf("open-list-first-drawn-median-ms %.1f\nopen-list-longest-ui-stretch-median-ms %.1f\n",
                bench::median(drawn), bench::median(stalls));
    return 0;
}
