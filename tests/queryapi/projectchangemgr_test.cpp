// The project change manager over a scanned project and a manifest database
// built in code: the queue rules, board names, the SDK identity, the change
// report and the dependency refresh. Nothing here writes to the project.
#include "queryapi/changes/projectchangemgr.h"

#include "queryapi/app/appinfo.h"
#include "queryapi/app/bspinstance.h"
#include "queryapi/app/projectinfo.h"
#include "queryapi/assets/assetmgr.h"
#include "queryapi/changes/boardnames.h"
#include "queryapi/environment/environmentfactory.h"
#include "queryapi/environment/lumivexenv.h"
#include "queryapi/logger.h"
#include "queryapi/manifestdb/manifestdbmaker.h"
#include "queryapi/queryapierror.h"

#include "support/queryapi/errorlines.h"
#include "support/queryapi/manifestdbbuilders.h"
#include "support/queryapi/projectfixture.h"
#include "support/queryapi/scopedenvironment.h"
#include "support/queryapi/temporaryhome.h"
#include "support/queryapi/toolsfolder.h"

#include <gtest/gtest.h>

#include <QFile>

#include <algorithm>
#include <functional>

#include "projectchangemgrtestaccess.h"

using namespace varentek::lvx::lvxqueryapi;
using lvxtest::errorLines;
using lvxtest::ProjectFixture;

namespace {

// Both releases exist for every group that the fixture's addGroup makes, so a test can move an
// asset from one to the other without leaving the manifest.
const QString rel100 = QStringLiteral("release-v1.0.0");
const QString rel110 = QStringLiteral("release-v1.1.0");

AssetRequestPtr assetOf(const QString &name, const QString &commit, const QString &location, bool direct)
{
    return AssetRequest::create("https://h/" + name + ".git", commit, location, direct);
}

// The local location has no commit in its path, so two releases of one asset share the folder
// $$LOCAL$$/liba. The defaults match how scannedProject lists liba, which makes localAsset("liba")
// the project's own request.
AssetRequestPtr localAsset(const QString &name, const QString &commit = rel100, bool direct = true)
{
    return assetOf(name, commit, "$$LOCAL$$/" + name, direct);
}

// Unlike the local form, the commit is part of the path, for example
// $$ASSET_REPO$$/libc/release-v1.0.0. This must stay equal to the location that scannedProject
// writes for libc.
AssetRequestPtr sharedAsset(const QString &name, const QString &commit = rel100, bool direct = true)
{
    return assetOf(name, commit, "$$ASSET_REPO$$/" + name + "/" + commit, direct);
}

// "name@commit:kind:D|I" of each request.
QStringList describeQueue(const AssetRequestList &requests)
{
    // The lines keep the order of the list, so comparing them checks the order of a queue as well
    // as its contents. A direct local liba reads "liba@release-v1.0.0:local:D".
    QStringList lines;
    for (const AssetRequestPtr &r : requests)
        lines << QStringLiteral("%1@%2:%3:%4")
                     .arg(r->repoName(), r->commit(), AssetRequest::locationKindName(r->locationKind()),
                          r->dependencyType() ? "D" : "I");
    return lines;
}

// A board whose repository name holds a blank.
AssetRequestPtr spacedBoard()
{
    // Built with the constructor and explicit fields, not with AssetRequest::create as in assetOf.
    // The commit and location are ordinary, so the blank in TARGET_a b is what a refusal has to be
    // about.
    return std::make_shared<AssetRequest>(QUrl("https://h/TARGET_a b.git"), rel100, "b", GlobalLocation, "x", true);
}

// Leaves out location kind and dependency type, for checks where the list itself already says
// direct or indirect, or where just the chosen commit matters.
QStringList repoCommits(const AssetRequestList &requests)
{
    QStringList lines;
    for (const AssetRequestPtr &r : requests)
        lines << r->repoName() + "@" + r->commit();
    return lines;
}

// A lock history with one entry that locks no real asset and exists to carry the SDK. Tests write
// it to proj/deps/assetlocks.json before they add the project, so that the identity is there when
// project and manager are set up.
QByteArray lockHistoryWithSdk(const QString &id, const QString &version)
{
    return QStringLiteral(R"([{"asset-name": "***NOT USED***", "locked-commit": "***NOT USED***", "sdk-id": "%1",
                              "sdk-version": "%2", "sdk-origin": "public"}])")
        .arg(id, version)
        .toUtf8();
}

// A project "proj" in an application whose environment holds a manifest
// database: libraries liba..libf and the boards KIT_A and KIT_B, with the
// dependencies TARGET_KIT_B -> libe and liba -> libd (release-v1.1.0), and
// the SDK "kit" 1.0.
class ProjectChangeMgrTest : public ::testing::Test
{
protected:
    // Builds the database first and then hands it to the environment together with the
    // application. The recorded load flags make the environment treat both as loaded, which
    // createProjectChangeMgr asks for, without running make or fetching a manifest.
    void SetUp() override
    {
        ASSERT_TRUE(fixture.environment());
        db = std::make_shared<ManifestDbMaker>(Version(u"5.50.0"));
        for (const char *lib : {"liba", "libb", "libc", "libd", "libe", "libf"})
            addGroup(lvxtest::GroupKind::Library, lib);
        for (const char *board : {"TARGET_KIT_A", "TARGET_KIT_B"})
            addGroup(lvxtest::GroupKind::Board, board);
        db->addDependency({"TARGET_KIT_B", rel100}, {"libe", rel100});
        // The parent's release and the dependency's differ on purpose: liba 1.0.0 needs libd
        // 1.1.0. A refresh that copied the parent's commit would show up at once, and liba 1.1.0
        // brings no libd at all.
        db->addDependency({"liba", rel100}, {"libd", rel110});
        // The SDK holds liba and nothing else, so libd, which liba needs, lies outside it; the
        // filter test depends on that. An origin number of 0 is reported as "public" and 1 as
        // "pack".
        const auto kit = std::make_shared<const SdkItem>(
            "kit", Version(u"1.0"), QString(),
            QList<ItemKeyPtr>{std::make_shared<const ItemKey>("liba", rel100)}, 0, SdkOrigin{QString(), 0});
        QueryAPIErrorList sdkErrors;
        db->addSdkGroups({std::make_shared<const SdkGroup>("kit", "Kit", QString(), QList<SdkItemPtr>{kit})},
                         sdkErrors);
        env().setManifestDb(db);
        env().setAppInfo(fixture.app());
        env().recordLoaded(LoadFlags::APP_INFO | LoadFlags::MANIFEST_DATA);
    }

    // The URL has the same form as in assetOf, so a request and its manifest group name the same
    // repository. Changing one of the two alone would leave requests without a match in the
    // database.
    void addGroup(lvxtest::GroupKind kind, const QString &id)
    {
        db->addGroup(lvxtest::makeDbGroup({kind, id, "https://h/" + id + ".git", 0, {rel100, rel110}, {2, 2}}), 2);
    }

    // The cast is unchecked and relies on the fixture's environment being a LumivexEnv. It gives
    // the tests the setters, such as setManifestDb and recordLoaded, that they use to skip real
    // loading.
    LumivexEnv &env() { return *static_cast<LumivexEnv *>(fixture.environment()); }

    // The project with its files scanned: liba direct and local, libb
    // indirect, libc direct and shared; its board TARGET_KIT_A in bsps.
    std::shared_ptr<ProjectInfo> scannedProject(int kind = 2)
    {
        // Each file holds one line of the form url#commit#location. The folder decides the
        // dependency type: files in deps become direct requests, those in libs indirect ones. All
        // files must be on disk before createDepsDir below scans them.
        fixture.writeFile("proj/deps/liba.lvx", "https://h/liba.git#release-v1.0.0#$$LOCAL$$/liba\n");
        fixture.writeFile("proj/libs/libb.lvx", "https://h/libb.git#release-v1.0.0#$$LOCAL$$/libb\n");
        fixture.writeFile("proj/deps/libc.lvx",
                          "https://h/libc.git#release-v1.0.0#$$ASSET_REPO$$/libc/release-v1.0.0\n");
        fixture.writeFile("bsps/TARGET_KIT_A/bsp.mk");
        fixture.writeFile("bsps/TARGET_KIT_A/props.json", R"({"name": "board"})");
        auto project = fixture.addProject("proj", kind);
        project->setProjectName("proj");
        QueryAPIErrorList scanErrors;
        // EXPECT and not ASSERT, because a fatal assertion returns without a value and so does not
        // compile in a function that returns one. A failed scan is reported here and the project
        // is returned all the same.
        EXPECT_TRUE(project->createDepsDir(scanErrors, {}, {})) << errorLines(scanErrors).join('\n').toStdString();
        return project;
    }

    // A manager of its own, as the project would make it.
    std::shared_ptr<ProjectChangeMgr> makeManager(ProjectInfo &project)
    {
        // Made directly and not through the environment, which would hand out the same manager
        // again for this project. Each call therefore starts with empty queues, while errors still
        // arrive in the fixture's list.
        auto manager
            = std::make_shared<ProjectChangeMgr>(logger, errors, project, nullptr, GitQuietPolicy(1), 0, QString());
        // Takes over what the project scan found. Without it the manager would not know the
        // project's requests and boards, and adding liba would look like a new asset instead of
        // the project's own.
        manager->reloadWorkingState();
        return manager;
    }

