// Global assets through the binding: fetched from a local bare repository
// served as a file remote into a temporary global content folder, reported
// at once when present, and refused when a name would leave that folder.
#include "bindinghost.h"

#include "queryapi/app/globalcontentmgr.h"
#include "queryapi/environment/ilumivexenv.h"
#include "queryapi/environment/lumivexenv.h"
#include "queryapi/manifestdb/manifestdbmaker.h"
#include "queryapi/settings/isettings.h"
#include "queryapi/settings/settingids.h"
#include "support/queryapi/errorlines.h"
#include "support/queryapi/git/gitrepobuilder.h"
#include "support/queryapi/loopbackhttpserver.h"
#include "support/queryapi/manifestbuilders.h"
#include "support/queryapi/manifestdbbuilders.h"
#include "support/queryapi/scriptedloadsteps.h"
#include "support/queryapi/temporaryhome.h"
#include "support/queryapi/toolsfolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QSignalSpy>
#include <QUrl>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>

using norda::config_toolkit::ZvLvxEnv;
using varentek::lvx::lvxqueryapi::GlobalContentMgr;
using varentek::lvx::lvxqueryapi::LoadFlags;
using varentek::lvx::lvxqueryapi::LumivexEnv;
using varentek::lvx::lvxqueryapi::ManifestDbMaker;
using varentek::lvx::lvxqueryapi::QueryAPIErrorList;
using varentek::lvx::lvxqueryapi::Version;

namespace {

// Each downloadComplete of the binding as "asset|commit|dir|true/false".
QStringList completionsOf(const QSignalSpy &spy)
{
    // Argument 0 of the signal is the error list and is left out here; tests that need it read it
    // from the spy. A refused request without a folder reads "device-db|release-v1.0.0||false",
    // with the empty part kept between the bars.
    QStringList texts;
    for (const QList<QVariant> &call : spy)
        texts << QStringList{call.at(1).toString(), call.at(2).toString(), call.at(3).toString(),
                             call.at(4).toBool() ? "true" : "false"}
                     .join('|');
    return texts;
}

// Every file below `root`, relative to it, sorted.
QStringList filesBelow(const QString &root)
{
    QStringList files;
    QDirIterator it(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << QDir(root).relativeFilePath(it.next());
    // The iterator promises no order, so the list is sorted to make it comparable.
    files.sort();
    return files;
}

// Gives each test a temporary home with a tools folder, a bare device-db repository and a scripted
// manifest load. SetUp prepares the files and settings, and makeBinding then creates the binding
// and hands it a manifest database. Tests that need another load script or database replace these
// parts before or after that call.
class BindingGlobalAssetsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp makes GoogleTest skip the test body, so nothing runs without a
        // valid home.
        ASSERT_TRUE(home.isValid());
        lvxtest::writeTextFile(home.useSettingsFile(), R"({"lvx": {"operating_mode": "online"}})");
        // The super-manifest check fails at once: nothing goes out.
        home.environment().set("ZvRemoteManifestOverride", "%");
        // Values inherited from the calling shell could send git through a proxy or to another
        // configuration, so these variables are cleared for the test.
        for (const char *name : {"GIT_CONFIG_GLOBAL", "http_proxy", "https_proxy", "LVX_GETLIBS_FORCE_UPDATE"})
            home.environment().unset(name);
        toolsDir = lvxtest::makeToolsFolder(home.path(), "tools_5.50",
                                            lvxtest::AllShellPrograms | lvxtest::ShellGit | lvxtest::ShellGitScriptTools);
        // The order matters: the file is committed, the commit is tagged, and the bare clone is
        // made last so that it contains the tag release-v1.0.0, which the manifest names as the
        // commit.
        lvxtest::GitRepoBuilder library(path("src/device-db"));
        // This file doubles as the proof of a fetch: tests look for props.json in the destination
        // folder.
        library.writeFile("props.json", R"({"core": {"name": "DB"}, "devicedb": true})");
        library.commit("first");
        library.tag("release-v1.0.0");
        lvxtest::GitRepoBuilder::bareCloneOf(library.path(), path("bare/device-db.git"));
        // The registries and the load steps are optionals because they are built here, after the
        // home exists, and because a test can replace the steps.
        registries.emplace(path("user"), path("all"));
        steps.emplace(QList<lvxtest::ScriptedStep>{{LoadFlags::MANIFEST_DATA, lvxtest::StepScript::Synchronous}},
                      QList<LoadFlags>{LoadFlags::LVX_PACKS, LoadFlags::TOOLS});
    }

