/*
 * Answers HTTP requests on the loopback address from a script set per path. A socket goes from
 * acceptConnections() to readRequest(), which gathers bytes until the blank line and picks the
 * answer by the path's request count; answer() then writes it, itself or through startDrip() or
 * sendEndlessly(), unless it is held until release(). m_buffers keeps the input read so far, and
 * its keys tell which sockets are still connected. The work is driven by socket and timer signals,
 * so the thread's event loop must run.
 */
#include "support/queryapi/loopbackhttpserver.h"

#include <QFile>
#include <QHostAddress>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

namespace lvxtest {

namespace {

QByteArray readTlsFile(const char *name)
{
    QFile file(QStringLiteral(LVX_LOOPBACK_TLS_DIR "/") + QLatin1String(name));
    // A file that can't be opened gives an empty array and no error, so the certificate or key
    // made from it is null.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 200: return "OK";
    case 204: return "No Content";
    case 206: return "Partial Content";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 303: return "See Other";
    case 307: return "Temporary Redirect";
    case 308: return "Permanent Redirect";
    case 404: return "Not Found";
    case 408: return "Request Timeout";
    case 500: return "Internal Server Error";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    case 504: return "Gateway Timeout";
    // Keeps the status line well formed for other codes: 418 is sent as "HTTP/1.1 418 Status".
    default: return "Status";
    }
}

} // namespace

ScriptedResponse ScriptedResponse::ok(const QByteArray &body)
{
    return withStatus(200, body);
}

ScriptedResponse ScriptedResponse::withStatus(int status, const QByteArray &body)
{
    ScriptedResponse response;
    response.status = status;
    response.body = body;
    return response;
}

ScriptedResponse ScriptedResponse::redirectTo(int status, const QByteArray &location)
{
    ScriptedResponse response = withStatus(status, "moved");
    // Tests for null, not for empty: an empty but non-null location still sends a "Location"
    // header without a value.
    if (!location.isNull())
        response.headers.append({"Location", location});
    return response;
}

ScriptedResponse ScriptedResponse::held() const
{
    ScriptedResponse response = *this;
    // There is one ending per response, so the last modifier in a chain wins: stallAfter(4).held()
    // is held and, once released, sent whole.
    response.ending = Ending::Held;
    return response;
}

ScriptedResponse ScriptedResponse::stallAfter(qsizetype bytes) const
{
    ScriptedResponse response = *this;
    response.ending = Ending::StallMidBody;
    // The header still declares the whole body: with 10 bytes and stallAfter(4) the client is
    // promised 10 and gets 4. A count above the body's size sends all of it.
    response.bytesBeforeEnding = bytes;
    return response;
}

ScriptedResponse ScriptedResponse::closeAfter(qsizetype bytes) const
{
    ScriptedResponse response = *this;
    response.ending = Ending::CloseMidBody;
    response.bytesBeforeEnding = bytes;
    return response;
}

ScriptedResponse ScriptedResponse::endless() const
{
    ScriptedResponse response = *this;
    response.ending = Ending::Endless;
    return response;
}

ScriptedResponse ScriptedResponse::declaring(qint64 length) const
{
    ScriptedResponse response = *this;
    // Leaves the ending alone, so it combines with the others, except for drips: startDrip() works
    // out its own length.
    response.declaredLength = length;
    return response;
}

ScriptedResponse ScriptedResponse::drip(std::chrono::milliseconds interval) const
{
    ScriptedResponse response = *this;
    response.ending = Ending::Drip;
    response.dripInterval = interval;
    return response;
}

ScriptedResponse ScriptedResponse::dripForever(std::chrono::milliseconds interval) const
{
    ScriptedResponse response = drip(interval);
    response.dripsForever = true;
    return response;
}

LoopbackHttpServer::LoopbackHttpServer(Transport transport)
{
    if (transport == Transport::Tls) {
        // Configured through its own type before it moves into m_server, because
        // setSslConfiguration() is not a member of QTcpServer. This also comes before listen(), so
        // the first handshake already has the certificate and key.
        auto server = std::make_unique<QSslServer>();
        QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
        configuration.setLocalCertificate(testCertificate());
        configuration.setPrivateKey(QSslKey(readTlsFile("loopback-key.pem"), QSsl::Rsa));
        configuration.setPeerVerifyMode(QSslSocket::VerifyNone);
        server->setSslConfiguration(configuration);
        m_server = std::move(server);
        m_scheme = QStringLiteral("https");
    } else {
        m_server = std::make_unique<QTcpServer>();
        m_scheme = QStringLiteral("http");
    }
    // A TLS connection becomes pending only once its handshake is done, after
    // newConnection.
    connect(m_server.get(), &QTcpServer::pendingConnectionAvailable, this, &LoopbackHttpServer::acceptConnections);
    // Port 0 lets the system pick a free port, which url() reads back. A failure is not reported
    // here; isListening() and errorString() tell of it.
    m_server->listen(QHostAddress::LocalHost, 0);
}