    ProjectFixture fixture;
    std::shared_ptr<ManifestDbMaker> db;
    Logger logger;
    // Managers from makeManager report into this one list. A test that counts errors per case has
    // to clear it before each case, or the errors of an earlier case are counted again.
    QueryAPIErrorList errors;
};

// Each case runs its steps on a fresh manager over the same scanned project and then compares the
// three queues and the resulting direct and indirect lists. The project can be shared because the
// steps change the manager's queues, not the project.
TEST_F(ProjectChangeMgrTest, QueueRules)
{
    const auto project = scannedProject();
    // The expectations below are worked out from exactly three requests: liba and libc direct,
    // libb indirect. If the scan finds anything else, the cases would fail for a reason that has
    // nothing to do with the queue rules.
    ASSERT_EQ(describeQueue(project->requests()).size(), 3);
    using Steps = std::function<void(ProjectChangeMgr &)>;
    struct Case
    {
        const char *name;
        Steps steps;
        // The first three lists hold describeQueue lines, the last two the shorter repoCommits
        // lines. An entry here can therefore tell a local from a shared request, while direct and
        // indirect show the state after the queues are applied.
        QStringList added, updated, removed, direct, indirect;
        // False when two queue entries name the same URL, commit and location.
        bool distinct = true;
    };
    // The scan lists liba before libc, and a changed asset moves to the end: another commit for
    // liba gives libc, liba, while a change of libc leaves the visible order alone.
    const QStringList projectDirect{"liba@" + rel100, "libc@" + rel100};
    const QStringList projectIndirect{"libb@" + rel100};
    // A new commit is an update without a removal. A changed dependency type or a move from local
    // to shared also puts the old request in the removed queue; a move from shared to local does
    // not. Changing the type alone leaves URL, commit and location equal in both queues, hence the
    // one false for distinct. A $$GLOBAL$$ location with the same commit queues nothing.
    const Case cases[] = {
        {"the project's own request",
         [](auto &m) { m.addAsset(localAsset("liba"), false); },
         {},
         {},
         {},
         projectDirect,
         projectIndirect},
        {"another location kind than a swap",
         [](auto &m) { m.addAsset(assetOf("liba", rel100, "$$GLOBAL$$/liba/" + rel100, true), false); },
         {},
         {},
         {},
         projectDirect,
         projectIndirect},
        {"another commit",
         [](auto &m) { m.addAsset(localAsset("liba", rel110), false); },
         {},
         {"liba@" + rel110 + ":local:D"},
         {},
         {"libc@" + rel100, "liba@" + rel110},
         projectIndirect},
        {"dependency type changed",
         [](auto &m) { m.updateAsset(localAsset("liba", rel100, false), false); },
         {},
         {"liba@" + rel100 + ":local:I"},
         {"liba@" + rel100 + ":local:D"},
         {"libc@" + rel100},
         {"libb@" + rel100, "liba@" + rel100},
         false},
        {"local to shared",
         [](auto &m) { m.addAsset(sharedAsset("liba"), false); },
         {},
         {"liba@" + rel100 + ":shared:D"},
         {"liba@" + rel100 + ":local:D"},
         {"libc@" + rel100, "liba@" + rel100},
         projectIndirect},
        {"shared to local",
         [](auto &m) { m.addAsset(localAsset("libc"), false); },
         {},
         {"libc@" + rel100 + ":local:D"},
         {},
         {"liba@" + rel100, "libc@" + rel100},
         projectIndirect},
        {"add then remove an absent asset",
         [](auto &m) {
             // The removal takes the pending addition back. Nothing lands in the removed queue,
             // since the project did not list libe before.
             m.addAsset(localAsset("libe"), false);
             m.removeAsset(localAsset("libe"), false);
         },
         {},
         {},
         {},
         projectDirect,
         projectIndirect},
        {"remove then add back unchanged",
         [](auto &m) {
             // Adding the same request again withdraws the removal instead of queueing an addition
             // or an update. liba also keeps its first place in the direct list, unlike after a
             // real change.
             m.removeAsset(localAsset("liba"), false);
             m.addAsset(localAsset("liba"), false);
         },
         {},
         {},
         {},
         projectDirect,
         projectIndirect},
        {"remove",
         [](auto &m) { m.removeAsset(localAsset("liba"), false); },
         {},
         {},
         {"liba@" + rel100 + ":local:D"},
         {"libc@" + rel100},
         projectIndirect},
        {"update of an absent asset",
         [](auto &m) { m.updateAsset(localAsset("libe"), false); },
         {"libe@" + rel100 + ":local:D"},
         {},
         {},
         projectDirect + QStringList{"libe@" + rel100},
         projectIndirect},
        {"a later request supersedes",
         [](auto &m) {
             // Two requests for one asset leave one update, that of the last call. The move to
             // shared also queues the removal of the project's local 1.0.0, which the first step,
             // a plain change of commit, does not do.
             m.addAsset(localAsset("liba", rel110), false);
             m.addAsset(sharedAsset("liba", rel110), false);
         },
         {},
         {"liba@" + rel110 + ":shared:D"},
         {"liba@" + rel100 + ":local:D"},
         {"libc@" + rel100, "liba@" + rel110},
         projectIndirect},
        {"removal of a changed asset drops its update",
         [](auto &m) {
             // The pending update to 1.1.0 goes away and a removal takes its place. The removed
             // entry carries the commit that was passed in, 1.1.0, and not the 1.0.0 that the
             // project lists.
             m.addAsset(localAsset("liba", rel110), false);
             m.removeAsset(localAsset("liba", rel110), false);
         },
         {},
         {},
         {"liba@" + rel110 + ":local:D"},
         {"libc@" + rel100},
         projectIndirect},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A new manager per case keeps the queues of one case out of the next.
        const auto manager = makeManager(*project);
        c.steps(*manager);
        EXPECT_EQ(describeQueue(manager->addedAssets()), c.added);
        EXPECT_EQ(describeQueue(manager->updatedAssets()), c.updated);
        EXPECT_EQ(describeQueue(manager->removedAssets()), c.removed);
        EXPECT_EQ(repoCommits(manager->directAssets()), c.direct);
        EXPECT_EQ(repoCommits(manager->indirectAssets()), c.indirect);
        EXPECT_TRUE(manager->bspNameByRepo().isEmpty());
        EXPECT_EQ(manager->hasDistinctQueuedAssets(), c.distinct);
    }
    EXPECT_TRUE(errors.isEmpty()) << errorLines(errors).join('\n').toStdString();
}

