/*
 * Checks how data files are read: bytes without the marker come back unchanged, while bytes after
 * it are decoded with a key and inflated from gzip. Tables of named cases go through readBytes,
 * which wraps them in a QBuffer and calls readDataFile with its default key and limit. The tests
 * then look at the value, or at the status code and message. Size limits, read errors and the
 * stream position need a device of their own, so those tests call readDataFile directly. The key
 * tests change the environment variable before they read.
 */
#include "support/queryapi/scopedenvironment.h"
#include "tests/support/toolkit/failingdevice.h"
#include "tests/support/toolkit/packeddatafile.h"
#include "toolkit/datafilereader.h"

#include <QBuffer>

#include <gtest/gtest.h>

using namespace varentek::lvx::shared_toolkit;

namespace {

const QByteArray document = "<?xml version=\"1.0\"?>\n<Pins xml_version=\"2\"><Pin name=\"P0\"/></Pins>\n";
const QByteArray marker(dataFileMarker);

ToolkitResult<QByteArray> readBytes(const QByteArray &bytes)
{
    // QBuffer::setData has no effect on an open buffer, so the bytes go in before open.
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    return readDataFile(buffer);
}

QByteArray largeDocument()
{
    // 20000 pins with changing numbers keep the text long even after compression. Pin 1 gets port
    // 828 (7919 - 7 * 1013), and the largest product, 19999 * 7919, still fits a 32-bit int.
    QByteArray text = "<Pins>";
    for (int i = 0; i < 20000; ++i)
        text += "<Pin name=\"P" + QByteArray::number(i) + "\" port=\"" + QByteArray::number(i * 7919 % 1013) + "\"/>";
    return text + "</Pins>";
}

} // namespace

TEST(ReadDataFile, ReturnsDocumentBytes)
{
    const QByteArray big = largeDocument();
    struct Case
    {
        const char *name;
        QByteArray file;
        QByteArray expected;
    } cases[] = {
        {"empty file is plain", "", ""},
        {"plain XML byte for byte", document, document},
        {"shorter than the marker", "TARNWICK", "TARNWICK"},
        {"part of the marker, then other text", "TARNWICKBOXDATA<x/>", "TARNWICKBOXDATA<x/>"},
        {"marker differing in case", "tarnwickboxdatafile<x/>", "tarnwickboxdatafile<x/>"},
        {"marker alone", marker, ""},
        {"packed", lvxtest::packDataFile(document), document},
        // Larger than one inflate chunk of input and of output.
        {"packed, several chunks", lvxtest::packDataFile(big), big},
        {"gzip member followed by other bytes",
         lvxtest::packPayload(lvxtest::gzipCompress(document) + "trailing garbage", defaultDataFileKey()), document},
    };
    // Input that lacks the whole marker, compared with case, comes back as it is. The marker alone
    // is an empty payload and gives an empty document, not an error. In the last case the extra
    // bytes are packed along with the gzip member, and reading must stop where the member ends.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const ToolkitResult<QByteArray> result = readBytes(c.file);
        // The value is read below, so a failed result ends the test here and the cases after it
        // don't run.
        ASSERT_TRUE(result.hasValue()) << result.status().message().toStdString();
        EXPECT_TRUE(result.status().isSuccess());
        EXPECT_EQ(result.value(), c.expected);
    }
}

