// Prints how long reading 10,000 families (about 3 MB of JSON) into Subscriber
// records takes, and a ration row carrying a 10,000-family snapshot into a
// Ration, beside Node's bare JSON.parse of the same bytes (ratio <= 1.0 means
// the C++ read, records included, is at least as fast as V8's parse).
//   bench_client [FAMILIES]

#include "data/models/Ration.h"
#include "data/models/Subscriber.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

using sb::Json;

namespace {

// Generates family rows and one ration row in memory, dumps them to JSON and times several routes
// from those bytes to rows or records. The generators work from the row index alone, so runs with
// the same family count read the same bytes. Every C++ route goes through medianMs and adds the
// size of its result to one shared counter. The same bytes go to two temporary files for a Node
// script, whose printed times are matched to the C++ figures by file path.
const int kRuns = 25;

// Builds a repeatable UUID-shaped id from hex fields: kind in the first, n modulo 65536 in the
// second, all of n in the last. uuid(7, 9) gives 00000009-0007-4000-8000-000000000007. Different
// kinds keep ids of families, items, ration and user apart even when n is the same.
QString uuid(int n, int kind)
{
    return QStringLiteral("%1-%2-4000-8000-%3")
        .arg(kind, 8, 16, QLatin1Char('0'))
        .arg(n % 65536, 4, 16, QLatin1Char('0'))
        .arg(n, 12, 16, QLatin1Char('0'));
}

// Varies each field by a remainder of i, so the parsers meet mixed shapes: row 8 has 8 % 6 = 2
// members, a debt of 1500.5 and empty notes, while row 13 is suspended with one member.
Json familyRow(int i, const QString &user, bool snapshotEntry)
{
    static const char *first[] = {"علي",  "حسن",  "محمد", "أحمد", "كريم",
                                  "جاسم", "عباس", "حيدر", "زينب", "فاطمة"};
    static const char *last[] = {"الموسوي", "الحسيني", "العبيدي", "الجبوري", "الساعدي", "التميمي", "الربيعي"};
    Json row = Json::object();
    row["id"] = uuid(i, 1).toStdString();
    row["user_id"] = user.toStdString();
    row["headOfHouseholdName"] = std::string(first[i % 10]) + " " + first[(i / 10) % 10] + " " + last[i % 7];
    row["phone"] = "0770" + std::to_string(1000000 + i);
    row["rationCardNumber"] = std::to_string(300000 + i);
    Json members = Json::array();
    for (int k = 1; k < 1 + (i % 6); ++k)
        members.push_back("فرد " + std::to_string(k));
    row["familyMembers"] = members;
    row["status"] = i % 13 == 0 ? "suspended" : "active";
    row["notes"] = i % 10 == 0 ? "ملاحظة عن العائلة رقم " + std::to_string(i) : "";
    // A snapshot entry carries no debt or contractor keys, and its timestamp has milliseconds and
    // Z where the table row has microseconds and a numeric offset, so both date forms get read.
    if (snapshotEntry) {
        row["createdAt"] = "2024-05-01T08:00:00.123Z";
    } else {
        row["debt_amount"] = i % 8 == 0 ? Json(1500.5) : Json(0);
        row["debt_notes"] = i % 8 == 0 ? "دين الشهر الماضي" : "";
        row["contractor_id"] = nullptr;
        row["createdAt"] = "2024-05-01T08:00:00.123456+00:00";
    }
    return row;
}

// Runs the work 28 times: three untimed passes to warm caches and allocator, then kRuns timed
// ones, converted from nanoseconds to milliseconds.
double medianMs(const std::function<void()> &work)
{
    for (int i = 0; i < 3; ++i)
        work();
    std::vector<double> t;
    for (int i = 0; i < kRuns; ++i) {
        QElapsedTimer timer;
        timer.start();
        work();
        t.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    std::sort(t.begin(), t.end());
    // With 25 samples this is index 12, the true middle; an even kRuns would give the upper of the
    // two middle values.
    return t[t.size() / 2];
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // atoi gives 0 for text that is not a number, which the lower bound turns into one family.
    const int families = argc > 1 ? std::max(1, atoi(argv[1])) : 10000;
    const QString user = uuid(7, 9);

    Json rows = Json::array();
    Json snapshot = Json::array();
    for (int i = 0; i < families; ++i) {
        rows.push_back(familyRow(i, user, false));
        snapshot.push_back(familyRow(i, user, true));
    }
    Json quantities = Json::object(), items = Json::object();
    for (int k = 0; k < 20; ++k) {
        const std::string id = uuid(k, 2).toStdString();
        quantities[id] = 1000 + k;
        items[id] = {{"name", "مادة " + std::to_string(k)},
                     {"adultQuota", k % 3 == 0 ? Json(1.5) : Json(3)},
                     {"childQuota", 1},
                     {"unit", "كيلو"}};
    }
    const Json ration = {{"id", uuid(1, 3).toStdString()},
                         {"user_id", user.toStdString()},
                         {"rationNumber", "12"},
                         {"rationDate", "2024-05-01T00:00:00.000"},
                         {"yearMonth", "2024-05"},
                         {"itemQuantities", quantities},
                         {"items_snapshot", items},
                         {"subscribers_snapshot", snapshot},
                         {"created_at", "2024-05-02T10:00:00.5+00:00"}};

    // Deleted with its files when main returns, so it has to outlive the node process that reads
    // them.
    QTemporaryDir dir;
    const QByteArray familiesJson = QByteArray::fromStdString(rows.dump());
    const QByteArray rationJson = QByteArray::fromStdString(ration.dump());
    const QString familiesFile = dir.filePath(QStringLiteral("families.json"));
    const QString rationFile = dir.filePath(QStringLiteral("ration.json"));
    for (const auto &[path, bytes] :
         {std::pair{familiesFile, familiesJson}, std::pair{rationFile, rationJson}}) {
        // Closed at the end of each pass, which flushes the bytes before node opens the file.
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(bytes);
    }

    // Summing the result sizes makes every timed read count towards the exit code, so the compiler
    // cannot drop the work.
    qsizetype count = 0;
    const double fast = medianMs([&] { count += Subscriber::listFromJson(familiesJson).size(); });
    const double tree = medianMs([&] {
        count += Subscriber::listFromSupabase(Json::parse(familiesJson.constBegin(), familiesJson.constEnd()))
                     .size();
    });
    // Parsing alone, without records; the gap between this and the figure above is roughly the
    // cost of building Subscriber records from the tree.
    const double treeOnly =
        medianMs([&] { count += Json::parse(familiesJson.constBegin(), familiesJson.constEnd()).size(); });
    const double treeFast = medianMs([&] { count += records::parseJson(familiesJson).size(); });
    const double rationFast =
        medianMs([&] { count += Ration::fromJson(rationJson).subscribersSnapshot.size(); });
    const double rationTree = medianMs([&] {
        count += Ration::fromSupabase(Json::parse(rationJson.constBegin(), rationJson.constEnd()))
                     .subscribersSnapshot.size();
    });

    QProcess node;
    // Node's errors go straight to the terminal, leaving standard output for the timing lines read
    // below.
    node.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    node.start(qEnvironmentVariable("NODE", QStringLiteral("node")),
               {QStringLiteral(JSON_PARSE_SCRIPT), familiesFile, rationFile});
    // Waits at most five minutes. If node cannot start there is no output, both figures stay 0 and
    // the C++ results are still printed.
    node.waitForFinished(300000);
    double nodeFamilies = 0, nodeRation = 0;
    for (const QByteArray &line : node.readAllStandardOutput().split('\n')) {
        const QList<QByteArray> parts = line.split(' ');
        // A timing line is a path, one space and a number; the empty piece after the last newline
        // is skipped here too.
        if (parts.size() != 2)
            continue;
        if (QString::fromLocal8Bit(parts[0]) == familiesFile)
            nodeFamilies = parts[1].toDouble();
        else if (QString::fromLocal8Bit(parts[0]) == rationFile)
            nodeRation = parts[1].toDouble();
    }

    std::printf(
        "families: %d rows, %.2f MB; ration row with a %d-family snapshot: %.2f MB (median of %d runs)\n",
        families, familiesJson.size() / 1e6, families, rationJson.size() / 1e6, kRuns);
    std::printf("%-48s %9s %9s %7s\n", "", "C++ ms", "node ms", "ratio");
    auto line = [](const char *what, double cpp, double peer) {
        // 12 ms against node's 16 prints a ratio of 0.75; a peer of 0 means no figure, so dashes
        // replace the division.
        if (peer > 0)
            std::printf("%-48s %9.2f %9.2f %7.2f\n", what, cpp, peer, cpp / peer);
        else
            std::printf("%-48s %9.2f %9s %7s\n", what, cpp, "-", "-");
    };
    line("families -> Subscriber (fast reader, records)", fast, nodeFamilies);
    line("families -> Subscriber (JSON tree, records)", tree, nodeFamilies);
    line("families -> JSON rows (tree parser)", treeOnly, nodeFamilies);
    line("families -> JSON rows (fast parser, live lists)", treeFast, nodeFamilies);
    line("ration -> Ration (fast reader, records)", rationFast, nodeRation);
    line("ration -> Ration (JSON tree, records)", rationTree, nodeRation);
    if (nodeFamilies <= 0)
        std::printf("node did not run (set NODE to its path)\n");
    return count > 0 ? 0 : 1;
}
