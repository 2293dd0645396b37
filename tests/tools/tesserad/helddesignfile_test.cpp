// Replacing the held design: on a file system that cannot trade two files in
// one step the last look before the rename still keeps another's change; the
// file that comes out of the trade is looked at where the trade was made.
#include "tools/tesserad/helddesignfile.h"

#include "queryapi/outsidetree.h"
#include "support/queryapi/killedchild.h"
#include "tools/tesserad/designxml.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <csignal>
#include <functional>

namespace lvx::standin {
namespace {

using varentek::lvx::lvxqueryapi::OutsideTree;

TEST(HeldDesignFile, WithoutAnExchangeTheDesignIsReplacedAfterALastLook)
{
    struct Case
    {
        const char* what;
        std::function<void(const QString& path)> beforeRename;
        const char* kept; // the device the design keeps when the save is refused
        bool linkStays = false;
    };
    const Case cases[] = {
        {"unchanged", [](const QString&) {}, nullptr},
        {"changed before the rename",
         [](const QString& path) {
             ASSERT_EQ(design_xml::writeFile(path, DesignModel::withDevices({"EDITOR"})), QString());
         },
         "EDITOR"},
        {"a link to a copy put in its place",
         [](const QString& path) {
             ASSERT_TRUE(QFile::rename(path, path + ".copy"));
             ASSERT_TRUE(QFile::link(QFileInfo(path).fileName() + ".copy", path));
         },
         "OLD", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir dir;
        const QString path = dir.filePath("app.norda");
        ASSERT_EQ(design_xml::writeFile(path, DesignModel::withDevices({"OLD"})), QString());
        QStringList notes;
        HeldDesignFile file(path, [&](const QString& line) { notes << line; });
        ASSERT_TRUE(file.read().ok());

        // The second step the save takes is the exchange: it fails as on a
        // file system without it.
        int steps = 0;
        OutsideTree::setStepHookForTesting([&](const QString&) { return ++steps == 2 ? EINVAL : 0; });
        const QString error = file.write(DesignModel::withDevices({"NEW"}), [&] { c.beforeRename(path); });
        OutsideTree::setStepHookForTesting({});

        const Result<DesignModel> onDisk = design_xml::readFile(path);
        ASSERT_TRUE(onDisk.ok()) << onDisk.error().toStdString();
        EXPECT_EQ(onDisk.value().partNumbers(), QStringList{c.kept ? c.kept : "NEW"});
        EXPECT_EQ(error.isEmpty(), !c.kept) << error.toStdString();
        EXPECT_TRUE(notes.join('\n').contains("cannot trade two files in one step")) << notes.join('\n').toStdString();
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System).filter(".saving").join(' '),
                  QString());
        EXPECT_EQ(QFileInfo(path).isSymLink(), c.linkStays);
    }
}

// What takes the design's place, or its folder's, while the new content
// waits beside it: a link or a moved folder is not the held file and the
// save is refused, with nothing of it left in any folder; a moved folder
// that a link still reaches is where the design is saved.
TEST(HeldDesignFile, AFolderMovedOrALinkPutInPlaceDuringTheSave)
{
    namespace fs = std::filesystem;
    struct Case
    {
        const char* what;
        std::function<void(const fs::path& root)> during;
        bool saved;
        bool linkAtName = false;
    };
    const Case cases[] = {
        {"the design replaced by a link to a copy",
         [](const fs::path& root) {
             fs::copy_file(root / "d/app.norda", root / "d/copy.norda");
             fs::remove(root / "d/app.norda");
             fs::create_symlink("copy.norda", root / "d/app.norda");
         },
         false, true},
        {"the folder renamed away", [](const fs::path& root) { fs::rename(root / "d", root / "moved"); }, false},
        {"the folder replaced by a copy",
         [](const fs::path& root) {
             fs::rename(root / "d", root / "moved");
             fs::create_directory(root / "d");
             fs::copy_file(root / "moved/app.norda", root / "d/app.norda");
         },
         false},
        {"the folder moved, a link left in its place",
         [](const fs::path& root) {
             fs::rename(root / "d", root / "moved");
             fs::create_directory_symlink("moved", root / "d");
         },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir dir;
        const fs::path root = dir.path().toStdString();
        fs::create_directory(root / "d");
        const QString path = QString::fromStdString((root / "d/app.norda").string());
        ASSERT_EQ(design_xml::writeFile(path, DesignModel::withDevices({"OLD"})), QString());
        HeldDesignFile file(path);
        ASSERT_TRUE(file.read().ok());

        const QString error = file.write(DesignModel::withDevices({"NEW"}), [&] { c.during(root); });

        EXPECT_EQ(error.isEmpty(), c.saved) << error.toStdString();
        EXPECT_EQ(fs::is_symlink(root / "d/app.norda"), c.linkAtName);
        for (const char* folder : {"d", "moved"}) {
            const QString folderPath = QString::fromStdString((root / folder).string());
            if (!QFileInfo::exists(folderPath + "/app.norda"))
                continue;
            const Result<DesignModel> onDisk = design_xml::readFile(folderPath + "/app.norda");
            ASSERT_TRUE(onDisk.ok()) << onDisk.error().toStdString();
            EXPECT_EQ(onDisk.value().partNumbers(), QStringList{c.saved ? "NEW" : "OLD"}) << folder;
            EXPECT_EQ(QDir(folderPath).entryList(QDir::Hidden | QDir::Files).filter(".saving").join(' '), QString())
                << folder;
        }
    }
}

// A mode given the design while the save waits stays with the saved design.
TEST(HeldDesignFile, AModeGivenDuringTheSaveStays)
{
    for (const auto mode : {std::filesystem::perms(0600), std::filesystem::perms(0444)}) {
        SCOPED_TRACE(int(mode));
        QTemporaryDir dir;
        const QString path = dir.filePath("app.norda");
        ASSERT_EQ(design_xml::writeFile(path, DesignModel::withDevices({"OLD"})), QString());
        std::filesystem::permissions(path.toStdString(), std::filesystem::perms(0644));
        HeldDesignFile file(path);
        ASSERT_TRUE(file.read().ok());

        ASSERT_EQ(file.write(DesignModel::withDevices({"NEW"}),
                             [&] { std::filesystem::permissions(path.toStdString(), mode); }),
                  QString());

        EXPECT_EQ(int(std::filesystem::status(path.toStdString()).permissions()), int(mode));
        const Result<DesignModel> onDisk = design_xml::readFile(path);
        ASSERT_TRUE(onDisk.ok()) << onDisk.error().toStdString();
        EXPECT_EQ(onDisk.value().partNumbers(), QStringList{"NEW"});
    }
}

// A server killed while its new design waits beside the file leaves that
// file; the next save clears it, so kills never pile hidden files up.
TEST(HeldDesignFile, TheNextSaveClearsWhatAKilledOneLeft)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("app.norda");
    ASSERT_EQ(design_xml::writeFile(path, DesignModel::withDevices({"OLD"})), QString());
    const auto hiddenEntries = [&] {
        return QDir(dir.path())
            .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)
            .filter(QRegularExpression("^\\."));
    };

    for (int kill = 0; kill < 2; ++kill) {
        ASSERT_TRUE(lvxtest::diesOfSigkill([&] {
            HeldDesignFile file(path);
            if (file.read().ok())
                file.write(DesignModel::withDevices({"KILLED"}), [] { std::raise(SIGKILL); });
        }));
    }
    ASSERT_EQ(hiddenEntries().size(), 1) << hiddenEntries().join(' ').toStdString();

    QStringList notes;
    HeldDesignFile file(path, [&](const QString& line) { notes << line; });
    ASSERT_TRUE(file.read().ok());
    ASSERT_EQ(file.write(DesignModel::withDevices({"NEW"})), QString());
    EXPECT_EQ(hiddenEntries(), QStringList());
    EXPECT_TRUE(notes.join('\n').contains("left by a save that did not finish")) << notes.join('\n').toStdString();
    const Result<DesignModel> onDisk = design_xml::readFile(path);
    ASSERT_TRUE(onDisk.ok()) << onDisk.error().toStdString();
    EXPECT_EQ(onDisk.value().partNumbers(), QStringList{"NEW"});
}

} // namespace
} // namespace lvx::standin
