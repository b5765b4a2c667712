#pragma once

#include "presentation/ScreenViewModel.h"
#include "services/GuideProgress.h"

#include <QString>
#include <QStringList>
#include <QVariantList>

// The guide for an agent's first day, four steps in order: his profile (what
// receipts and sheets print), his materials (a quota per person), his
// families, and his first ration. Each step opens the screen that does it;
// coming back, the guide looks at what the account now holds and marks the
// step done, or leaves it open. A step can be skipped and gone back to; where
// the agent stopped is kept on this computer, so the guide opens there again.
class GuideViewModel : public ScreenViewModel
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(int current READ currentStep NOTIFY changed)
    Q_PROPERTY(bool loading READ busy NOTIFY busyChanged)
    Q_PROPERTY(bool finished READ finished NOTIFY changed)
    // Per step: "done", "skipped" or "open".
    Q_PROPERTY(QStringList states READ states NOTIFY changed)
    // Every step's work is there.
    Q_PROPERTY(bool allDone READ allDone NOTIFY changed)
    Q_PROPERTY(QString agentName READ agentName NOTIFY changed)
    Q_PROPERTY(int itemCount READ itemCount NOTIFY changed)
    Q_PROPERTY(int familyCount READ familyCount NOTIFY changed)
    Q_PROPERTY(int personCount READ personCount NOTIFY changed)
    // The first ration's step: per material, its name and what the families
    // are due in all ({ name, due }, due with its unit), quota × persons.
    Q_PROPERTY(QVariantList dueQuantities READ dueQuantities NOTIFY changed)

public:
    explicit GuideViewModel(QObject *parent = nullptr);

    static constexpr int stepCount = 4;

    int currentStep() const { return m_progress.step; }
    bool finished() const { return m_progress.finished; }
    QStringList states() const;
    bool allDone() const
    {
        for (int i = 0; i < stepCount; ++i)
            if (!isDone(i))
                return false;
        return true;
    }
    QString agentName() const { return m_agentName; }
    int itemCount() const { return m_itemCount; }
    int familyCount() const { return m_familyCount; }
    int personCount() const { return m_personCount; }
    QVariantList dueQuantities() const { return m_due; }

    // Looks again at the account (after a step's screen closed): a step whose
    // work is there is done, and the guide moves on from a done current step.
    Q_INVOKABLE void refresh();
    // Leaves the current step for later and goes to the next open one.
    Q_INVOKABLE void skip();
    // Goes back (or forward) to step `index`.
    Q_INVOKABLE void goTo(int index);

Q_SIGNALS:
    void changed();

protected:
    void start() override;

private:
    QCoro::Task<> load(bool advance);
    bool isDone(int index) const;
    void moveOnFrom(int index);
    void keep();

    GuideProgress m_progress;
    QString m_userId;
    QString m_agentName;
    int m_itemCount = 0;
    int m_familyCount = 0;
    int m_personCount = 0;
    int m_rationCount = 0;
    QVariantList m_due;
};
