#pragma once

#include <QString>

namespace lvxtest {

// Counts how often one file is opened, as the kernel reports it (inotify):
// a test sees how often the code reads a file with no seam in that code.
class FileOpens
{
public:
    explicit FileOpens(const QString &path);
    ~FileOpens();

    FileOpens(const FileOpens &) = delete;
    FileOpens &operator=(const FileOpens &) = delete;

    bool isWatching() const { return m_watch >= 0; }

    // The opens since the last call (or since the watch began).
    int take();

private:
    int m_fd = -1;
    int m_watch = -1;
};

} // namespace lvxtest
