#pragma once

// One HTTP/1.1 connection of the server (Server.h): reading its requests,
// parsing their heads, answering them in order, and the bounds on what it
// may hold or wait for. Lives in the backend thread.

#include "Engine.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QObject>
#include <QTimer>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class QTcpSocket;

namespace sbserver {

class Server;

// The most a request's head may take.
constexpr qsizetype kMaxHttpHead = 64 * 1024;

// Parsed head of a request; header names in lower case.
struct HttpHead
{
    std::string method, target;
    std::vector<std::pair<std::string, std::string>> headers;
    bool ok = false;
    const std::string *header(std::string_view n) const
    {
        for (auto &[k, v] : headers)
            if (k == n)
                return &v;
        return nullptr;
    }
};

// `text` is the head up to and including its last line's CRLF.
HttpHead parseHttpHead(std::string_view text);
// The reason phrase of the status line.
const char *httpReason(int status);

// One HTTP/1.1 connection. What it may cost is bounded: the head and a body
// already announced are the most it buffers, it stops reading while its
// answers wait unread, and a request that stops arriving or a connection left
// idle is closed. A request that needs a password hashed waits for it (in the
// server's hashing pool) without holding up the serving thread.
class HttpConnection : public QObject, private BodyStream
{
    Q_OBJECT
public:
    HttpConnection(QTcpSocket *socket, Server *server);
    ~HttpConnection() override;
    // The password work of the waiting request is done: answer it, go on.
    void resume(const PasswordOutcome &outcome);

private:
    void pump();
    bool processOne();
    bool readMore();
    void answer(HttpRequest &request, bool close);
    void send(const HttpResponse &response, bool close);
    std::string statusAndHeaders(const HttpResponse &response, bool close) const;
    // BodyStream: a long answer in chunks, each handed to the socket at once.
    void begin(const HttpResponse &head) override;
    void write(std::string_view piece) override;
    void end() override;
    void releaseBody();
    void finishRequest();
    void onTimeout();

    QTcpSocket *m_socket;
    Server *m_server;
    QByteArray m_buffer;
    bool m_started = false;
    bool m_closing = false;
    bool m_shutDown = false;
    bool m_headDone = false;
    qint64 m_discard = 0;
    // What the buffer must hold for the request in progress (head and body);
    // the most it is filled to.
    qint64 m_need = 0;
    qint64 m_reservedBody = 0; // counted in the server's body budget
    bool m_inRequest = false;
    QElapsedTimer m_since; // since the request in progress began
    bool m_waiting = false;
    HttpRequest m_pending;
    bool m_pendingClose = false;
    bool m_streamClose = false; // the streamed answer's request closes the connection
    bool m_streaming = false;   // a streamed answer's head is sent, its end not yet
    QTimer m_timer;
    // What the timer waits for: a client busy with a request or its answers
    // (each step restarts it), a head (a fixed time from its first byte), or
    // the next request of an idle connection.
    enum class Wait
    {
        Busy,
        Head,
        Idle
    } m_wait = Wait::Head;
};

} // namespace sbserver