LoopbackHttpServer::~LoopbackHttpServer()
{
    for (auto it = m_buffers.cbegin(); it != m_buffers.cend(); ++it) {
        // abort() emits disconnected at once, and that handler removes the socket from m_buffers,
        // the hash this loop walks. Cutting the connections first keeps the iterator valid.
        disconnect(it.key(), nullptr, this, nullptr);
        it.key()->abort();
    }
}

bool LoopbackHttpServer::isListening() const
{
    return m_server->isListening();
}

QString LoopbackHttpServer::errorString() const
{
    return m_server->errorString();
}

QUrl LoopbackHttpServer::url(const QString &path) const
{
    return QUrl(QStringLiteral("%1://127.0.0.1:%2%3").arg(m_scheme).arg(m_server->serverPort()).arg(path));
}

void LoopbackHttpServer::script(const QString &path, const QList<ScriptedResponse> &responses)
{
    m_scripts.insert(path, responses);
}

void LoopbackHttpServer::release(const QString &path)
{
    // Taken out of the hash before anything is sent, so heldCount() is 0 from here on and a second
    // release() sends nothing twice.
    const QList<Held> held = m_held.take(path);
    for (const Held &entry : held) {
        ScriptedResponse response = entry.response;
        response.ending = ScriptedResponse::Ending::Whole;
        // The client may have gone while its answer was held, and the socket been deleted. The
        // pointer is therefore only looked up as a key, and used if it is still there.
        if (m_buffers.contains(entry.socket))
            answer(entry.socket, response);
    }
}

int LoopbackHttpServer::requestCount(const QString &path) const
{
    return m_requestCounts.value(path);
}

int LoopbackHttpServer::heldCount(const QString &path) const
{
    // Also counts answers whose client has gone since, as a disconnect does not touch m_held.
    return static_cast<int>(m_held.value(path).size());
}

QSslCertificate LoopbackHttpServer::testCertificate()
{
    return QSslCertificate(readTlsFile("loopback-cert.pem"), QSsl::Pem);
}

bool LoopbackHttpServer::tlsAvailable()
{
    return QSslSocket::supportsSsl();
}

void LoopbackHttpServer::acceptConnections()
{
    // Loops until no connection is left, since several may be waiting when the signal is handled.
    while (QTcpSocket *socket = m_server->nextPendingConnection()) {
        socket->setParent(this);
        socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        m_buffers.insert(socket, QByteArray());
        connect(socket, &QIODevice::readyRead, this, [this, socket] { readRequest(socket); });
        connect(socket, &QAbstractSocket::disconnected, this, [this, socket] {
            m_buffers.remove(socket);
            socket->deleteLater();
        });
        // Bytes that arrived before readyRead was connected raise no signal for this handler, so
        // they are read by hand; otherwise a request that came whole could wait forever.
        if (socket->bytesAvailable() > 0)
            readRequest(socket);
    }
}

// Runs for each chunk that arrives. An incomplete header stays in the buffer and the next call
// goes on from there.
void LoopbackHttpServer::readRequest(QTcpSocket *socket)
{
    QByteArray &buffer = m_buffers[socket];
    buffer += socket->readAll();
    const qsizetype end = buffer.indexOf("\r\n\r\n");
    if (end < 0)
        return;
    const QList<QByteArray> requestLine = buffer.left(buffer.indexOf("\r\n")).split(' ');
    buffer.remove(0, end + 4);
    // "GET /a?b=1 HTTP/1.1" gives "/a": the target is the second word, and path() drops the query.
    // A line without a second word counts under an empty path.
    const QString path = requestLine.size() > 1 ? QUrl(QString::fromUtf8(requestLine[1])).path() : QString();
    // Counted before the script is looked up, so requestCount() also covers requests that end in
    // 404.
    const int count = ++m_requestCounts[path];
    const QList<ScriptedResponse> responses = m_scripts.value(path);
    if (responses.isEmpty()) {
        answer(socket, ScriptedResponse::withStatus(404, "not found"));
        return;
    }
    // The count starts at 1. With two scripted answers, requests 1, 2 and 3 take indexes 0, 1 and
    // 1.
    const ScriptedResponse &response = responses[std::min<qsizetype>(count, responses.size()) - 1];
    if (response.ending == ScriptedResponse::Ending::Held)
        m_held[path].append({socket, response});
    else
        answer(socket, response);
}

