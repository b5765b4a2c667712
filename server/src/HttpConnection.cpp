#include "HttpConnection.h"

#include "Api.h"
#include "Server.h"

#include <QTcpSocket>
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <sys/socket.h>

namespace sbserver {

namespace {

// Bodies up to this are not counted in the shared budget.
constexpr qint64 kSmallBody = 64 * 1024;

std::string trim(std::string_view s)
{
    size_t b = 0, e = s.size();
    while (b < e && (s[b] == ' ' || s[b] == '\t'))
        ++b;
    while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t' || s[e - 1] == '\r'))
        --e;
    return std::string(s.substr(b, e - b));
}

std::string decodePath(std::string_view s)
{
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '%' && i + 2 < s.size() && std::isxdigit(static_cast<unsigned char>(s[i + 1])) &&
            std::isxdigit(static_cast<unsigned char>(s[i + 2]))) {
            out += char(std::stoi(std::string(s.substr(i + 1, 2)), nullptr, 16));
            i += 2;
        } else {
            out += s[i];
        }
    }
    return out;
}

bool isUpgrade(const HttpHead &h)
{
    const std::string *u = h.header("upgrade");
    return u && asciiLower(*u) == "websocket";
}

} // namespace

const char *httpReason(int status)
{
    switch (status) {
    case 200:
        return "OK";
    case 201:
        return "Created";
    case 204:
        return "No Content";
    case 400:
        return "Bad Request";
    case 401:
        return "Unauthorized";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 405:
        return "Method Not Allowed";
    case 406:
        return "Not Acceptable";
    case 409:
        return "Conflict";
    case 411:
        return "Length Required";
    case 413:
        return "Payload Too Large";
    case 422:
        return "Unprocessable Entity";
    case 429:
        return "Too Many Requests";
    case 431:
        return "Request Header Fields Too Large";
    case 501:
        return "Not Implemented";
    case 503:
        return "Service Unavailable";
    default:
        return status >= 500 ? "Internal Server Error" : "Error";
    }
}

HttpHead parseHttpHead(std::string_view text)
{
    HttpHead h;
    size_t eol = text.find("\r\n");
    std::string_view line = text.substr(0, eol);
    size_t sp1 = line.find(' ');
    size_t sp2 = sp1 == std::string_view::npos ? sp1 : line.find(' ', sp1 + 1);
    if (sp2 == std::string_view::npos || line.substr(sp2 + 1, 7) != "HTTP/1.")
        return h;
    h.method = std::string(line.substr(0, sp1));
    h.target = std::string(line.substr(sp1 + 1, sp2 - sp1 - 1));
    size_t pos = eol + 2;
    while (pos < text.size()) {
        size_t e = text.find("\r\n", pos);
        if (e == std::string_view::npos)
            e = text.size();
        std::string_view l = text.substr(pos, e - pos);
        pos = e + 2;
        if (l.empty())
            break;
        size_t colon = l.find(':');
        if (colon == std::string_view::npos || colon == 0)
            return h;
        h.headers.emplace_back(asciiLower(std::string(l.substr(0, colon))), trim(l.substr(colon + 1)));
    }
    h.ok = !h.method.empty() && !h.target.empty() && h.target[0] == '/';
    return h;
}

// ---------------------------------------------------------------------------

HttpConnection::HttpConnection(QTcpSocket *socket, Server *server)
    : QObject(server), m_socket(socket), m_server(server)
{
    server->connectionOpened();
    socket->setParent(this);
    socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    // Qt stops taking from the network once this much waits unread here, so
    // TCP holds back a client that sends faster than it is served.
    socket->setReadBufferSize(256 * 1024);
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &HttpConnection::onTimeout);
    connect(socket, &QTcpSocket::readyRead, this, &HttpConnection::pump);
    connect(socket, &QTcpSocket::bytesWritten, this, &HttpConnection::pump);
    connect(socket, &QTcpSocket::disconnected, this, &QObject::deleteLater);
    m_since.start();
    m_timer.start(server->limits().requestTimeoutMs);
}