TEST(ReadDataFile, DamagedPackedFilesFailToDecompress)
{
    const QByteArray gzip = lvxtest::gzipCompress(document);
    QByteArray corrupted = gzip;
    // XOR with 0x5a flips four bits, so the byte changes whatever it was. Indexing detaches the
    // copy, which leaves gzip whole for the truncated case.
    corrupted[gzip.size() / 2] = char(corrupted[gzip.size() / 2] ^ 0x5a);
    struct Case
    {
        const char *name;
        QByteArray file;
    } cases[] = {
        {"wrong key", lvxtest::packDataFile(document, "0000000")},
        {"truncated stream", lvxtest::packDataFile(document).left(marker.size() + gzip.size() - 6)},
        {"payload shorter than the key", marker + "\x1f\x8b"},
        {"zlib instead of gzip", lvxtest::packPayload(lvxtest::zlibCompress(document), defaultDataFileKey())},
        {"corrupted stream", lvxtest::packPayload(corrupted, defaultDataFileKey())},
        {"not compressed at all", lvxtest::packPayload(document, defaultDataFileKey())},
    };
    // The truncated case counts on packing to add just the marker to the gzip bytes. It then loses
    // the last 6 bytes of the 8-byte gzip trailer: the compressed data is complete, but checksum
    // and length can't be confirmed, and that has to count as damage.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const ToolkitResult<QByteArray> result = readBytes(c.file);
        EXPECT_FALSE(result.hasValue());
        // A wrong key and a damaged stream share one code and message, so callers can't tell them
        // apart.
        EXPECT_EQ(result.status().code(), -1);
        EXPECT_EQ(result.status().message(), "File failed to decompress.");
    }
}

// Inflated once, a file packed again would inflate on past the read cap in
// whichever reader took it next.
TEST(ReadDataFile, AFilePackedTwiceIsRefused)
{
    const QByteArray packedOnce = lvxtest::packDataFile(document);
    // The first file holds a second marker inside, the second one a bare gzip stream without a
    // marker. Looking for the marker alone after inflating would let the second one through.
    const QByteArray cases[] = {
        lvxtest::packDataFile(packedOnce),
        lvxtest::packPayload(lvxtest::gzipCompress(lvxtest::gzipCompress(document)), defaultDataFileKey()),
    };
    for (const QByteArray &file : cases) {
        const ToolkitResult<QByteArray> result = readBytes(file);
        EXPECT_FALSE(result.hasValue());
        EXPECT_EQ(result.status().message(), "File is still packed after it was inflated once.");
    }
    // The same bytes packed once still read, so the refusals above come from the second layer.
    EXPECT_EQ(readBytes(packedOnce).value(), document);
}

TEST(ReadDataFile, NothingGrowsPastTheSizeLimit)
{
    // The limit is a parameter so that the test needs no 256 MiB.
    constexpr qsizetype limit = 100000;
    // Zeros compress to very little, so a small file can stand for a large output: repeated 100
    // times they make 10,000,000 bytes against a limit of 100,000.
    const QByteArray zeros(limit, '\0');
    const QByteArray oneMore(limit + 1, 'x');
    struct Case
    {
        const char *name;
        QByteArray file;
        bool fits;
    } cases[] = {
        {"plain, at the limit", QByteArray(limit, 'x'), true},
        {"plain, one byte over", oneMore, false},
        {"packed, at the limit", lvxtest::packDataFile(zeros), true},
        {"packed, one byte over", lvxtest::packDataFile(oneMore), false},
        // A few hundred bytes that inflate to a hundred times the limit.
        {"packed, inflating far over", lvxtest::packDataFile(zeros.repeated(100)), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QBuffer buffer;
        buffer.setData(c.file);
        buffer.open(QIODevice::ReadOnly);
        // The limit is inclusive and counts the document's bytes: 100,000 pass and 100,001 fail,
        // whether the file is plain or packed.
        const ToolkitResult<QByteArray> result = readDataFile(buffer, defaultDataFileKey(), limit);
        EXPECT_EQ(result.hasValue(), c.fits);
        if (c.fits) {
            EXPECT_EQ(result.value().size(), limit);
        } else {
            EXPECT_EQ(result.status().code(), -1);
            EXPECT_EQ(result.status().message(), "File failed to decompress.");
        }
    }

    QByteArray output;
    EXPECT_FALSE(inflateData(lvxtest::gzipCompress(zeros.repeated(100)), output, limit));
    // A failed call must also keep its partial output within the limit. Checking the size just at
    // the end would return false too, but only after all 10,000,000 bytes had been held in memory.
    EXPECT_LE(output.size(), limit);
}

TEST(ReadDataFile, ReadsFromCurrentPositionAndLeavesDeviceOpen)
{
    QBuffer buffer;
    buffer.setData("header" + lvxtest::packDataFile(document));
    buffer.open(QIODevice::ReadOnly);
    // "header" is 6 bytes long, so the marker is found only if the reader starts at the current
    // position and doesn't rewind.
    buffer.seek(6);
    const ToolkitResult<QByteArray> result = readDataFile(buffer);
    ASSERT_TRUE(result.hasValue());
    EXPECT_EQ(result.value(), document);
    EXPECT_TRUE(buffer.isOpen());
    EXPECT_TRUE(buffer.atEnd());
}

TEST(ReadDataFile, ReadErrorIsAFailure)
{
    const QByteArray packed = lvxtest::packDataFile(largeDocument());
    struct Case
    {
        const char *name;
        QByteArray bytes;
        qint64 failAt;
    } cases[] = {
        {"packed, inside the payload", packed, packed.size() / 2},
        {"packed, right after the marker", packed, marker.size()},
        {"plain", document, 10},
        {"at the very start", document, 0},
    };
    // The positions cover a failure before the first byte, between marker and payload, inside the
    // payload and within plain text. Bytes read before the error must not come back as a short
    // document.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        lvxtest::FailingDevice device(c.bytes, c.failAt);
        const ToolkitResult<QByteArray> result = readDataFile(device);
        EXPECT_FALSE(result.hasValue());
        EXPECT_EQ(result.status().code(), -1);
        // The device's own error text has to reach the caller, which tells a read error from the
        // decompression failure.
        EXPECT_TRUE(result.status().message().contains("simulated read error"));
    }
}

