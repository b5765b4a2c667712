/*
 * Shows the families still owed from one ration, with totals per material, and tells them one at a
 * time that it has arrived. start() follows the delivery service and loads; runLoad() fills
 * m_items, m_told, m_arrears and m_open, and applyFilter() turns these into the model's rows.
 * Search, filter and a stored notice rebuild the rows from memory without another load. tellNext()
 * works on the rows as shown, and runTell() opens the chat and records the notice.
 */
#include "OutstandingViewModel.h"

#include "data/SearchText.h"
#include "data/models/RecordReading.h"
#include "presentation/RationSheetPrinter.h"
#include "printing/PageFrame.h"
#include "services/FamilyNotices.h"
#include "services/NoticeService.h"
#include "services/RationService.h"
#include "services/Services.h"
#include "services/SubscriberService.h"

#include <QDesktopServices>
#include <QTimer>

namespace {
const QString loadFailure = QStringLiteral("حدث خطأ في جلب من لم يستلم بعد: ");

QString amount(double value, const QString &unit)
{
    const QString number = printing::quantityText(value);
    return unit.isEmpty() ? number : number + QLatin1Char(' ') + unit;
}
} // namespace

OutstandingViewModel::OutstandingViewModel(QObject *parent)
    : ScreenViewModel(parent), m_model(new OutstandingListModel(this))
{
}

// A value that rationOf() cannot read is ignored, and the ration held before stays.
void OutstandingViewModel::setRation(const QVariant &ration)
{
    if (const auto r = RationSheetPrinter::rationOf(ration))
        setRation(*r);
}

void OutstandingViewModel::setRation(const Ration &ration)
{
    m_ration = ration;
    Q_EMIT rationChanged();
}

void OutstandingViewModel::start()
{
    DeliveryService *deliveries = services() ? services()->deliveries() : nullptr;
    // Connects only when the service differs from the one followed, so a repeated start() does not
    // make each delivery load twice.
    if (m_followed != deliveries) {
        if (m_followed)
            disconnect(m_followed, nullptr, this, nullptr);
        m_followed = deliveries;
        // Every delivery this computer writes: the counter, a contractor's pass,
        // a cancellation. Asked again once the writer's own caller has resumed.
        if (deliveries)
            connect(deliveries, &TableService::written, this, [this] {
                QTimer::singleShot(0, this, [this] {
                    // A delivery before the first load starts none. During a load, load() only
                    // notes that another is wanted.
                    if (m_loaded || m_loading)
                        load();
                });
            });
    }
    if (!m_ration.id.isEmpty())
        load();
}

void OutstandingViewModel::setLoading(bool loading)
{
    if (m_loading == loading)
        return;
    m_loading = loading;
    setBusy(loading);
    Q_EMIT loadingChanged();
}

void OutstandingViewModel::load()
{
    if (isGone())
        return;
    // Calls during a load are folded together: three of them lead to one further run, started at
    // the end of runLoad().
    if (m_loading) {
        m_again = true;
        return;
    }
    runLoad();
}

