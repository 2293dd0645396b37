// Process interfaces past the runner in forms other than an object made or
// a static start: each is a run.
#include "tools/interfaces.h"

void boostProcess()
{
    bp::child child(bp::exe = "make");
    boost::process::system("make");
}

void qtProcess(const QString &path)
{
    const auto shared = QSharedPointer<QProcess>::create();
    runWith<>(path);
    PROCESS_CLASS process;
    Viewer().startDetached();
    const auto start = qOverload<qint64 *>(&QProcess::startDetached);
    QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

void libraryStarts(const char *pattern, wordexp_t *words)
{
    wordexp(pattern, words, 0);
    FILE *(*opener)(const char *, const char *) = &::popen;
}

// A process taken, not made, and a type of its class: whoever holds one may
// start it.
bool finishOrKill(QProcess &process, QProcess *other);
using ExitStatus = QProcess::ExitStatus;
