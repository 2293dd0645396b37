#pragma once

#include <QString>

namespace lvx::standin {

// The server's log: one line per event, appended to a file that clients can
// ask for (logFileName). Several servers may share the file; each line names
// the process.
class ServerLog
{
public:
    explicit ServerLog(QString path);

    // The default place: "lvx/tesserad.log" in the user's cache folder;
    // empty, and nothing written, without one whose name is text.
    static QString defaultPath();

    const QString& path() const { return m_path; }
    void write(const QString& line) const;

private:
    QString m_path;
};

} // namespace lvx::standin
