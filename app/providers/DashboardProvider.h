#pragma once

#include <QObject>

// The figures of the latest ration, shared by the home screen and the screens
// that record, correct or delete a ration. One object for the whole run.
// Its figures and their loading come with the dashboard; for now it holds nothing.
class DashboardProvider : public QObject
{
    Q_OBJECT

public:
    explicit DashboardProvider(QObject *parent = nullptr);
    ~DashboardProvider() override;

Q_SIGNALS:
    void changed();
};
