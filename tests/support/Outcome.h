#pragma once

// Waiting for a backend client call from a test: the call runs to its end
// and its value or its failure comes back in an Outcome.

#include "services/backend/SupabaseClient.h"

#include <QCoroTask>
#include <optional>
#include <type_traits>

template <typename T> struct Outcome
{
    std::optional<T> value;
    std::optional<sb::BackendError> error;
    QString errorText() const { return error ? error->message() : QString(); }
};

template <> struct Outcome<void>
{
    bool done = false;
    std::optional<sb::BackendError> error;
    QString errorText() const { return error ? error->message() : QString(); }
};

namespace detail {
template <typename T> QCoro::Task<Outcome<T>> capture(QCoro::Task<T> task)
{
    Outcome<T> o;
    try {
        if constexpr (std::is_void_v<T>) {
            co_await std::move(task);
            o.done = true;
        } else {
            o.value = co_await std::move(task);
        }
    } catch (const sb::BackendError &e) {
        o.error = e;
    }
    co_return o;
}
} // namespace detail

// Runs a client call to its end; failures come back in the outcome.
template <typename T> Outcome<T> run(QCoro::Task<T> &&task)
{
    return QCoro::waitFor(detail::capture<T>(std::move(task)));
}
