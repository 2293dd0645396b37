#pragma once

#include <QObject>

namespace varentek::lvx::lvxqueryapi {

class Logger;

// HTTP downloads of manifests and pages. For now it holds its logger and the
// verbosity of its DEBUG messages; the downloads come with the manifest
// sources.
class DownloadManager : public QObject
{
    Q_OBJECT

public:
    // `logger` must outlive the manager.
    explicit DownloadManager(Logger *logger, QObject *parent = nullptr);
    ~DownloadManager() override;

    int debugVerbosity() const { return m_debugVerbosity; }
    void setDebugVerbosity(int verbosity) { m_debugVerbosity = verbosity; }

private:
    Logger *m_logger;
    int m_debugVerbosity = 0;
};

} // namespace varentek::lvx::lvxqueryapi
