// Replacing the held design: on a file system that cannot trade two files in
// one step the design is taken off its name and looked at, so another's
// change, at whatever step it lands, is kept; the file that comes out of a
// trade is looked at where the trade was made.
#include "tools/tesserad/helddesignfile.h"

#include "queryapi/outsidetree.h"
#include "support/queryapi/killedchild.h"
#include "tools/tesserad/designsession.h"
#include "tools/tesserad/designxml.h"

#include <QDir>
#include <QMap>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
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

// Renames refuse every flag for as long as it lives, as on NFS: the save
// cannot trade two files, and a new file takes its name by a link.
struct RenameWithoutFlags
{
    explicit RenameWithoutFlags(bool on = true) { OutsideTree::setRenameFlagsRefusedForTesting(on); }
    ~RenameWithoutFlags() { OutsideTree::setRenameFlagsRefusedForTesting(false); }
    RenameWithoutFlags(const RenameWithoutFlags&) = delete;
    RenameWithoutFlags& operator=(const RenameWithoutFlags&) = delete;
};

QByteArray bytesAt(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// An editor saves the design while a save without an exchange runs, at each
// of the save's steps after its content is written in turn: either in place,
// or as a new file renamed over the design. Whatever the step, the editor's
// design stands at the name, and a file the save leaves beside it is named
// in its refusal.
TEST(HeldDesignFile, WithoutAnExchangeAWriteAtAnyStepOfTheSaveIsKept)
{
    const QByteArray editors = design_xml::serialize(DesignModel::withDevices({"EDITOR"}));
    struct Editor
    {
        const char* what;
        std::function<void(const QString& path)> save;
    };
    const Editor kinds[] = {
        {"in place",
         [&](const QString& path) {
             QFile file(path);
             ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
             ASSERT_EQ(file.write(editors), editors.size());
         }},
        {"renamed over",
         [&](const QString& path) {
             QFile file(path + ".editor");
             ASSERT_TRUE(file.open(QIODevice::WriteOnly));
             ASSERT_EQ(file.write(editors), editors.size());
             file.close();
             ASSERT_EQ(std::rename((path + ".editor").toLocal8Bit().constData(), path.toLocal8Bit().constData()),
                       0);
         }},
    };
    const RenameWithoutFlags withoutFlags;
    for (const Editor& editor : kinds) {
        bool reached = true;
        for (int step = 1; reached; ++step) {
            SCOPED_TRACE(testing::Message() << editor.what << " at step " << step);
            QTemporaryDir dir;
            const QString path = dir.filePath("app.norda");
            ASSERT_EQ(design_xml::writeFile(path, DesignModel::withDevices({"OLD"})), QString());
            HeldDesignFile file(path);
            ASSERT_TRUE(file.read().ok());

            int steps = 0;
            reached = false;
            const auto atStep = [&](const QString&) {
                if (++steps == step) {
                    reached = true;
                    editor.save(path);
                }
                return 0;
            };
            const QString error = file.write(DesignModel::withDevices({"NEW"}),
                                             [&] { OutsideTree::setStepHookForTesting(atStep); });
            OutsideTree::setStepHookForTesting({});
            if (!reached)
                break;

            EXPECT_EQ(bytesAt(path).toStdString(), editors.toStdString()) << error.toStdString();
            const QStringList leftBeside = QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System)
                                               .filter(QRegularExpression("^\\."));
            for (const QString& left : leftBeside)
                EXPECT_TRUE(error.contains(dir.filePath(left))) << left.toStdString() << ": " << error.toStdString();
            EXPECT_EQ(leftBeside.filter(".saving").join(' '), QString());
        }
    }
}