// Reads in turn, each step only if none before it failed. m_open is replaced last, so after a
// failure the families already shown stay. A step that is gone ends the coroutine at once, without
// touching the members again.
QCoro::Task<> OutstandingViewModel::runLoad()
{
    DeliveryService *deliveries = services() ? services()->deliveries() : nullptr;
    RationService *rations = services() ? services()->rations() : nullptr;
    if (!deliveries || !rations || m_ration.id.isEmpty())
        co_return;
    setLoading(true);
    // Kept as a copy because m_ration may be replaced during the waits; the families are taken
    // over only if the ration is still the same.
    const QString rationId = m_ration.id;
    const QString userId = rations->currentUserId();
    std::optional<QString> failure;
    // Materials read before a later step failed are kept, so the next attempt does not ask for
    // them again.
    if (m_items.isEmpty() && !m_loaded) {
        // The materials' names and units never change after recording: read once.
        const auto items = co_await step(rations->itemsSnapshot(rationId));
        if (items.gone())
            co_return;
        if (items.failed()) {
            failure = items.error();
        } else {
            // The snapshot is keyed by material id. m_itemAt then gives each id's index in
            // m_items, so the two must be filled together.
            QList<Item> list;
            for (auto it = items->begin(); it != items->end(); ++it)
                list.append(Item::fromSnapshot(QString::fromStdString(it.key()), *items, userId));
            m_items = list;
            m_itemAt.clear();
            for (qsizetype i = 0; i < m_items.size(); ++i)
                m_itemAt.insert(m_items.at(i).id, int(i));
        }
    }
    // Read until a first load succeeds; from then on runTell() adds to m_told itself.
    if (!failure && m_told.isEmpty() && !m_loaded && services()->notices()) {
        // Who was told of the ration already (from this computer or another).
        const auto told = co_await step(services()->notices()->toldOfRation(rationId));
        if (told.gone())
            co_return;
        if (told.failed())
            failure = told.error();
        else
            m_told = *told;
    }
    if (!failure) {
        // Who is also owed from earlier rations: read with each load, since
        // a delivery of an earlier ration elsewhere changes it.
        auto arrears = co_await step(deliveries->familiesInArrears(rationId));
        if (arrears.gone())
            co_return;
        if (arrears.failed())
            failure = arrears.error();
        else
            m_arrears = *arrears;
    }
    if (!failure) {
        auto open = co_await step(deliveries->outstandingOfRation(rationId));
        if (open.gone())
            co_return;
        if (open.failed()) {
            failure = open.error();
        } else if (rationId == m_ration.id) {
            m_open = std::move(*open);
            // Runs parallel to m_open.families: applyFilter() looks up a family's text by the same
            // index, so it must be rebuilt before the filter is applied.
            m_foldedText.clear();
            m_foldedText.reserve(m_open.families.size());
            for (const OutstandingFamily &f : std::as_const(m_open.families))
                m_foldedText.append(searchtext::fold(f.name + QLatin1Char(' ') + f.card));
            m_loaded = true;
            applyFilter();
            Q_EMIT figuresChanged();
            Q_EMIT toldChanged();
        }
    }
    // Must come before the load() below, which would otherwise see a load under way and only set
    // m_again once more.
    setLoading(false);
    if (failure)
        messageBar()->failure(loadFailure + *failure);
    Q_EMIT loadEnded();
    if (m_again) {
        m_again = false;
        load();
    }
}

void OutstandingViewModel::setSearchText(const QString &text)
{
    if (m_search == text)
        return;
    m_search = text;
    Q_EMIT searchTextChanged();
    applyFilter();
}

void OutstandingViewModel::setFilter(int filter)
{
    if (m_filter == filter || filter < AllOpen || filter > ThroughContractor)
        return;
    m_filter = filter;
    Q_EMIT filterChanged();
    applyFilter();
}

// The material is an index into m_open.materials, whose id is then looked up in m_itemAt. An id
// not found there gets the wording for a deleted material, and unitOf() gives it no unit.
QString OutstandingViewModel::nameOf(int material) const
{
    const QString id = m_open.materials.value(material);
    const auto at = m_itemAt.find(id);
    return at == m_itemAt.end() ? QStringLiteral("مادة محذوفة") : m_items.at(*at).name;
}

QString OutstandingViewModel::unitOf(int material) const
{
    const QString id = m_open.materials.value(material);
    const auto at = m_itemAt.find(id);
    return at == m_itemAt.end() ? QString() : m_items.at(*at).unit;
}

QString OutstandingViewModel::owedText(const OutstandingFamily &family) const
{
    QStringList parts;
    // The family's amounts are in the order of m_open.materials: owed 5, 0 and 2 names the first
    // and third materials and skips the second.
    for (qsizetype i = 0; i < family.owed.size(); ++i)
        if (family.owed.at(i) > 0)
            parts.append(nameOf(int(i)) + QLatin1Char(' ') + amount(family.owed.at(i), unitOf(int(i))));
    return parts.join(QStringLiteral("، "));
}

