#pragma once
// What the interface benchmarks share: the probe of the user-interface
// thread's longest stretch and the wait for a drawn frame. A large agent is
// seeded with support/Seed.h, as the tests' small ones.

#include "Seed.h"

#include <QCoreApplication>
#include <QCoroTask>
#include <QElapsedTimer>
#include <QQuickWindow>
#include <QTimer>
#include <algorithm>
#include <functional>
#include <string>
#include <time.h>
#include <vector>

namespace bench {

// How many families a benchmark seeds: BENCH_FAMILIES, which its script sets
// from its first argument, else 10,000.
inline int familiesAsked()
{
    const int asked = qEnvironmentVariableIntValue("BENCH_FAMILIES");
    return asked > 0 ? asked : 10000;
}

// The longest time between two turns of the event loop, measured with a
// timer that asks to run every millisecond. The stretch still running when
// the probe stops counts too.
class StallProbe : public QObject
{
public:
    StallProbe()
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(1);
        connect(&m_timer, &QTimer::timeout, this, [this] { turn(); });
    }
    void start()
    {
        m_clock.start();
        m_last = 0;
        m_longest = 0;
        m_longestEnd = 0;
        m_longestCpu = 0;
        m_longestWork = 0;
        m_lastCpu = threadCpuNs();
        m_timer.start();
    }
    double stopMs()
    {
        m_timer.stop();
        turn();
        return m_longest / 1e6;
    }
    // When the longest stretch ended, from start().
    double longestEndMs() const { return m_longestEnd / 1e6; }
    // How much of that stretch this thread spent on the processor; the rest it
    // waited: for a processor (two cores shared with the backend's and the
    // decoding threads), or for the painter's own helper threads.
    double longestCpuMs() const { return m_longestCpu / 1e6; }
    // The most processor time this thread spent between two turns: its
    // longest stretch of work, waits for a core left out.
    double longestWorkMs() const { return m_longestWork / 1e6; }

private:
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_last = 0;
    qint64 m_longest = 0;
    qint64 m_longestEnd = 0;
    qint64 m_longestCpu = 0;
    qint64 m_longestWork = 0;
    qint64 m_lastCpu = 0;

    void turn()
    {
        const qint64 now = m_clock.nsecsElapsed();
        const qint64 cpu = threadCpuNs();
        if (now - m_last > m_longest) {
            m_longest = now - m_last;
            m_longestEnd = now;
            m_longestCpu = cpu - m_lastCpu;
        }
        m_longestWork = std::max(m_longestWork, cpu - m_lastCpu);
        m_last = now;
        m_lastCpu = cpu;
    }

    static qint64 threadCpuNs()
    {
        timespec t{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        return qint64(t.tv_sec) * 1000000000 + t.tv_nsec;
    }
};

// Runs the event loop until `ready()` holds at a swapped frame; returns the
// milliseconds since `clock` started, or -1 after `timeoutMs`.
inline double untilDrawn(QQuickWindow *window, const QElapsedTimer &clock, const std::function<bool()> &ready,
                         int timeoutMs = 120000)
{
    double at = -1;
    auto c = QObject::connect(window, &QQuickWindow::frameSwapped, window, [&] {
        if (at < 0 && ready())
            at = clock.nsecsElapsed() / 1e6;
    });
    while (at < 0 && clock.elapsed() < timeoutMs) {
        window->update();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    QObject::disconnect(c);
    return at;
}

inline double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

} // namespace bench
