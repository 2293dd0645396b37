// A stand-in for the configurator's command line and for configurators.
// Appends one line per argument and then a line "--" to the file named by
// LVX_RECORDER_FILE (when set), prints "started" on standard output and
// "note" on standard error, then:
//   LVX_RECORDER_HANG set:  sleeps until it is killed;
//   LVX_RECORDER_EXIT=<n>:  exits with n (0 otherwise).
#include <QByteArray>
#include <QFile>
#include <QThread>

#include <cstdio>
#include <cstdlib>

int main(int argc, char **argv)
{
    const QByteArray recordFile = qgetenv("LVX_RECORDER_FILE");
    if (!recordFile.isEmpty()) {
        QFile file(QString::fromLocal8Bit(recordFile));
        if (!file.open(QIODevice::WriteOnly | QIODevice::Append))
            return 9;
        for (int i = 1; i < argc; ++i)
            file.write(QByteArray(argv[i]) + '\n');
        file.write("--\n");
    }
    std::fputs("started\n", stdout);
    std::fflush(stdout);
    std::fputs("note\n", stderr);
    std::fflush(stderr);
    if (qEnvironmentVariableIsSet("LVX_RECORDER_HANG")) {
        for (;;)
            QThread::sleep(1);
    }
    return qEnvironmentVariableIntValue("LVX_RECORDER_EXIT");
}