// The folder name of a queued board depends on the application kind. Kind 2 takes the name given
// to addBspAsset, or APP_ plus the target when the board came through addAsset; kind 1 ignores a
// given name and uses the target without TARGET_.
TEST_F(ProjectChangeMgrTest, BoardFolderNames)
{
    struct Case
    {
        const char *name;
        int kind;
        std::function<void(ProjectChangeMgr &)> steps;
        QMap<QString, QString> expected;
    };
    const auto board = [](const char *target) { return localAsset(QStringLiteral("TARGET_") + target); };
    const Case cases[] = {
        {"BSP asset, kind 2", 2, [&](auto &m) { m.addBspAsset(board("KIT_B"), "mine", false); },
         {{"TARGET_KIT_B", "mine"}}},
        {"BSP asset, kind 1", 1, [&](auto &m) { m.addBspAsset(board("KIT_B"), "mine", false); },
         {{"TARGET_KIT_B", "KIT_B"}}},
        {"asset, kind 2", 2, [&](auto &m) { m.addAsset(board("KIT_B"), false); }, {{"TARGET_KIT_B", "APP_KIT_B"}}},
        {"asset, kind 1", 1, [&](auto &m) { m.addAsset(board("KIT_B"), false); }, {{"TARGET_KIT_B", "KIT_B"}}},
        {"asset keeps an entry", 2,
         [&](auto &m) {
             // addAsset has just a default name to offer, APP_KIT_B, and that must not overwrite
             // the name that was chosen through addBspAsset.
             m.addBspAsset(board("KIT_B"), "mine", false);
             m.addAsset(board("KIT_B"), false);
         },
         {{"TARGET_KIT_B", "mine"}}},
        {"BSP asset replaces an entry", 2,
         [&](auto &m) {
             // The reverse order: the default APP_KIT_B is entered first, and the explicit name
             // then replaces it.
             m.addAsset(board("KIT_B"), false);
             m.addBspAsset(board("KIT_B"), "mine", false);
         },
         {{"TARGET_KIT_B", "mine"}}},
        {"a library has none", 2, [&](auto &m) { m.addAsset(localAsset("libe"), false); }, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The application kind belongs to the project, so each case builds its own application.
        // The project is not scanned and the working state is not loaded; the names come from the
        // queued requests alone.
        ProjectFixture own;
        auto project = own.addProject("proj", c.kind);
        ProjectChangeMgr manager(logger, errors, *project, nullptr, GitQuietPolicy(1), 0, QString());
        c.steps(manager);
        EXPECT_EQ(manager.bspNameByRepo(), c.expected);
    }
    EXPECT_TRUE(errors.isEmpty()) << errorLines(errors).join('\n').toStdString();
}

// Target and board names become parts of folder paths, so a slash, ".." or a blank is refused at
// the call. A refusal returns false, reports one error that quotes the name, and leaves queues,
// board names and active target as they were.
TEST_F(ProjectChangeMgrTest, NamesThatWouldLeaveTheirFolderAreRefused)
{
    const auto project = scannedProject();
    struct Case
    {
        const char *name;
        std::function<bool(ProjectChangeMgr &)> step;
        QString refused;
    };
    const Case cases[] = {
        {"target with a slash", [](auto &m) { return m.setActiveTarget("../KIT", false); }, "../KIT"},
        {"target ..", [](auto &m) { return m.setActiveTarget("..", false); }, ".."},
        {"target with a blank", [](auto &m) { return m.setActiveTarget("KIT B", false); }, "KIT B"},
        {"BSP name with a slash", [](auto &m) { return m.addBspAsset(localAsset("TARGET_KIT_B"), "a/b", false); },
         "a/b"},
        {"empty BSP name", [](auto &m) { return m.addBspAsset(localAsset("TARGET_KIT_B"), "", false); }, ""},
        {"board repository with a blank", [](auto &m) { return m.addAsset(spacedBoard(), false); }, "TARGET_a b"},
        {"board update with a blank", [](auto &m) { return m.updateAsset(spacedBoard(), false); }, "TARGET_a b"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        errors.clear();
        const auto manager = makeManager(*project);
        EXPECT_FALSE(c.step(*manager));
        ASSERT_EQ(errors.size(), 1);
        EXPECT_EQ(errors.first().level(), LoggingLevels::ERROR);
        // The name is looked for together with its quotes, so a message that quotes some longer
        // name containing it does not pass.
        EXPECT_TRUE(errorLines(errors).first().contains("'" + c.refused + "'"))
            << errorLines(errors).first().toStdString();
        EXPECT_TRUE(manager->addedAssets().isEmpty());
        EXPECT_TRUE(manager->updatedAssets().isEmpty());
        EXPECT_TRUE(manager->bspNameByRepo().isEmpty());
        // KIT_A is the target the project starts with, so a refused change has not been stored
        // even in part.
        EXPECT_EQ(manager->activeTarget(), "KIT_A");
    }
    errors.clear();
    const auto manager = makeManager(*project);
    // The other side of the rule: the TARGET_ prefix, a hyphen, a dot and digits are allowed, and
    // a null target is accepted too.
    EXPECT_TRUE(manager->setActiveTarget("TARGET_KIT-b.2", false));
    EXPECT_TRUE(manager->setActiveTarget(QString(), false));
    EXPECT_TRUE(errors.isEmpty());
}

// A board name becomes longer names: the hidden folders of a board change,
// its backups and the hidden name of its download. A name too long for them
// to fit the file system is refused when it is asked for, saying why; the
// longest name allowed is taken.
TEST_F(ProjectChangeMgrTest, BoardNamesTooLongForTheNamesMadeOfThemAreRefused)
{
    const auto project = scannedProject();
    fixture.writeFile("outside/TARGET_x/bsp.mk");
    // The import case captures this string by reference, so it has to live as long as the table of
    // cases.
    const QString outside = fixture.path("outside/TARGET_x");
    struct Case
    {
        const char *name;
        std::function<bool(ProjectChangeMgr &, const QString &)> step;
    };
    // "TARGET_" is 7 characters long, so "TARGET_" + n.mid(7) is exactly as long as n. For the two
    // repository cases the limit thus covers the whole name with its prefix: 7 + 93 = 100 is taken
    // and 7 + 94 = 101 is refused.
    const Case cases[] = {
        {"active target", [](ProjectChangeMgr &m, const QString &n) { return m.setActiveTarget(n, false); }},
        {"board folder",
         [](ProjectChangeMgr &m, const QString &n) { return m.addBspAsset(localAsset("TARGET_KIT_B"), n, false); }},
        {"board repository",
         [](ProjectChangeMgr &m, const QString &n) { return m.addAsset(localAsset("TARGET_" + n.mid(7)), false); }},
        {"board update",
         [](ProjectChangeMgr &m, const QString &n) { return m.updateAsset(localAsset("TARGET_" + n.mid(7)), false); }},
        {"board rename",
         [](ProjectChangeMgr &m, const QString &n) { return m.renameBsp(m.findBspInstanceByName("KIT_A"), n); }},
        {"board import",
         [&outside](ProjectChangeMgr &m, const QString &n) {
             // importCustomBsp takes the name as something it may change, so the constant
             // parameter needs a copy.
             QString name = n;
             return m.importCustomBsp(QDir(outside), name);
         }},
    };
    // The letter n takes one byte in UTF-8, so size(), which counts UTF-16 units, equals the byte
    // count that the limit is about. Other letters would need a real byte count here.
    const QString longest(maxBoardNameBytes, 'n');
    for (const Case &c : cases) {
        // The lengths are the limit itself, one byte more, and 240. A name of 240 bytes would
        // still fit the usual 255-byte limit for one file name, so its refusal shows that the rule
        // is about the longer names made from it.
        for (const QString &name : {longest, longest + "n", QString(240, 'n')}) {
            SCOPED_TRACE(std::string(c.name) + ", " + std::to_string(name.size()) + " bytes");
            errors.clear();
            const auto manager = makeManager(*project);
            const bool taken = name.size() <= maxBoardNameBytes;
            EXPECT_EQ(c.step(*manager, name), taken);
            if (taken) {
                EXPECT_EQ(errors.errorCount(), 0) << errorLines(errors).join('\n').toStdString();
                continue;
            }
            ASSERT_EQ(errorLines(errors).size(), 1);
            // The messages begin differently for a target, a folder or a repository, so the shared
            // ending is compared. The length in it must be that of the refused name, for example
            // 101.
            EXPECT_TRUE(errorLines(errors).first().endsWith(
                QStringLiteral("' is not valid: it is %1 bytes long, and a board name may hold at most 100 bytes, so "
                               "that the folder and file names made from it fit the file system.")
                    .arg(name.size())))
                << errorLines(errors).first().toStdString();
        }
    }
}

// Follows one manager through a rename and several target changes, with two signals recorded: the
// step messages with their level, and the titles of the steps that start.
TEST_F(ProjectChangeMgrTest, TargetsAndDisplayNames)
{
    const auto project = scannedProject();
    const auto manager = makeManager(*project);
    QStringList lines;
    QObject::connect(manager.get(), &ProjectChangeMgr::verboseOutput,
                     [&](int level, const QString &text) { lines << QString::number(level) + " " + text; });
    QStringList refreshes;
    QObject::connect(manager.get(), &ProjectChangeMgr::startStep,
                     [&](int, const QString &text) { refreshes << text; });

    EXPECT_EQ(manager->activeTarget(), "KIT_A");
    EXPECT_EQ(manager->targetDisplayName("TARGET_KIT_A"), "KIT_A");
    // The test access enters a pending rename directly, without a folder being moved. Names shown
    // from here on are the new one, although the folder on disk is still TARGET_KIT_A.
    ProjectChangeMgrTestAccess::renameBoard(*manager, fixture.path("bsps/TARGET_KIT_A"), "Renamed");
    for (const char *target : {"TARGET_KIT_A", "KIT_A"}) {
        SCOPED_TRACE(target);
        EXPECT_EQ(manager->targetDisplayName(target), "Renamed");
    }
    // No board has this target, so the name falls back to the target itself with the prefix cut
    // off.
    EXPECT_EQ(manager->targetDisplayName("TARGET_KIT_Z"), "KIT_Z");
    EXPECT_EQ(manager->findBspInstanceByName("Renamed"), manager->bspInstances().first());
    // A board with a pending rename is found by its new name and no longer by the old one.
    EXPECT_FALSE(manager->findBspInstanceByName("KIT_A"));

    manager->setLevel(2);
    EXPECT_TRUE(manager->setActiveTarget("KIT_B", true));
    EXPECT_EQ(manager->activeTarget(), "KIT_B");
    // The same target again refreshes nothing.
    EXPECT_TRUE(manager->setActiveTarget("KIT_B", true));
    EXPECT_EQ(refreshes, QStringList{"Starting to refresh dependencies for project 'proj'."});
    // The list constructor with a count makes two copies of the line: both calls log the request
    // at level 2, while the list of started steps above shows that a refresh began once.
    EXPECT_EQ(lines.filter("active target"), QStringList(2, "2 Requested to change the active target to 'KIT_B'."));

    // The step limit holds back deeper step signals, not shallower ones.
    lines.clear();
    manager->setLoggingLevel(LoggingLevels::DEBUG);
    // Sent at level 2 and held back under the limit just set, so it leaves no line. The next
    // request, at level 1, passes; that is why exactly one line is expected below.
    manager->setActiveTarget("KIT_A", false);
    manager->setLevel(1);
    manager->setActiveTarget("KIT_B", false);
    EXPECT_EQ(lines, QStringList{"1 Requested to change the active target to 'KIT_B'."});
}

// Step messages go to the library log at their step level, nested requests
// one deeper, and the step signals carry the same levels.
TEST_F(ProjectChangeMgrTest, StepMessagesAreLoggedAtLevelAndDepth)
{
    const auto project = scannedProject();
    const QString logPath = fixture.home().filePath("change.log");
    // The log variables are set before ownLogger is constructed. The fixture's own logger already
    // exists at that point, which is why this test brings a second one.
    lvxtest::ScopedEnvironment logEnvironment;
    logEnvironment.set("LVX_QUERY_API_LOG_FILE", logPath);
    logEnvironment.set("LVX_QUERY_API_LOG_LEVEL", "1");
    Logger ownLogger;
    // Declared after ownLogger, so it is destroyed first and does not outlive the logger it was
    // given.
    ProjectChangeMgr manager(ownLogger, errors, *project, nullptr, GitQuietPolicy(1), 0, QString());
    manager.reloadWorkingState();
    manager.setLevel(1);
    QStringList levels;
    QObject::connect(&manager, &ProjectChangeMgr::verboseOutput,
                     [&](int level, const QString &text) { levels << QString::number(level) + " " + text; });
    // Asking for a refresh makes the manager send requests of its own, one level below this call.
    // libb goes because neither the direct libraries nor the new target need it, and that nested
    // removal is the level 2 message checked next.
    ASSERT_TRUE(manager.setActiveTarget("KIT_B", true));
    EXPECT_TRUE(levels.contains("1 Requested to change the active target to 'KIT_B'."));
    EXPECT_TRUE(levels.contains("2 Requested to remove the asset 'libb'.")) << levels.join('\n').toStdString();
    EXPECT_TRUE(levels.contains("2 Found direct dependencies 'liba, libc'.")) << levels.join('\n').toStdString();

    // The file is read while ownLogger is still alive, so the messages have to be in the file by
    // then and not just in a buffer that its end would write.
    QFile log(logPath);
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(log.readAll());
    EXPECT_TRUE(text.contains("Requested to change the active target to 'KIT_B'.")) << text.toStdString();
    EXPECT_TRUE(text.contains("Starting to refresh dependencies for project 'proj'."));
    // With the log level at 1 the level 2 messages are missing from the file, although the signals
    // above delivered them. The two outputs are limited separately.
    EXPECT_FALSE(text.contains("Requested to remove the asset 'libb'."));
    EXPECT_FALSE(text.contains("Found direct dependencies"));
}

// The identity comes from the lock history, is checked against the database, and is then replaced
// and cleared. The check keeps its result, so the order of the calls is part of what is tested.
TEST_F(ProjectChangeMgrTest, SdkIdentityAndItsCache)
{
    fixture.writeFile("proj/deps/assetlocks.json", lockHistoryWithSdk("kit", "1.0"));
    const auto project = scannedProject();
    const auto manager = makeManager(*project);
    ASSERT_TRUE(manager->sdkIdentity());
    EXPECT_EQ(manager->sdkIdentity()->id(), "kit");
    EXPECT_TRUE(manager->checkSdkIdentity(*db));
    EXPECT_TRUE(errors.isEmpty()) << errorLines(errors).join('\n').toStdString();

    QStringList lines;
    QObject::connect(manager.get(), &ProjectChangeMgr::verboseOutput,
                     [&](int level, const QString &text) { lines << QString::number(level) + " " + text; });
    // The database has kit 1.0 but no 2.0, so the new identity has no match. Setting it also has
    // to drop the positive answer kept from the check above.
    manager->setSdkIdentity(SdkIdentity("kit", Version(u"2.0"), SdkOrigin{QString(), 1}));
    EXPECT_FALSE(manager->checkSdkIdentity(*db));
    const QStringList warned = errorLines(errors);
    // Both spellings of the version are accepted, since parts that were not given may be printed
    // as -1.
    EXPECT_TRUE(warned.contains("WARNING:SDK ID \"kit\" and version \"2.0.-1.-1\", associated with the project, has no "
                                "match in the manifest database")
                || warned.contains("WARNING:SDK ID \"kit\" and version \"2.0\", associated with the project, has no "
                                   "match in the manifest database"))
        << warned.join('\n').toStdString();
    // The answer is kept until the identity changes.
    EXPECT_FALSE(manager->checkSdkIdentity(*db));
    // The second check gives the same answer without a second warning, which shows that it came
    // from the kept result.
    EXPECT_EQ(errorLines(errors), warned);

    manager->cancelAll();
    EXPECT_EQ(manager->sdkIdentity()->version().major, 2);
    // Without an identity there is nothing to look up, so the check succeeds. It also shows that
    // clearing discards the negative answer kept for 2.0.
    manager->setSdkIdentity(std::nullopt);
    EXPECT_TRUE(manager->checkSdkIdentity(*db));
    EXPECT_FALSE(manager->sdkIdentity());
    // Three lines for two identity changes and one cancel; the checks in between send no step
    // messages of their own.
    ASSERT_EQ(lines.size(), 3);
    EXPECT_TRUE(lines.at(0).startsWith("1 Requested to set SDK identity to be associated with the project. New SDK ID "
                                       "\"kit\", version \"2."));
    EXPECT_TRUE(lines.at(0).endsWith("\" and origin \"pack\"."));
    EXPECT_EQ(lines.at(1), "0 Canceled all pending changes in the project 'proj'.");
    EXPECT_EQ(lines.at(2), "1 Requested to clear the SDK identity associated with the project");
}

// Puts one entry into each kind of pending change, cancels, and looks at each container again. A
// new kind of pending change should be added to both halves of this test.
TEST_F(ProjectChangeMgrTest, CancelAllKeepsTheSdkIdentityOnly)
{
    const auto project = scannedProject();
    const auto manager = makeManager(*project);
    manager->setSdkIdentity(SdkIdentity("kit", Version(u"1.0"), SdkOrigin{QString(), 0}));
    manager->setActiveTarget("KIT_B", false);
    manager->addBspAsset(localAsset("TARGET_KIT_B"), "B", false);
    manager->addAsset(localAsset("liba", rel110), false);
    manager->removeAsset(localAsset("libc"), false);
    manager->customBspImportList().append({QDir(fixture.path("x")), "X"});
    ProjectChangeMgrTestAccess::addBspFolderToRemove(*manager, QDir(fixture.path("bsps/TARGET_KIT_A")));
    ProjectChangeMgrTestAccess::renameBoard(*manager, fixture.path("bsps/TARGET_KIT_A"), "Renamed");
    // Eight changes give eight lines: the SDK, the target, the new board, the update of liba, the
    // removal of libc, the import, the folder to remove and the rename.
    ASSERT_EQ(manager->changeReport().size(), 8);

    manager->cancelAll();
    EXPECT_TRUE(manager->pendingTarget().isEmpty());
    EXPECT_TRUE(manager->addedAssets().isEmpty());
    EXPECT_TRUE(manager->updatedAssets().isEmpty());
    EXPECT_TRUE(manager->removedAssets().isEmpty());
    EXPECT_TRUE(manager->bspNameByRepo().isEmpty());
    EXPECT_TRUE(manager->customBspImportList().isEmpty());
    EXPECT_TRUE(manager->bspFoldersToRemove().isEmpty());
    EXPECT_EQ(manager->bspInstances().first()->name(), "KIT_A");
    EXPECT_EQ(manager->currentRequests(), project->requests());
    // The identity survives the cancel. This project has no lock history, so the report says
    // "Adding"; with a recorded SDK it would say "Updating". The version text is put in from
    // Version itself so that the test does not fix its format.
    EXPECT_EQ(
        manager->changeReport(),
        QStringList{"Adding SDK identity to be associated with the project. SDK ID \"kit\", version \"1.0.-1.-1\" "
                    "and origin \"public\"."}
            .replaceInStrings("1.0.-1.-1", Version(u"1.0").toString()));
}

TEST_F(ProjectChangeMgrTest, FlushIsVetoedOnlyByAReceiver)
{
    const auto project = scannedProject();
    const auto manager = makeManager(*project);
    EXPECT_TRUE(manager->isOkToFlush());
    QObject context;
    // The receiver answers through the bool reference, which works because sender and context live
    // in one thread and the slot runs before the signal returns. With no receiver the value stays
    // true, as checked before.
    QObject::connect(manager.get(), &ProjectChangeMgr::checkOkToFlush, &context, [](bool &ok) { ok = false; });
    EXPECT_FALSE(manager->isOkToFlush());
}

// A flush in the middle of a commit would destroy the project the commit
// still writes to.
TEST_F(ProjectChangeMgrTest, NoFlushWhileACommitRuns)
{
    const auto project = scannedProject();
    const auto manager = makeManager(*project);
    // commit returns while its work is still going on, so the state can be asked right away. No
    // receiver is connected here, so the refusal comes from the running commit itself.
    ASSERT_TRUE(manager->commit(false, nullptr));
    ASSERT_TRUE(manager->isCommitRunning());
    EXPECT_FALSE(manager->isOkToFlush());
}

// Compares the report line by line, so wording and order both count. The lock history records kit
// 1.0, which is what later identity changes are measured against, and the second board is there to
// be renamed. All of it has to be on disk before the scan.
TEST_F(ProjectChangeMgrTest, ChangeReport)
{
    fixture.writeFile("proj/deps/assetlocks.json", lockHistoryWithSdk("kit", "1.0"));
    fixture.writeFile("bsps/TARGET_KIT_B/bsp.mk");
    fixture.writeFile("bsps/TARGET_KIT_B/props.json", R"({"name": "board"})");
    const auto project = scannedProject();
    const QString version = Version(u"1.0").toString();
    using Steps = std::function<void(ProjectChangeMgr &)>;
    struct Case
    {
        const char *name;
        Steps steps;
        QStringList lines;
    };
    // Removals caused by an update are listed before the update line. That line names just the
    // details that differ, in the order commit, location, dependency type: liba from 1.0.0 local
    // direct to 1.1.0 shared indirect gives all three.
    const Case cases[] = {
        {"nothing pending", [](auto &) {}, {}},
        {"the current target again", [](auto &m) { m.setActiveTarget("KIT_A", false); }, {}},
        {"another target", [](auto &m) { m.setActiveTarget("KIT_B", false); }, {"Active BSP changed to KIT_B"}},
        {"a target through the added board's folder name",
         [](auto &m) {
             // The target is asked for as KIT_C, but the board queued for it gets the folder
             // KIT_D, and the report names the folder.
             m.addBspAsset(localAsset("TARGET_KIT_C"), "KIT_D", false);
             m.setActiveTarget("KIT_C", false);
         },
         {"Active BSP changed to KIT_D", "TARGET_KIT_C version release-v1.0.0 added (KIT_D)"}},
        {"additions",
         [](auto &m) {
             m.addAsset(localAsset("libe"), false);
             m.addAsset(localAsset("TARGET_KIT_C"), false);
         },
         {"libe version release-v1.0.0 added", "TARGET_KIT_C version release-v1.0.0 added (APP_KIT_C)"}},
        {"an update with every detail",
         [](auto &m) { m.updateAsset(sharedAsset("liba", rel110, false), false); },
         {"liba version release-v1.0.0 removed",
          "liba version release-v1.1.0 updated: changed commit from release-v1.0.0 to release-v1.1.0, changed "
          "location from 'local' to 'shared', changed to an indirect dependency"}},
        {"local to shared",
         [](auto &m) { m.addAsset(sharedAsset("liba"), false); },
         {"liba version release-v1.0.0 removed",
          "liba version release-v1.0.0 updated: changed location from 'local' to 'shared'"}},
        {"to a direct dependency",
         [](auto &m) { m.addAsset(localAsset("libb"), false); },
         {"libb version release-v1.0.0 removed",
          "libb version release-v1.0.0 updated: changed to a direct dependency"}},
        {"add then remove",
         [](auto &m) {
             m.addAsset(localAsset("libe"), false);
             m.removeAsset(localAsset("libe"), false);
         },
         {}},
        {"board folders",
         [&](auto &m) {
             // The steps are entered in another order than they are reported: the unused lvx file
             // is added last and listed first. The import and rename lines add TARGET_ to the
             // short names given here.
             m.customBspImportList().append({QDir(fixture.path("mine/TARGET_X")), "X"});
             ProjectChangeMgrTestAccess::renameBoard(m, fixture.path("bsps/TARGET_KIT_B"), "KIT_C");
             ProjectChangeMgrTestAccess::addBspFolderToRemove(m, QDir(fixture.path("bsps/TARGET_KIT_A")));
             ProjectChangeMgrTestAccess::addRemovedLvxFile(m, QFileInfo(fixture.path("proj/libs/old.lvx")));
         },
         {"unused lvx file " + fixture.path("proj/libs/old.lvx") + " removed",
          "Importing custom BSP folder " + fixture.path("mine/TARGET_X") + " into TARGET_X",
          "Renaming BSP " + fixture.path("bsps/TARGET_KIT_B") + " to TARGET_KIT_C",
          "Removing existing BSP folder " + fixture.path("bsps/TARGET_KIT_A") + "."}},
        {"the recorded SDK in another origin",
         [](auto &m) {
             // ID and version equal the recorded ones and the origin alone differs, which does not
             // count as a change to report.
             m.setSdkIdentity(SdkIdentity("kit", Version(u"1.0"), SdkOrigin{QString(), 1}));
         },
         {}},
        {"another SDK version",
         [](auto &m) {
             m.setSdkIdentity(SdkIdentity("kit", Version(u"2.0"), SdkOrigin{QString(), 1}));
         },
         {"Updating SDK identity associated with the project. New SDK ID \"kit\", version \""
          + Version(u"2.0").toString() + "\" and origin \"pack\"."}},
        {"the SDK cleared",
         [](auto &m) { m.setSdkIdentity(std::nullopt); },
         {"Clearing SDK identity associated with the project. SDK ID \"kit\", version \"" + version
          + "\" and origin \"public\"."}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const auto manager = makeManager(*project);
        c.steps(*manager);
        EXPECT_EQ(manager->changeReport(), c.lines);
        // Reading the state changes nothing.
        EXPECT_EQ(manager->changeReport(), c.lines);
    }

    // An update of an asset the project no longer lists has no details.
    const auto manager = makeManager(*project);
    // The update has to be queued while the project still lists liba. For an asset it does not
    // list, updateAsset would queue an addition instead, and the case would test something else.
    manager->updateAsset(localAsset("liba", rel110), false);
    QFile::remove(fixture.path("proj/deps/liba.lvx"));
    QueryAPIErrorList scanErrors;
    ASSERT_TRUE(project->rescan(scanErrors));
    // Loading the state again keeps the queues. The update is still there, but the request it
    // would be compared with is gone, so the line ends after "updated".
    manager->reloadWorkingState();
    EXPECT_EQ(manager->changeReport(), QStringList{"liba version release-v1.1.0 updated"});
}

// The refresh: which requests reach the resolver and what ends in the queues.
TEST_F(ProjectChangeMgrTest, DependencyRefresh)
{
    // KIT_A asks for libf and for liba 1.1.0, while the project itself has liba 1.0.0 as a direct
    // request. KIT_B asks for libb 1.1.0, newer than the project's indirect 1.0.0, so its refresh
    // updates libb instead of removing it.
    fixture.writeFile("bsps/TARGET_KIT_A/deps/libf.lvxx", "https://h/libf.git#release-v1.0.0#$$LOCAL$$/libf\n");
    fixture.writeFile("bsps/TARGET_KIT_A/deps/liba.lvxx", "https://h/liba.git#release-v1.1.0#$$LOCAL$$/liba\n");
    fixture.writeFile("bsps/TARGET_KIT_B/bsp.mk");
    fixture.writeFile("bsps/TARGET_KIT_B/props.json", R"({"name": "board"})");
    fixture.writeFile("bsps/TARGET_KIT_B/deps/libb.lvxx", "https://h/libb.git#release-v1.1.0#$$LOCAL$$/libb\n");
    const auto project = scannedProject();
    using Steps = std::function<void(ProjectChangeMgr &)>;
    struct Case
    {
        const char *name;
        Steps steps;
        bool latestLock;
        bool result;
        QStringList added, updated, removed;
        // Each entry is the start of an expected line; the whole text is not compared.
        QStringList errorLines;
    };
    // The resolver puts the board's own requests first and places what the
    // manifest adds in the shared folder.
    const QString libd = "libd@" + rel110 + ":shared:I";
    const QString libbRemoved = "libb@" + rel100 + ":local:I";
    // Commits decide what the manifest adds: liba 1.0.0 brings libd, but liba 1.1.0 and the
    // unlocked latest-v1.X do not, so libd is missing from both latest cases. An unmatched SDK
    // returns false although the queues are filled, while an error that was there before the
    // refresh leaves them empty.
    const Case cases[] = {
        // KIT_A's board files: libf, and liba that a direct request shadows.
        {"the active board's files", [](auto &) {}, false, true, {"libf@" + rel100 + ":local:I", libd}, {},
         {libbRemoved}, {}},
        {"a direct board of another target does not count",
         [](auto &m) { m.addBspAsset(localAsset("TARGET_KIT_B"), "B", false); }, false, true,
         {"TARGET_KIT_B@" + rel100 + ":local:D", "libf@" + rel100 + ":local:I", libd}, {}, {libbRemoved}, {}},
        {"a direct board of the active target",
         [](auto &m) {
             // With the board queued as a direct request, its dependencies come from the manifest,
             // here libe. The lvxx file in the board folder on disk is not used: libb 1.1.0 does
             // not appear and the old libb is removed.
             m.addBspAsset(localAsset("TARGET_KIT_B"), "B", false);
             m.setActiveTarget("KIT_B", false);
         },
         false, true, {"TARGET_KIT_B@" + rel100 + ":local:D", libd, "libe@" + rel100 + ":shared:I"}, {}, {libbRemoved},
         {}},
        {"the active board's files without a direct board",
         [](auto &m) { m.setActiveTarget("KIT_B", false); }, false, true, {libd},
         {"libb@" + rel110 + ":local:I"}, {}, {}},
        {"latest-locked", [](auto &m) { m.addAsset(localAsset("liba", "latest-v1.X"), false); }, true, true,
         {"libf@" + rel100 + ":local:I"}, {"liba@" + rel110 + ":local:D"}, {libbRemoved}, {}},
        {"not latest-locked", [](auto &m) { m.addAsset(localAsset("liba", "latest-v1.X"), false); }, false, true,
         {"libf@" + rel100 + ":local:I"}, {"liba@latest-v1.X:local:D"}, {libbRemoved}, {}},
        {"an unmatched SDK applies the set",
         [](auto &m) { m.setSdkIdentity(SdkIdentity("kit", Version(u"2.0"), SdkOrigin{QString(), 0})); }, false,
         false, {"libf@" + rel100 + ":local:I", libd}, {}, {libbRemoved},
         {"WARNING:SDK ID \"kit\" and version", "ERROR:The SDK associated with the project was not found in the "
                                                  "manifest database."}},
        {"an earlier error applies nothing",
         [&](auto &) { errors.append(QueryAPIError(LoggingLevels::ERROR, "earlier")); }, false, false, {}, {}, {},
         {"ERROR:earlier"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The list must be cleared before the steps run, because the last case puts its own error
        // into it as a step.
        errors.clear();
        const auto manager = makeManager(*project);
        c.steps(*manager);
        EXPECT_EQ(manager->refreshDependencies(c.latestLock), c.result);
        EXPECT_EQ(describeQueue(manager->addedAssets()), c.added);
        EXPECT_EQ(describeQueue(manager->updatedAssets()), c.updated);
        EXPECT_EQ(describeQueue(manager->removedAssets()), c.removed);
        // The count and the search for a start go together: the search alone would not notice an
        // expected error that failed to appear.
        EXPECT_EQ(errors.size(), c.errorLines.size()) << errorLines(errors).join('\n').toStdString();
        for (const QString &line : errorLines(errors)) {
            const auto expected = std::find_if(c.errorLines.cbegin(), c.errorLines.cend(),
                                               [&](const QString &start) { return line.startsWith(start); });
            EXPECT_NE(expected, c.errorLines.cend()) << line.toStdString();
        }
    }
}

// The requests of the active board's lvxx file come from a downloaded repository, so their
// locations are checked. Only places inside the project's folders, its libs folder or the shared
// folder are accepted; anything else makes the refresh fail with one error that names the file.
TEST_F(ProjectChangeMgrTest, DownloadedRequestsStayInsideTheProjectFolders)
{
    const auto project = scannedProject();
    // The shared folder lies next to proj. Plain locations count from the project folder, so
    // ../shared/libf ends up inside it, while ../../libf leaves the application altogether.
    project->setSharedDir(QDir(fixture.path("shared")));
    const QString file = fixture.path("bsps/TARGET_KIT_A/deps/libf.lvxx");
    struct Case
    {
        const char *name;
        QByteArray line;
        bool accepted;
        QString error; // the start of the one error
    };
    // The climb out of $$LOCAL$$ is already refused when the line is turned into a request, hence
    // its different message. The absolute and the relative path make valid requests and are
    // refused afterwards for where they lead.
    const Case cases[] = {
        {"absolute", "https://h/libf.git#release-v1.0.0#$$ABSOLUTE$$/tmp/libf\n", false,
         "ERROR:The dependency file '" + file + "' of the active board requests the asset 'libf' outside"},
        {"out of libs", "https://h/libf.git#release-v1.0.0#$$LOCAL$$/../../libf\n", false,
         "ERROR:error creating asset request from file '" + file + "' - location is not valid"},
        {"out of the project", "https://h/libf.git#release-v1.0.0#../../libf\n", false,
         "ERROR:The dependency file '" + file + "' of the active board requests the asset 'libf' outside"},
        {"into the shared folder", "https://h/libf.git#release-v1.0.0#../shared/libf\n", true, QString()},
        {"into the libs folder", "https://h/libf.git#release-v1.0.0#$$LOCAL$$/libf\n", true, QString()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        errors.clear();
        // The file is written after the project was scanned and changes with each case. This works
        // because the manager reads the board's files itself; the project does not have to be
        // scanned again.
        fixture.writeFile("bsps/TARGET_KIT_A/deps/libf.lvxx", c.line);
        const auto manager = makeManager(*project);
        EXPECT_EQ(manager->refreshDependencies(false), c.accepted);
        EXPECT_EQ(repoCommits(manager->indirectAssets()).contains("libf@" + rel100), c.accepted);
        if (c.accepted) {
            EXPECT_TRUE(errors.isEmpty()) << errorLines(errors).join('\n').toStdString();
        } else {
            ASSERT_EQ(errors.size(), 1) << errorLines(errors).join('\n').toStdString();
            EXPECT_TRUE(errorLines(errors).first().startsWith(c.error)) << errorLines(errors).first().toStdString();
        }
    }
}

// Dependencies are resolved against the whole database even while an SDK filter is set, and the
// result is then checked against the SDK. So libd is found and queued, and the refresh still
// returns false because the SDK does not hold it.
TEST_F(ProjectChangeMgrTest, AFilteredDatabaseIsResolvedInItsFullView)
{
    fixture.writeFile("solo/deps/liba.lvx", "https://h/liba.git#release-v1.0.0#$$LOCAL$$/liba\n");
    auto project = fixture.addProject("solo");
    project->setProjectName("solo");
    QueryAPIErrorList scanErrors;
    ASSERT_TRUE(project->createDepsDir(scanErrors, {}, {}));
    // The SDK holds liba only: libd, which liba needs, is outside it.
    db->applySdkFilter(db->sdkGroups().first()->items().first());
    const auto manager = makeManager(*project);
    EXPECT_FALSE(manager->refreshDependencies(false));
    // The filter has to be back in place after the refresh, since the database is shared with the
    // environment and its other users.
    EXPECT_TRUE(db->hasSdkFilter());
    EXPECT_EQ(repoCommits(manager->addedAssets()), QStringList{"libd@" + rel110});
    EXPECT_TRUE(errorLines(errors).contains(
        "ERROR:Indirect dependency with reponame \"libd\" and commit \"release-v1.1.0\" cannot be found in the "
        "manifest database after applying the SDK filter."))
        << errorLines(errors).join('\n').toStdString();
    // liba is in the SDK, so the complaint is about libd alone and no direct dependency is named.
    EXPECT_FALSE(errorLines(errors).filter("Direct dependency").size());
    // A null SDK item takes the filter off again.
    db->applySdkFilter(nullptr);
}

// Sends each signal from the asset manager by hand and expects the change manager to pass it on,
// so no git command has to run. All receivers write into one list, which also checks the order.
TEST_F(ProjectChangeMgrTest, TheAssetManagersOutputIsRelayed)
{
    const auto project = scannedProject();
    const auto manager = makeManager(*project);
    AssetMgr &assets = *manager->assetMgr();
    QStringList seen;
    QObject context;
    QObject::connect(manager.get(), &ProjectChangeMgr::standardOutReady, &context,
                     [&](const QString &t) { seen << "out " + t; });
    QObject::connect(manager.get(), &ProjectChangeMgr::standardErrorReady, &context,
                     [&](const QString &t) { seen << "err " + t; });
    QObject::connect(manager.get(), &ProjectChangeMgr::startingGitCommand, &context,
                     [&](const QString &t) { seen << "git " + t; });
    QObject::connect(manager.get(), &ProjectChangeMgr::finishedGitCommand, &context,
                     [&](const QString &t, bool ok) { seen << QStringLiteral("git done %1 %2").arg(t).arg(ok); });
    QObject::connect(manager.get(), &ProjectChangeMgr::startStep, &context,
                     [&](int level, const QString &t) { seen << QStringLiteral("start %1 %2").arg(level).arg(t); });
    QObject::connect(manager.get(), &ProjectChangeMgr::finishStep, &context, [&](int level, const QString &t, bool ok) {
        seen << QStringLiteral("finish %1 %2 %3").arg(level).arg(t).arg(ok);
    });
    QObject::connect(manager.get(), &ProjectChangeMgr::verboseOutput, &context,
                     [&](int level, const QString &t) { seen << QStringLiteral("verbose %1 %2").arg(level).arg(t); });
    QObject::connect(manager.get(), &ProjectChangeMgr::assetComplete, &context,
                     [&](const QString &t) { seen << "asset " + t; });
    emit assets.standardOutReady("o");
    emit assets.standardErrorReady("e");
    emit assets.startingGitCommand("g");
    emit assets.finishedGitCommand("g", false);
    // An unusual level, to show that the number is passed on as it is and not moved by the
    // manager's own step level.
    emit assets.startStep(7, "s");
    emit assets.finishStep(7, "s", true);
    emit assets.verboseOutput(7, "v");
    // The asset manager's signal carries a result and an asset, the relayed one a single text.
    // Without an asset that text is empty, but the signal is still sent.
    emit assets.assetComplete(false, nullptr);
    EXPECT_EQ(seen, (QStringList{"out o", "err e", "git g", "git done g 0", "start 7 s", "finish 7 s 1", "verbose 7 v",
                                 "asset "}));
}

// The environment's services around the managers: making one, asking them
// before the application data go, and the application's SDK filter.
TEST_F(ProjectChangeMgrTest, EnvironmentMakesOneManagerPerProject)
{
    const auto project = scannedProject();
    // Set before the manager is made, because the asset manager inside it is expected to have
    // taken over the mode.
    env().setOperatingMode(localContentMode);
    errors.clear();
    const std::shared_ptr<ProjectChangeMgr> manager = env().createProjectChangeMgr(project, GitQuietPolicy(2));
    ASSERT_TRUE(manager) << errorLines(env().errors()).join('\n').toStdString();
    EXPECT_EQ(project->existingChangeManager(), manager);
    EXPECT_EQ(&manager->project(), project.get());
    EXPECT_EQ(manager->gitQuietPolicy(), 2);
    EXPECT_EQ(manager->gitJobMgr(), env().gitJobCmdMgr());
    ASSERT_TRUE(manager->assetMgr());
    EXPECT_EQ(manager->assetMgr()->operatingMode(), localContentMode);
    EXPECT_EQ(manager->assetMgr()->stepLevel(), 3);
    EXPECT_TRUE(manager->latestLockMgr());
    // The second call returns the manager that exists already, even though it asks for another
    // quiet policy.
    EXPECT_EQ(env().createProjectChangeMgr(project, GitQuietPolicy(1)), manager);
    EXPECT_TRUE(env().errors().isEmpty()) << errorLines(env().errors()).join('\n').toStdString();

    // The project is found by its folder's name.
    ProjectFixture other;
    const auto namesake = other.addProject("proj");
    EXPECT_EQ(env().createProjectChangeMgr(namesake, GitQuietPolicy(1)), manager);
}

// Each case satisfies one condition more than the one before: no application, then an application
// without a database, then both but with an old flow version. The order of the checks decides
// which single error is reported.
TEST_F(ProjectChangeMgrTest, EnvironmentRefusesWhatItCannotServe)
{
    const auto project = scannedProject();
    struct Case
    {
        const char *name;
        std::function<void(ProjectFixture &)> setUp;
        QString error;
    };
    // Records just the application as loaded. The manifest flag stays unset, so the second case
    // fails for the missing database and not for the missing application.
    const auto loadApp = [](ProjectFixture &f) {
        auto &e = *static_cast<LumivexEnv *>(f.environment());
        e.setAppInfo(f.app());
        e.recordLoaded(LoadFlags::APP_INFO);
    };
    const Case cases[] = {
        {"no application", [](ProjectFixture &) {}, "ERROR:No application data has been loaded"},
        {"no manifest database", loadApp,
         "ERROR:The manifest db is not loaded but it is needed for the ProjectChangeMgr. Unable to create a "
         "ProjectChangeMgr for this project."},
        {"an old build flow",
         [&](ProjectFixture &f) {
             loadApp(f);
             static_cast<LumivexEnv *>(f.environment())->setManifestDb(db);
             f.app()->setFlowVersion(1);
         },
         "ERROR:the application '%A' uses a build flow that is not supported by this version of Lumivex."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ProjectFixture own;
        ASSERT_TRUE(own.environment());
        const auto ownProject = own.addProject("proj");
        c.setUp(own);
        EXPECT_FALSE(own.environment()->createProjectChangeMgr(ownProject, GitQuietPolicy(1)));
        ASSERT_EQ(own.environment()->errors().size(), 1);
        // The application's path is known only once the case's own fixture exists, so the table
        // holds %A in its place. replace changes the string it works on, hence the copy of the
        // constant text.
        const QString expected = QString(c.error).replace("%A", own.path());
        EXPECT_TRUE(errorLines(own.environment()->errors()).first().startsWith(expected))
            << errorLines(own.environment()->errors()).first().toStdString();
        // A refusal must not leave a half-made manager with the project, since a later call would
        // find it and return it.
        EXPECT_FALSE(ownProject->existingChangeManager());
    }
}

// A flush first asks all managers and then either does everything or nothing. The test's own
// pointers keep project and manager alive beyond it, so the count of signals can still be read.
TEST_F(ProjectChangeMgrTest, FlushingAsksEveryManager)
{
    const auto project = scannedProject();
    const std::shared_ptr<ProjectChangeMgr> manager = env().createProjectChangeMgr(project, GitQuietPolicy(1));
    ASSERT_TRUE(manager);
    int flushes = 0;
    QObject::connect(manager.get(), &ProjectChangeMgr::flushing, [&] { ++flushes; });
    {
        // The veto ends with this object: when it is destroyed at the end of the block, Qt drops
        // the connection, and the flush further down can go ahead.
        QObject veto;
        QObject::connect(manager.get(), &ProjectChangeMgr::checkOkToFlush, &veto, [](bool &ok) { ok = false; });
        EXPECT_FALSE(env().flushApplicationData());
        EXPECT_EQ(flushes, 0);
        EXPECT_EQ(env().loadedAppInfo(), fixture.app());
        EXPECT_TRUE(env().isDataLoaded(LoadFlags::APP_INFO));
    }
    // Recorded after the refused flush, so that the next one has asset references to drop besides
    // the application. The manifest data are not application data and stay loaded.
    env().recordLoaded(LoadFlags::ASSET_REFS);
    EXPECT_TRUE(env().flushApplicationData());
    EXPECT_EQ(flushes, 1);
    EXPECT_FALSE(env().loadedAppInfo());
    EXPECT_FALSE(env().isDataLoaded(LoadFlags::APP_INFO));
    EXPECT_FALSE(env().isDataLoaded(LoadFlags::ASSET_REFS));
    EXPECT_TRUE(env().isDataLoaded(LoadFlags::MANIFEST_DATA));
}

// The project's SDK identity filters the database to that SDK's versions;
// the message names the SDK and its version in full dotted form.
TEST_F(ProjectChangeMgrTest, ApplicationSdkFilter)
{
    struct Case
    {
        const char *name;
        QByteArray history; // empty: none
        bool filtered;
        QStringList visibleGroups;
        QString message;
    };
    // The number in front is the step level, added by the receiver below.
    const QString noFilter = "0 No SDK-based filtering is applied to the manifest database contents.";
    // kit 1.0 holds liba and devkit 2.1.3 holds libb, so the group left visible tells which SDK
    // was applied. For kit 3.0 there is no match; the database then stays unfiltered, just as
    // without an identity.
    const Case cases[] = {
        {"an identity with a match", lockHistoryWithSdk("kit", "1.0"), true, {"liba"},
         "0 Filtered the contents of the manifest database based on the SDK identity associated with the "
         "application. SDK ID \"kit\" and version \"1.0\""},
        {"an identity with three version parts", lockHistoryWithSdk("devkit", "2.1.3"), true, {"libb"},
         "0 Filtered the contents of the manifest database based on the SDK identity associated with the "
         "application. SDK ID \"devkit\" and version \"2.1.3\""},
        {"an identity without a match", lockHistoryWithSdk("kit", "3.0"), false, {"liba", "libb"}, noFilter},
        {"no identity", QByteArray(), false, {"liba", "libb"}, noFilter},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ProjectFixture own;
        auto &ownEnv = *static_cast<LumivexEnv *>(own.environment());
        auto ownDb = std::make_shared<ManifestDbMaker>(Version(u"5.50.0"));
        ownDb->addGroup(
            lvxtest::makeDbGroup({lvxtest::GroupKind::Library, "liba", "https://h/liba.git", 0, {rel100}, {2}}), 2);
        ownDb->addGroup(
            lvxtest::makeDbGroup({lvxtest::GroupKind::Library, "libb", "https://h/libb.git", 0, {rel100}, {2}}), 2);
        const auto devkit = std::make_shared<const SdkItem>(
            "devkit", Version(u"2.1.3"), QString(),
            QList<ItemKeyPtr>{std::make_shared<const ItemKey>("libb", rel100)}, 0, SdkOrigin{QString(), 0});
        QueryAPIErrorList sdkErrors;
        ownDb->addSdkGroups(db->sdkGroups(), sdkErrors);
        ownDb->addSdkGroups(
            {std::make_shared<const SdkGroup>("devkit", "Development kit", QString(), QList<SdkItemPtr>{devkit})},
            sdkErrors);
        ASSERT_TRUE(sdkErrors.isEmpty()) << errorLines(sdkErrors).join('\n').toStdString();
        ownEnv.setManifestDb(ownDb);
        ownEnv.setAppInfo(own.app());
        ownEnv.recordLoaded(LoadFlags::APP_INFO | LoadFlags::MANIFEST_DATA);
        // The history has to be on disk before the project is added, because the identity is read
        // from there.
        if (!c.history.isEmpty())
            own.writeFile("proj/deps/assetlocks.json", c.history);
        own.addProject("proj");
        QStringList messages;
        // Connected after the set-up and just before the filter is applied, so the list holds
        // messages of that call alone. They are joined for the comparison, so an extra message
        // fails the test too.
        QObject::connect(&ownEnv, &ILumivexEnv::verboseOutput,
                         [&](int level, const QString &text) { messages << QString::number(level) + " " + text; });
        ownEnv.applyApplicationSdkFilter();
        EXPECT_EQ(ownDb->hasSdkFilter(), c.filtered);
        QStringList visible;
        for (const auto &group : std::as_const(*ownDb).allGroups())
            visible << group->id();
        EXPECT_EQ(visible, c.visibleGroups);
        EXPECT_EQ(messages.join('\n').toStdString(), c.message.toStdString());
    }
}

// End to end: an application loaded with make through the environment, a
// board of the manifest added and made active, the dependencies refreshed
// with latest-locking, and the report of what a commit would do.
TEST(ProjectChangeMgrEndToEnd, ABoardOfTheManifestWithItsDependencies)
{
    struct Case
    {
        const char *name;
        bool typed;     // LVX_TYPE: kind 2, the board in the application's bsps folder
        bool sdk;       // the project's history names the SDK "kit"
        QString folder; // the folder name chosen for the board
    };
    const Case cases[] = {
        {"kind 1", false, false, "KIT_B"},
        {"kind 2 with an SDK", true, true, "KB"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        lvxtest::TemporaryHome home;
        ASSERT_TRUE(home.isValid());
        home.useSettingsFile();
        home.clearMakeEnvironment({"TEST_FORCE_IGNORE_GAI_FOR_GLOBAL_PATH"});
        const QString toolsDir = lvxtest::makeToolsFolder(home.path(), "tools_5.50");
        const QString app = home.filePath("app");
        // Without a type the application folder is the project itself and the boards lie directly
        // in it. With one, the project is a subfolder and the boards are in bsps beside it.
        const QString project = c.typed ? app + "/proj" : app;
        const QString boards = c.typed ? app + "/bsps" : app;
        // The answers that the makefile gives when the environment asks it about the project, so
        // the real loading path runs without a real build system. They set the folder names libs,
        // deps and shared, which have to agree with the files written below.
        const QList<QByteArray> projectLines{
            "LVX_QUERY=1", "LVX_DEVICE=dev", "LVX_SEARCH=", "LVX_TARGET=KIT_A", "LVX_APP_NAME=proj",
            "LVX_LIBS=libs", "LVX_DEPS=deps", "LVX_WKS_SHARED_NAME=shared", "LVX_WKS_SHARED_DIR=..",
            "LVX_FLOW_VERSION=2", "LVX_TOOLS_DIR=" + toolsDir.toUtf8(),
            "LVX_GLOBAL_DIR=" + home.filePath("global").toUtf8()};
        // A typed application needs two makefiles, one that lists its projects and one in the
        // project itself. Both give the flow version and the tools folder.
        if (c.typed) {
            lvxtest::writeTextFile(app + "/Makefile",
                                   lvxtest::getAppInfoMakefile({"LVX_TYPE=APPLICATION", "LVX_PROJECTS=proj",
                                                                "LVX_QUERY=1", "LVX_FLOW_VERSION=2",
                                                                "LVX_TOOLS_DIR=" + toolsDir.toUtf8()}));
            lvxtest::writeTextFile(project + "/Makefile",
                                   lvxtest::getAppInfoMakefile(QList<QByteArray>{"LVX_TYPE=PROJECT"} + projectLines));
        } else {
            lvxtest::writeTextFile(project + "/Makefile", lvxtest::getAppInfoMakefile(projectLines));
        }
        lvxtest::writeTextFile(project + "/deps/liba.lvx", "https://h/liba.git#release-v1.0.0#$$LOCAL$$/liba\n");
        lvxtest::writeTextFile(project + "/libs/libb.lvx", "https://h/libb.git#release-v1.0.0#$$LOCAL$$/libb\n");
        lvxtest::writeTextFile(boards + "/TARGET_KIT_A/bsp.mk", {});
        lvxtest::writeTextFile(boards + "/TARGET_KIT_A/props.json", R"({"name": "board"})");
        lvxtest::writeTextFile(boards + "/TARGET_KIT_A/deps/libf.lvxx",
                               "https://h/libf.git#release-v1.0.0#$$LOCAL$$/libf\n");
        if (c.sdk)
            lvxtest::writeTextFile(project + "/deps/assetlocks.json", lockHistoryWithSdk("kit", "1.0"));

        // The manifest: TARGET_KIT_B release-v1.1.0 needs libe, liba needs
        // libd; the SDK "kit" holds exactly what the project ends up with.
        auto db = std::make_shared<ManifestDbMaker>(Version(u"5.50.0"));
        for (const char *id : {"liba", "libb", "libd", "libe", "libf", "TARGET_KIT_A", "TARGET_KIT_B"}) {
            const auto kind
                = QByteArray(id).startsWith("TARGET_") ? lvxtest::GroupKind::Board : lvxtest::GroupKind::Library;
            db->addGroup(lvxtest::makeDbGroup(
                             {kind, id, QStringLiteral("https://h/%1.git").arg(id), 0, {rel100, rel110}, {2, 2}}),
                         2);
        }
        db->addDependency({"TARGET_KIT_B", rel110}, {"libe", rel100});
        db->addDependency({"liba", rel100}, {"libd", rel110});
        // libb and libf are left out. libb is removed by the refresh, and libf would come from the
        // files of KIT_A, which is no longer the active board, so neither is missed when the
        // result is checked against the SDK.
        QList<ItemKeyPtr> kitAssets;
        for (const auto &[id, commit] : QList<QPair<QString, QString>>{{"liba", rel100},
                                                                       {"libd", rel110},
                                                                       {"libe", rel100},
                                                                       {"TARGET_KIT_A", rel100},
                                                                       {"TARGET_KIT_B", rel110}})
            kitAssets.append(std::make_shared<const ItemKey>(id, commit));
        QueryAPIErrorList sdkErrors;
        db->addSdkGroups({std::make_shared<const SdkGroup>(
                             "kit", "Kit", QString(),
                             QList<SdkItemPtr>{std::make_shared<const SdkItem>(
                                 "kit", Version(u"1.0"), QString(), kitAssets, 0, SdkOrigin{QString(), 0})})},
                         sdkErrors);

        // argv holds a bare pointer into this array, so it needs a variable that lives until
        // createEnvironment has read it. A temporary would be gone by then.
        const QByteArray toolsArgument = ("@TEST_TOOLS_DIR=" + toolsDir).toLocal8Bit();
        const char *argv[] = {"prog", toolsArgument.constData()};
        QueryAPIErrorList made;
        EnvironmentPtr env(createEnvironment(false, 2, argv, made));
        ASSERT_TRUE(env) << errorLines(made).join('\n').toStdString();
        auto &impl = static_cast<LumivexEnv &>(*env);
        // The manifest data count as loaded, so the application load filters
        // the database by the project's SDK.
        impl.setManifestDb(db);
        impl.recordLoaded(LoadFlags::MANIFEST_DATA | LoadFlags::LVX_PACKS);
        // The synchronous flag makes the data ready when the call returns, so the projects can be
        // read right after it.
        ASSERT_TRUE(env->loadEnvironmentData(LoadFlags::APP_INFO | LoadFlags::SYNCHRONOUS, QDir(app)))
            << errorLines(env->errors()).join('\n').toStdString();
        EXPECT_EQ(db->hasSdkFilter(), c.sdk);
        ASSERT_EQ(env->appInfo()->projects().size(), 1);
        const auto projectInfo = env->appInfo()->projects().first();
        EXPECT_EQ(projectInfo->applicationKind(), c.typed ? 2 : 1);

        env->clearErrors();
        const std::shared_ptr<ProjectChangeMgr> manager = env->createProjectChangeMgr(projectInfo, GitQuietPolicy(1));
        ASSERT_TRUE(manager) << errorLines(env->errors()).join('\n').toStdString();
        // The commit is a floating tag, to be locked later, and the folder name is KB in both
        // cases. Kind 1 ignores that name and uses KIT_B, as the expected folder in the table
        // says.
        EXPECT_TRUE(manager->addBspAsset(
            AssetRequest::create("https://h/TARGET_KIT_B.git", "latest-v1.X", "$$LOCAL$$/TARGET_KIT_B", true), "KB",
            false));
        // Unlocked, the board's floating tag is outside the SDK's releases.
        EXPECT_EQ(manager->setActiveTarget("KIT_B", true), !c.sdk)
            << errorLines(env->errors()).join('\n').toStdString();
        // In the SDK case the call above leaves an error behind. A refresh that finds an earlier
        // error applies nothing, so without this line the next one would fail as well.
        env->clearErrors();
        // With latest-locking latest-v1.X becomes release-v1.1.0. That release is in the SDK and
        // is also the one whose manifest entry needs libe, so the check now passes and libe is
        // queued.
        EXPECT_TRUE(manager->refreshDependencies(true)) << errorLines(env->errors()).join('\n').toStdString();
        EXPECT_EQ(env->errors().errorCount(), 0);

        EXPECT_EQ(manager->bspNameByRepo(), (QMap<QString, QString>{{"TARGET_KIT_B", c.folder}}));
        EXPECT_EQ(repoCommits(manager->addedAssets()),
                  (QStringList{"TARGET_KIT_B@" + rel110, "libd@" + rel110, "libe@" + rel100}));
        EXPECT_EQ(repoCommits(manager->removedAssets()), QStringList{"libb@" + rel100});
        EXPECT_TRUE(manager->updatedAssets().isEmpty());
        // The target comes first, then the additions in the order of their queue, then the
        // removal.
        EXPECT_EQ(manager->changeReport(),
                  (QStringList{"Active BSP changed to " + c.folder,
                               "TARGET_KIT_B version release-v1.1.0 added (" + c.folder + ")",
                               "libd version release-v1.1.0 added", "libe version release-v1.0.0 added",
                               "libb version release-v1.0.0 removed"}));
    }
}

} // namespace
