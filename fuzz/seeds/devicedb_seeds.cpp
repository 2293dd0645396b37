// Writes seed corpora from the device database tests' own documents: each
// part-file document as it is (for xml_document), packed the way the suite
// ships it (for data_file), and behind the byte that picks its reader, read
// with and without validation (for part_file).
// Usage: fuzz_devicedb_seeds <xml folder> <data file folder> <part file folder>

#include "fuzz/targets/partfilereaders.h"
#include "support/toolkit/packeddatafile.h"
#include "tests/devicedb/devicedbfixtures.h"

#include <QDir>
#include <QFile>

#include <cstdio>
#include <utility>
#include <vector>

namespace {

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s <xml folder> <data file folder> <part file folder>\n", argv[0]);
        return 2;
    }
    using namespace devicedbtest;
    const std::vector<std::pair<const char *, QByteArray>> documents = {
        {"mpclocations", mpcLocationsDocument()},
        {"connections", connectionsDocument()},
        {"woundings", woundingsDocument()},
        {"memoryprotection", memoryProtectionDocument()},
        {"memories", memoriesDocument()},
        {"ipconnectivity1", ipConnectivityDocument(1)},
        {"ipconnectivity5", ipConnectivityDocument(5)},
        {"pins1", pinsDocument(1)},
        {"pins2", pinsDocument(2)},
        {"modulepackage2", modulePackageDocument(2)},
        {"amuxbus", amuxBusDocument()},
        {"clocks3", clockLayoutDocument(3)},
        {"features", deviceFeaturesDocument()},
        {"interrupts", interruptLayoutDocument()},
        {"ipblocks", ipBlocksDocument()},
        {"triggers2", triggerLayoutDocument(2)},
        {"dsis", dsiLayoutDocument()},
    };
    const QDir xmlFolder(QString::fromLocal8Bit(argv[1]));
    const QDir dataFolder(QString::fromLocal8Bit(argv[2]));
    QDir().mkpath(xmlFolder.path());
    QDir().mkpath(dataFolder.path());
    for (const auto &[name, document] : documents)
        writeFile(xmlFolder.filePath(QString::fromLatin1(name) + QStringLiteral(".xml")), document);
    // A few are enough to show the packed form; plain files read as they are.
    writeFile(dataFolder.filePath(QStringLiteral("plain.xml")), connectionsDocument());
    writeFile(dataFolder.filePath(QStringLiteral("packed-connections.zvdata")), lvxtest::packDataFile(connectionsDocument()));
    writeFile(dataFolder.filePath(QStringLiteral("packed-features.zvdata")), lvxtest::packDataFile(deviceFeaturesDocument()));
    writeFile(dataFolder.filePath(QStringLiteral("packed-empty.zvdata")), lvxtest::packDataFile(QByteArray()));
    writeFile(dataFolder.filePath(QStringLiteral("marker-only.zvdata")), QByteArray("TARNWICKBOXDATAFILE"));

    const QDir partFolder(QString::fromLocal8Bit(argv[3]));
    QDir().mkpath(partFolder.path());
    int reader = 0;
#define LVX_SEED_PART_FILE(name, function, document, badRoot)                                          \
    for (int validate = 0; validate < 2; ++validate) {                                                  \
        const QString file = QStringLiteral(#name "-%1.bin").arg(validate ? "validated" : "read");      \
        writeFile(partFolder.filePath(file), char(reader * 2 + validate) + document);                   \
    }                                                                                                   \
    ++reader;
    LVX_PART_FILE_READERS(LVX_SEED_PART_FILE)
#undef LVX_SEED_PART_FILE
    writeFile(partFolder.filePath(QStringLiteral("pins-packed.bin")), char(11 * 2) + lvxtest::packDataFile(pinsDocument(2)));
    return 0;
}
