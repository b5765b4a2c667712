#pragma once

#include <QObject>
#include <QtQml/qqml.h>

class QQmlEngine;
class QJSEngine;

// The figures of the latest ration, shared by the home screen and the screens
// that record, correct or delete a ration. One object for the whole run.
// Its figures and their loading come with the dashboard; for now it holds nothing.
class DashboardProvider : public QObject
{
    Q_OBJECT

public:
    explicit DashboardProvider(QObject *parent = nullptr);
    ~DashboardProvider() override;

    // The object of this run: the one created at start-up, else made on first use.
    static DashboardProvider *instance();

Q_SIGNALS:
    void changed();
};

// QML reaches the object of the run through this factory; registered on the
// class itself, QML would make one of its own with the default constructor.
struct DashboardProviderQml
{
    Q_GADGET
    QML_FOREIGN(DashboardProvider)
    QML_NAMED_ELEMENT(DashboardProvider)
    QML_SINGLETON
public:
    static DashboardProvider *create(QQmlEngine *, QJSEngine *);
};
