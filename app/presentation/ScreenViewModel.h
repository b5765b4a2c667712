#pragma once

// The base of every screen's view-model: its collaborators, its busy flag,
// and whether its screen is still shown.
//
// The view hands the view-model the run's objects; a test sets its own:
//
//     ItemsViewModel { id: screenModel; services: Services; messageBar: MessageBar }
//
//     ItemsViewModel model;
//     model.setServices(backend.services());
//     model.setMessageBar(&bar);            // both set: start() runs
//
// start() runs once both are set and QML has set every property the view
// gives, and again whenever another set of services is handed over.
//
// A screen can close while a step awaits the backend. Each step is awaited
// through step(), which says whether the screen went away meanwhile, else
// gives the value or the failure's text:
//
//     QCoro::Task<> ItemsViewModel::runDelete(QString id)
//     {
//         const auto done = co_await step(services()->items()->deleteItem(id));
//         if (done.gone())
//             co_return;                    // closed meanwhile: no message, no state change
//         if (done.failed()) {
//             messageBar()->failure(QStringLiteral("حدث خطأ أثناء الحذف: ") + done.error());
//             co_return;
//         }
//         messageBar()->success(QStringLiteral("تم حذف المادة بنجاح"));
//     }
//
// A screen is gone when its view-model was destroyed (a tab's screen, a
// dialog) or when the navigator took its screen off the stack (a pushed
// screen lives on for its closing transition). Take coroutine arguments by
// value, and name a temporary before awaiting a call that takes it (GCC 12
// may destroy temporaries of a co_await expression twice).

#include "data/BackendError.h"
#include "providers/MessageBar.h"
#include "services/Services.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlparserstatus.h>
#include <QtQml/qqmlregistration.h>
#include <exception>
#include <optional>
#include <type_traits>
#include <utility>
#include <variant>

// How one awaited step ended: the screen went away, it failed (with the
// text a message bar shows after its prefix), or it gave its value.
template <typename T> class Step
{
public:
    using Stored = std::conditional_t<std::is_void_v<T>, std::monostate, T>;

    static Step screenGone() { return Step(Kind::Gone); }
    static Step failedWith(QString error)
    {
        Step s(Kind::Failed);
        s.m_error = std::move(error);
        return s;
    }
    static Step of(Stored value = {})
    {
        Step s(Kind::Done);
        s.m_value.emplace(std::move(value));
        return s;
    }

    bool gone() const { return m_kind == Kind::Gone; }
    bool failed() const { return m_kind == Kind::Failed; }
    bool done() const { return m_kind == Kind::Done; }
    const QString &error() const { return m_error; }
    Stored &value() { return *m_value; }
    const Stored &value() const { return *m_value; }
    Stored &operator*() { return *m_value; }
    const Stored &operator*() const { return *m_value; }
    Stored *operator->() { return &*m_value; }
    const Stored *operator->() const { return &*m_value; }

private:
    enum class Kind
    {
        Gone,
        Failed,
        Done
    };
    explicit Step(Kind kind) : m_kind(kind) {}

    Kind m_kind;
    QString m_error;
    std::optional<Stored> m_value;
};

class ScreenViewModel : public QObject, public QQmlParserStatus
{
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT
    QML_UNCREATABLE("the base of the screens' view-models")
    Q_PROPERTY(Services *services READ services WRITE setServices NOTIFY servicesChanged REQUIRED)
    Q_PROPERTY(MessageBar *messageBar READ messageBar WRITE setMessageBar NOTIFY messageBarChanged REQUIRED)
    Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)

public:
    explicit ScreenViewModel(QObject *parent = nullptr);
    ~ScreenViewModel() override;

    Services *services() const { return m_services; }
    void setServices(Services *services);
    MessageBar *messageBar() const { return m_messageBar; }
    void setMessageBar(MessageBar *messageBar);

    bool busy() const { return m_busy; }
    // The screen was taken off the stack or the view-model destroyed.
    bool isGone() const { return m_closed; }

    // The navigator calls it when it takes the screen off the stack: from
    // then on every step still awaiting ends as gone.
    Q_INVOKABLE void screenClosed();

    void classBegin() override;
    void componentComplete() override;

Q_SIGNALS:
    void servicesChanged();
    void messageBarChanged();
    void busyChanged();

protected:
    // The screen's first work (subscribe, load); see the top of this file.
    virtual void start() {}

    void setBusy(bool busy);

    // Awaits `task`; see the top of this file.
    template <typename T> QCoro::Task<Step<T>> step(QCoro::Task<T> task);

private:
    void startWhenReady();

    QPointer<Services> m_services;
    QPointer<MessageBar> m_messageBar;
    bool m_busy = false;
    bool m_closed = false;
    bool m_inQmlCreation = false;
};

// Two reads asked for together, awaited as one step: both are awaited to
// their end, so that neither is left running, and the first one's failure is
// the one told when both fail. The tasks start when they are made, so make
// both before awaiting this.
template <typename A, typename B>
QCoro::Task<std::pair<A, B>> bothOf(QCoro::Task<A> first, QCoro::Task<B> second)
{
    std::pair<A, B> both;
    std::exception_ptr failure;
    try {
        both.first = co_await std::move(first);
    } catch (...) {
        failure = std::current_exception();
    }
    try {
        both.second = co_await std::move(second);
    } catch (...) {
        if (!failure)
            failure = std::current_exception();
    }
    if (failure)
        std::rethrow_exception(failure);
    co_return both;
}

// What the navigator calls when it takes a screen off the stack: every
// view-model inside the screen hears screenClosed().
class ScreenViewModels : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    using QObject::QObject;
    Q_INVOKABLE static void screenClosed(QObject *screen);
};

template <typename T> QCoro::Task<Step<T>> ScreenViewModel::step(QCoro::Task<T> task)
{
    const QPointer<ScreenViewModel> self(this);
    std::optional<typename Step<T>::Stored> value;
    std::optional<QString> failure;
    try {
        if constexpr (std::is_void_v<T>) {
            co_await std::move(task);
            value.emplace();
        } else {
            value.emplace(co_await std::move(task));
        }
    } catch (const std::exception &e) {
        failure = sb::errorText(e);
    }
    if (!self || self->m_closed)
        co_return Step<T>::screenGone();
    if (failure)
        co_return Step<T>::failedWith(*failure);
    co_return Step<T>::of(std::move(*value));
}
