/*
 * Checks that TemporaryStorageBSPs creates separate temporary folders, finds the board folder
 * inside one, and deletes them on request or when the storage itself goes. The tests work on the
 * real file system and look at which folders are left. TemporaryBSPGuard ties one folder to a
 * scope and has it deleted at the end unless it was released. The guards are given a pointer to
 * the storage, so it has to outlive them.
 */
#include "support/queryapi/qtprinters.h"
#include "toolkit/env/temporarystoragebsps.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using varentek::lvx::shared_toolkit::TemporaryBSPGuard;
using varentek::lvx::shared_toolkit::TemporaryStorageBSPs;

namespace {

// The parent folder has to exist. A fatal googletest assertion returns only from the function it
// stands in, so on failure the calling test carries on, already marked as failed.
void writeBoardFile(const QString &path)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("content");
}

// A folder with some content in it, as the creation tool leaves one.
void fillFolder(const QString &folder)
{
    ASSERT_TRUE(QDir(folder).mkpath(QStringLiteral("TARGET_BOARD/sub")));
    writeBoardFile(folder + QStringLiteral("/TARGET_BOARD/sub/bsp.mk"));
    writeBoardFile(folder + QStringLiteral("/log.txt"));
}

} // namespace

TEST(TemporaryStorageBSPs, FoldersLiveUntilTheStorageGoes)
{
    // Held by pointer so that reset() can end the storage in the middle of the test, while the
    // path strings remain for the checks.
    auto storage = std::make_unique<TemporaryStorageBSPs>();
    const QString first = storage->createDirectory();
    const QString second = storage->createDirectory();
    ASSERT_FALSE(first.isEmpty());
    ASSERT_FALSE(second.isEmpty());
    EXPECT_NE(first, second);
    for (const QString &folder : {first, second}) {
        SCOPED_TRACE(folder.toStdString());
        const QFileInfo info(folder);
        EXPECT_TRUE(info.isDir());
        EXPECT_TRUE(info.fileName().startsWith(QStringLiteral("BSPfromMPN-")));
        // Only the length is compared with the template, as the characters in place of the X
        // differ from folder to folder.
        EXPECT_EQ(info.fileName().size(), QStringLiteral("BSPfromMPN-XXXXXX").size());
        EXPECT_EQ(info.absolutePath(), QFileInfo(QDir::tempPath()).absoluteFilePath());
        // With nested content in place, the storage has to delete recursively; removing an empty
        // folder wouldn't be enough.
        fillFolder(folder);
    }
    storage.reset();
    EXPECT_FALSE(QFileInfo::exists(first));
    EXPECT_FALSE(QFileInfo::exists(second));
}

