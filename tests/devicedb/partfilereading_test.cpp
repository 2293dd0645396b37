#include "devicedb/readers/connectionsreader.h"
#include "devicedb/readers/ipconnectivityreader.h"
#include "devicedb/readers/modulepackagereader.h"
#include "devicedb/readers/mpclocationsreader.h"
#include "devicedb/readers/woundingsreader.h"
#include "support/foundation/temptree.h"
#include "tests/devicedb/devicedbfixtures.h"
#include "tests/support/toolkit/outsidefiles.h"
#include "tests/support/toolkit/packeddatafile.h"
#include "toolkit/datafilereader.h"
#include "toolkit/xmlparseexception.h"

#include <QFile>
#include <QtEndian>

#include <gtest/gtest.h>
#include <zlib.h>

#include <sys/stat.h>

#include <functional>

using namespace norda::config_toolkit;
using namespace norda::config_toolkit::devicedb;
using varentek::lvx::shared_toolkit::xml_utils::XmlParseException;

namespace {

// The file's path and the outcome of one reader, reduced to what the frame
// decides.
struct FrameOutcome
{
    bool hasValue = false;
    ZvStatus status = successStatus();
};

using FrameReader = std::function<FrameOutcome(const QString &path, bool validate)>;

template<typename Model>
FrameOutcome outcomeOf(const ZvPartFileResult<Model> &result)
{
    return {result.hasValue() && result.value() != nullptr, result.status()};
}

FrameOutcome readAsMpcLocations(const QString &path, bool validate)
{
    return outcomeOf(readMpcLocationsFile(path, validate));
}

FrameOutcome readAsConnections(const QString &path, bool validate)
{
    return outcomeOf(readConnectionsFile(path, validate));
}

FrameOutcome readAsIpConnectivity(const QString &path, bool validate)
{
    return outcomeOf(readIpConnectivityFile(path, validate));
}

FrameOutcome readAsWoundings(const QString &path, bool validate)
{
    return outcomeOf(readChipResourceWoundingsFile(path, validate));
}

// A gzip stream of more zero bytes than a data file may inflate to: one
// megabyte of zeros compressed once and flushed so that it stands alone,
// repeated, then an empty last block and the trailer.
QByteArray inflationBomb(qsizetype inflatedSize)
{
    const QByteArray zeros(1 << 20, '\0');
    z_stream stream{};
    if (deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, 15 + 16, 9, Z_DEFAULT_STRATEGY) != Z_OK)
        return {};
    const auto compressed = [&] {
        QByteArray out(1 << 16, Qt::Uninitialized);
        stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(zeros.constData()));
        stream.avail_in = uInt(zeros.size());
        stream.next_out = reinterpret_cast<Bytef *>(out.data());
        stream.avail_out = uInt(out.size());
        const bool flushed = deflate(&stream, Z_FULL_FLUSH) == Z_OK && stream.avail_in == 0 && stream.avail_out > 0;
        out.truncate(flushed ? out.size() - qsizetype(stream.avail_out) : 0);
        return out;
    };
    QByteArray bomb = compressed(); // with the gzip header
    const QByteArray repeated = compressed();
    deflateEnd(&stream);
    if (bomb.isEmpty() || repeated.isEmpty())
        return {};
    const qsizetype megabytes = (inflatedSize + zeros.size() - 1) / zeros.size();
    bomb += repeated.repeated(megabytes - 1);
    bomb += QByteArray("\x03\x00", 2); // an empty last block of fixed codes

    const uLong zerosCrc = crc32(0, reinterpret_cast<const Bytef *>(zeros.constData()), uInt(zeros.size()));
    uLong crc = crc32(0, nullptr, 0);
    for (qsizetype i = 0; i < megabytes; ++i)
        crc = crc32_combine(crc, zerosCrc, z_off_t(zeros.size()));
    const quint32 trailer[] = {qToLittleEndian(quint32(crc)), qToLittleEndian(quint32(megabytes * zeros.size()))};
    bomb.append(reinterpret_cast<const char *>(trailer), sizeof trailer);
    return bomb;
}

