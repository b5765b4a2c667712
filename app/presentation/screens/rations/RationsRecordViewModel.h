#pragma once

#include "data/models/Ration.h"
#include "presentation/ScreenViewModel.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

// The agent's recorded rations, newest created first: one load when the
// screen opens and one after each deletion. Reads the light columns only;
// the details screen asks for the snapshots of the one ration it shows. A
// correction stored anywhere in this run replaces the ration's quantities in
// the list, so that the details opened again start from them.
class RationsRecordViewModel : public ScreenViewModel
{
    Q_OBJECT
    QML_ELEMENT
    // The base's busy flag, set until the first load ends.
    Q_PROPERTY(bool loading READ busy NOTIFY busyChanged)
    // The failure's whole text ("حدث خطأ: " and the error), empty after a good load.
    Q_PROPERTY(QString error READ error NOTIFY changed)
    // One map per ration: rationNumber, dateText (yyyy-MM-dd), and recordedText
    // ("سُجّلت في yyyy-MM-dd hh:mm", local) when another ration has the same
    // number (a batch recorded twice), empty otherwise.
    Q_PROPERTY(QVariantList rations READ rationsForQml NOTIFY changed)

public:
    explicit RationsRecordViewModel(QObject *parent = nullptr);

    bool loading() const { return busy(); }
    QString error() const { return m_error; }
    QVariantList rationsForQml() const { return m_rows; }
    const QList<Ration> &rations() const { return m_rations; }

    Q_INVOKABLE void load();
    // The ration of card `index`, for the details screen.
    Q_INVOKABLE QVariant rationAt(int index) const;

Q_SIGNALS:
    void changed();

protected:
    void start() override;

private:
    void fillRows();
    QCoro::Task<> runLoad();

    QList<Ration> m_rations;
    QVariantList m_rows;
    QString m_error;
    int m_generation = 0; // the latest load; an older one that ends late is ignored
};
