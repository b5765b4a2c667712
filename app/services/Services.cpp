/*
 * Builds the whole set of services for one backend client and ties their lifetime to this object.
 * Both constructors end in the same initialiser list, which hands each service the same client and
 * makes it a child of this object. The accessors in the header then give out these pointers, which
 * stay valid as long as this object lives.
 */
#include "services/Services.h"

#include "services/AdjustmentService.h"
#include "services/AuthService.h"
#include "services/BackupService.h"
#include "services/ChangeLogService.h"
#include "services/CollectorService.h"
#include "services/ContractorService.h"
#include "services/DebtService.h"
#include "services/DeliveryService.h"
#include "services/HandoverService.h"
#include "services/ItemService.h"
#include "services/NoticeService.h"
#include "services/NotificationService.h"
#include "services/ProfileService.h"
#include "services/RationService.h"
#include "services/SubscriberService.h"

Services::Services(sb::SupabaseClient *client, QObject *parent) : Services(client, nullptr, parent) {}

// Of the services made here, only BackupService also receives `local`, which is null when the
// two-argument constructor delegates here.
Services::Services(sb::SupabaseClient *client, sbserver::LocalBackend *local, QObject *parent)
    : QObject(parent), m_client(client), m_auth(new AuthService(client, this)),
      m_subscribers(new SubscriberService(client, this)), m_items(new ItemService(client, this)),
      m_rations(new RationService(client, this)), m_deliveries(new DeliveryService(client, this)),
      m_contractors(new ContractorService(client, this)), m_profiles(new ProfileService(client, this)),
      m_notifications(new NotificationService(client, this)), m_notices(new NoticeService(client, this)),
      m_backups(new BackupService(client, local, this)), m_adjustments(new AdjustmentService(client, this)),
      m_collectors(new CollectorService(client, this)), m_handovers(new HandoverService(client, this)),
      m_debts(new DebtService(client, this)), m_changeLog(new ChangeLogService(client, this))
{
}

// The raw pointers need no delete: QObject's destructor removes the children.
Services::~Services() = default;