struct FrameCase
{
    const char *name;
    QByteArray file;
    bool validate;
    bool succeeds;
    // The whole message, with %1 standing for the file's path; empty: not
    // compared (the XML library's own validation texts).
    QString message;
};

void runFrameCases(const FrameReader &read, const std::vector<FrameCase> &cases)
{
    lvx_test::TempTree tree;
    for (const FrameCase &c : cases) {
        SCOPED_TRACE(c.name);
        const QString name = QString::fromLatin1(c.name).replace(u' ', u'_') + QStringLiteral(".zvdata");
        const QString path = tree.writeFile(name, c.file);
        const FrameOutcome outcome = read(path, c.validate);
        EXPECT_EQ(outcome.hasValue, c.succeeds);
        EXPECT_EQ(outcome.status.isSuccess(), c.succeeds);
        if (!c.succeeds) {
            EXPECT_EQ(outcome.status.code(), -1);
        }
        if (!c.message.isEmpty()) {
            EXPECT_EQ(outcome.status.message(), QString(c.message).replace(QLatin1String("%1"), path));
        } else if (c.succeeds) {
            EXPECT_EQ(outcome.status.message(), QStringLiteral("Success!"));
        }
    }
}

// Ten levels of ten references each: ten billion characters if expanded.
QByteArray entityExpansion()
{
    QByteArray declarations = "<!ENTITY e0 \"0123456789\">";
    for (int level = 1; level <= 10; ++level) {
        declarations += "<!ENTITY e" + QByteArray::number(level) + " \"";
        for (int i = 0; i < 10; ++i)
            declarations += "&e" + QByteArray::number(level - 1) + ";";
        declarations += "\">";
    }
    return "<!DOCTYPE MpcLocations [" + declarations
        + "]><MpcLocations><MpcLocation mpcId=\"&e10;\" location=\"a[0]\"/></MpcLocations>";
}

QByteArray damagedPack(const QByteArray &document)
{
    const QByteArray packed = lvxtest::packDataFile(document);
    return packed.left(packed.size() - 12);
}

} // namespace

TEST(PartFileFrame, SingleSchemaFrame)
{
    const QByteArray valid = devicedbtest::mpcLocationsDocument();
    const QByteArray invalid = QByteArray(valid).replace("xml_version=\"1\"", "xml_version=\"one\"");
    const QByteArray truncated = QByteArray(valid).replace("</MpcLocations>", "</MpcLocation>");
    runFrameCases(readAsMpcLocations,
                  {
                      {"plain", valid, false, true, {}},
                      {"plain validated", valid, true, true, {}},
                      {"invalid read", invalid, false, true, {}},
                      {"invalid validated", invalid, true, false, {}},
                      {"packed read", lvxtest::packDataFile(valid), false, true, {}},
                      // The schema sees the file as stored.
                      {"packed validated", lvxtest::packDataFile(valid), true, false, {}},
                      {"corrupt pack", damagedPack(valid), false, false, "%1: File failed to decompress."},
                      {"wrong root", "<MpcLocation mpcId=\"a\" location=\"b[0]\"/>", false, false,
                       "%1(1,40): Unrecognized element MpcLocation"},
                      {"syntax error", truncated, false, false, "%1(5,14): Opening and ending tag mismatch."},
                      {"empty file", "", false, false, "%1(1,0): Premature end of document."},
                      // Nothing outside the file is read, and entities do not grow without bound.
                      {"external entity",
                       "<!DOCTYPE MpcLocations [<!ENTITY x SYSTEM \"file:///etc/hostname\">]>"
                       "<MpcLocations><MpcLocation mpcId=\"&x;\" location=\"a[0]\"/></MpcLocations>",
                       false, false, {}},
                      {"entity expansion", entityExpansion(), false, false, {}},
                  });
}