HttpConnection::~HttpConnection()
{
    releaseBody();
    m_server->connectionClosed();
}

void HttpConnection::releaseBody()
{
    if (m_reservedBody) {
        m_server->releaseBody(m_reservedBody);
        m_reservedBody = 0;
    }
}

void HttpConnection::onTimeout()
{
    if (m_waiting) // a password being hashed is the server's delay, not the client's
        return;
    if (m_socket)
        m_socket->abort();
}

void HttpConnection::pump()
{
    // A streamed answer's flush reports its bytes written at once: the
    // answer is still being made, and nothing else is read meanwhile.
    if (!m_socket || m_waiting || m_streaming)
        return;
    if (m_closing) {
        // Answered and closing: what still comes is dropped, not kept, and
        // our side is shut once the answer is out, so the client reads it
        // in full before the connection ends.
        while (m_socket->bytesAvailable() > 0)
            m_socket->skip(m_socket->bytesAvailable());
        if (m_socket->bytesToWrite() == 0 && !m_shutDown) {
            m_shutDown = true;
            ::shutdown(int(m_socket->socketDescriptor()), SHUT_WR);
            m_timer.start(std::min(m_server->limits().requestTimeoutMs, 5000));
        }
        return;
    }
    if (!m_started) {
        // The realtime socket arrives as an upgrade on a fresh connection: look
        // at its head without consuming it, so the WebSocket server can read it.
        QByteArray peek = m_socket->peek(kMaxHttpHead);
        qsizetype end = peek.indexOf("\r\n\r\n");
        if (end < 0 && peek.size() < kMaxHttpHead)
            return;
        m_started = true;
        if (end >= 0) {
            HttpHead h = parseHttpHead(std::string_view(peek.constData(), size_t(end + 2)));
            if (h.ok && isUpgrade(h)) {
                disconnect(m_socket, nullptr, this, nullptr);
                m_socket->setParent(nullptr);
                m_socket->setReadBufferSize(0);
                QTcpSocket *s = m_socket;
                m_socket = nullptr;
                m_timer.stop();
                m_server->handleUpgrade(s);
                deleteLater();
                return;
            }
        }
    }
    const ServerLimits &limits = m_server->limits();
    bool progress = false;
    while (m_socket && !m_waiting && !m_closing && m_socket->state() == QAbstractSocket::ConnectedState) {
        // Answers left unread: no further request is read, nor answered,
        // until they drain.
        if (m_socket->bytesToWrite() > limits.maxUnsentOutput)
            break;
        if (processOne()) {
            progress = true;
            continue;
        }
        if (m_closing || m_waiting || !readMore())
            break;
        progress = true;
    }
    if (!m_socket || m_waiting || m_closing)
        return;
    if (m_socket->bytesToWrite() > 0 || (m_inRequest && m_headDone)) {
        // A body, or the client reading its answers: each step restarts
        // the wait.
        if (progress || m_wait != Wait::Busy || !m_timer.isActive())
            m_timer.start(limits.requestTimeoutMs);
        m_wait = Wait::Busy;
    } else if (m_inRequest) {
        // A head has a fixed time from its first byte, however slowly it comes.
        m_timer.start(int(std::max<qint64>(0, limits.requestTimeoutMs - m_since.elapsed())));
        m_wait = Wait::Head;
    } else if (m_wait != Wait::Idle || !m_timer.isActive()) {
        m_timer.start(limits.idleTimeoutMs);
        m_wait = Wait::Idle;
    }
}

bool HttpConnection::readMore()
{
    qint64 available = m_socket->bytesAvailable();
    if (available <= 0)
        return false;
    if (m_discard > 0) {
        qint64 n = m_socket->skip(std::min(m_discard, available));
        if (n <= 0)
            return false;
        m_discard -= n;
        return true;
    }
    // No more than the request in progress needs: its head, then its
    // announced body. Further pipelined requests wait in the socket.
    qint64 room = std::max<qint64>(m_need, kMaxHttpHead + 4) - m_buffer.size();
    if (room <= 0)
        return false;
    if (!m_inRequest) {
        m_inRequest = true;
        m_headDone = false;
        m_since.restart();
    }
    m_buffer += m_socket->read(std::min(room, available));
    return true;
}

