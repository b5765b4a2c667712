#pragma once

// "Is my screen still shown?" for coroutines.
//
// A screen's view-model lives exactly as long as its screen: QML creates it
// inside the screen and destroys it with the screen. A coroutine that awaits
// the backend may resume after the screen was closed, so after every co_await
// it checks its guard and stops silently when the screen is gone:
//
//     QCoro::Task<> FamiliesModel::reload()
//     {
//         ScreenGuard guard(this);
//         setBusy(true);
//         try {
//             auto rows = co_await services->subscribers()->listedFamilies();
//             if (!guard) co_return;            // closed meanwhile: no message, no state change
//             setRows(rows);
//         } catch (const sb::BackendError &e) {
//             if (!guard) co_return;
//             AppObjects::messageBar()->failure(QStringLiteral("حدث خطأ: ") + e.message());
//         }
//         setBusy(false);
//     }
//
// Take coroutine arguments by value (references may dangle across a co_await)
// and touch members only after the guard said yes. `guarded()` folds the
// await and the check into one step for the common case.

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <optional>
#include <type_traits>

template <typename T = QObject> class ScreenGuard
{
public:
    explicit ScreenGuard(T *owner) : m_owner(owner) {}

    bool alive() const { return !m_owner.isNull(); }
    explicit operator bool() const { return alive(); }
    T *get() const { return m_owner.data(); }
    T *operator->() const { return m_owner.data(); }

private:
    QPointer<T> m_owner;
};

template <typename T> ScreenGuard(T *) -> ScreenGuard<T>;

// Awaits `task`, then yields its value only if `owner` still exists:
//     auto rows = co_await guarded(this, query.get());
//     if (!rows) co_return;                      // screen closed
// Failures of the task still propagate as exceptions.
template <typename R> QCoro::Task<std::optional<R>> guarded(QObject *owner, QCoro::Task<R> task)
{
    QPointer<QObject> guard(owner);
    R value = co_await std::move(task);
    if (!guard)
        co_return std::nullopt;
    co_return std::optional<R>(std::move(value));
}

// The same for a task that returns nothing: true when the owner still exists.
inline QCoro::Task<bool> guarded(QObject *owner, QCoro::Task<> task)
{
    QPointer<QObject> guard(owner);
    co_await std::move(task);
    co_return !guard.isNull();
}