TEST(PartFileFrame, SchemaSetFrame)
{
    const QByteArray valid = devicedbtest::connectionsDocument();
    const QByteArray invalid = QByteArray(valid).replace("wire=\"1\"", "wire=\"one\"");
    runFrameCases(readAsConnections,
                  {
                      {"plain", valid, false, true, {}},
                      {"plain validated", valid, true, true, {}},
                      {"invalid read", invalid, false, true, {}},
                      {"invalid validated", invalid, true, false, {}},
                      {"packed read", lvxtest::packDataFile(valid), false, true, {}},
                      {"packed validated", lvxtest::packDataFile(valid), true, false, {}},
                      {"corrupt pack", damagedPack(valid), false, false, "%1: File failed to decompress."},
                      {"other namespace", "<Connections xmlns=\"urn:other\"/>", false, false,
                       "%1(1,32): Unsupported version urn:other"},
                      {"no namespace", "<Connections/>", false, false, "%1(1,14): Unsupported version "},
                  });
}

TEST(PartFileFrame, ExceptionFrame)
{
    const QByteArray valid = devicedbtest::ipConnectivityDocument(5);
    const QByteArray invalid = QByteArray(valid).replace(" display_name=\"Timer\"", "");
    runFrameCases(readAsIpConnectivity,
                  {
                      {"plain", valid, false, true, {}},
                      {"plain validated", valid, true, true, {}},
                      {"invalid read", invalid, false, true, {}},
                      {"invalid validated", invalid, true, false, {}},
                      {"packed read", lvxtest::packDataFile(valid), false, true, {}},
                      // The bytes are validated once unpacked.
                      {"packed validated", lvxtest::packDataFile(valid), true, true, {}},
                      {"corrupt pack", damagedPack(valid), false, false, "%1: File failed to decompress."},
                      // The stream reads bytes, so the exception names no file.
                      {"wrong root", "<Port/>", false, false, "(1,7): Expected 'ArchIP' element."},
                      {"other namespace", "<ArchIP xmlns=\"urn:other\"/>", false, false,
                       "(1,27): Unsupported ip connectivity schema version: urn:other"},
                  });
}