bool HttpConnection::processOne()
{
    if (m_buffer.isEmpty())
        return false;
    qsizetype end = m_buffer.indexOf("\r\n\r\n");
    if (end < 0 || end > kMaxHttpHead) {
        if (m_buffer.size() > kMaxHttpHead) {
            send(postgrestError(431, "PGRST000", "Request header fields too large"), true);
        }
        return false;
    }
    HttpHead h = parseHttpHead(std::string_view(m_buffer.constData(), size_t(end + 2)));
    if (!h.ok) {
        send(postgrestError(400, "PGRST000", "Malformed HTTP request"), true);
        return false;
    }
    qint64 length = 0;
    if (const std::string *te = h.header("transfer-encoding"); te && asciiLower(*te) != "identity") {
        send(postgrestError(411, "PGRST000", "A Content-Length is required"), true);
        return false;
    }
    if (const std::string *cl = h.header("content-length")) {
        char *endp = nullptr;
        errno = 0;
        long long v = std::strtoll(cl->c_str(), &endp, 10);
        if (cl->empty() || *endp || v < 0 || errno) {
            send(postgrestError(400, "PGRST000", "Invalid Content-Length"), true);
            return false;
        }
        length = v;
    }
    m_headDone = true;
    const qint64 whole = end + 4 + length;

    HttpRequest req;
    req.method = h.method;
    size_t qm = h.target.find('?');
    req.path = decodePath(std::string_view(h.target).substr(0, qm));
    if (qm != std::string::npos)
        req.query = h.target.substr(qm + 1);
    req.headers = std::move(h.headers);
    if (m_socket)
        req.peer = m_socket->peerAddress().toString().toStdString();

    // What the head alone refuses (no key, a wrong key, no such route) is
    // answered before any of the body is read: nobody without the key makes
    // the server hold a body.
    if (req.method != "OPTIONS" && m_buffer.size() < whole)
        if (std::optional<HttpResponse> refusal = m_server->engine().refuseEarly(req)) {
            send(*refusal, true);
            return false;
        }
    bool isAuth = req.path.rfind("/auth/", 0) == 0;
    const qint64 limit = m_server->engine().bodyLimit(req);
    if (length > limit) {
        HttpResponse r =
            isAuth ? authError(413, "request_too_large", "Request body too large")
                   : postgrestError(413, "PGRST413", "Payload Too Large",
                                    "The request body is larger than " + std::to_string(limit) + " bytes");
        m_buffer.remove(0, end + 4);
        qint64 have = std::min<qint64>(length, m_buffer.size());
        m_buffer.remove(0, have);
        m_discard = length - have;
        finishRequest();
        bool close = length > 4 * limit;
        send(r, close);
        return !close;
    }
    // Large bodies share one budget, so that many uploads at once cannot
    // take the memory of the process.
    if (length > kSmallBody && !m_reservedBody && m_buffer.size() < whole) {
        if (!m_server->reserveBody(length)) {
            send(postgrestError(503, "PGRST000", "The server is receiving too much at once, try again"),
                 true);
            return false;
        }
        m_reservedBody = length;
    }
    m_need = whole;
    if (m_buffer.size() < whole)
        return false;

    req.body.assign(m_buffer.constData() + end + 4, size_t(length));
    m_buffer.remove(0, whole);
    finishRequest();

    bool close = false;
    if (const std::string *c = req.header("connection"); c && asciiLower(*c) == "close")
        close = true;

    if (req.method == "OPTIONS") {
        HttpResponse res;
        res.status = 204;
        res.contentType.clear();
        send(res, close);
        return !close;
    }
    // A password to check or hash goes to the hashing pool; this connection
    // waits for it (its later requests too, to keep their order), the server
    // does not.
    std::optional<HttpResponse> early;
    PasswordWork work = m_server->engine().passwordWork(req, early);
    if (early) {
        send(*early, close);
        return !close;
    }
    if (work.kind != PasswordWork::None) {
        if (!m_server->startPasswordWork(this, work)) {
            send(authError(429, "over_request_rate_limit", "Request rate limit reached"), close);
            return !close;
        }
        m_pending = std::move(req);
        m_pendingClose = close;
        m_waiting = true;
        m_timer.stop();
        return false;
    }
    answer(req, close);
    return !close;
}

