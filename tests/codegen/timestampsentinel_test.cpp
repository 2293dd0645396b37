/*
 * Exercises writeTimestampSentinel against real files in temporary folders and checks the returned
 * status together with what is left on disk. Expected texts are built by sentinelText from the
 * fixed frame, the detail lines and a licence block, and sentinelContent reads back the bytes
 * actually written. The later tests write a sentinel or an obstacle first, then write again and
 * compare the state before and after. Apart from one call that uses the current date, the tests
 * pass kSentinelDay, so the expected year does not depend on the clock.
 */
#include "codegen/timestampsentinel.h"
#include "codegentestservices.h"
#include "tests/support/foundation/printers.h"
#include "tests/support/foundation/temptree.h"
#include "tests/support/queryapi/filesizelimit.h"
#include "tests/support/queryapi/hostileentries.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

using namespace norda::config_toolkit;
using namespace norda::config_toolkit::codegen;

namespace {

// The year must match the one written out in kBuiltinLicence and in the template case's expected
// line.
const QDate kSentinelDay(2031, 5, 6);

// Gives an empty array when the file cannot be opened, so a missing sentinel fails a comparison
// with non-empty text instead of stopping the test.
QByteArray sentinelContent(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Both lists are inserted unchanged, so callers supply the leading " * " themselves. The file name
// is fixed, which limits this helper to sentinels written with the prefix "zvcfg".
QString sentinelText(const QStringList &details, const QStringList &licence)
{
    // The three star lines are each 80 columns wide: 2 + 78, 1 + 79 and 1 + 78 + 1.
    const QStringList lines = QStringList{
        "/*" + QString(78, '*'),
        " * File Name: zvcfg.timestamp",
        " *",
        " * Description:",
        " * Sentinel file for determining if generated source is up to date.",
        " * This file was automatically generated and should not be modified.",
    } + details + QStringList{" *", " " + QString(79, '*')} + licence + QStringList{" " + QString(78, '*') + "/"};
    // join puts newlines only between lines, so the last one is added here.
    return lines.join('\n') + '\n';
}

const QStringList kBuiltinLicence = {
    " * Copyright 2031 Varentek Technologies AG or",
    " * an affiliate of Varentek Technologies AG.",
    " * SPDX-License-Identifier: Apache-2.0",
    " *",
    " * Licensed under the Apache License, Version 2.0 (the \"License\");",
    " * you may not use this file except in compliance with the License.",
    " * You may obtain a copy of the License at",
    " *",
    " *     http://www.apache.org/licenses/LICENSE-2.0",
    " *",
    " * Unless required by applicable law or agreed to in writing, software",
    " * distributed under the License is distributed on an \"AS IS\" BASIS,",
    " * WITHOUT WARRANTIES OR CONDITIONS OF ANY KIND, either express or implied.",
    " * See the License for the specific language governing permissions and",
    " * limitations under the License.",
};

} // namespace

TEST(TimestampSentinel, GoldenTextsIntoNewFolders)
{
    lvx_test::TempTree tree;
    const QString application = tree.path("app");
    // The template holds a year placeholder and a "#" line. The third case expects the first to
    // become 2031 and the second to vanish, leaving " * (c) 2031 Us".
    const lvx_test::TestCodegenServices services({tree.writeFile("app/licence.txt", "(c) %YEAR Us\n# note\n")});

    struct Case
    {
        const char *name;
        QStringList details;
        // Empty selects the built-in licence.
        QString applicationDirectory;
        QString expected;
    };
    // The first case passes three details but expects two lines, because the empty detail is
    // dropped rather than written as a bare " *".
    const Case cases[] = {
        {"built-in licence", {"Device: PSX6", "", "Tool: 1.0"}, QString(),
         sentinelText({" * Device: PSX6", " * Tool: 1.0"}, kBuiltinLicence)},
        {"no details", {}, QString(), sentinelText({}, kBuiltinLicence)},
        {"the application's licence template", {"a"}, application, sentinelText({" * a"}, {" * (c) 2031 Us"})},
    };
    int folder = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own root, out1 to out3, and none of the three levels exists yet, so
        // the write has to create the whole chain.
        const QString output = tree.path(QStringLiteral("out%1/generated/source").arg(++folder));
        const ZvStatus status = writeTimestampSentinel(output, c.details, c.applicationDirectory, "zvcfg", kSentinelDay);
        EXPECT_TRUE(status.isSuccess()) << status.message().toStdString();
        EXPECT_EQ(status.message(), "Success!");
        EXPECT_EQ(QString::fromUtf8(sentinelContent(output + "/zvcfg.timestamp")), c.expected);
    }

