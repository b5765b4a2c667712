#pragma once

// A backend client. It speaks the public Supabase protocols
// (GoTrue, PostgREST, Functions, Realtime) the way the official clients do, so
// the same code runs against a hosted project and against the built-in backend.
//
// Errors: every failing call throws BackendError (from the awaited task); its
// message() is the backend's own text, which screens append to their prefixes.

#include "data/BackendError.h"
#include "services/backend/Query.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

namespace sb {

struct Session
{
    QString accessToken;
    QString refreshToken;
    qint64 expiresAt = 0; // unix seconds
    Json user;            // the GoTrue user object
    QString userId() const;
};

enum class AuthEvent
{
    InitialSession,
    SignedIn,
    SignedOut,
    TokenRefreshed,
    UserUpdated
};

struct AuthState
{
    AuthEvent event = AuthEvent::InitialSession;
    std::optional<Session> session;
};

struct SignUpResult
{
    Json user;                      // null when the backend sent none
    std::optional<Session> session; // none when the project asks for e-mail confirmation
};

class AuthClient : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    virtual QCoro::Task<SignUpResult> signUp(QString email, QString password) = 0;
    virtual QCoro::Task<Session> signInWithPassword(QString email, QString password) = 0;
    // Drops the local session and announces SignedOut at once, then tells the
    // server; its 401/403/404 are ignored and an unreachable server is no failure.
    virtual QCoro::Task<> signOut() = 0;

    // Read without waiting.
    virtual std::optional<Session> currentSession() const = 0;
    QString currentUserId() const;

    // The latest state is delivered to the new listener at once, then every change.
    // The listener is dropped with `context`.
    QMetaObject::Connection onAuthStateChange(QObject *context,
                                              std::function<void(const AuthState &)> listener);
    virtual AuthState latestState() const = 0;

Q_SIGNALS:
    void authStateChanged(const sb::AuthState &state);
};

struct FunctionResponse
{
    int status = 0;
    QByteArray body;
};

// One change applied to a live list, in positions of rows(): Inserted at `to`,
// Removed from `from`, Updated from `from` to `to` (equal when the row kept its
// place; otherwise the row was taken out at `from` and put in at `to` of the
// list as it is now).
struct RowChange
{
    enum Kind
    {
        Inserted,
        Updated,
        Removed
    };
    Kind kind = Inserted;
    int from = -1;
    int to = -1;
};

// A list of rows kept current by a change feed: the full list first, then one
// change at a time, applied by primary key "id" and put in its place by one
// binary search: a change never sorts or reads the whole list again.
// Order: by the requested column, text by code point, numbers by value, nulls
// last either way; rows with equal keys keep the order they had (the backend's
// for a full read). An UPDATE of an unknown id inserts; a DELETE of an unknown
// id changes nothing. It re-subscribes and re-reads by itself after a dropped
// connection or a backend restart. Destroying it (or its parent) unsubscribes.
//
// Every signal fires after rows() shows what it announces.
class LiveList : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    virtual const Json &rows() const = 0; // a JSON array
    virtual bool isReady() const = 0;     // the first full list has arrived

Q_SIGNALS:
    // A full list arrived (the first, or a re-read after a reconnection or a
    // restart), with the changes that came during the read folded in.
    void rowsReset();
    void rowChanged(const sb::RowChange &change);
    void rowsChanged();                  // after each of the two above
    void failed(const QString &message); // a read failed; it keeps trying
};

struct StreamSpec
{
    QString table;
    QString filterColumn = QStringLiteral("user_id");
    QString filterValue;
    QString orderColumn; // empty: backend order
    bool ascending = true;
    // false: the feed alone, for who reads its own figures again on a change.
    // No row is read or kept (rows() stays empty); rowsReset comes at each
    // join, when changes may have been missed, and rowsChanged after every
    // change of a row, without rowChanged.
    bool readRows = true;
};

class SupabaseClient : public QObject
{
    Q_OBJECT
public:
    struct Options
    {
        QUrl url;                                        // project address
        QString anonKey;                                 // public API key
        QString storageKey = QStringLiteral("sunbulon"); // where the session is kept
        // Keep the session in the platform's credential store when one answers;
        // otherwise (and always when false) in a file only the user can read.
        bool useCredentialStore = true;
        // Names this computer's installation in every request (the change
        // record keeps it with each change); empty: not sent.
        QString installationId;
    };

    // main() makes the client of the run (see BackendStartup.h); tests and
    // tools make their own.
    explicit SupabaseClient(Options options, QObject *parent = nullptr);
    ~SupabaseClient() override;
    // Restores the stored session, then refreshes it in the background.
    QCoro::Task<> start();

    AuthClient *auth() const;
    Query from(const QString &table) const;
    QCoro::Task<Json> rpc(const QString &function, const Json &params) const;
    // The same with the arguments already written as JSON text: a call of
    // thousands of rows is written off the UI thread.
    QCoro::Task<Json> rpcText(const QString &function, QByteArray params) const;
    // The same call, its answer undecoded, for readers that decode it off the
    // user-interface thread (an answer of megabytes).
    QCoro::Task<QByteArray> rpcRaw(const QString &function, const Json &params) const;
    // 2xx: the response; any other status throws BackendError with status and decoded reply.
    QCoro::Task<FunctionResponse> invoke(const QString &function) const;
    // The returned list belongs to `parent`.
    LiveList *stream(const StreamSpec &spec, QObject *parent) const;

    QUrl url() const;
    QString anonKey() const;
    // The installation named in every request (Options), empty when none.
    QString installationId() const;

    struct Private;

private:
    std::unique_ptr<Private> d;
};

} // namespace sb

Q_DECLARE_METATYPE(sb::AuthState)
Q_DECLARE_METATYPE(sb::RowChange)