void OutstandingViewModel::applyFilter()
{
    // Folded in the same way as m_foldedText, so that the two compare alike.
    const QString query = searchtext::fold(m_search.trimmed());
    QList<OutstandingListModel::Row> rows;
    for (qsizetype i = 0; i < m_open.families.size(); ++i) {
        const OutstandingFamily &f = m_open.families.at(i);
        if ((m_filter == ReceivedNothing && f.receivedPart) ||
            (m_filter == ReceivedPart && !f.receivedPart) ||
            (m_filter == ThroughContractor && f.contractorId.isEmpty()))
            continue;
        if (!query.isEmpty() && !m_foldedText.at(i).contains(query))
            continue;
        OutstandingListModel::Row row;
        row.position = f.position;
        row.id = f.id;
        row.name = f.name;
        row.card = f.card;
        row.persons = f.persons;
        row.receivedPart = f.receivedPart;
        row.owedText = owedText(f);
        // A family without an entry gets an invalid time, which counts as not told, and below it 0
        // arrears.
        row.toldAt = m_told.value(f.id);
        row.arrears = m_arrears.value(f.id);
        rows.append(std::move(row));
    }
    m_model->setRows(std::move(rows));
    // untoldCount() and nextToTell() are worked out from the shown rows, so they change with the
    // filter too.
    Q_EMIT toldChanged();
}

// Reckoned over all open families, whatever the filter shows. With 100 received, 70 handed out and
// 35 owed, 30 are left and the material is short by 5.
QVariantList OutstandingViewModel::totals() const
{
    QVariantList lines;
    const sb::Json &received = m_ration.itemQuantities;
    for (qsizetype i = 0; i < m_open.materials.size(); ++i) {
        const std::string key = m_open.materials.at(i).toStdString();
        const auto found = received.is_object() ? received.find(key) : received.end();
        // A ration without an object of quantities, or without this material in it, counts as 0
        // received.
        const double in = received.is_object() && found != received.end() ? records::toDouble(*found, 0) : 0;
        const double left = in - m_open.handedOut.value(i);
        const double owed = m_open.owed.value(i);
        const QString unit = unitOf(int(i));
        lines.append(QVariantMap{{QStringLiteral("name"), nameOf(int(i))},
                                 {QStringLiteral("owed"), amount(owed, unit)},
                                 {QStringLiteral("left"), amount(left, unit)},
                                 {QStringLiteral("short"), owed > left + 1e-9},
                                 {QStringLiteral("shortBy"), amount(owed - left, unit)}});
    }
    return lines;
}

// The row counts in the model as shown; one out of range is ignored. The id is passed by value,
// since a load may replace the rows while the family is read.
void OutstandingViewModel::openFamily(int row)
{
    const auto &rows = m_model->rows();
    if (row < 0 || row >= rows.size())
        return;
    runOpen(rows.at(row).id);
}

QCoro::Task<> OutstandingViewModel::runOpen(QString familyId)
{
    SubscriberService *subscribers = services() ? services()->subscribers() : nullptr;
    if (!subscribers)
        co_return;
    const auto family = co_await step(subscribers->familyById(familyId));
    if (family.gone())
        co_return;
    if (family.failed()) {
        messageBar()->failure(QStringLiteral("حدث خطأ: ") + family.error());
        co_return;
    }
    Q_EMIT familyRequested(QVariant::fromValue(*family));
}

void OutstandingViewModel::setSettings(AppSettings *settings)
{
    if (m_settings == settings)
        return;
    m_settings = settings;
    Q_EMIT settingsChanged();
}

// Includes the families passed over for want of a usable phone number, which nextToTell() skips,
// so the count can be above 0 while no next name is given.
int OutstandingViewModel::untoldCount() const
{
    int n = 0;
    for (const OutstandingListModel::Row &r : m_model->rows())
        if (!r.toldAt.isValid())
            ++n;
    return n;
}

QString OutstandingViewModel::nextToTell() const
{
    for (const OutstandingListModel::Row &r : m_model->rows())
        if (!r.toldAt.isValid() && !m_passedOver.contains(r.id))
            return r.name;
    return {};
}