// Steps of a save without an exchange that the file system refuses: one
// that cannot give a name only where nothing stands still saves, after a
// last look; a changed design that cannot be put back stays where the
// refusal says.
TEST(HeldDesignFile, WithoutAnExchangeARefusedStepLosesNothing)
{
    const QByteArray editors = design_xml::serialize(DesignModel::withDevices({"EDITOR"}));
    struct Case
    {
        const char* what;
        bool editorWrites;
        // The error a step fails with, by its number (the first is the
        // exchange, the second takes the design off its name) and path.
        std::function<int(int step, const QString& path)> refused;
        bool saved;
    };
    const Case cases[] = {
        {"no name only where nothing stands", false,
         [](int step, const QString&) { return step == 3 ? EPERM : 0; }, true},
        {"changed, and not to be put back", true,
         [](int step, const QString& path) { return step >= 3 && path.contains(".replaced-") ? EIO : 0; }, false},
    };
    const RenameWithoutFlags withoutFlags;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir dir;
        const QString path = dir.filePath("app.norda");
        ASSERT_EQ(design_xml::writeFile(path, DesignModel::withDevices({"OLD"})), QString());
        HeldDesignFile file(path);
        ASSERT_TRUE(file.read().ok());

        int steps = 0;
        const QString error = file.write(DesignModel::withDevices({"NEW"}), [&] {
            if (c.editorWrites) {
                QFile editor(path);
                ASSERT_TRUE(editor.open(QIODevice::WriteOnly | QIODevice::Truncate));
                editor.write(editors);
            }
            OutsideTree::setStepHookForTesting([&](const QString& step) { return c.refused(++steps, step); });
        });
        OutsideTree::setStepHookForTesting({});

        EXPECT_EQ(error.isEmpty(), c.saved) << error.toStdString();
        const QStringList left = QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System)
                                     .filter(QRegularExpression("^\\."));
        for (const QString& name : left)
            EXPECT_TRUE(error.contains(dir.filePath(name))) << name.toStdString() << ": " << error.toStdString();
        if (c.saved) {
            const Result<DesignModel> onDisk = design_xml::readFile(path);
            ASSERT_TRUE(onDisk.ok()) << onDisk.error().toStdString();
            EXPECT_EQ(onDisk.value().partNumbers(), QStringList{"NEW"});
        } else {
            ASSERT_EQ(left.size(), 1) << error.toStdString();
            EXPECT_EQ(bytesAt(dir.filePath(left.first())).toStdString(), editors.toStdString());
        }
    }
}

// A mode given the design while the save waits stays with the saved design,
// whether the new file trades places with it or takes its name after it.
TEST(HeldDesignFile, AModeGivenDuringTheSaveStays)
{
    struct Case
    {
        std::filesystem::perms mode;
        bool exchange;
    };
    const Case cases[] = {{std::filesystem::perms(0600), true},
                          {std::filesystem::perms(0444), true},
                          {std::filesystem::perms(0600), false},
                          {std::filesystem::perms(0444), false}};
    for (const Case& c : cases) {
        const std::filesystem::perms mode = c.mode;
        const bool exchange = c.exchange;
        SCOPED_TRACE(testing::Message() << int(mode) << (exchange ? " by an exchange" : " without an exchange"));
        const RenameWithoutFlags withoutFlags(!exchange);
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

// A name as long as a save can write its new content beside (the folder's
// name limit less ".saving") saves whether or not rename takes flags: the
// design taken off its name goes under a hidden name that fits as well.
TEST(HeldDesignFile, ALongNameSavesWithOrWithoutAnExchange)
{
    struct Case
    {
        const char* what;
        QString name;
    };
    const Case cases[] = {
        {"the longest name", QString(241, QLatin1Char('a')) + ".norda"},
        {"three bytes a character", QString(80, QChar(0x8A2D)) + ".norda"},
    };
    for (const Case& c : cases) {
        for (const bool exchange : {true, false}) {
            SCOPED_TRACE(testing::Message() << c.what << (exchange ? " by an exchange" : " without an exchange"));
            const RenameWithoutFlags withoutFlags(!exchange);
            QTemporaryDir dir;
            const QString path = dir.filePath(c.name);
            ASSERT_EQ(design_xml::writeFile(path, DesignModel::withDevices({"OLD"})), QString());
            HeldDesignFile file(path);
            ASSERT_TRUE(file.read().ok());

            EXPECT_EQ(file.write(DesignModel::withDevices({"NEW"})).toStdString(), "");

            const Result<DesignModel> onDisk = design_xml::readFile(path);
            ASSERT_TRUE(onDisk.ok()) << onDisk.error().toStdString();
            EXPECT_EQ(onDisk.value().partNumbers(), QStringList{"NEW"});
            EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System), QStringList{c.name});
        }
    }
}

