// A stand-in for a configurator's command-line generator, run as
//   lvx_cligen_helper --config <file> --output-dir <folder> [--clean]
// It records its arguments, one per line, in <folder>/cligen-arguments.txt
// (the folder is made when missing), then follows the lines of the
// configuration file in order:
//   out=<text>         prints the text and a line feed on standard output
//   err=<text>         the same on standard error
//   utf8=<count>       prints <count> times "é" in pieces of an odd number of
//                      bytes with short pauses, so that characters straddle reads
//   sleep=<ms>         sleeps
//   exit=<code>        exits with the code
// It exits with 0 at the end of the file, and with 9 when the file cannot be read.
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QThread>

#include <cstdio>
#include <cstdlib>

#include <unistd.h>

namespace {

void writeAll(int fd, const QByteArray &bytes)
{
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t written = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (written <= 0)
            std::exit(8);
        done += written;
    }
}

void writeUtf8Pieces(qsizetype count)
{
    const QByteArray text = QByteArray("\xc3\xa9").repeated(count);
    constexpr qsizetype pieceSize = 4095;
    for (qsizetype offset = 0; offset < text.size(); offset += pieceSize) {
        writeAll(STDOUT_FILENO, text.mid(offset, pieceSize));
        // A pause, so that the reader most likely takes each piece apart.
        QThread::msleep(5);
    }
}

QString optionValue(const QStringList &arguments, const QString &option)
{
    const qsizetype index = arguments.indexOf(option);
    return index >= 0 && index + 1 < arguments.size() ? arguments.at(index + 1) : QString();
}

} // namespace

int main(int argc, char **argv)
{
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);

    const QString outputFolder = optionValue(arguments, QStringLiteral("--output-dir"));
    if (!outputFolder.isEmpty() && QDir().mkpath(outputFolder)) {
        QFile record(QDir(outputFolder).filePath(QStringLiteral("cligen-arguments.txt")));
        if (record.open(QIODevice::WriteOnly))
            record.write((arguments.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8());
    }

    QFile config(optionValue(arguments, QStringLiteral("--config")));
    if (!config.open(QIODevice::ReadOnly)) {
        writeAll(STDERR_FILENO, "cannot read the configuration file\n");
        return 9;
    }
    for (const QByteArray &line : config.readAll().split('\n')) {
        const qsizetype equals = line.indexOf('=');
        if (equals < 0)
            continue;
        const QByteArray key = line.left(equals);
        const QByteArray value = line.mid(equals + 1);
        if (key == "out")
            writeAll(STDOUT_FILENO, value + '\n');
        else if (key == "err")
            writeAll(STDERR_FILENO, value + '\n');
        else if (key == "utf8")
            writeUtf8Pieces(value.toLongLong());
        else if (key == "sleep")
            QThread::msleep(value.toULong());
        else if (key == "exit")
            return value.toInt();
    }
    return 0;
}
