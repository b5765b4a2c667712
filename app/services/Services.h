#pragma once

#include "services/backend/SupabaseClient.h"

#include <QObject>
#include <QPointer>

namespace sbserver {
class LocalBackend;
}

class AdjustmentService;
class AuthService;
class BackupService;
class CollectorService;
class ChangeLogService;
class ContractorService;
class DebtService;
class DeliveryService;
class HandoverService;
class ItemService;
class NoticeService;
class NotificationService;
class ProfileService;
class RationService;
class SubscriberService;

// Every service of one backend client, made together. The run has one, made
// in main() and handed to every screen's view-model; a test makes one per
// client it drives and hands it to the view-models it tests.
class Services : public QObject
{
    Q_OBJECT

public:
    // Without a client every call fails with "no backend client" and nobody is signed in.
    explicit Services(sb::SupabaseClient *client, QObject *parent = nullptr);
    // With the built-in backend that serves `client`: its backups can also be
    // saved and restored (without it, only exported).
    Services(sb::SupabaseClient *client, sbserver::LocalBackend *local, QObject *parent = nullptr);
    ~Services() override;

    sb::SupabaseClient *client() const { return m_client; }

    AuthService *auth() const { return m_auth; }
    SubscriberService *subscribers() const { return m_subscribers; }
    ItemService *items() const { return m_items; }
    RationService *rations() const { return m_rations; }
    DeliveryService *deliveries() const { return m_deliveries; }
    ContractorService *contractors() const { return m_contractors; }
    ProfileService *profiles() const { return m_profiles; }
    NotificationService *notifications() const { return m_notifications; }
    NoticeService *notices() const { return m_notices; }
    BackupService *backups() const { return m_backups; }
    AdjustmentService *adjustments() const { return m_adjustments; }
    CollectorService *collectors() const { return m_collectors; }
    HandoverService *handovers() const { return m_handovers; }
    DebtService *debts() const { return m_debts; }
    ChangeLogService *changeLog() const { return m_changeLog; }

private:
    QPointer<sb::SupabaseClient> m_client;
    AuthService *m_auth;
    SubscriberService *m_subscribers;
    ItemService *m_items;
    RationService *m_rations;
    DeliveryService *m_deliveries;
    ContractorService *m_contractors;
    ProfileService *m_profiles;
    NotificationService *m_notifications;
    NoticeService *m_notices;
    BackupService *m_backups;
    AdjustmentService *m_adjustments;
    CollectorService *m_collectors;
    HandoverService *m_handovers;
    DebtService *m_debts;
    ChangeLogService *m_changeLog;
};
