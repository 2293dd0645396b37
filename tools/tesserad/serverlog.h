#pragma once

#include <QString>

#include <functional>

namespace lvx::standin {

// The server's log: one line per event, appended to a file that clients can
// ask for (logFileName). Several servers may share the file; each line names
// the process.
class ServerLog
{
public:
    // The log keeps within a budget, however many servers run: once it holds
    // this many bytes, it moves to "<log>.1" (replacing the one before) and a
    // new log begins, so the two take at most twice this and a line.
    static constexpr qint64 kRotateAtBytes = 1024 * 1024;
    // The most bytes of one line's text; the rest of a longer one is left out.
    static constexpr qsizetype kMostLineBytes = 4096;

    explicit ServerLog(QString path);

    // The default place: "lvx/tesserad.log" in the user's cache folder;
    // empty, and nothing written, without one whose name is text.
    static QString defaultPath();

    const QString& path() const { return m_path; }
    // Where the former log goes: "<log>.1".
    QString formerPath() const { return m_path + QStringLiteral(".1"); }
    void write(const QString& line) const;

    // Called once a full log is found still at its name, before it moves;
    // for tests that let another server write in between. Empty: none.
    static void setRotateHookForTesting(std::function<void()> hook);

private:
    // Moves the full log, open as `fd`, to formerPath(), unless another
    // server is moving it now.
    void rotateIfStillNamed(int fd) const;

    QString m_path;
};

} // namespace lvx::standin