TEST(PartFileFrame, OutsideFilesThatAreNoDocumentsOrGrowWithoutBoundAreRefused)
{
    lvx_test::TempTree tree;
    const QString deviceLink = tree.path(QStringLiteral("zero.zvdata"));
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), deviceLink));
    const QString pipe = tree.path(QStringLiteral("pipe.zvdata"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    const QString entities = tree.writeFile(
        QStringLiteral("entities.zvdata"), "<!DOCTYPE r [<!ENTITY e \"<x>e</x>\">]>\n<r>&e;&e;</r>");
    struct Case
    {
        const char *name;
        QString path;
        QString cause;
    } cases[] = {
        {"a link to a device", deviceLink, QStringLiteral("not a regular file")},
        {"a named pipe", pipe, QStringLiteral("not a regular file")},
        {"declared entities", entities, QStringLiteral("A document type with declarations of its own is not allowed.")},
        {"deep nesting", {}, QStringLiteral("Elements are nested deeper than 256 levels.")},
    };
    // Read from bytes, streamed from the file, and through the exception
    // frame; the nesting comes first in each reader's own root, which skips
    // elements it does not know.
    struct Reader
    {
        const char *name;
        FrameReader read;
        QByteArray root;
        QByteArray endTag;
    } readers[] = {
        {"bytes", readAsMpcLocations, "<MpcLocations>", "</MpcLocations>"},
        {"stream", readAsWoundings, "<Woundings xml_version=\"1\">", "</Woundings>"},
        {"schema set", readAsConnections,
         "<Connections xmlns=\"http://www.varentek.com/xsd/zvdataconnections_v1\">", "</Connections>"},
        {"exceptions", readAsIpConnectivity,
         "<ArchIP xmlns=\"http://www.varentek.com/xsd/zvipconnectivity_v1\" xml_version=\"1\">", "</ArchIP>"},
    };
    for (const Reader &reader : readers) {
        const QString deep = tree.writeFile(QStringLiteral("deep-%1.zvdata").arg(QLatin1String(reader.name)),
                                            reader.root + QByteArray("<a>").repeated(1000)
                                                + QByteArray("</a>").repeated(1000) + reader.endTag);
        const char *readerName = reader.name;
        const FrameReader &read = reader.read;
        for (Case c : cases) {
            if (c.path.isEmpty())
                c.path = deep;
            SCOPED_TRACE(std::string(readerName) + ", " + c.name);
            const FrameOutcome outcome = read(c.path, false);
            EXPECT_FALSE(outcome.hasValue);
            EXPECT_TRUE(outcome.status.message().contains(c.path)) << outcome.status.message().toStdString();
            EXPECT_TRUE(outcome.status.message().endsWith(c.cause)) << outcome.status.message().toStdString();
        }
    }
}

FrameOutcome readAsModulePackage(const QString &path, bool validate)
{
    return outcomeOf(readModulePackageFile(path, validate));
}

TEST(PartFileFrame, ValidationRefusesWhatIsNoRegularFileBeforeReadingIt)
{
    lvx_test::TempTree tree;
    const QString deviceLink = tree.path(QStringLiteral("zero.zvdata"));
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), deviceLink));
    const QString pipe = tree.path(QStringLiteral("pipe.zvdata"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    const std::pair<const char *, FrameReader> readers[] = {
        {"single schema", readAsMpcLocations},
        {"stream", readAsWoundings},
        {"schema set", readAsConnections},
        {"exceptions", readAsIpConnectivity},
        {"module package", readAsModulePackage},
    };
    for (const auto &[readerName, read] : readers) {
        for (const QString &path : {deviceLink, pipe}) {
            SCOPED_TRACE(std::string(readerName) + ", " + path.toStdString());
            const lvxtest::PipeWriter writer(pipe);
            const FrameOutcome outcome = read(path, true);
            EXPECT_FALSE(outcome.hasValue);
            EXPECT_TRUE(outcome.status.message().contains(path)) << outcome.status.message().toStdString();
            EXPECT_TRUE(outcome.status.message().endsWith(QStringLiteral("not a regular file")))
                << outcome.status.message().toStdString();
        }
    }
}

TEST(PartFileFrame, FileThatDoesNotOpen)
{
    lvx_test::TempTree tree;
    const QString path = tree.path(QStringLiteral("missing.zvdata"));
    const QString openError = QStringLiteral("No such file or directory");
    struct Case
    {
        const char *name;
        FrameReader read;
        bool validate;
        QString message;
    } cases[] = {
        {"single schema", readAsMpcLocations, false, path + QStringLiteral(": ") + openError},
        {"single schema, validating", readAsMpcLocations, true, path + QStringLiteral(": ") + openError},
        {"schema set", readAsConnections, false, path + QStringLiteral(": ") + openError},
        {"exceptions", readAsIpConnectivity, false, QStringLiteral("Could not open file: ") + path + QStringLiteral(". ") + openError},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const FrameOutcome outcome = c.read(path, c.validate);
        EXPECT_FALSE(outcome.hasValue);
        EXPECT_EQ(outcome.status.code(), -1);
        EXPECT_EQ(outcome.status.message(), c.message);
    }
}

TEST(PartFileFrame, WrongRootOfASchemaSetReaderThrows)
{
    lvx_test::TempTree tree;
    for (const QByteArray &file : {QByteArray("<Connection/>"), QByteArray("")}) {
        SCOPED_TRACE(file.toStdString());
        const QString path = tree.writeFile(QStringLiteral("connections.zvdata"), file);
        EXPECT_THROW(readConnectionsFile(path, false), XmlParseException);
    }
}

TEST(PartFileFrame, XmlVersionBounds)
{
    struct Case
    {
        const char *version;
        bool succeeds;
    } cases[] = {
        {"xml_version=\"1\"", true},
        {"xml_version=\"0\"", true},
        {"xml_version=\"-4\"", true},
        {"xml_version=\"2\"", false},
        {"xml_version=\"1.0\"", false},
        {"xml_version=\"one\"", false},
        {"", false},
    };
    lvx_test::TempTree tree;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.version);
        const QByteArray file = "<Woundings " + QByteArray(c.version) + "/>";
        const QString path = tree.writeFile(QStringLiteral("woundings.zvdata"), file);
        const FrameOutcome outcome = readAsWoundings(path, false);
        EXPECT_EQ(outcome.hasValue, c.succeeds);
        if (!c.succeeds) {
            const QString text = QString::fromLatin1(c.version).section(u'"', 1, 1);
            EXPECT_EQ(outcome.status.message(),
                      path + QStringLiteral("(1,%1): Unsupported version ").arg(file.size()) + text);
        }
    }
}