    // Without an application folder the built-in licence, with this year.
    const QString output = tree.path("plain");
    ASSERT_TRUE(writeTimestampSentinel(output, {"x"}, "zvcfg").isSuccess());
    EXPECT_TRUE(sentinelContent(output + "/zvcfg.timestamp").contains(QByteArray::number(QDate::currentDate().year())));
}

TEST(TimestampSentinel, EveryWriteRenewsTheModificationTime)
{
    lvx_test::TempTree tree;
    const QString path = tree.path("out/cfg.timestamp");
    ASSERT_TRUE(writeTimestampSentinel(tree.path("out"), {"a"}, QString(), "cfg", kSentinelDay).isSuccess());
    const QByteArray first = sentinelContent(path);

    // Three days back makes the renewal visible without sleeping between the two writes.
    const QDateTime old = QDateTime::currentDateTimeUtc().addDays(-3);
    {
        // setFileTime works only on an open file, and the block closes it before the sentinel is
        // written again.
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.setFileTime(old, QFileDevice::FileModificationTime));
    }
    ASSERT_TRUE(writeTimestampSentinel(tree.path("out"), {"a"}, QString(), "cfg", kSentinelDay).isSuccess());
    // The text is identical both times, so a writer that skipped unchanged content would pass here
    // and fail the time check below.
    EXPECT_EQ(sentinelContent(path), first);
    EXPECT_GT(QFileInfo(path).lastModified().toUTC().toSecsSinceEpoch(), old.toSecsSinceEpoch() + 60);
}