    // The cleaned form matters because tests compare these paths as plain text with the ones the
    // binding reports.
    QString path(const QString &relative) const { return QDir::cleanPath(home.filePath(relative)); }
    QString global(const QString &relative) const { return path("global/" + relative); }

    // A binding whose environment has the tools, manifest data that know
    // device-db (and a commit that would leave the global folder) and the
    // global folder of the test; `db` in place of those manifest data.
    std::unique_ptr<lvxtest::ScopedBinding> makeBinding(std::shared_ptr<ManifestDbMaker> db = nullptr)
    {
        // The binding comes first: the environment is then obtained through a static call that
        // takes no binding as an argument.
        auto binding = std::make_unique<lvxtest::ScopedBinding>(QStringList{"prog", "@TEST_TOOLS_DIR=" + toolsDir});
        auto *environment = static_cast<LumivexEnv *>(ZvLvxEnv::queryEnvironment());
        // EXPECT is used throughout this method because the ASSERT macros return without a value,
        // which a function returning a pointer cannot do. A failure is recorded and the method
        // goes on.
        EXPECT_TRUE(environment->settings()->setValue(varentek::lvx::lvxqueryapi::settingid::GlobalContentPath,
                                                      path("global")));
        EXPECT_TRUE(ZvLvxEnv::loadData(LoadFlags::SYNCHRONOUS | LoadFlags::LVX_PACKS | LoadFlags::TOOLS | LoadFlags::MANIFEST_DATA))
            << lvxtest::errorLines(ZvLvxEnv::environmentErrors()).join('\n').toStdString();
        // A caller's own database is used as it is; the default below is built when none was
        // passed.
        if (!db) {
            db = std::make_shared<ManifestDbMaker>(Version(u"5.50.0"));
            const QString url = QUrl::fromLocalFile(path("bare/device-db.git")).toString();
            // The second commit is in the database on purpose. Below global/device-db,
            // "../../escape" leads to "escape" beside the global folder, so a request for it has
            // to be refused even though the manifest lists it.
            EXPECT_EQ(lvxtest::errorLines(db->addGroup(
                          lvxtest::makeDbGroup({lvxtest::GroupKind::Library, "device-db", url, 0,
                                                {"release-v1.0.0", "../../escape"}}),
                          2)),
                      QStringList());
        }
        environment->setManifestDb(db);
        EXPECT_TRUE(environment->globalContentMgr());
        // After the manager: its git operations start the library.
        lvxtest::pointLibgit2At(home.path());
        return binding;
    }

    // Members are destroyed in reverse order, so the load steps and registries go before the home
    // whose paths they were set up with. Keep the home first.
    lvxtest::TemporaryHome home;
    QString toolsDir;
    std::optional<lvxtest::ScopedPackRegistryDirs> registries;
    std::optional<lvxtest::ScopedLoadSteps> steps;
};

void requestAssetDownload(ZvLvxEnv &binding, const QString &path)
{
    // The slot is called by name, and the direct connection runs it before invokeMethod returns,
    // so callers can read their spies at once. The assertion fails if no slot matches the name and
    // argument. Being fatal, it leaves this helper but not the calling test.
    ASSERT_TRUE(QMetaObject::invokeMethod(&binding, "requestAssetDownload", Qt::DirectConnection, Q_ARG(QString, path)));
}

} // namespace