// A design created where rename takes no flags takes its name by a link,
// and only where nothing stands: a file that came there meanwhile stays.
TEST(HeldDesignFile, ADesignIsCreatedWhereRenameTakesNoFlags)
{
    const QByteArray others = design_xml::serialize(DesignModel::withDevices({"OTHER"}));
    for (const bool another : {false, true}) {
        SCOPED_TRACE(another ? "another file came to the name" : "nothing at the name");
        QTemporaryDir dir;
        const QString path = dir.filePath("new.norda");
        HeldDesignFile file(path);
        const RenameWithoutFlags withoutFlags;

        const QString error = file.write(DesignModel::withDevices({"NEW"}), [&] {
            if (!another)
                return;
            QFile standing(path);
            ASSERT_TRUE(standing.open(QIODevice::WriteOnly));
            standing.write(others);
        });

        EXPECT_EQ(error.isEmpty(), !another) << error.toStdString();
        if (another) {
            EXPECT_EQ(bytesAt(path).toStdString(), others.toStdString());
        } else {
            const Result<DesignModel> onDisk = design_xml::readFile(path);
            ASSERT_TRUE(onDisk.ok()) << onDisk.error().toStdString();
            EXPECT_EQ(onDisk.value().partNumbers(), QStringList{"NEW"});
            EXPECT_EQ(QFileInfo(path).size(), bytesAt(path).size());
        }
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System),
                  QStringList{"new.norda"});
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

// The files of `folder`, hidden ones too, by name.
QMap<QString, QByteArray> filesIn(const QString& folder)
{
    QMap<QString, QByteArray> files;
    for (const QString& name : QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System))
        files.insert(name, bytesAt(QDir(folder).filePath(name)));
    return files;
}

// A server killed at each step of a save without an exchange, then a build
// and a device change as the next runs make them: each opens the design put
// back or refuses naming where it stands hidden; a design created in its
// place never hides it, and no copy of the design a kill left is deleted.
TEST(HeldDesignFile, AKillAtAnyStepOfASaveWithoutAnExchangeLosesNoDesign)
{
    const RenameWithoutFlags withoutFlags;
    bool reached = true;
    for (int step = 1; reached; ++step) {
        SCOPED_TRACE(testing::Message() << "killed at step " << step);
        QTemporaryDir dir;
        const QString path = dir.filePath("d.norda");
        ASSERT_EQ(design_xml::writeFile(path, DesignModel::withDevices({"OLD"})), QString());
        reached = lvxtest::diesOfSigkill([&] {
            HeldDesignFile file(path);
            if (!file.read().ok())
                return;
            int steps = 0;
            file.write(DesignModel::withDevices({"NEW"}), [&] {
                OutsideTree::setStepHookForTesting([&](const QString&) {
                    if (++steps == step)
                        std::raise(SIGKILL);
                    return 0;
                });
            });
        });
        if (!reached)
            break;
        const QMap<QString, QByteArray> killed = filesIn(dir.path());
        const QStringList hidden = QStringList(killed.keys()).filter(".replaced-");
        const auto namesAHiddenFile = [&](const std::string& message) {
            for (const QString& name : hidden) {
                if (message.find(dir.filePath(name).toStdString()) != std::string::npos)
                    return true;
            }
            return false;
        };

        for (const bool create : {false, true}) {
            SCOPED_TRACE(create ? "then a device change" : "then a build");
            // A run finds no design at the path: it asks for one made.
            const bool missing = !QFileInfo::exists(path);
            DesignSession session({path, create && missing, {"NR20-RADIO"}, {}, {}, dir.filePath("server.log")});
            const int run = session.openConnection();
            const rpc::Response opened = session.initialize(run, kApiVersion, "cli", 1);
            rpc::Response changed = opened;
            if (create && opened.type == rpc::ResponseType::OK && !missing) {
                changed = session.setDevices(run, {"NR20-RADIO"});
                if (changed.type == rpc::ResponseType::OK)
                    changed = session.save(run, false);
            }
            if (changed.type != rpc::ResponseType::OK)
                EXPECT_TRUE(namesAHiddenFile(changed.message)) << changed.message;
            if (opened.type == rpc::ResponseType::OK && !(create && missing)) {
                const Result<DesignModel> onDisk = design_xml::readFile(path);
                ASSERT_TRUE(onDisk.ok()) << onDisk.error().toStdString();
            }
            // The design the kill left only hidden is back at its name.
            if (!create && !killed.contains("d.norda") && hidden.size() == 1)
                EXPECT_EQ(bytesAt(path).toStdString(), killed.value(hidden.first()).toStdString());
            session.closeConnection(run);
        }

        // What the killed save took off the design's name stands somewhere.
        const QMap<QString, QByteArray> after = filesIn(dir.path());
        for (const QString& name : hidden)
            EXPECT_TRUE(after.value(name) == killed.value(name) || after.value("d.norda") == killed.value(name)
                        || design_xml::readFile(path).value().partNumbers() == QStringList{"NR20-RADIO"})
                << name.toStdString();

    }
}