TEST(DataFileKey, SettingReplacesBuiltInKey)
{
    const QByteArray otherKey = "Zq9!mW3";
    const QByteArray packedWithOther = lvxtest::packDataFile(document, otherKey);
    {
        lvxtest::ScopedEnvironment environment;
        environment.unset(dataFileKeyVariable);
        EXPECT_EQ(dataFileKey(), defaultDataFileKey());
        EXPECT_FALSE(readBytes(packedWithOther).hasValue());
    }
    {
        lvxtest::ScopedEnvironment environment;
        environment.set(dataFileKeyVariable, QString::fromLatin1(otherKey));
        EXPECT_EQ(dataFileKey(), otherKey);
        // No key is passed here, so success means that readDataFile asked for the environment's
        // key at this call. A key cached in the block above would fail.
        const ToolkitResult<QByteArray> result = readBytes(packedWithOther);
        ASSERT_TRUE(result.hasValue());
        EXPECT_EQ(result.value(), document);
    }
    {
        lvxtest::ScopedEnvironment environment;
        // A setting of the wrong length is ignored in favour of the built-in key; it is neither
        // padded nor reported as an error.
        environment.set(dataFileKeyVariable, "short");
        EXPECT_EQ(dataFileKey(), defaultDataFileKey());
    }
    EXPECT_EQ(defaultDataFileKey().size(), dataFileKeySize);
}

TEST(DataFileKey, DefaultReadsFilesPackedWithTheBuiltInKey)
{
    // Packed independently of the test helper, with the key the suite's data
    // files use: a changed default key would make every shipped file unreadable.
    const QByteArray packed = marker
        + QByteArray::fromHex("74df3f76517832000203b309c8cc2b56a8c8cd892f4b2d2acecccfb3553254d2b7e302000a3a4e3e18000000");
    // A key set in the shell that runs the tests would otherwise replace the built-in one.
    lvxtest::ScopedEnvironment environment;
    environment.unset(dataFileKeyVariable);
    const ToolkitResult<QByteArray> result = readBytes(packed);
    ASSERT_TRUE(result.hasValue()) << result.status().message().toStdString();
    EXPECT_EQ(result.value(), "<Pins xml_version=\"1\"/>\n");
}

TEST(InflateData, EmptyInputAndOutputReset)
{
    // Stale text in the output shows that the call replaces it instead of appending, even when
    // there is nothing to inflate.
    QByteArray output = "stale";
    EXPECT_TRUE(inflateData(QByteArray(), output));
    EXPECT_TRUE(output.isEmpty());

    output = "stale";
    EXPECT_TRUE(inflateData(lvxtest::gzipCompress(document), output));
    EXPECT_EQ(output, document);
}