TEST(TemporaryStorageBSPs, FindsTheOneBoardFolder)
{
    // A match is a real folder whose name starts with upper-case TARGET_ and which has no other
    // real folder beside it. Files and links are passed over, so TARGET_KIT_A beside a link is
    // found, while TARGET_KIT_A beside build gives nothing.
    struct Case
    {
        const char *name;
        std::function<void(const QDir &)> layout;
        QString expected; // relative to the folder; empty: no board folder
    } cases[] = {
        {"one board folder and files",
         [](const QDir &dir) {
             dir.mkdir("TARGET_KIT_A");
             writeBoardFile(dir.filePath("notes.txt"));
             // This file carries the prefix too, yet it must not count as a second candidate.
             writeBoardFile(dir.filePath("TARGET_file"));
         },
         "TARGET_KIT_A"},
        {"board folder with content", [](const QDir &dir) { fillFolder(dir.path()); }, "TARGET_BOARD"},
        {"lower-case prefix", [](const QDir &dir) { dir.mkdir("target_KIT_A"); }, ""},
        {"other name", [](const QDir &dir) { dir.mkdir("KIT_A"); }, ""},
        {"link to a board folder",
         [](const QDir &dir) {
             const QString target = dir.absoluteFilePath("../TARGET_REAL");
             QDir().mkpath(target);
             QFile::link(target, dir.filePath("TARGET_LINKED"));
         },
         ""},
        {"link beside the board folder",
         [](const QDir &dir) {
             const QString target = dir.absoluteFilePath("../TARGET_REAL");
             QDir().mkpath(target);
             QFile::link(target, dir.filePath("TARGET_LINKED"));
             dir.mkdir("TARGET_KIT_A");
         },
         "TARGET_KIT_A"},
        {"two board folders",
         [](const QDir &dir) {
             dir.mkdir("TARGET_KIT_A");
             dir.mkdir("TARGET_KIT_B");
         },
         ""},
        {"board folder and another folder",
         [](const QDir &dir) {
             dir.mkdir("TARGET_KIT_A");
             dir.mkdir("build");
         },
         ""},
        {"only files", [](const QDir &dir) { writeBoardFile(dir.filePath("TARGET_KIT_A")); }, ""},
        {"nothing", [](const QDir &) {}, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Some layouts create a link's target beside the searched folder. Searching "work" inside
        // a temporary folder keeps that target out of the search and has it deleted with the rest.
        QTemporaryDir outer;
        ASSERT_TRUE(outer.isValid());
        const QString folder = outer.filePath("work");
        ASSERT_TRUE(QDir().mkpath(folder));
        c.layout(QDir(folder));
        // No match is expected as an empty string, so the folder is put in front only when there
        // is a name to add.
        const QString expected = c.expected.isEmpty() ? QString() : folder + QLatin1Char('/') + c.expected;
        EXPECT_EQ(TemporaryStorageBSPs::findBspDirectory(folder), expected);
    }
}

TEST(TemporaryStorageBSPs, RemovesOnlyTheExactPath)
{
    TemporaryStorageBSPs storage;
    const QString folder = storage.createDirectory();
    ASSERT_FALSE(folder.isEmpty());
    fillFolder(folder);
    const QString name = QFileInfo(folder).fileName();
    // Whichever conversion changes the name is used, so this spelling is sure to differ from the
    // real one.
    const QString otherCase = QFileInfo(folder).path() + QLatin1Char('/') +
        (name.toUpper() != name ? name.toUpper() : name.toLower());
    // The trailing slash and the "/./" lead to the same folder on disk, so refusing them shows
    // that the path must match the text createDirectory() returned.
    for (const QString &other : {otherCase, folder + QLatin1Char('/'), QFileInfo(folder).path() + "/./" + name,
                                 QString()}) {
        SCOPED_TRACE(other.toStdString());
        EXPECT_FALSE(storage.removeDirectory(other));
        EXPECT_TRUE(QFileInfo(folder).isDir());
    }
    EXPECT_TRUE(storage.removeDirectory(folder));
    EXPECT_FALSE(QFileInfo::exists(folder));
    // The storage no longer knows the path after removing it, so a second request returns false.
    EXPECT_FALSE(storage.removeDirectory(folder));
}

TEST(TemporaryStorageBSPs, GuardGivesTheFolderBackUnlessReleased)
{
    TemporaryStorageBSPs storage;
    const QString released = storage.createDirectory();
    const QString guarded = storage.createDirectory();
    const QString first = storage.createDirectory();
    const QString second = storage.createDirectory();
    {
        // The inner block ends the guards before the checks below, while the storage, declared
        // outside it, is still there for them to use.
        TemporaryBSPGuard keep(&storage, released);
        TemporaryBSPGuard drop(&storage, guarded);
        keep.release();
        // reset guards the second folder and leaves the first in the storage.
        TemporaryBSPGuard switched(&storage, first);
        // Switching to another folder doesn't delete the one guarded before, so only second goes
        // at the end of the block.
        switched.reset(&storage, second);
        TemporaryBSPGuard empty;
        // A guard without a storage or without a path has nothing to delete. This one names first,
        // which must still exist afterwards.
        TemporaryBSPGuard noStorage(nullptr, first);
        TemporaryBSPGuard noPath(&storage, QString());
    }
    EXPECT_TRUE(QFileInfo(released).isDir());
    EXPECT_FALSE(QFileInfo::exists(guarded));
    EXPECT_TRUE(QFileInfo(first).isDir());
    EXPECT_FALSE(QFileInfo::exists(second));
    // What the guards kept is still the storage's to give back.
    EXPECT_TRUE(storage.removeDirectory(released));
    EXPECT_TRUE(storage.removeDirectory(first));
}

TEST(TemporaryStorageBSPs, CreatorToolIsKeptAsAbsolutePath)
{
    TemporaryStorageBSPs storage;
    storage.setCreatorTool(QFileInfo(QStringLiteral("corvane/corvane")));
    // The relative name comes back joined to the current folder of the process, though the test
    // creates no such tool beforehand.
    EXPECT_EQ(storage.creatorToolPath(), QDir::current().absoluteFilePath(QStringLiteral("corvane/corvane")));
}