// Each call opens at most one chat: it takes the first shown row neither told nor passed over, and
// goes on to the next while numbers are unusable.
void OutstandingViewModel::tellNext()
{
    if (m_telling || isGone())
        return;
    QStringList passed;
    for (const OutstandingListModel::Row &r : m_model->rows()) {
        if (r.toldAt.isValid() || m_passedOver.contains(r.id))
            continue;
        // The row carries no phone number, so the family is found again by position, the key the
        // two share.
        const auto family =
            std::find_if(m_open.families.cbegin(), m_open.families.cend(),
                         [&](const OutstandingFamily &f) { return f.position == r.position; });
        if (family == m_open.families.cend())
            continue;
        const QString number = notices::internationalPhone(family->phone);
        if (number.isEmpty()) {
            // Remembered so that later calls neither try the family nor name it again.
            m_passedOver.insert(r.id);
            passed.append(r.name);
            continue;
        }
        const QString message =
            notices::Templates::fill(notices::Templates().text(FamilyNotice::Kind::RationArrived),
                                     {{QStringLiteral("الاسم"), r.name},
                                      {QStringLiteral("رقم_الحصة"), m_ration.rationNumber},
                                      {QStringLiteral("المواد"), r.owedText}});
        FamilyNotice::Channel channel = FamilyNotice::Channel::WhatsApp;
        const QString chat = m_settings ? m_settings->whatsappUrl() : QStringLiteral("https://wa.me/");
        // addressFor() is given the channel by pointer, and the value it leaves there is the one
        // recorded with the notice.
        const QUrl address = notices::addressFor(number, message, chat, &channel);
        if (address.isEmpty()) {
            messageBar()->failure(
                QStringLiteral("لا يوجد على هذا الجهاز تطبيق يفتح واتساب أو الرسائل النصية."));
            return;
        }
        if (!passed.isEmpty())
            messageBar()->notice(QStringLiteral("لا يوجد رقم هاتف صالح لـ: ") +
                                 passed.join(QStringLiteral("، ")));
        // Families passed over in the loop change nextToTell(), even if the chat then fails to
        // open.
        Q_EMIT toldChanged();
        runTell(r.id, message, address, int(channel));
        return;
    }
    Q_EMIT toldChanged();
    if (!passed.isEmpty())
        messageBar()->notice(QStringLiteral("لا يوجد رقم هاتف صالح لـ: ") +
                             passed.join(QStringLiteral("، ")));
    else
        messageBar()->notice(QStringLiteral("تم إبلاغ جميع العوائل المعروضة."));
}

// A family counts as told once its chat was opened and the notice stored; whether the message was
// then sent is not known here.
QCoro::Task<> OutstandingViewModel::runTell(QString familyId, QString message, QUrl address, int channel)
{
    NoticeService *notices = services() ? services()->notices() : nullptr;
    if (!notices)
        co_return;
    if (!QDesktopServices::openUrl(address)) {
        messageBar()->failure(QStringLiteral("تعذّر فتح المحادثة على هذا الجهاز."));
        co_return;
    }
    // Holds off tellNext() until the notice is stored, since the family still counts as untold and
    // its chat would be opened a second time.
    m_telling = true;
    FamilyNotice notice;
    notice.subscriberId = familyId;
    notice.rationId = m_ration.id;
    notice.kind = FamilyNotice::Kind::RationArrived;
    notice.channel = FamilyNotice::Channel(channel);
    notice.message = message;
    const auto kept = co_await step(notices->keep(notice));
    if (kept.gone())
        co_return;
    // Cleared before the failure check, so that a notice that could not be stored leaves the
    // family untold and free to be tried again.
    m_telling = false;
    if (kept.failed()) {
        messageBar()->failure(QStringLiteral("تعذّر حفظ الإشعار: ") + kept.error());
        co_return;
    }
    // Without a valid time from the stored notice the present one is used, as an invalid time
    // would leave the family untold.
    m_told.insert(familyId, kept->sentAt.isValid() ? kept->sentAt : QDateTime::currentDateTimeUtc());
    applyFilter();
}

QString OutstandingViewModel::templateText(int kind) const
{
    // Clamped to the three kinds: -1 reads kind 0 and 7 reads kind 2. setTemplateText() clamps
    // alike, so a number reads and writes the same text.
    return notices::Templates().text(FamilyNotice::Kind(qBound(0, kind, 2)));
}

void OutstandingViewModel::setTemplateText(int kind, const QString &text)
{
    notices::Templates().setText(FamilyNotice::Kind(qBound(0, kind, 2)), text);
}