TEST(PartFileFrame, ReadsEveryCallAfresh)
{
    lvx_test::TempTree tree;
    const QString path = tree.writeFile(QStringLiteral("mpc.zvdata"), devicedbtest::mpcLocationsDocument());
    const auto first = readMpcLocationsFile(path, true);
    const auto second = readMpcLocationsFile(path, true);
    ASSERT_TRUE(first.hasValue() && second.hasValue());
    EXPECT_NE(first.value(), second.value());
    EXPECT_EQ(first.value()->locations().size(), second.value()->locations().size());
}

// A few kilobytes that would inflate past what a part file may hold: it is
// inflated no further than that.
TEST(PartFileFrame, InflationBombFailsToDecompress)
{
    const qsizetype partFileBytes =
        varentek::lvx::lvxqueryapi::OutsideDocumentLimits::partFile()[varentek::lvx::lvxqueryapi::OutsideCost::Bytes];
    // Whole MiB, at least one past the cap.
    const qsizetype bombBytes = (partFileBytes / (1 << 20) + 2) << 20;
    // The same stream inflates whole where nothing caps it: the bomb fails
    // for the part file's cap alone.
    QByteArray inflated;
    ASSERT_TRUE(varentek::lvx::shared_toolkit::inflateData(inflationBomb(bombBytes), inflated));
    EXPECT_EQ(inflated, QByteArray(bombBytes, '\0'));

    const QByteArray bomb = inflationBomb(bombBytes);
    ASSERT_FALSE(bomb.isEmpty());
    ASSERT_LT(bomb.size(), 1 << 20);
    lvx_test::TempTree tree;
    const QString path = tree.writeFile(QStringLiteral("bomb.zvdata"),
                                        lvxtest::packPayload(bomb, varentek::lvx::shared_toolkit::dataFileKey()));
    const FrameOutcome outcome = readAsMpcLocations(path, false);
    EXPECT_FALSE(outcome.hasValue);
    EXPECT_EQ(outcome.status.message(), path + QStringLiteral(": File failed to decompress."));
}

TEST(PartFileFrame, StatusBuilders)
{
    const auto made = makeStatus(3, QStringLiteral("three"));
    EXPECT_EQ(made.code(), 3);
    EXPECT_EQ(made.message(), QStringLiteral("three"));
    const auto fromError = statusFromErrorValue(std::make_error_code(std::errc::no_such_file_or_directory));
    EXPECT_EQ(fromError.code(), ENOENT);
    EXPECT_EQ(fromError.message(), QString::fromStdString(std::generic_category().message(ENOENT)));
    const ZvStatus converted = toZvStatus(varentek::lvx::shared_toolkit::ToolkitStatus(7, QStringLiteral("seven")));
    EXPECT_EQ(converted.code(), 7);
    EXPECT_EQ(converted.message(), QStringLiteral("seven"));
}