TEST(TimestampSentinel, FailuresAreReportedAndWriteNothing)
{
    lvx_test::TempTree tree;
    // A regular file used as a parent makes it impossible to create "blocker/out".
    tree.writeFile("blocker", "x");
    // A folder where the sentinel must go: the write cannot replace it.
    tree.writeFile("taken/cfg.timestamp/inside", "x");

    const ZvStatus noFolder = writeTimestampSentinel(tree.path("blocker/out"), {"a"}, QString(), "cfg", kSentinelDay);
    EXPECT_EQ(noFolder.code(), -1);
    EXPECT_EQ(noFolder.message(), "Unable to create directory.");

    const ZvStatus noFile = writeTimestampSentinel(tree.path("taken"), {"a"}, QString(), "cfg", kSentinelDay);
    EXPECT_EQ(noFile.code(), -1);
    EXPECT_FALSE(noFile.message().isEmpty());
    EXPECT_NE(noFile.message(), "Success!");
    EXPECT_TRUE(QFileInfo(tree.path("taken/cfg.timestamp")).isDir());
    // Hidden entries are listed too, so a leftover whose name starts with a dot would also be
    // caught.
    EXPECT_EQ(QDir(tree.path("taken")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
              QStringList{"cfg.timestamp"})
        << "no temporary file left behind";
}

TEST(TimestampSentinel, AWriteThatFailsHalfwayKeepsTheEarlierSentinel)
{
    lvx_test::TempTree tree;
    const QString path = tree.path("out/cfg.timestamp");
    ASSERT_TRUE(writeTimestampSentinel(tree.path("out"), {"first"}, QString(), "cfg", kSentinelDay).isSuccess());
    const QByteArray earlier = sentinelContent(path);
    // The earlier text must exceed the limit set below. The second text is one byte longer
    // ("second" against "first"), so it is certain to hit the limit partway.
    ASSERT_GT(earlier.size(), 1024);

    // Declared outside the block so that the result outlives the limit, which covers only the one
    // write.
    ZvStatus status = successStatus();
    {
        lvxtest::FileSizeLimit limit(1024);
        ASSERT_TRUE(limit.isSet());
        status = writeTimestampSentinel(tree.path("out"), {"second"}, QString(), "cfg", kSentinelDay);
    }
    EXPECT_EQ(status.code(), -1);
    // The system's own reason for the failed write has to reach the caller, not just the code.
    EXPECT_TRUE(status.message().contains("File too large")) << status.message().toStdString();
    EXPECT_EQ(sentinelContent(path), earlier);
    EXPECT_EQ(QDir(tree.path("out")).entryList(QDir::Files | QDir::Hidden), QStringList{"cfg.timestamp"});
}

// The output folder lies in the application, which may be a clone: the
// sentinel is written in the application's tree, so a link where it goes,
// or an output folder that is a link to another application's, is refused
// by name and nothing outside the application changes; a pipe or a second
// name of a user's file is replaced like any file.
TEST(TimestampSentinel, NeverReachesOutsideTheApplication)
{
    using lvxtest::HostileEntry;
    // Entries listed here must be overwritten successfully; every other hostile case must be
    // refused.
    const QList<HostileEntry> replaced{HostileEntry::NamedPipe, HostileEntry::HardLinkToUsersFile,
                                       HostileEntry::NameNotUtf8, HostileEntry::LongName};
    for (const lvxtest::HostileCase &hostile : lvxtest::hostileCases) {
        SCOPED_TRACE(hostile.name);
        lvx_test::TempTree tree;
        const QString application = tree.path("app");
        const QString output = application + "/GeneratedSource";
        tree.writeFile("app/GeneratedSource/keep.h", "kept");
        // 240 characters plus ".timestamp" make a 250-character name, close to the usual limit of
        // 255 bytes, so a temporary name that adds more than five characters would not fit.
        const QString prefix = hostile.entry == HostileEntry::LongName ? QString(240, 'p') : QString("zvcfg");
        const QString target = output + "/" + prefix + ".timestamp";
        const lvxtest::UserFolder user(tree.path("user"));
        // In this case the output folder itself is the hostile entry; otherwise it is the
        // sentinel's path inside that folder.
        const bool linkedFolder = hostile.entry == HostileEntry::LinkedFolder;
        ASSERT_TRUE(lvxtest::placeHostileEntry(hostile.entry, linkedFolder ? output : target, user));
        // Both snapshots are taken after the entry is placed, so the entry belongs to the baseline
        // and only changes made by the write show up.
        const QList<QByteArray> userBefore = user.snapshot();
        const QList<QByteArray> applicationBefore = lvxtest::treeSnapshot(application);

        const ZvStatus status = writeTimestampSentinel(output, {"a"}, application, prefix, kSentinelDay);
        // Checked before the branch because it must hold whether the write succeeds or is refused.
        EXPECT_EQ(user.snapshot(), userBefore);
        if (replaced.contains(hostile.entry)) {
            EXPECT_TRUE(status.isSuccess()) << status.message().toStdString();
            // Only a fixed phrase is checked, since sentinelText cannot produce the file name for
            // the long prefix.
            EXPECT_TRUE(sentinelContent(target).contains("Sentinel file"));
            EXPECT_EQ(sentinelContent(output + "/keep.h"), "kept");
            continue;
        }
        EXPECT_FALSE(status.isSuccess());
        // The message has to begin with the path that was refused: the folder when that is the
        // link, otherwise the sentinel.
        EXPECT_TRUE(status.message().startsWith(linkedFolder ? output : target)) << status.message().toStdString();
        // A refusal must leave the application tree as it was, with the hostile entry still in
        // place and nothing added.
        EXPECT_EQ(lvxtest::treeSnapshot(application), applicationBefore);
    }
}
