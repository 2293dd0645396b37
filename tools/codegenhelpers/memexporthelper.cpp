// A stand-in for a tool's memory-export program, run as
//   lvx_memexport_helper --config <file> --output <file>
// It follows the lines of the configuration file in order:
//   record=<path>        writes its arguments, one per line, to the path
//   external=<id>        adds an external memory with the ID
//   external=<id>*<n>    adds n external memories "<id>0" to "<id><n-1>"
//   physical=<id>        adds a physical memory with the ID
//   invalid              writes text that is no memories file instead
//   out=<text>           prints the text and a line feed on standard output
//   exit=<code>          exits with the code at once, writing nothing
//   hang                 waits until it is killed
//   edit=<line>          appends the line to the configuration file, unless
//                        a line of it is that already, and sets the file's
//                        time one second on: an edit made while it runs
// At the end of the file it writes the memories as a memories file to the
// output path and exits with 0; with 9 when the configuration file cannot be
// read, with 8 when the output cannot be written. It lifts a file size limit
// that it inherits, so that a test can make its caller's writes fail alone.
#include "devicedb/views/memories.h"

#include <QByteArray>
#include <QDateTime>
#include <QFile>
#include <QStringList>
#include <QThread>
#include <QXmlStreamWriter>

#include <cstdio>
#include <memory>

#include <sys/resource.h>

using namespace norda::config_toolkit::devicedb::viewhobto::memory;

namespace {

constexpr quint64 memorySize = 0x1000;
const QString reservationId = QStringLiteral("external");

QString optionValue(const QStringList &arguments, const QString &option)
{
    const qsizetype index = arguments.indexOf(option);
    return index >= 0 && index + 1 < arguments.size() ? arguments.at(index + 1) : QString();
}

class MemoryList
{
public:
    void addExternal(const QString &memoryId)
    {
        auto memory = std::make_shared<ZvHwExternalMemory>();
        fill(*memory, memoryId);
        memory->reservationId = reservationId;
        memory->offset = memorySize * quint64(m_externalCount++);
        m_memories.insert(memoryId, std::move(memory));
    }
    void addPhysical(const QString &memoryId)
    {
        auto memory = std::make_shared<ZvHwPhysicalMemory>();
        fill(*memory, memoryId);
        m_memories.insert(memoryId, std::move(memory));
    }
    ZvHwMemories record() const
    {
        ZvHwReservationMap reservations;
        auto reservation = std::make_shared<ZvHwExternalReservation>();
        reservation->reservationId = reservationId;
        reservation->size = memorySize * quint64(qMax(m_externalCount, 1));
        reservations.insert(reservationId, std::move(reservation));
        return ZvHwMemories(QStringLiteral("Exported memories"), m_memories, reservations, {}, {});
    }

private:
    static void fill(ZvHwMemoryBase &memory, const QString &memoryId)
    {
        memory.memoryId = memoryId;
        memory.displayName = memoryId;
        memory.description = QStringLiteral("Exported");
        memory.size = memorySize;
    }

    ZvHwMemoryMap m_memories;
    int m_externalCount = 0;
};

bool writeOutput(const QString &path, const MemoryList &memories, bool invalid)
{
    QFile output(path);
    if (!output.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    if (invalid)
        return output.write("this is no memories file\n") > 0;
    QXmlStreamWriter writer(&output);
    writer.setAutoFormatting(true);
    writeMemoriesFile(writer, memories.record());
    return !writer.hasError();
}

void editConfiguration(const QString &path, const QByteArray &line)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite))
        return;
    const QDateTime modified = file.fileTime(QFileDevice::FileModificationTime);
    if (file.readAll().split('\n').contains(line))
        return;
    file.write(line + '\n');
    file.flush();
    file.setFileTime(modified.addSecs(1), QFileDevice::FileModificationTime);
}

} // namespace

int main(int argc, char **argv)
{
    rlimit sizeLimit{};
    if (::getrlimit(RLIMIT_FSIZE, &sizeLimit) == 0) {
        sizeLimit.rlim_cur = sizeLimit.rlim_max;
        ::setrlimit(RLIMIT_FSIZE, &sizeLimit);
    }

    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);

    QFile config(optionValue(arguments, QStringLiteral("--config")));
    if (!config.open(QIODevice::ReadOnly)) {
        std::fputs("cannot read the configuration file\n", stderr);
        return 9;
    }
    MemoryList memories;
    bool invalid = false;
    for (const QByteArray &line : config.readAll().split('\n')) {
        const qsizetype equals = line.indexOf('=');
        const QByteArray key = equals < 0 ? line.trimmed() : line.left(equals);
        const QString value = equals < 0 ? QString() : QString::fromUtf8(line.mid(equals + 1));
        if (key == "record") {
            QFile record(value);
            if (record.open(QIODevice::WriteOnly | QIODevice::Truncate))
                record.write((arguments.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8());
        } else if (key == "external") {
            const qsizetype star = value.indexOf(QLatin1Char('*'));
            if (star < 0) {
                memories.addExternal(value);
            } else {
                const int count = value.mid(star + 1).toInt();
                for (int i = 0; i < count; ++i)
                    memories.addExternal(value.left(star) + QString::number(i));
            }
        } else if (key == "physical") {
            memories.addPhysical(value);
        } else if (key == "invalid") {
            invalid = true;
        } else if (key == "out") {
            std::printf("%s\n", value.toUtf8().constData());
            std::fflush(stdout);
        } else if (key == "exit") {
            return value.toInt();
        } else if (key == "edit") {
            editConfiguration(config.fileName(), value.toUtf8());
        } else if (key == "hang") {
            for (;;)
                QThread::sleep(60);
        }
    }
    return writeOutput(optionValue(arguments, QStringLiteral("--output")), memories, invalid) ? 0 : 8;
}
