#pragma once

#include "presentation/ScreenViewModel.h"
#include "services/ItemService.h"

#include <QCoroTask>
#include <QPointer>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

// The materials list: follows the agent's materials live and deletes one on
// request. The list is not reloaded after the form closes: the change feed
// brings the added or changed row.
class ItemsViewModel : public ScreenViewModel
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    Q_PROPERTY(QString error READ error NOTIFY changed)
    // One map per material: id, name, subtitle, and `item` to hand to the form.
    Q_PROPERTY(QVariantList items READ items NOTIFY changed)

public:
    explicit ItemsViewModel(QObject *parent = nullptr);

    bool loading() const;
    QString error() const;
    QVariantList items() const { return m_rows; }

    // The card's second line.
    static QString subtitle(const Item &item);

    // Subscribes to the materials anew. Until the new feed's first list the
    // rows already shown stay.
    Q_INVOKABLE void subscribe();
    // Deletes after the agent confirmed; reports in the message bar.
    Q_INVOKABLE void deleteItem(const QString &id);

Q_SIGNALS:
    void changed();

protected:
    void start() override;

private:
    QCoro::Task<> runDelete(QString id);
    void take();

    QPointer<ItemFeed> m_feed;
    QVariantList m_rows;
    QString m_error;
    bool m_hasList = false;
};