void LoopbackHttpServer::answer(QTcpSocket *socket, const ScriptedResponse &response)
{
    if (response.ending == ScriptedResponse::Ending::Drip) {
        startDrip(socket, response);
        return;
    }
    QByteArray head = "HTTP/1.1 " + QByteArray::number(response.status) + ' ' + reasonPhrase(response.status) + "\r\n";
    for (const auto &[name, value] : response.headers)
        head += name + ": " + value + "\r\n";
    // A declared length wins over everything, even for an endless body, which otherwise goes out
    // without the header.
    if (response.declaredLength)
        head += "Content-Length: " + QByteArray::number(*response.declaredLength) + "\r\n";
    else if (response.ending != ScriptedResponse::Ending::Endless)
        head += "Content-Length: " + QByteArray::number(response.body.size()) + "\r\n";
    head += "Connection: close\r\n\r\n";
    switch (response.ending) {
    case ScriptedResponse::Ending::Endless:
        socket->write(head);
        sendEndlessly(socket, response.body);
        return;
    case ScriptedResponse::Ending::StallMidBody:
        // The socket stays open on purpose: the client has to give up by itself.
        socket->write(head + response.body.left(response.bytesBeforeEnding));
        return;
    case ScriptedResponse::Ending::CloseMidBody:
        socket->write(head + response.body.left(response.bytesBeforeEnding));
        // Closes only after the bytes written above have gone out, so the client gets the promised
        // part before the end.
        socket->disconnectFromHost();
        return;
    default:
        socket->write(head + response.body);
        socket->disconnectFromHost();
        return;
    }
}

void LoopbackHttpServer::sendEndlessly(QTcpSocket *socket, const QByteArray &body)
{
    // Kept a little ahead of the socket, so that the client never waits and
    // the server holds no more than that.
    constexpr qsizetype ahead = 256 * 1024;
    // Doubled up to at least 64 KiB so that small bodies don't cost a write per few bytes. It
    // stays a whole number of copies: a 3-byte body grows to 98304 bytes, and the repeats join
    // without a seam.
    QByteArray piece = body.isEmpty() ? QByteArray("x") : body;
    while (piece.size() < ahead / 4)
        piece += piece;
    // Refills whenever the socket has passed some bytes on. The state check also ends the loop:
    // writes to a closed socket don't raise bytesToWrite(), so without it the loop would not stop.
    const auto topUp = [socket, piece] {
        while (socket->state() == QAbstractSocket::ConnectedState && socket->bytesToWrite() < ahead)
            socket->write(piece);
    };
    connect(socket, &QIODevice::bytesWritten, socket, topUp);
    topUp();
}

void LoopbackHttpServer::startDrip(QTcpSocket *socket, const ScriptedResponse &response)
{
    QByteArray head = "HTTP/1.1 " + QByteArray::number(response.status) + ' ' + reasonPhrase(response.status) + "\r\n";
    for (const auto &[name, value] : response.headers)
        head += name + ": " + value + "\r\n";
    // Without a length the body ends where the connection does: never.
    if (!response.dripsForever)
        head += "Content-Length: " + QByteArray::number(response.body.size()) + "\r\n";
    socket->write(head + "Connection: close\r\n\r\n");
    // The socket's child: a client that goes away ends the drip.
    auto *timer = new QTimer(socket);
    timer->setInterval(response.dripInterval);
    // The lambda owns its copy of the response and its counter `sent`, hence mutable. A sized drip
    // closes one tick after its last byte: 3 bytes at 10 ms go out at about 10, 20 and 30 ms, and
    // the connection closes at 40.
    connect(timer, &QTimer::timeout, socket, [this, socket, timer, response, sent = qsizetype(0)]() mutable {
        // The check for an empty body comes first, as it also keeps the modulo below from dividing
        // by zero.
        if (response.body.isEmpty() || (!response.dripsForever && sent >= response.body.size())) {
            timer->stop();
            ++m_dripsEnded;
            socket->disconnectFromHost();
            return;
        }
        // The modulo matters for drips without an end: "ab" goes out as a, b, a, b and so on.
        socket->write(response.body.mid(sent++ % response.body.size(), 1));
    });
    timer->start();
}

TrustTestCertificate::TrustTestCertificate()
    : m_saved(QSslConfiguration::defaultConfiguration())
{
    QSslConfiguration trusting = m_saved;
    trusting.addCaCertificate(LoopbackHttpServer::testCertificate());
    QSslConfiguration::setDefaultConfiguration(trusting);
}

TrustTestCertificate::~TrustTestCertificate()
{
    // Puts back the whole saved configuration, so a change made to the default during the scope is
    // lost, and nested scopes must end in reverse order.
    QSslConfiguration::setDefaultConfiguration(m_saved);
}

} // namespace lvxtest