void HttpConnection::finishRequest()
{
    m_need = 0;
    releaseBody();
    m_headDone = false;
    m_inRequest = !m_buffer.isEmpty();
    m_since.restart();
}

void HttpConnection::resume(const PasswordOutcome &outcome)
{
    if (!m_waiting)
        return;
    m_waiting = false;
    HttpRequest req = std::move(m_pending);
    m_pending = HttpRequest();
    req.password = std::make_shared<const PasswordOutcome>(outcome);
    answer(req, m_pendingClose);
    pump();
}

void HttpConnection::answer(HttpRequest &req, bool close)
{
    std::vector<ChangeEvent> events;
    req.stream = this;
    m_streamClose = close;
    HttpResponse res = m_server->engine().handle(req, events);
    if (!events.empty())
        m_server->dispatch(events);
    send(res, close);
}

std::string HttpConnection::statusAndHeaders(const HttpResponse &r, bool close) const
{
    std::string out;
    out.reserve(256);
    out += "HTTP/1.1 " + std::to_string(r.status) + " " + httpReason(r.status) + "\r\n";
    if (!r.contentType.empty())
        out += "Content-Type: " + r.contentType + "\r\n";
    for (auto &[k, v] : r.headers)
        out += k + ": " + v + "\r\n";
    if (close)
        out += "Connection: close\r\n";
    return out;
}

void HttpConnection::begin(const HttpResponse &head)
{
    if (!m_socket || m_closing)
        return;
    const std::string out = statusAndHeaders(head, m_streamClose) + "Transfer-Encoding: chunked\r\n\r\n";
    m_socket->write(out.data(), qint64(out.size()));
    m_streaming = true;
}

void HttpConnection::write(std::string_view piece)
{
    if (!m_socket || !m_streaming || piece.empty())
        return;
    char size[24];
    const int n = std::snprintf(size, sizeof size, "%zx\r\n", piece.size());
    m_socket->write(size, n);
    m_socket->write(piece.data(), qint64(piece.size()));
    m_socket->write("\r\n", 2);
    // To the system now, not at the next turn of the event loop: the client
    // reads this piece while the next one is made.
    m_socket->flush();
}

void HttpConnection::end()
{
    if (!m_socket || !m_streaming)
        return;
    m_socket->write("0\r\n\r\n", 5);
    m_streaming = false;
}

void HttpConnection::send(const HttpResponse &r, bool close)
{
    if (!m_socket || m_closing)
        return;
    if (m_streaming) {
        // Failed after its head went: the client must see a cut answer,
        // never a second one in the middle of the first.
        m_streaming = false;
        m_socket->abort();
        return;
    }
    if (!r.streamed) {
        std::string out = statusAndHeaders(r, close);
        out += "Content-Length: " + std::to_string(r.body.size()) + "\r\n\r\n";
        if (r.body.size() < 16384) {
            out += r.body;
            m_socket->write(out.data(), qint64(out.size()));
        } else {
            m_socket->write(out.data(), qint64(out.size()));
            m_socket->write(r.body.data(), qint64(r.body.size()));
        }
    }
    if (close) {
        m_closing = true;
        m_buffer.clear();
        m_buffer.squeeze();
        releaseBody();
        m_timer.start(m_server->limits().requestTimeoutMs);
        QMetaObject::invokeMethod(this, &HttpConnection::pump, Qt::QueuedConnection);
    }
}

} // namespace sbserver
