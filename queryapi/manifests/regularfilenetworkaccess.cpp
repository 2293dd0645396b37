#include "queryapi/manifests/regularfilenetworkaccess.h"

#include "queryapi/wholefileread.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>

#include <utility>

namespace varentek::lvx::lvxqueryapi {

namespace {

QString accessText(const char *text)
{
    return QCoreApplication::translate("RegularFileNetworkAccess", text);
}

// The network layer's own file replies read no other host's files.
bool namesThisMachine(const QUrl &url)
{
    return url.host().isEmpty() || url.host() == QLatin1String("localhost");
}

// The URL as the network layer's own file reply gives it: no host, and the
// root for an empty path.
QUrl localUrl(const QUrl &url)
{
    QUrl local = url;
    local.setHost(QString());
    if (local.path().isEmpty())
        local.setPath(QStringLiteral("/"));
    return local;
}

// A GET of a file: URL, answered as the network layer's own file reply
// answers it (finished at once, the body and the end from the event loop, a
// file that cannot be opened failing the start), from a file opened by
// openRegularFile. What is no regular file fails from the event loop too,
// like a failure of the transfer.
class RegularFileReply : public QNetworkReply
{
public:
    RegularFileReply(const QNetworkRequest &request, QObject *parent)
        : QNetworkReply(parent)
        , m_file(localUrl(request.url()).toLocalFile())
    {
        setRequest(request);
        setUrl(localUrl(request.url()));
        setOperation(QNetworkAccessManager::GetOperation);
        QNetworkReply::open(QIODevice::ReadOnly);
        setFinished(true);

        const QString path = m_file.fileName();
        const WholeFileRead opened = openRegularFile(m_file);
        if (opened.failure == WholeFileRead::Failure::Open) {
            const bool exists = QFileInfo::exists(path);
            const NetworkError code = exists ? ContentAccessDenied : ContentNotFoundError;
            setError(code, accessText("Error opening %1: %2").arg(path, opened.cause));
            post([this, code] { emit errorOccurred(code); });
            post([this] { emit finished(); });
            return;
        }
        if (!opened.ok()) {
            post([this, message = opened.describe(path)] {
                setError(ContentOperationNotPermittedError, message);
                emit errorOccurred(ContentOperationNotPermittedError);
            });
            post([this] { emit finished(); });
            return;
        }
        const qint64 size = m_file.size();
        setHeader(QNetworkRequest::ContentLengthHeader, size);
        post([this] { emit metaDataChanged(); });
        post([this, size] { emit downloadProgress(size, size); });
        post([this] { emit readyRead(); });
        post([this] { emit finished(); });
    }

    void abort() override { close(); }

    void close() override
    {
        QNetworkReply::close();
        m_file.close();
    }

    qint64 bytesAvailable() const override
    {
        return QNetworkReply::bytesAvailable() + (m_file.isOpen() ? m_file.bytesAvailable() : 0);
    }

    bool isSequential() const override { return true; }

    qint64 size() const override { return header(QNetworkRequest::ContentLengthHeader).toLongLong(); }

protected:
    qint64 readData(char *data, qint64 maxSize) override
    {
        if (!m_file.isOpen())
            return -1;
        const qint64 read = m_file.read(data, maxSize);
        if (bytesAvailable() == 0)
            m_file.close();
        return read == 0 && bytesAvailable() == 0 ? -1 : read;
    }

private:
    // Each from the event loop, in the order posted; none after the reply
    // is gone.
    template<typename Emit>
    void post(Emit emitIt)
    {
        QMetaObject::invokeMethod(this, std::move(emitIt), Qt::QueuedConnection);
    }

    RegularFile m_file;
};

} // namespace

RegularFileNetworkAccess::RegularFileNetworkAccess(QObject *parent) : QNetworkAccessManager(parent) {}

QNetworkReply *RegularFileNetworkAccess::createRequest(Operation op, const QNetworkRequest &request,
                                                       QIODevice *outgoingData)
{
    const QUrl url = request.url();
    if (op == GetOperation && url.isLocalFile() && namesThisMachine(url))
        return new RegularFileReply(request, this);
    return QNetworkAccessManager::createRequest(op, request, outgoingData);
}

} // namespace varentek::lvx::lvxqueryapi
