#pragma once

#include "data/models/Contractor.h"
#include "data/models/Ration.h"
#include "presentation/ScreenViewModel.h"
#include "services/DeliveryService.h"

#include <QCoroTask>
#include <QHash>
#include <QList>
#include <QMetaType>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

// What the delivery dialog hands back when the agent confirms: the chosen
// ration, and per linked family what it had already received and what is
// ticked now (item ids, in the ration's materials order).
struct GranularDelivery
{
    QString rationId;
    QString yearMonth;
    sb::Json itemsSnapshot = sb::Json::object();
    QString contractorId;  // who collects: the hand-overs name him
    QStringList familyIds; // the contractor's families, in his order
    QHash<QString, QStringList> delivered;
    QHash<QString, QStringList> selections;
};
Q_DECLARE_METATYPE(GranularDelivery)

// One delivery dialog for one contractor: the ration chosen, what each of his
// families already received of it, and the boxes ticked since. Made afresh
// each time the dialog opens; nothing of it outlives the dialog.
class ContractorDeliveryViewModel : public ScreenViewModel
{
    Q_OBJECT
    QML_ELEMENT
    // Set once by the dialog.
    Q_PROPERTY(QVariant contractor READ contractor WRITE setContractor NOTIFY contractorChanged)
    Q_PROPERTY(QVariantList rations READ rations WRITE setRations NOTIFY rationsChanged)
    Q_PROPERTY(QString title READ title NOTIFY contractorChanged)
    // "حصة رقم: N" per ration, in the order given, "(مغلقة)" after a closed one.
    Q_PROPERTY(QStringList rationLabels READ rationLabels NOTIFY rationsChanged)
    Q_PROPERTY(int rationIndex READ rationIndex NOTIFY stateChanged)
    // The chosen ration is closed: nothing of it can be delivered.
    Q_PROPERTY(bool chosenClosed READ chosenClosed NOTIFY stateChanged)
    // The read of the delivery records failed: why (the list stays hidden).
    Q_PROPERTY(QString loadError READ loadError NOTIFY stateChanged)
    // The linked families: id, name, card, persons.
    Q_PROPERTY(QVariantList families READ families NOTIFY contractorChanged)
    // The chosen ration's materials: id, name.
    Q_PROPERTY(QVariantList items READ items NOTIFY stateChanged)
    // "تحديد الكل" over every family: Qt::CheckState of the boxes that can
    // still change (none, some or all ticked); enabled while there is one.
    Q_PROPERTY(int allState READ allState NOTIFY selectionsChanged)
    Q_PROPERTY(bool allEnabled READ allEnabled NOTIFY selectionsChanged)
    Q_PROPERTY(bool fullyDelivered READ fullyDelivered NOTIFY stateChanged)
    Q_PROPERTY(bool canConfirm READ canConfirm NOTIFY stateChanged)
    // Grows with every change of the boxes, for bindings on isTicked().
    Q_PROPERTY(int revision READ revision NOTIFY selectionsChanged)

public:
    explicit ContractorDeliveryViewModel(QObject *parent = nullptr);

    QVariant contractor() const { return QVariant::fromValue(m_contractor); }
    void setContractor(const QVariant &value);
    QVariantList rations() const;
    void setRations(const QVariantList &rations);
    void setRationList(QList<Ration> rations);
    QString title() const;
    QStringList rationLabels() const;
    int rationIndex() const { return m_rationIndex; }
    bool chosenClosed() const { return m_rationIndex >= 0 && m_rations.at(m_rationIndex).closed(); }
    QString loadError() const { return m_loadError; }
    QVariantList families() const;
    QVariantList items() const;
    bool fullyDelivered() const;
    bool canConfirm() const;
    int revision() const { return m_revision; }
    int allState() const;
    bool allEnabled() const;

    // A ration was picked in the drop-down: its materials and what the
    // families received of it are read, and the boxes start from that.
    Q_INVOKABLE void chooseRation(int index);
    Q_INVOKABLE bool isTicked(const QString &familyId, const QString &itemId) const;
    // Already received: ticked and not to be changed.
    Q_INVOKABLE bool isLocked(const QString &familyId, const QString &itemId) const;
    Q_INVOKABLE void setTicked(const QString &familyId, const QString &itemId, bool on);
    // "تحديد الكل" of one family, as allState and allEnabled for its boxes.
    Q_INVOKABLE int familyState(const QString &familyId) const;
    Q_INVOKABLE bool familyEnabled(const QString &familyId) const;
    // Ticks every box of the family that can change, or unticks them all
    // when all are ticked already; toggleAll() does the same over every family.
    Q_INVOKABLE void toggleFamily(const QString &familyId);
    Q_INVOKABLE void toggleAll();
    // What the family takes of the material: the snapshot's quota of one
    // person times the family's persons, with the unit ("18.0 كغم").
    Q_INVOKABLE QString quantityText(const QString &familyId, const QString &itemId) const;
    // What confirming hands to ContractorsViewModel::processGranularDelivery;
    // invalid while confirming is not allowed.
    Q_INVOKABLE QVariant result() const;

    // The rows a confirmed dialog writes: for each family with a newly ticked
    // material of the ration, that family's new entries only (the merge keeps
    // what its record already holds), in the families' order.
    static QList<DeliveryMerge> rowsToWrite(const GranularDelivery &delivery);

Q_SIGNALS:
    void contractorChanged();
    void rationsChanged();
    void stateChanged();
    void selectionsChanged();
    // The records of the chosen ration have been read (or failed).
    void loaded();

private:
    QCoro::Task<> fetchAndInitializeSelections(Ration ration, quint64 serial);
    // The boxes that can change (selectable) and how many of them are ticked,
    // for one family or (empty id) all of them.
    std::pair<int, int> countBoxes(const QString &familyId) const;
    int stateOf(const std::pair<int, int> &counts) const;
    void setFamily(const QString &familyId, bool on);

    Contractor m_contractor;
    QList<Ration> m_rations;
    int m_rationIndex = -1;
    quint64 m_serial = 0;
    QString m_loadError;
    bool m_loaded = false; // the chosen ration's records are in
    sb::Json m_items = sb::Json::object();
    QStringList m_itemIds;
    QHash<QString, QStringList> m_delivered;
    QHash<QString, QStringList> m_selections;
    int m_revision = 0;
};
