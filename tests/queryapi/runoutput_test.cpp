// The output of one channel of a run, fed as reads deliver it.
#include "queryapi/tools/runoutput.h"

#include <gtest/gtest.h>

#include <QStringList>

using varentek::lvx::lvxqueryapi::RunOutputChannel;

namespace {

// Letters of two, three and four bytes in UTF-8.
const QByteArray letters[] = {"\xC3\xA9", "\xE2\x82\xAC", "\xF0\x9F\x98\x80"};

// What one run of a channel yields: the text of its reads and of its end joined, and the count of
// bytes left out of it.
struct Fed
{
    QString text;
    qint64 dropped = 0;
};

// Feeds a fresh channel, so no state passes between cases. A cap of 0 means no limit, for bytes
// and for lines alike. The dropped count is taken after finish(), once the fate of an unended last
// line is settled.
Fed feed(qsizetype cap, const QList<QByteArray> &reads, qsizetype capLines = 0)
{
    RunOutputChannel channel(cap, capLines);
    Fed fed;
    for (const QByteArray &bytes : reads)
        fed.text += channel.take(bytes);
    fed.text += channel.finish();
    fed.dropped = channel.droppedBytes();
    return fed;
}

} // namespace

TEST(RunOutputChannel, LetterSplitBetweenReadsComesOutWhole)
{
    for (const qsizetype cap : {qsizetype(0), varentek::lvx::lvxqueryapi::collectedOutputCap}) {
        for (const QByteArray &letter : letters) {
            const QByteArray line = "a" + letter + "b\n";
            // Both reads get at least one byte. With the three-byte letter the line has 6 bytes:
            // cuts at 2 and 3 fall inside the letter, those at 1 and 4 at its edges.
            for (qsizetype offset = 1; offset < line.size(); ++offset) {
                SCOPED_TRACE(QString::fromUtf8(line).toStdString() + " cut at " + std::to_string(offset)
                             + (cap ? ", capped" : ", passed on"));
                const Fed fed = feed(cap, {line.first(offset), line.sliced(offset)});
                EXPECT_EQ(fed.text, QString::fromUtf8(line));
                EXPECT_EQ(fed.dropped, 0);
            }
        }
    }
}

// A line is kept or dropped as a whole: "abc\n" and "defgh\n" fill the 10 bytes exactly, so only
// "ij" goes. Once a line has been dropped, later ones go too, even if they would fit: 13 + 5 = 18
// bytes.
TEST(RunOutputChannel, CapKeepsWholeLinesAndCountsTheRest)
{
    struct Case
    {
        const char *name;
        QList<QByteArray> reads;
        QString kept;
        qint64 dropped;
    };
    // A cap of 10 bytes.
    const Case cases[] = {
        {"lines within the cap", {"abc\n", "def\n"}, "abc\ndef\n", 0},
        {"exactly the cap", {"012345678\n"}, "012345678\n", 0},
        {"the line crossing the cap goes", {"abc\ndef\nghi\n"}, "abc\ndef\n", 4},
        {"a line waiting for its end crosses it", {"abc\nde", "fgh\nij"}, "abc\ndefgh\n", 2},
        {"an unended line at the end is kept", {"abc\nxyz"}, "abc\nxyz", 0},
        {"one line longer than the cap", {"abcd", "efgh", "ijk\n"}, "", 12},
        {"nothing more once full", {"0123456789ab\n", "more\n"}, "", 18},
        {"carriage returns stay", {"a\r\nb\r\n"}, "a\r\nb\r\n", 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const Fed fed = feed(10, c.reads);
        EXPECT_EQ(fed.text, c.kept);
        EXPECT_EQ(fed.dropped, c.dropped);
    }
}

// Only a third line that ends or overruns the bytes is lost: "c" without a line feed stays, while
// "c\nd\n" costs 4 bytes. In the last case 61 + 61 bytes pass 100 before the line cap matters.
TEST(RunOutputChannel, LineCapKeepsWholeLinesAndCountsTheRest)
{
    struct Case
    {
        const char *name;
        QList<QByteArray> reads;
        QString kept;
        qint64 dropped;
    };
    // A cap of 100 bytes in 2 lines.
    const Case cases[] = {
        {"lines within both caps", {"a\nb\n"}, "a\nb\n", 0},
        {"the line past the line cap goes with the rest", {"a\nb\nc\nd\n"}, "a\nb\n", 4},
        {"across reads", {"a\n", "b\nc", "\nd\n"}, "a\nb\n", 4},
        {"an unended line after the last is kept", {"a\nb\nc"}, "a\nb\nc", 0},
        {"the byte cap still counts", {QByteArray(60, 'x') + "\n" + QByteArray(60, 'y') + "\n"},
         QString(60, 'x') + "\n", 61},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const Fed fed = feed(100, c.reads, 2);
        EXPECT_EQ(fed.text, c.kept);
        EXPECT_EQ(fed.dropped, c.dropped);
    }
}

TEST(RunOutputChannel, LetterLeftUnfinishedAtTheEndIsReplaced)
{
    for (const qsizetype cap : {qsizetype(0), qsizetype(10)}) {
        SCOPED_TRACE(cap);
        // The two bytes begin a three-byte letter and come out as one replacement character, not
        // two.
        EXPECT_EQ(feed(cap, {"ok\n\xE2\x82"}).text, QString("ok\n") + QChar(QChar::ReplacementCharacter));
    }
}
