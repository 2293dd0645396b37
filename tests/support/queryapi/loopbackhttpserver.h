#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPair>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QString>
#include <QUrl>

#include <chrono>
#include <memory>
#include <optional>

class QTcpServer;
class QTcpSocket;

namespace lvxtest {

// One scripted answer of the loopback server.
struct ScriptedResponse
{
    enum class Ending {
        Whole,        // status, headers and the whole body, then the connection closes
        Held,         // nothing until the test calls release() for the path
        StallMidBody, // the first bytesBeforeEnding bytes of the body, then silence
        CloseMidBody, // the first bytesBeforeEnding bytes of the body, then the connection closes
        Endless,      // status and headers, then the body over and over as fast as it is taken, until the client goes
        Drip,         // status and headers, then the body a byte every dripInterval (see drip())
    };

    int status = 200;
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;
    Ending ending = Ending::Whole;
    qsizetype bytesBeforeEnding = 0;
    // The "Content-Length" sent, true or not; none: the body's own length,
    // or no header for an endless body.
    std::optional<qint64> declaredLength;
    std::chrono::milliseconds dripInterval{0};
    bool dripsForever = false;

    static ScriptedResponse ok(const QByteArray &body);
    static ScriptedResponse withStatus(int status, const QByteArray &body = {});
    // A redirect status with this "Location" header (none when it is null).
    static ScriptedResponse redirectTo(int status, const QByteArray &location);
    // This answer, sent only when released.
    ScriptedResponse held() const;
    ScriptedResponse stallAfter(qsizetype bytes) const;
    ScriptedResponse closeAfter(qsizetype bytes) const;
    ScriptedResponse endless() const;
    ScriptedResponse declaring(qint64 length) const;
    // Status and headers at once, then the body a byte every `interval` (the
    // first one after `interval`), then the connection closes: a server slow
    // enough never to trip a transfer time-out longer than `interval`.
    ScriptedResponse drip(std::chrono::milliseconds interval) const;
    // The same with no length and no end: the body over and over.
    ScriptedResponse dripForever(std::chrono::milliseconds interval) const;
};

// An HTTP/1.1 server on 127.0.0.1 (a free port) that answers GET requests
// from a script per path, for tests of the download manager and of
// everything that downloads through it. It runs on the test's thread, so
// the test's event loop (QSignalSpy::wait, waitUntil) drives both sides.
// No other network is used.
class LoopbackHttpServer : public QObject
{
public:
    enum class Transport { Plain, Tls };

    // The Tls server presents the self-signed test certificate of tls/.
    explicit LoopbackHttpServer(Transport transport = Transport::Plain);
    ~LoopbackHttpServer() override;

    bool isListening() const;
    QString errorString() const;
    // "http(s)://127.0.0.1:<port>" followed by `path`.
    QUrl url(const QString &path) const;

    // The answers to the requests of `path` (query ignored), in turn; the
    // last one repeats. An unscripted path answers 404.
    void script(const QString &path, const QList<ScriptedResponse> &responses);
    // Sends the answers held for `path`.
    void release(const QString &path);
    int requestCount(const QString &path) const;
    int heldCount(const QString &path) const;
    // Drips sent whole; one that drips forever never counts.
    int dripsEnded() const { return m_dripsEnded; }

    // The test certificate, and the default client configuration extended
    // to trust it.
    static QSslCertificate testCertificate();
    static bool tlsAvailable();

private:
    struct Held
    {
        QTcpSocket *socket;
        ScriptedResponse response;
    };

    void acceptConnections();
    void readRequest(QTcpSocket *socket);
    void answer(QTcpSocket *socket, const ScriptedResponse &response);
    void sendEndlessly(QTcpSocket *socket, const QByteArray &body);
    void startDrip(QTcpSocket *socket, const ScriptedResponse &response);

    std::unique_ptr<QTcpServer> m_server;
    QString m_scheme;
    QHash<QString, QList<ScriptedResponse>> m_scripts;
    QHash<QString, int> m_requestCounts;
    QHash<QString, QList<Held>> m_held;
    QHash<QTcpSocket *, QByteArray> m_buffers;
    int m_dripsEnded = 0;
};

// For one scope the process-wide default TLS configuration, which every new
// request starts from, also trusts the test certificate.
class TrustTestCertificate
{
public:
    TrustTestCertificate();
    ~TrustTestCertificate();

    TrustTestCertificate(const TrustTestCertificate &) = delete;
    TrustTestCertificate &operator=(const TrustTestCertificate &) = delete;

private:
    QSslConfiguration m_saved;
};

} // namespace lvxtest
