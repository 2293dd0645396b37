// A stand-in for the configurator's command line and for configurators.
// Appends one line per argument and then a line "--" to the file named by
// LVX_RECORDER_FILE (when set), prints "started" on standard output and
// "note" on standard error, then:
//   LVX_RECORDER_HANG set:  sleeps until it is killed;
//   LVX_RECORDER_EXIT=<n>:  exits with n (0 otherwise).
// Called as the device change ("--build <design> --set-device <a>,<b>"),
// it first saves the design naming those devices, as the configurator's
// command line does: always with LVX_RECORDER_SAVE=1, never with 0, and
// otherwise only when it is to exit with 0 or 2 and not to hang.
#include <QByteArray>
#include <QFile>
#include <QThread>
#include <QXmlStreamWriter>

#include <cstdio>
#include <cstdlib>

namespace {

void saveDesign(const QString &path, const QByteArray &devices)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        std::exit(9);
    QXmlStreamWriter xml(&file);
    xml.writeStartElement(QStringLiteral("design"));
    xml.writeAttribute(QStringLiteral("formatVersion"), QStringLiteral("1"));
    xml.writeStartElement(QStringLiteral("devices"));
    int id = 0;
    for (const QByteArray &device : devices.split(',')) {
        xml.writeEmptyElement(QStringLiteral("device"));
        xml.writeAttribute(QStringLiteral("id"), QStringLiteral("d%1").arg(++id));
        xml.writeAttribute(QStringLiteral("mpn"), QString::fromUtf8(device));
    }
    xml.writeEndElement();
    xml.writeEndElement();
}

} // namespace

int main(int argc, char **argv)
{
    const int exitCode = qEnvironmentVariableIntValue("LVX_RECORDER_EXIT");
    const QByteArray save = qgetenv("LVX_RECORDER_SAVE");
    const bool hangs = qEnvironmentVariableIsSet("LVX_RECORDER_HANG");
    if (save == "1" || (save.isEmpty() && !hangs && (exitCode == 0 || exitCode == 2))) {
        if (argc >= 5 && QByteArray(argv[1]) == "--build" && QByteArray(argv[3]) == "--set-device")
            saveDesign(QString::fromLocal8Bit(argv[2]), argv[4]);
    }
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
    if (hangs) {
        for (;;)
            QThread::sleep(1);
    }
    return exitCode;
}
