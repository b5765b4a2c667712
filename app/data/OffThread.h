#pragma once

// Work that grows with the agent's data (decoding 10,000 families, building a
// ration's snapshots) runs on the thread pool, so the window keeps drawing
// while it runs. The work takes and returns plain values, never a QObject:
//
//     QList<Subscriber> families = co_await offThread([body] { return Subscriber::listFromJson(body); });
//
// An exception thrown by the work reaches the awaiting coroutine.

#include "JsonTrim.h"

#include <QFuture>
#include <QPromise>
#include <QThreadPool>
#include <exception>
#include <memory>
#include <type_traits>
#include <utility>

template <typename Work> auto offThread(Work work) -> QFuture<std::invoke_result_t<Work &>>
{
    using Result = std::invoke_result_t<Work &>;
    auto promise = std::make_shared<QPromise<Result>>();
    QFuture<Result> future = promise->future();
    promise->start();
    auto shared = std::make_shared<Work>(std::move(work));
    QThreadPool::globalInstance()->start([promise, shared]() {
        try {
            if constexpr (std::is_void_v<Result>)
                (*shared)();
            else
                promise->addResult((*shared)());
        } catch (...) {
            promise->setException(std::current_exception());
        }
        // A pool thread keeps no parser grown by a large answer it decoded.
        sb::trimJsonParser();
        promise->finish();
    });
    return future;
}