// Designs whose long names differ only past where a hidden name cuts them:
// the copy a killed save of one left is that design's alone. Another design
// of the folder is neither opened from it nor created over it, and the
// copy stays for its own design's next open.
TEST(HeldDesignFile, AHiddenCopyBelongsToItsOwnDesignAlone)
{
    struct Case
    {
        const char* what;
        const char* killed; // whose save is killed off its name
        const char* opened; // the design the next run opens
        bool create;
        bool putBack; // the killed design's copy is back at its name
    };
    const QString stem = "motor-controller-board-revision-b-with-radio-";
    const Case cases[] = {
        {"the killed design's build", "front", "front", false, true},
        {"another design's build", "front", "rear", false, false},
        {"another design made anew", "front", "rear", true, false},
        {"a design of as long a name made anew", "front-left-and-right-channel-a", "front-left-and-right-channel-b",
         true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const RenameWithoutFlags withoutFlags;
        QTemporaryDir dir;
        const QString killedPath = dir.filePath(stem + c.killed + ".norda");
        const QString openedPath = dir.filePath(stem + c.opened + ".norda");
        ASSERT_EQ(design_xml::writeFile(killedPath, DesignModel::withDevices({"OLD"})), QString());
        ASSERT_TRUE(lvxtest::diesOfSigkill([&] {
            HeldDesignFile file(killedPath);
            if (!file.read().ok())
                return;
            file.write(DesignModel::withDevices({"NEW"}), [&] {
                OutsideTree::setStepHookForTesting([&](const QString&) {
                    // The next step once the design is off its name.
                    if (!QFileInfo::exists(killedPath))
                        std::raise(SIGKILL);
                    return 0;
                });
            });
        }));
        const QMap<QString, QByteArray> killed = filesIn(dir.path());
        const QStringList hidden = QStringList(killed.keys()).filter(".replaced-");
        ASSERT_EQ(hidden.size(), 1) << QStringList(killed.keys()).join(' ').toStdString();

        DesignSession session({openedPath, c.create, {"NR20-RADIO"}, {}, {}, dir.filePath("server.log")});
        const int run = session.openConnection();
        const rpc::Response opened = session.initialize(run, kApiVersion, "cli", 1);
        if (c.create) {
            EXPECT_EQ(opened.type, rpc::ResponseType::OK) << opened.message;
            EXPECT_EQ(session.save(run, false).type, rpc::ResponseType::OK);
            const Result<DesignModel> made = design_xml::readFile(openedPath);
            ASSERT_TRUE(made.ok()) << made.error().toStdString();
            EXPECT_EQ(made.value().partNumbers(), QStringList{"NR20-RADIO"});
        }
        if (c.putBack) {
            EXPECT_EQ(opened.type, rpc::ResponseType::OK) << opened.message;
            EXPECT_EQ(bytesAt(killedPath).toStdString(), killed.value(hidden.first()).toStdString());
        } else {
            if (!c.create)
                EXPECT_NE(opened.type, rpc::ResponseType::OK);
            EXPECT_FALSE(QFileInfo::exists(killedPath));
            EXPECT_EQ(filesIn(dir.path()).value(hidden.first()).toStdString(),
                      killed.value(hidden.first()).toStdString());
        }
        session.closeConnection(run);
    }
}

} // namespace
} // namespace lvx::standin
