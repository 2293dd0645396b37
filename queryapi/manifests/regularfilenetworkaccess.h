#pragma once

#include <QNetworkAccessManager>

namespace varentek::lvx::lvxqueryapi {

// The network layer of the download manager. A file: URL on this machine is
// read only from a regular file, opened without blocking: the network
// layer's own file replies open by name and would block for good on a named
// pipe and read a device without end. A regular file is answered as they
// answer it; anything else (a pipe, a device, a socket, a folder) fails its
// reply from the event loop with "Cannot read '<path>': not a regular file".
// Every other request goes to the network layer.
class RegularFileNetworkAccess : public QNetworkAccessManager
{
    Q_OBJECT

public:
    explicit RegularFileNetworkAccess(QObject *parent = nullptr);

protected:
    QNetworkReply *createRequest(Operation op, const QNetworkRequest &request,
                                 QIODevice *outgoingData = nullptr) override;
};

} // namespace varentek::lvx::lvxqueryapi