// The cases depend on their order: the first one puts the folder in place, the next two find it
// there, and the last fetches over it.
TEST_F(BindingGlobalAssetsTest, FetchesMissingAssetsAndReportsPresentOnesAtOnce)
{
    const std::unique_ptr<lvxtest::ScopedBinding> scoped = makeBinding();
    ZvLvxEnv &binding = scoped->binding();
    const QString folder = global("device-db/release-v1.0.0");
    // The same text is expected whether the asset was fetched or found, so the completion alone
    // does not tell the two apart; the git steps do.
    const QString fetched = "device-db|release-v1.0.0|" + folder + "|true";
    struct Case
    {
        const char *name;
        std::function<void()> request;
        QString completion;
        bool fetches;
    };
    // The second and fourth requests differ from each other in the last argument alone, which
    // forces the fetch although the folder is present.
    const Case cases[] = {
        {"missing asset fetched", [&] { binding.ensureGlobalAsset("device-db", "release-v1.0.0", true, false); },
         fetched, true},
        {"present asset reported", [&] { binding.ensureGlobalAsset("device-db", "release-v1.0.0", true, false); },
         fetched, false},
        {"a present library folder is reported", [&] { requestAssetDownload(binding, folder); }, fetched, false},
        {"force fetches anyway", [&] { binding.ensureGlobalAsset("device-db", "release-v1.0.0", true, true); },
         fetched, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QSignalSpy completions(&binding, &ZvLvxEnv::downloadComplete);
        // Git commands are announced through startStep. An empty spy therefore shows that the
        // request was answered from the folder on disk.
        QSignalSpy gitSteps(&binding, &ZvLvxEnv::startStep);
        // The spies are read straight after this call without running the event loop here, so the
        // completion has to be emitted before the request returns.
        c.request();
        EXPECT_EQ(completionsOf(completions), QStringList{c.completion})
            << lvxtest::errorLines(binding.bindingErrors()).join('\n').toStdString();
        EXPECT_EQ(!gitSteps.isEmpty(), c.fetches);
        EXPECT_TRUE(QFileInfo(folder + "/props.json").isFile());
    }
}

TEST_F(BindingGlobalAssetsTest, TheLibraryLookupFetchesAMissingFolder)
{
    const std::unique_ptr<lvxtest::ScopedBinding> scoped = makeBinding();
    ZvLvxEnv &binding = scoped->binding();
    const QString folder = global("device-db/release-v1.0.0");
    QSignalSpy completions(&binding, &ZvLvxEnv::downloadComplete);
    // Only a path is passed, and the folder does not exist yet. The last two parts, device-db and
    // release-v1.0.0, supply the asset and the commit, as the completion below shows.
    requestAssetDownload(binding, folder);
    EXPECT_EQ(completionsOf(completions), QStringList{"device-db|release-v1.0.0|" + folder + "|true"});
    EXPECT_TRUE(QFileInfo(folder + "/props.json").isFile());
}

TEST_F(BindingGlobalAssetsTest, RefusedRequestsWriteNothing)
{
    const std::unique_ptr<lvxtest::ScopedBinding> scoped = makeBinding();
    ZvLvxEnv &binding = scoped->binding();
    struct Case
    {
        const char *name;
        std::function<void()> request;
        QString completion;
        QString error;
    };
    // The asset and commit come from the last two parts of a path: "a/../../b" gives the asset
    // ".." and the commit "b", while "/one/" has a single part and leaves both empty. Each refusal
    // still reports one completion, which echoes the names as they were received.
    const Case cases[] = {
        {"empty path", [&] { requestAssetDownload(binding, ""); }, "|||false",
         "ERROR:An empty destination path was passed to requestAssetDownload and this is not supported"},
        {"one part", [&] { requestAssetDownload(binding, "/one/"); }, "||/one/|false",
         "ERROR:The specified asset path '/one/' is not in the expected format."},
        {"a parent reference as the asset", [&] { requestAssetDownload(binding, "a/../../b"); }, "..|b|a/../../b|false",
         "ERROR:Cannot find the asset '..' in the manifest database"},
        {"a dot as the asset", [&] { binding.ensureGlobalAsset(".", "release-v1.0.0", true, false); },
         ".|release-v1.0.0||false", "ERROR:Cannot find the asset '.' in the manifest database"},
        {"separators in the asset", [&] { binding.downloadGlobalAsset("x/../..", "release-v1.0.0", QString(), true); },
         "x/../..|release-v1.0.0||false", "ERROR:Cannot find the asset 'x/../..' in the manifest database"},
        {"a manifest commit that leaves the folder",
         [&] { binding.ensureGlobalAsset("device-db", "../../escape", true, false); }, "device-db|../../escape||false",
         "ERROR:Cannot find the commit '../../escape' in the asset 'device-db'"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QSignalSpy completions(&binding, &ZvLvxEnv::downloadComplete);
        c.request();
        // Gives queued deliveries a chance to arrive, so that a second, late completion would be
        // counted as well.
        QCoreApplication::processEvents();
        EXPECT_EQ(completionsOf(completions), QStringList{c.completion});
        // Fatal, because the next line reads the first entry, which an empty spy does not have.
        ASSERT_EQ(completions.size(), 1);
        EXPECT_EQ(lvxtest::errorLines(completions.first().at(0).value<QueryAPIErrorList>()), QStringList{c.error});
        // Errors collect in the binding, so they are cleared to let the next case report its own
        // alone.
        binding.clearErrors();
    }
    EXPECT_EQ(filesBelow(path("global")), QStringList());
    // These are the places the names would reach from the global folder:
    // global/device-db/../../escape is "escape" in the home, and global/a/../../b is "b" beside
    // it.
    EXPECT_FALSE(QFileInfo::exists(path("escape")));
    EXPECT_FALSE(QFileInfo::exists(path("b")));
}

TEST_F(BindingGlobalAssetsTest, RepeatedRequestsRelayEachSignalOnce)
{
    const std::unique_ptr<lvxtest::ScopedBinding> scoped = makeBinding();
    ZvLvxEnv &binding = scoped->binding();
    // Holding the shared pointer keeps the manager alive while the spies below watch it. It is
    // also the object whose signals the binding passes on.
    const std::shared_ptr<GlobalContentMgr> manager = ZvLvxEnv::queryEnvironment()->globalContentMgr();
    ASSERT_TRUE(manager);
    // Called twice before anything is downloaded. If each call connected the manager's signals
    // again, the binding would emit each of them more than once.
    for (int round = 0; round < 2; ++round) {
        ASSERT_TRUE(QMetaObject::invokeMethod(&binding, "requestAssetDownloadHelper", Qt::DirectConnection));
    }
    // The number of git commands and output lines is not fixed, so the manager's signals are
    // counted beside the binding's and the totals compared. With a doubled connection, three steps
    // of the manager would show up as six.
    QSignalSpy managerErrors(manager.get(), &GlobalContentMgr::standardErrorReady);
    QSignalSpy managerOutput(manager.get(), &GlobalContentMgr::standardOutReady);
    QSignalSpy managerSteps(manager.get(), &GlobalContentMgr::startingGitCommand);
    QSignalSpy managerEnds(manager.get(), &GlobalContentMgr::finishedGitCommand);
    QSignalSpy errors(&binding, &ZvLvxEnv::streamStderr);
    QSignalSpy output(&binding, &ZvLvxEnv::streamStdout);
    QSignalSpy steps(&binding, &ZvLvxEnv::startStep);
    QSignalSpy ends(&binding, &ZvLvxEnv::finishStep);
    QSignalSpy completions(&binding, &ZvLvxEnv::downloadComplete);
    binding.downloadGlobalAsset("device-db", "release-v1.0.0", QString(), true);
    // The second download names its own destination, so the relay is checked across two requests
    // and two target folders.
    binding.downloadGlobalAsset("device-db", "release-v1.0.0", path("elsewhere/db"), true);
    EXPECT_EQ(completions.size(), 2);
    // Without this, two empty spies would agree and the comparisons below would prove nothing.
    EXPECT_GT(managerSteps.size(), 0);
    EXPECT_EQ(steps.size(), managerSteps.size());
    EXPECT_EQ(ends.size(), managerEnds.size());
    EXPECT_EQ(errors.size(), managerErrors.size());
    EXPECT_EQ(output.size(), managerOutput.size());

    // Git's output reaches the host once per line.
    errors.clear();
    output.clear();
    // Emitted by hand because the downloads may produce no output at all, in which case the totals
    // above would match at zero. One line in must give exactly one line out.
    emit manager->standardOutReady("out");
    emit manager->standardErrorReady("err");
    EXPECT_EQ(output.size(), 1);
    EXPECT_EQ(errors.size(), 1);
    // The requested destination received the files.
    EXPECT_TRUE(QFileInfo(path("elsewhere/db/props.json")).isFile());
}

TEST_F(BindingGlobalAssetsTest, ADownloadLoadsTheManifestDataFirst)
{
    struct Case
    {
        const char *name;
        lvxtest::StepScript manifestStep;
        QString error; // empty: the failed load's own
    };
    // In the first case the load works but supplies no database, so the asset cannot be found. In
    // the second the load itself fails, and the request must still end in one completion.
    const Case cases[] = {
        {"loaded, but no database", lvxtest::StepScript::Synchronous,
         "ERROR:Cannot find the asset 'device-db' in the manifest database"},
        // Whoever waits for the outcome still gets one.
        {"the load fails", lvxtest::StepScript::Failing, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The fixture's steps, whose manifest load succeeds, give way to this case's script before
        // the binding is made.
        steps.reset();
        steps.emplace(QList<lvxtest::ScriptedStep>{{LoadFlags::MANIFEST_DATA, c.manifestStep}},
                      QList<LoadFlags>{LoadFlags::LVX_PACKS, LoadFlags::TOOLS});
        // Made directly rather than with makeBinding, which would already load the manifest data
        // and set a database. Here the download has to start that load itself.
        lvxtest::ScopedBinding binding({"prog", "@TEST_TOOLS_DIR=" + toolsDir});
        ASSERT_TRUE(ZvLvxEnv::queryEnvironment()->settings()->setValue(
            varentek::lvx::lvxqueryapi::settingid::GlobalContentPath, path("global")));
        QSignalSpy completions(&binding.binding(), &ZvLvxEnv::downloadComplete);
        QSignalSpy started(&binding.binding(), &ZvLvxEnv::startStep);
        binding->downloadGlobalAsset("device-db", "release-v1.0.0", QString(), true);
        // The second argument of startStep carries the step's text. Finding the manifest step in
        // it shows that the download set off the load.
        EXPECT_TRUE(std::any_of(started.cbegin(), started.cend(), [](const QList<QVariant> &step) {
            return step.at(1).toString() == "start MANIFEST_DATA";
        }));
        ASSERT_EQ(completionsOf(completions), QStringList{"device-db|release-v1.0.0||false"});
        const QStringList errors = lvxtest::errorLines(completions.first().at(0).value<QueryAPIErrorList>());
        // The wording of a failed load belongs to that load, so any line marked as an error is
        // enough.
        if (c.error.isEmpty()) {
            EXPECT_TRUE(std::any_of(errors.cbegin(), errors.cend(), [](const QString &line) {
                return line.startsWith("ERROR:");
            })) << errors.join('\n').toStdString();
        } else {
            EXPECT_EQ(errors, QStringList{c.error});
        }
    }
    EXPECT_EQ(filesBelow(path("global")), QStringList());
}

// Outside any application the manifests' default device database names a
// global folder; the lookup fetches it before the libraries are listed.
TEST_F(BindingGlobalAssetsTest, TheLookupFetchesTheDefaultDeviceDatabase)
{
    // makeBinding installs its default database first; the one built below then replaces it
    // through setManifestDb.
    const std::unique_ptr<lvxtest::ScopedBinding> scoped = makeBinding();
    ZvLvxEnv &binding = scoped->binding();
    auto db = std::make_shared<ManifestDbMaker>(Version(u"5.50.0"));
    const auto deviceDb = lvxtest::makeLibGroup(lvxtest::GroupSpec()
                                                    .withId("device-db")
                                                    .withName("device-db")
                                                    .withUri(QUrl::fromLocalFile(path("bare/device-db.git")).toString())
                                                    .withLibType(1));
    // The group and commit names become the folder below the global one, here
    // device-db/release-v1.0.0.
    lvxtest::addLibItem(deviceDb, lvxtest::commitSpec("release-v1.0.0"));
    ASSERT_EQ(lvxtest::errorLines(db->addGroup(deviceDb, 2)), QStringList());
    static_cast<LumivexEnv *>(ZvLvxEnv::queryEnvironment())->setManifestDb(db);
    lvxtest::writeTextFile(path("outside/d.norda"), "<design/>");
    // The test expects the default path, so a value inherited from the calling shell must not take
    // part in the lookup.
    home.environment().unset("LVX_DEVICE_LIBRARY_PATHS");

    QSignalSpy completions(&binding, &ZvLvxEnv::downloadComplete);
    const auto info = ZvLvxEnv::loadDeviceSupportInfo(path("outside/d.norda"));
    const QString folder = global("device-db/release-v1.0.0");
    // The completion shows that the fetch took place within the lookup, since no download was
    // requested here.
    EXPECT_EQ(completionsOf(completions), QStringList{"device-db|release-v1.0.0|" + folder + "|true"});
    // Fatal, because the lines after it read the value, which a failed lookup does not have.
    ASSERT_TRUE(info.hasValue()) << info.status().message().toStdString();
    EXPECT_EQ(info.value().pathsAreDefault(), 1);
    // The lookup answers with the props.json inside the fetched folder, not with the folder
    // itself.
    EXPECT_EQ(info.value().paths(), QStringList{folder + "/props.json"});
}

// The latest device database is there only when its fetch worked: a server
// that answers 404, and one that holds the clone past git's time limit, fail
// the first call and the next, whether the device database load or the
// library lookup after it fetches, and leave nothing in the global folder
// that a later call could take.
TEST_F(BindingGlobalAssetsTest, TheLatestDeviceDatabaseFailsUnlessItsFetchWorked)
{
    lvxtest::LoopbackHttpServer server;
    ASSERT_TRUE(server.isListening());
    // Unscripted, "/missing/device-db.git" answers 404.
    server.script("/held/device-db.git/info/refs", {lvxtest::ScriptedResponse::ok({}).held()});
    // Kept short because the held cases have to run into this limit on each of their calls. The
    // same number is what they look for in the error text.
    home.environment().set("LVX_GIT_TIMEOUT", "1500");
    // Set far longer than the limit above, so that git's own rule for slow transfers does not end
    // the held clone first.
    home.environment().set("GIT_HTTP_LOW_SPEED_TIME", "600");
    home.environment().unset("LVX_DEVICE_LIBRARY_PATHS");
    struct Case
    {
        const char *name;
        const char *repository;
        bool loadFetches; // else the load finds nothing to load and the lookup fetches
        // A fragment sought in the collected errors. It ties the failure to its intended cause,
        // since the status message is the same for the four cases.
        const char *reason;
    };
    const Case cases[] = {
        {"404, fetched by the load", "/missing/device-db.git", true, "not found"},
        {"404, fetched by the lookup", "/missing/device-db.git", false, "not found"},
        {"git's time limit, fetched by the load", "/held/device-db.git", true, "1500"},
        {"git's time limit, fetched by the lookup", "/held/device-db.git", false, "1500"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Starts each case without the global folder, so that nothing from an earlier case can be
        // found there.
        QDir(path("global")).removeRecursively();
        steps.reset();
        if (c.loadFetches) {
            steps.emplace(QList<lvxtest::ScriptedStep>{{LoadFlags::MANIFEST_DATA, lvxtest::StepScript::Synchronous}},
                          QList<LoadFlags>{LoadFlags::LVX_PACKS, LoadFlags::TOOLS, LoadFlags::DEVICE_DB});
        } else {
            steps.emplace(QList<lvxtest::ScriptedStep>{{LoadFlags::MANIFEST_DATA, lvxtest::StepScript::Synchronous},
                                                      {LoadFlags::DEVICE_DB, lvxtest::StepScript::Excused}},
                          QList<LoadFlags>{LoadFlags::LVX_PACKS, LoadFlags::TOOLS});
        }
        // Built for each case because the repository address differs, and passed to makeBinding in
        // place of its default database.
        auto db = std::make_shared<ManifestDbMaker>(Version(u"5.50.0"));
        const auto deviceDb = lvxtest::makeLibGroup(lvxtest::GroupSpec()
                                                        .withId("device-db")
                                                        .withName("device-db")
                                                        .withUri(server.url(c.repository).toString())
                                                        .withLibType(1));
        lvxtest::addLibItem(deviceDb, lvxtest::commitSpec("release-v1.0.0"));
        ASSERT_EQ(lvxtest::errorLines(db->addGroup(deviceDb, 2)), QStringList());
        const std::unique_ptr<lvxtest::ScopedBinding> scoped = makeBinding(db);
        // The second call is the point of the test: had the first left a partial folder behind,
        // the second could take it for a finished fetch and succeed.
        for (int call = 1; call <= 2; ++call) {
            SCOPED_TRACE(call);
            // The count is taken anew before each call. It also covers the unscripted path, whose
            // requests are counted although they are answered with 404.
            const int asked = server.requestCount(QString(c.repository) + "/info/refs");
            const auto latest = ZvLvxEnv::obtainLatestDeviceDb();
            // The text after the check is evaluated only when the check fails, that is, when there
            // is a value to read.
            EXPECT_FALSE(latest.hasValue()) << latest.value().absolutePath().toStdString();
            EXPECT_EQ(latest.status().message(), "Failed to obtain latest device-db.");
            // Each call asked the server again: nothing half was taken.
            EXPECT_GT(server.requestCount(QString(c.repository) + "/info/refs"), asked);
            EXPECT_EQ(filesBelow(path("global")), QStringList());
        }
        // Read after both calls, and from both lists, so the check does not depend on where the
        // cause was recorded.
        const QStringList reasons = lvxtest::errorLines(scoped->binding().bindingErrors())
                                    + lvxtest::errorLines(ZvLvxEnv::environmentErrors());
        EXPECT_TRUE(reasons.join('\n').contains(c.reason)) << reasons.join('\n').toStdString();
    }
}
