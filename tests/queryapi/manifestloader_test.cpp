/*
 * Runs the manifest loader against real files in a temporary home and against a loopback HTTP
 * server. The fixture writes the sources, points the settings at them and builds a loader; its
 * signals are gathered into counters and step texts, while the data lands in the builder and the
 * findings in the error list. Loading is asynchronous: a call returns whether anything was
 * started, and the outcome arrives later with a completion signal that tests wait for. Settings
 * must be in place before a loader is made, and a test that loads more than once resets the
 * counters itself. The later tests cover cancelling, abandoning and destroying loaders that share
 * one download manager.
 */
#include "queryapi/manifests/manifestloader.h"

#include "queryapi/logger.h"
#include "queryapi/manifestdb/bspgroup.h"
#include "queryapi/manifestdb/libgroup.h"
#include "queryapi/manifestdb/manifestdbmaker.h"
#include "queryapi/manifests/downloadmanager.h"
#include "queryapi/manifests/manifestlocfile.h"
#include "queryapi/manifests/supermanparser.h"
#include "queryapi/settings/settingids.h"
#include "queryapi/tools/lumivexpackdb.h"
#include "queryapi/tools/packscanner.h"
#include "queryapi/wholefileread.h"
#include "support/queryapi/errorlines.h"
#include "support/queryapi/eventwait.h"
#include "support/queryapi/hangwatchdog.h"
#include "support/queryapi/loopbackhttpserver.h"
#include "support/queryapi/manifestbuilders.h"
#include "support/queryapi/manifestdump.h"
#include "support/queryapi/manifestloadcorpus.h"
#include "support/queryapi/manifestxml.h"
#include "support/queryapi/mapsettings.h"
#include "support/queryapi/nonregularfiles.h"
#include "support/queryapi/refusedfiles.h"
#include "support/queryapi/temporaryhome.h"
#include "support/queryapi/toolsfolder.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QPointer>
#include <QSignalSpy>

#include <functional>
#include <optional>
#include <thread>

using namespace varentek::lvx::lvxqueryapi;
using lvxtest::SystemLoadCorpus;

namespace {

// The first belongs to early-access packs that a test enables, the second to early-access packs
// left disabled, the third to ordinary packs.
const QString eapGuid = QStringLiteral("{eeee0000-0000-0000-0000-000000000001}");
const QString ignoredGuid = QStringLiteral("{iiii0000-0000-0000-0000-000000000002}");
const QString packGuid = QStringLiteral("{pppp0000-0000-0000-0000-000000000003}");

// The loader's messages and steps show locations in this URL form, so expected texts are built
// with it and not with the plain path.
QString loadFileUrlText(const QString &path)
{
    return QUrl::fromLocalFile(path).toString();
}

// The errors of `errors` at `level`, as their messages.
QStringList loadMessagesAt(const QueryAPIErrorList &errors, LoggingLevels level)
{
    QStringList messages;
    for (const QueryAPIError &error : errors) {
        if (error.level() == level)
            messages.append(QString::fromUtf8(error.what()));
    }
    return messages;
}

QStringList loadedGroupIds(const QList<ManifestGroupPtr> &groups)
{
    QStringList ids;
    for (const ManifestGroupPtr &group : groups)
        ids.append(group->id());
    return ids;
}

// A null group gives an empty list, so a group that is absent shows up as a failed comparison and
// not as a crash. Sorting makes the result independent of the order of the items.
QStringList loadedCommits(const ManifestGroupPtr &group)
{
    QStringList commits;
    if (group) {
        for (const ManifestItemPtr &item : group->items())
            commits.append(item->commit());
    }
    commits.sort();
    return commits;
}

// One load of a fresh loader in a temporary home: the files of each source
// are written into folders of the home, the settings point at them.
class ManifestLoaderTest : public ::testing::Test
{
protected:
    ManifestLoaderTest()
    {
        // Both variables are cleared so that values from the surrounding shell can't reach a
        // test's load.
        home.environment().unset("ZvRemoteManifestOverride");
        home.environment().unset("ZvManifestLocOverride");
        // Failed downloads are tried again without a pause; otherwise the tests that provoke
        // failures would spend their time waiting.
        downloads.setRetryDelay(std::chrono::milliseconds(0));
    }

    // Only forms the path. Tests also use it to name folders and files that are meant not to
    // exist.
    QString folder(const QString &name) const { return home.filePath(name); }

    // The system corpus as the online location.
    QString useSystemCorpus()
    {
        lvxtest::writeSystemLoadCorpus(folder("system"));
        const QString path = QDir(folder("system")).filePath("super-manifest.xml");
        // The setting holds a URL, but the plain path is returned, because some tests overwrite
        // the file afterwards.
        settings[settingid::SystemManifestUrl] = loadFileUrlText(path);
        return path;
    }

    // The system corpus as the local content storage's super-manifest.
    QString useLocalContentCorpus()
    {
        const QString content = QDir(folder("lcs")).filePath("manifests-v2.X");
        lvxtest::writeSystemLoadCorpus(content);
        // The corpus is written under its online name and renamed to the one used in local
        // content. QFile::rename doesn't replace an existing target, so a second call in the same
        // home leaves the first call's renamed file in use, which holds the same corpus.
        QFile::rename(QDir(content).filePath("super-manifest.xml"), QDir(content).filePath("super-manifest-fv2.xml"));
        // The setting names the root of the storage, not the manifests folder inside it.
        settings[settingid::LocalContentPath] = folder("lcs");
        return QDir(content).filePath("super-manifest-fv2.xml");
    }

    // The text is written as it is, so a caller supplies its own line ends. Relative lines are
    // resolved against the "user" folder, where this file lies. Calling it again replaces the
    // whole list.
    void writeManifestLoc(const QByteArray &text)
    {
        const QString path = QDir(folder("user")).filePath("manifest.loc");
        lvxtest::writeTextFile(path, text);
        settings[settingid::ManifestLocPath] = path;
    }

    // A pack folder with a super-manifest "manifest.xml" and its registry file.
    void addPack(const QString &guid, const QString &featureId, bool earlyAccess, const QByteArray &superManifest,
                 const QMap<QString, QByteArray> &files = {})
    {
        // The pack's documents and its registry file lie in separate folders. Only the registry
        // folder is scanned, so deleting the registry file is enough to take a pack out of the
        // next load. Adding the same feature id again overwrites its super-manifest and its
        // registry file.
        const QString packFolder = folder("packs/" + featureId);
        lvxtest::writeTextFile(QDir(packFolder).filePath("manifest.xml"), superManifest);
        for (auto it = files.cbegin(); it != files.cend(); ++it)
            lvxtest::writeTextFile(QDir(packFolder).filePath(it.key()), it.value());
        lvxtest::writeTextFile(QDir(folder("registry")).filePath(featureId + ".json"),
                               lvxtest::contentPackRegistryFile(guid, featureId, featureId, packFolder, earlyAccess));
    }

    // Tests fill the settings map before a loader is made, since this is where it is handed over.
    std::shared_ptr<ISettings> makeSettings() const { return std::make_shared<lvxtest::MapSettings>(settings); }

    // Findings of the scan go into the same error list as those of the load, so a test sees both
    // together.
    std::shared_ptr<LumivexPackDb> scanPacks(const std::shared_ptr<ISettings> &store)
    {
        auto packDb = std::make_shared<LumivexPackDb>();
        QStringList roots;
        PackScanner scanner(logger, errors, packDb, roots);
        scanner.scan(QDir(folder("registry")), store);
        return packDb;
    }

    // Makes a loader without starting it, for tests that need the immediate return value or extra
    // connections. The signals are connected here, ahead of any load, so not even a step reported
    // during the starting call is missed. The counters are not reset.
    void makeLoader(OperatingMode mode, bool withPacks = false, bool sdkOnly = false,
                    const QString &userGuidePath = {})
    {
        const std::shared_ptr<ISettings> store = makeSettings();
        loader = std::make_unique<ManifestLoader>(&logger, &downloads, &errors,
                                                  withPacks ? scanPacks(store) : nullptr, maker, mode, store,
                                                  userGuidePath, sdkOnly);
        QObject::connect(loader.get(), &ManifestLoader::manifestLoadComplete, [this](bool success) {
            // Counted and not just flagged, so a test can tell one completion from two.
            ++completions;
            completedWith = success;
        });
        QObject::connect(loader.get(), &ManifestLoader::startStep,
                         [this](int level, const QString &text) { steps.append(QString::number(level) + ' ' + text); });
        // Recorded in the same form as the other steps, the level followed by the text; the
        // success flag is dropped.
        QObject::connect(loader.get(), &ManifestLoader::finishStep, [this](int level, const QString &text, bool) {
            steps.append(QString::number(level) + ' ' + text);
        });
        QObject::connect(loader.get(), &ManifestLoader::verboseOutput,
                         [this](int level, const QString &text) { steps.append(QString::number(level) + ' ' + text); });
    }

    // Runs the full load and waits for its completion; false when it never
    // came.
    bool load(OperatingMode mode = onlineMode, bool withPacks = false,
              LvxCancelToken::ptr_t token = LvxCancelToken::create())
    {
        // The return value only says that a completion came. Whether the load was started is in
        // `result`, and how it ended is in `completedWith`. A count left over from an earlier load
        // would end the wait at once, so tests that load again set it to zero first.
        makeLoader(mode, withPacks);
        result = loader->loadSuperManifests(std::move(token));
        return lvxtest::waitUntil([this] { return completions > 0; });
    }

    // The leading 3 is the step's level, put in front of the text when the signal was recorded.
    QStringList downloadSteps() const { return steps.filter(QStringLiteral("3 Downloading super manifest")); }

    // Declared first and so destroyed last: the files outlive the loader and the download manager
    // that read them.
    lvxtest::TemporaryHome home;
    QMap<int, QVariant> settings;
    Logger logger;
    DownloadManager downloads{&logger};
    QueryAPIErrorList errors;
    // Groups add up in the builder, so a test that loads in a loop replaces it before each round.
    std::shared_ptr<ManifestDbMaker> maker = std::make_shared<ManifestDbMaker>(Version(u"5.50"));
    // Declared after the download manager, the error list and the builder, so it is destroyed
    // before the objects it was given pointers to.
    std::unique_ptr<ManifestLoader> loader;
    QStringList steps;
    bool result = false;
    int completions = 0;
    // Empty until a completion arrives, which keeps a load that never completed apart from one
    // that completed without success.
    std::optional<bool> completedWith;
};

} // namespace

TEST_F(ManifestLoaderTest, SystemCorpusLoadsEveryKindOfDocument)
{
    const QString superPath = useSystemCorpus();
    ASSERT_TRUE(load());
    EXPECT_TRUE(result);
    EXPECT_EQ(completions, 1);
    EXPECT_EQ(completedWith, true);

    EXPECT_EQ(maker->appGroups().size(), SystemLoadCorpus::appGroups);
    EXPECT_EQ(maker->bspGroups().size(), SystemLoadCorpus::boardGroups);
    // The flow-version-1 library is left out.
    const QStringList libraries = loadedGroupIds(maker->allGroups()).filter(QStringLiteral("mw-"));
    EXPECT_EQ(libraries.size(), SystemLoadCorpus::middlewareGroups - 1);
    EXPECT_FALSE(libraries.contains(SystemLoadCorpus::flowVersion1OnlyId()));
    EXPECT_EQ(maker->libGroupsOfType(1).size(), 1);
    EXPECT_EQ(maker->libGroupsOfType(2).size(), 2);
    // The duplicate commit is read once: four versions.
    EXPECT_EQ(loadedCommits(maker->rawGroup(SystemLoadCorpus::boardId(2))).size(), 4);
    // The capabilities manifest reached the boards' parser.
    EXPECT_EQ(maker->rawGroup(SystemLoadCorpus::boardId(1))->capabilityDefinitions().size(), 1);
    // Of the two kits sharing an id neither stays.
    QStringList kits;
    for (const SdkGroupPtr &kit : maker->sdkGroups())
        kits.append(kit->id());
    // The id kit-shared occurs twice in the corpus, and both definitions are discarded instead of
    // the first one winning.
    EXPECT_EQ(kits, (QStringList{"kit-one", "kit-two"}));
    const QString release = QStringLiteral("release-v1.0.0");
    // Dependencies are looked up by id and commit together. The second lookup names a depender
    // that no manifest defines, so nothing is stored for it and a warning is given instead.
    EXPECT_EQ(maker->dependencies(ItemKeyPair{SystemLoadCorpus::appId(1), release}).size(), 2);
    EXPECT_TRUE(maker->dependencies(ItemKeyPair{"app-unknown", release}).isEmpty());

    EXPECT_EQ(maker->superManifestUrls(), QList<QUrl>{QUrl::fromLocalFile(superPath)});
    // The super-manifest isn't in this count; it has its own list, checked just above.
    EXPECT_EQ(maker->downloadedManifestUrls().size(), 8);
    // One super-manifest, tag 1.
    EXPECT_EQ(downloadSteps(), QStringList{"3 Downloading super manifest file '" + loadFileUrlText(superPath) + "'"});
    // The whole list is compared, so an additional finding or a changed order fails the test as
    // well.
    EXPECT_EQ(lvxtest::errorLines(errors),
              (QStringList{
                  "WARNING:Duplicate SDK definitions with ID 'kit-shared' detected. Discarding all of them.",
                  "WARNING:\"app-2\" \"release-v1.0.0\" requires \"mw-missing\" \"release-v1.0.0\" which is not "
                  "present in the manifest data.",
                  "WARNING:Found unknown depender \"app-unknown\" \"release-v1.0.0\" in the dependency manifest data.",
                  "WARNING:Dependee \"mw-6\" \"release-v1.0.0\" is the same as the depender.",
              }));
}

namespace {

// Builds a document with a single group, one version for each commit. The name is the id in
// capitals, so the two can't be confused in a result.
QByteArray oneMiddlewareManifest(const QString &id, const QString &uri, const QStringList &commits)
{
    lvxtest::ManifestGroupXml group;
    group.group.id = id;
    group.group.name = id.toUpper();
    group.group.uri = uri;
    for (const QString &commit : commits)
        group.versions.append(lvxtest::commitSpec(commit));
    return lvxtest::middlewareManifestXml({group});
}

// The board counterpart. Tests give it the repository of a corpus board to create a second
// description of the same board.
QByteArray oneBoardManifest(const QString &id, const QString &uri, const QStringList &commits)
{
    lvxtest::ManifestGroupXml group;
    group.group.id = id;
    group.group.name = id.toUpper();
    group.group.uri = uri;
    for (const QString &commit : commits)
        group.versions.append(lvxtest::commitSpec(commit));
    return lvxtest::boardManifestXml({group});
}

// An entry names its item manifest, its dependencies manifest and its capabilities manifest, in
// that order; empty ones are absent. Relative names are resolved against the location of the
// super-manifest.
QByteArray middlewareSuperManifest(const QList<lvxtest::SuperManifestEntrySpec> &entries,
                                   const QString &sdkListUrl = {})
{
    lvxtest::SuperManifestSpec spec;
    spec.middleware = entries;
    spec.sdkListUrl = sdkListUrl;
    return lvxtest::superManifestXml(spec);
}

// The first placeholder takes the skipped manifest, the second the super-manifest that lists it.
const QString remoteRuleText = QStringLiteral(
    "The manifest (%1) from the supermanifest (%2) is a remote resource. While in Local Content mode, remote "
    "resources referred to by Tech Packs are skipped. If you want to include these resources in your Local "
    "Content, use the stockroom-cli to add these resources.");

} // namespace

TEST_F(ManifestLoaderTest, SourcesAreRequestedInOrderAndCarryTheirOrigin)
{
    const QString systemPath = useSystemCorpus();
    // The user's super-manifest names an SDK list, which manifest.loc
    // sources may not define.
    const QString userSuper = QDir(folder("user")).filePath("user-super.xml");
    // The SDK list is named here but never written, so the notice expected further down has to
    // come from the rule and not from reading the list.
    lvxtest::writeTextFile(userSuper, middlewareSuperManifest({{"user-mw.xml", {}, {}}}, "sdk-list.xml"));
    lvxtest::writeTextFile(QDir(folder("user")).filePath("user-mw.xml"),
                           oneMiddlewareManifest("mw-user", "https://example.com/repos/mw-user.git", {"u1"}));
    writeManifestLoc("user-super.xml\n");
    // This pack's library depends on mw-1 of the system corpus. The system is requested last, so
    // the link can only hold if dependencies are settled across all the sources.
    addPack(packGuid, "pack-a", false, middlewareSuperManifest({{"pack-mw.xml", "pack-deps.xml", {}}}),
            {{"pack-mw.xml", oneMiddlewareManifest("mw-pack", "https://example.com/repos/mw-pack.git", {"p1"})},
             {"pack-deps.xml", lvxtest::dependenciesManifestXml({{{"mw-pack", "p1"}, {"mw-1", "release-v1.0.0"}}})}});
    // No early-access pack is enabled in the settings, which makes this one ignored.
    addPack(ignoredGuid, "eap-ignored", true,
            middlewareSuperManifest({{"eap-mw.xml", "eap-deps.xml", {}}}),
            {{"eap-mw.xml", oneMiddlewareManifest("mw-eap", "https://example.com/repos/mw-eap.git", {"e1", "e2"})},
             {"eap-deps.xml", lvxtest::dependenciesManifestXml({{{"mw-eap", "e1"}, {"mw-1", "release-v1.0.0"}}})}});

    ASSERT_TRUE(load(onlineMode, true));
    EXPECT_EQ(completedWith, true);
    const QString packs = folder("packs");
    // The order is the user's file, then the packs, then the system. The ordinary pack comes
    // before the early-access one although its name sorts after it.
    EXPECT_EQ(downloadSteps(),
              (QStringList{"3 Downloading super manifest file '" + loadFileUrlText(userSuper) + "'",
                           "3 Downloading super manifest file '" + loadFileUrlText(packs + "/pack-a/manifest.xml") + "'",
                           "3 Downloading super manifest file '" + loadFileUrlText(packs + "/eap-ignored/manifest.xml")
                               + "'",
                           "3 Downloading super manifest file '" + loadFileUrlText(systemPath) + "'"}));

    const ManifestGroupPtr user = maker->rawGroup("mw-user");
    ASSERT_TRUE(user);
    // The precedence tells the origin: 2 for the user's manifest.loc, 1 for a pack and 0 for the
    // system.
    EXPECT_EQ(user->precedence(), 2);
    const ManifestGroupPtr pack = maker->rawGroup("mw-pack");
    ASSERT_TRUE(pack);
    EXPECT_EQ(pack->precedence(), 1);
    // An item from a pack also remembers the pack's guid, so it can be traced to the pack that
    // delivered it.
    EXPECT_EQ(pack->items().first()->source(), (ManifestSource{packGuid, ManifestSource::Pack}));
    EXPECT_EQ(maker->dependencies(ItemKeyPair{"mw-pack", "p1"}).size(), 1);
    EXPECT_EQ(maker->rawGroup(SystemLoadCorpus::boardId(1))->precedence(), 0);

    // The ignored early-access pack only records its versions.
    EXPECT_FALSE(maker->rawGroup("mw-eap"));
    // Both versions are recorded against the pack's guid, so it can still be found which disabled
    // pack would offer them. Its dependencies are not recorded.
    EXPECT_EQ(maker->inactivePackFor("mw-eap", "e1"), ignoredGuid);
    EXPECT_EQ(maker->inactivePackFor("mw-eap", "e2"), ignoredGuid);
    EXPECT_TRUE(maker->dependencies(ItemKeyPair{"mw-eap", "e1"}).isEmpty());

    // Each placeholder occurs more than once, and arg fills in every occurrence. The relative
    // sdk-list.xml appears resolved against the user's folder.
    const QString sdkNotice
        = QStringLiteral("Defining SDKs in the manifest.loc file is not supported, and the supermanifest (%1) defines "
                         "SDK manifest (%2). Skipping processing the SDK manifest (%2), and continue processing the "
                         "supermanifest (%1).")
              .arg(loadFileUrlText(userSuper), loadFileUrlText(QDir(folder("user")).filePath("sdk-list.xml")));
    EXPECT_TRUE(loadMessagesAt(errors, LoggingLevels::INFO).contains(sdkNotice)) << lvxtest::errorLines(errors).join('\n').toStdString();
    // Only the system's SDK list was read.
    EXPECT_EQ(maker->sdkGroups().size(), 2);
}

TEST_F(ManifestLoaderTest, ManifestLocDuplicatesAreRequestedOnceWithTheUserOrigin)
{
    const QString systemPath = useSystemCorpus();
    // The system location twice in manifest.loc: the first request wins.
    writeManifestLoc((loadFileUrlText(systemPath) + "\n" + loadFileUrlText(systemPath) + "\n").toUtf8());
    ASSERT_TRUE(load());
    EXPECT_EQ(completedWith, true);
    // Three mentions of one location, two in manifest.loc and one in the settings, come down to a
    // single request. As the user's list is read first, the boards carry precedence 2 and not the
    // system's 0.
    EXPECT_EQ(downloadSteps().size(), 1);
    EXPECT_EQ(maker->rawGroup(SystemLoadCorpus::boardId(1))->precedence(), 2);
    EXPECT_TRUE(steps.contains("3 Found user super-manifest(s):"));
}

// manifest.loc is the user's: what is not a regular file, or is too large, is
// named in a warning and none of it requested.
TEST_F(ManifestLoaderTest, RefusedManifestLocIsNamedAndNotRead)
{
    writeManifestLoc("elsewhere.xml\n");
    const QString path = QDir(folder("user")).filePath("manifest.loc");
    for (const lvxtest::RefusedFile &refused : lvxtest::refusedFiles) {
        SCOPED_TRACE(refused.name);
        // Replaces the good file of the first line with the refused one, in the same place, so the
        // setting goes on naming it. The limit passed along lets a case exceed the allowed size.
        ASSERT_TRUE(refused.place(path, readcaps::listText, "elsewhere.xml\n"));
        useSystemCorpus();
        // Results of the round before would satisfy the checks below, so the builder, the
        // findings, the steps and the count all start afresh.
        maker = std::make_shared<ManifestDbMaker>(Version(u"5.50"));
        errors.clear();
        steps.clear();
        completions = 0;
        ASSERT_TRUE(load());
        EXPECT_EQ(completedWith, true);
        EXPECT_FALSE(steps.contains("3 Found user super-manifest(s):"));
        // Only the system's super-manifest was requested. The line elsewhere.xml, which the
        // refused file may still contain, led to nothing.
        EXPECT_EQ(downloadSteps().size(), 1);
        EXPECT_EQ(loadMessagesAt(errors, LoggingLevels::WARNING).filter("manifest.loc"),
                  QStringList{refused.error(path, readcaps::listText)});
    }
}

// A document named by a file: URL may be no regular file: a pipe would block
// the load for good, a device would never end. Wherever the URL comes from,
// its read fails naming the path and the load completes.
TEST_F(ManifestLoaderTest, LocalDocumentsThatAreNoRegularFilesFailNamingThePath)
{
    struct EntryPoint
    {
        const char *name;
        // Points the load at `url`.
        std::function<void(const QUrl &url)> use;
        // The expected outcome. Only an unreadable system super-manifest fails the load, as that
        // case has no other source; elsewhere a readable super-manifest remains and the bad
        // document costs just a warning.
        bool loads;
        // Read by the download manager, else by the loader itself.
        bool downloaded = true;
    };
    const EntryPoint entryPoints[] = {
        {"manifest.loc itself",
         [this](const QUrl &url) {
             useSystemCorpus();
             settings[settingid::ManifestLocPath] = url.toString();
         },
         true, false},
        {"a line of manifest.loc",
         [this](const QUrl &url) {
             useSystemCorpus();
             writeManifestLoc(url.toString().toUtf8() + "\n");
         },
         true},
        {"the system super-manifest setting",
         [this](const QUrl &url) {
             settings[settingid::SystemManifestUrl] = url.toString();
             // Names a file that doesn't exist, so no manifest.loc adds a second source that could
             // save the load.
             settings[settingid::ManifestLocPath] = folder("no-manifest.loc");
         },
         false},
        {"an entry of a local super-manifest",
         [this](const QUrl &url) {
             // The super-manifest is itself an ordinary file and only its entry is unreadable, so
             // the load still succeeds.
             lvxtest::SuperManifestSpec spec;
             spec.middleware = {{url.toString(), {}, {}}};
             const QString superManifest = folder("system/super-manifest.xml");
             lvxtest::writeTextFile(superManifest, lvxtest::superManifestXml(spec));
             settings[settingid::SystemManifestUrl] = loadFileUrlText(superManifest);
             settings[settingid::ManifestLocPath] = folder("no-manifest.loc");
         },
         true},
    };
    // Gives every round its own path, so a pipe or device placed earlier is never in the way of
    // the next one.
    int placed = 0;
    for (const EntryPoint &entry : entryPoints) {
        for (const lvxtest::NonRegularFileCase &c : lvxtest::nonRegularFiles) {
            SCOPED_TRACE(std::string(entry.name) + ": " + c.name);
            const QString path = folder(QStringLiteral("local/%1.xml").arg(++placed));
            lvxtest::NonRegularFile file(c.kind, path);
            ASSERT_TRUE(file.isPlaced());
            const QUrl url = QUrl::fromLocalFile(path);
            // The entry points set different keys, and a key left from the round before would
            // bring its source back into this load.
            settings.clear();
            entry.use(url);
            maker = std::make_shared<ManifestDbMaker>(Version(u"5.50"));
            errors.clear();
            completions = 0;
            // A blocking read would hang the whole test run. After the limit the watchdog releases
            // the file so the load can go on, and its fired state then fails the test. It is
            // declared after the file it releases, so it is gone before the file is.
            const lvxtest::HangWatchdog watchdog(c.name, lvxtest::eventWaitLimitMs,
                                                 [&file] { return file.release(); });
            ASSERT_TRUE(load());
            EXPECT_FALSE(watchdog.fired()) << "the load blocked its thread";
            EXPECT_EQ(completions, 1);
            EXPECT_EQ(completedWith, entry.loads) << lvxtest::errorLines(errors).join('\n').toStdString();
            // The reason is the same for both readers. The download manager wraps it in its own
            // message with the URL, while the loader reports it bare for manifest.loc.
            const QString refused = QStringLiteral("Cannot read '%1': not a regular file").arg(path);
            const QString warning = entry.downloaded
                                        ? QStringLiteral("Error downloading '%1' -- %2").arg(url.toString(), refused)
                                        : refused;
            EXPECT_TRUE(loadMessagesAt(errors, LoggingLevels::WARNING).contains(warning))
                << lvxtest::errorLines(errors).join('\n').toStdString();
        }
    }
}

TEST_F(ManifestLoaderTest, CanceledTokenStartsNothingAndNeverCompletes)
{
    const QString systemPath = useSystemCorpus();
    writeManifestLoc("elsewhere.xml\n");
    auto token = LvxCancelToken::create();
    // Canceled before the load starts, so every request is refused at once and the call itself
    // returns false.
    token->cancel();
    makeLoader(onlineMode);
    EXPECT_FALSE(loader->loadSuperManifests(token));
    // One refusal per source, the user's before the system's, followed by the conclusion that no
    // source is left.
    EXPECT_EQ(lvxtest::errorLines(errors),
              (QStringList{"FATAL:Cannot download URL '" + loadFileUrlText(folder("user/elsewhere.xml"))
                               + "' - operation canceled",
                           "FATAL:Cannot download URL '" + loadFileUrlText(systemPath) + "' - operation canceled",
                           "FATAL:error - no valid super manifest files were located"}));
    // Gives a completion that might have been queued the chance to arrive; without this the zero
    // below would prove little.
    QCoreApplication::processEvents();
    EXPECT_EQ(completions, 0);
}

TEST_F(ManifestLoaderTest, EverySuperManifestFailingEndsTheLoadWithoutData)
{
    lvxtest::LoopbackHttpServer server;
    ASSERT_TRUE(server.isListening());
    // Unscripted paths answer 404 once the downloads have started.
    settings[settingid::SystemManifestUrl] = server.url("/system.xml").toString();
    writeManifestLoc(server.url("/user.xml").toString().toUtf8() + "\n");
    ASSERT_TRUE(load());
    // The downloads could be started, so the call succeeds; the failure is only known later and is
    // reported with the completion.
    EXPECT_TRUE(result);
    EXPECT_EQ(completedWith, false);
    const QStringList warnings = loadMessagesAt(errors, LoggingLevels::WARNING);
    EXPECT_EQ(warnings.filter("Error downloading '").size(), 2) << warnings.join('\n').toStdString();
    EXPECT_EQ(loadMessagesAt(errors, LoggingLevels::FATAL),
              QStringList{"all super manifests were invalid, no data loaded"});
}

TEST_F(ManifestLoaderTest, MissingLocalSuperManifestsStartNoDownload)
{
    settings[settingid::SystemManifestUrl] = loadFileUrlText(folder("system/missing.xml"));
    makeLoader(onlineMode);
    // A missing local file is noticed before any download starts, so the call returns false at
    // once. Compare the 404 answers above, where it returns true and the completion brings the
    // failure.
    EXPECT_FALSE(loader->loadSuperManifests(LvxCancelToken::create()));
    const QStringList warnings = loadMessagesAt(errors, LoggingLevels::WARNING);
    ASSERT_EQ(warnings.size(), 1);
    // Only the beginning is compared, which leaves the reason after the dash open.
    EXPECT_TRUE(warnings.first().startsWith("Cannot download URL '" + loadFileUrlText(folder("system/missing.xml"))
                                            + "' as super manifest file - "));
    EXPECT_EQ(loadMessagesAt(errors, LoggingLevels::FATAL),
              QStringList{"error - no valid super manifest files were located"});
}

TEST_F(ManifestLoaderTest, FailedSuperManifestsOfIgnoredPacksNeverCostTheLoad)
{
    struct Case
    {
        const char *name;
        bool earlyAccessPackBroken;
        bool systemBroken;
        bool success;
    };
    // An ignored pack counts neither way: its broken super-manifest doesn't fail the load, and its
    // readable one doesn't make up for a broken system.
    const Case cases[] = {
        {"only the ignored pack fails", true, false, true},
        {"the system fails, the ignored pack reads", false, true, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        errors.clear();
        completions = 0;
        maker = std::make_shared<ManifestDbMaker>(Version(u"5.50"));
        // Writes the corpus anew in each round, which also undoes any damage done in the round
        // before.
        const QString systemPath = useSystemCorpus();
        if (c.systemBroken)
            lvxtest::writeTextFile(systemPath, "<not-a-super-manifest/>");
        // The first text isn't well-formed XML; the other is a valid super-manifest without
        // entries.
        addPack(ignoredGuid, "eap-ignored", true,
                c.earlyAccessPackBroken ? QByteArray("<broken") : middlewareSuperManifest({}));
        ASSERT_TRUE(load(onlineMode, true));
        EXPECT_EQ(completedWith, c.success);
        EXPECT_EQ(loadMessagesAt(errors, LoggingLevels::FATAL).contains("all super manifests were invalid, no data loaded"),
                  !c.success);
    }
}

TEST_F(ManifestLoaderTest, BrokenSuperManifestFindingsAreReworded)
{
    const QString systemPath = useSystemCorpus();
    // Well-formed XML with the root element of another kind of manifest, so it is the parser of
    // the super-manifest that objects and not the download.
    lvxtest::writeTextFile(systemPath, "<apps version=\"2.0\"/>");
    ASSERT_TRUE(load());
    const QStringList reworded = loadMessagesAt(errors, LoggingLevels::ERROR).filter("Error parsing super-manifest -- ");
    ASSERT_EQ(reworded.size(), 1) << lvxtest::errorLines(errors).join('\n').toStdString();
    // The parser's finding is quoted whole, with its own level, behind the loader's prefix.
    EXPECT_TRUE(reworded.first().startsWith("Error parsing super-manifest -- ERROR:Expected <super-manifest> but found <apps>"));
    EXPECT_TRUE(maker->allGroups().isEmpty());
}

TEST_F(ManifestLoaderTest, FailedCapabilitiesDownloadStillReadsItsItemManifest)
{
    lvxtest::LoopbackHttpServer server;
    ASSERT_TRUE(server.isListening());
    lvxtest::writeSystemLoadCorpus(folder("system"));
    QFile boards(QDir(folder("system")).filePath("boards.xml"));
    ASSERT_TRUE(boards.open(QIODevice::ReadOnly));
    lvxtest::SuperManifestSpec spec;
    // Both names are relative, so they are requested from the server that sent the super-manifest
    // and not from the corpus folder.
    spec.boards = {{"boards.xml", {}, "capabilities.json"}};
    server.script("/super.xml", {lvxtest::ScriptedResponse::ok(lvxtest::superManifestXml(spec))});
    server.script("/boards.xml", {lvxtest::ScriptedResponse::ok(boards.readAll())});
    server.script("/capabilities.json", {lvxtest::ScriptedResponse::withStatus(404)});
    settings[settingid::SystemManifestUrl] = server.url("/super.xml").toString();

    ASSERT_TRUE(load());
    EXPECT_EQ(completedWith, true);
    EXPECT_EQ(maker->bspGroups().size(), SystemLoadCorpus::boardGroups);
    // The boards are there but without definitions: the capabilities manifest is an extra whose
    // loss costs one warning and not the item manifest.
    EXPECT_TRUE(maker->rawGroup(SystemLoadCorpus::boardId(1))->capabilityDefinitions().isEmpty());
    EXPECT_EQ(loadMessagesAt(errors, LoggingLevels::WARNING).filter("Error downloading '").size(), 1);
}

TEST_F(ManifestLoaderTest, RedirectedSuperManifestIsRecordedUnderItsFirstUrl)
{
    lvxtest::LoopbackHttpServer server;
    ASSERT_TRUE(server.isListening());
    lvxtest::writeSystemLoadCorpus(folder("system"));
    QFile apps(QDir(folder("system")).filePath("apps.xml"));
    ASSERT_TRUE(apps.open(QIODevice::ReadOnly));
    lvxtest::SuperManifestSpec spec;
    // Seen from /old/ or from /new/, this leads to the same /items/apps.xml, so the entry is found
    // whichever URL it is resolved against.
    spec.apps = {{"../items/apps.xml", {}, {}}};
    server.script("/old/super.xml", {lvxtest::ScriptedResponse::redirectTo(302, "/new/super.xml")});
    server.script("/new/super.xml", {lvxtest::ScriptedResponse::ok(lvxtest::superManifestXml(spec))});
    server.script("/items/apps.xml", {lvxtest::ScriptedResponse::ok(apps.readAll())});
    settings[settingid::SystemManifestUrl] = server.url("/old/super.xml").toString();

    ASSERT_TRUE(load());
    EXPECT_EQ(completedWith, true);
    // The URL from the settings is recorded, not the one that the redirect led to; the new one
    // appears only in a step.
    EXPECT_EQ(maker->superManifestUrls(), QList<QUrl>{server.url("/old/super.xml")});
    EXPECT_EQ(maker->appGroups().size(), SystemLoadCorpus::appGroups);
    EXPECT_TRUE(steps.contains("4 Redirect detected '" + server.url("/old/super.xml").toString() + "' --> '"
                               + server.url("/new/super.xml").toString() + "'"));
}

TEST_F(ManifestLoaderTest, LocalContentModeReadsOnlyTheLocalDocumentsOfPacks)
{
    useLocalContentCorpus();
    lvxtest::SuperManifestSpec spec;
    // The first entry pairs a remote item manifest with a local dependencies manifest. That local
    // file is never written, so requesting it would leave a download warning and fail the last
    // check.
    spec.middleware = {{"https://example.com/remote-mw.xml", "local-deps.xml", {}}, {"pack-mw.xml", {}, {}}};
    addPack(packGuid, "pack-a", false, lvxtest::superManifestXml(spec),
            {{"pack-mw.xml", oneMiddlewareManifest("mw-pack", "https://example.com/repos/mw-pack.git", {"p1"})}});

    ASSERT_TRUE(load(localContentMode, true));
    EXPECT_EQ(completedWith, true);
    const QString packSuper = loadFileUrlText(folder("packs/pack-a/manifest.xml"));
    EXPECT_TRUE(loadMessagesAt(errors, LoggingLevels::INFO)
                    .contains(remoteRuleText.arg("https://example.com/remote-mw.xml", packSuper)))
        << lvxtest::errorLines(errors).join('\n').toStdString();
    EXPECT_TRUE(maker->rawGroup("mw-pack"));
    // Neither the remote item nor its dependencies manifest was requested.
    EXPECT_TRUE(loadMessagesAt(errors, LoggingLevels::WARNING).filter("Error downloading").isEmpty());
}

TEST_F(ManifestLoaderTest, LocalContentKeepsSystemRepositoriesOverPackCopies)
{
    // The builder already holds the system's board; a pack's copy of its
    // repository under another id is dropped, a manifest.loc copy is not.
    struct Case
    {
        const char *name;
        bool fromPack;
        bool kept;
    };
    const Case cases[] = {{"pack copy", true, false}, {"manifest.loc copy", false, true}};
    const QString repo = SystemLoadCorpus::repoUri("board-system");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        errors.clear();
        completions = 0;
        maker = std::make_shared<ManifestDbMaker>(Version(u"5.50"));
        // Put into the builder before the load, so the copy meets a repository that is already
        // taken. Both groups share the repository but not the id.
        auto system = lvxtest::makeBspGroup(lvxtest::GroupSpec().withId("board-system").withUri(repo));
        lvxtest::addBspItem(system, lvxtest::commitSpec("release-v1.0.0"));
        // An empty result means the group was added without findings.
        ASSERT_TRUE(maker->addGroup(system, localContentMode).isEmpty());
        useLocalContentCorpus();
        const QByteArray copy = oneBoardManifest("board-copy", repo, {"copy-1"});
        const QByteArray super = lvxtest::superManifestXml({.boards = {{"copy-boards.xml", {}, {}}}});
        if (c.fromPack) {
            addPack(packGuid, "pack-a", false, super, {{"copy-boards.xml", copy}});
        } else {
            lvxtest::writeTextFile(QDir(folder("user")).filePath("copy-super.xml"), super);
            lvxtest::writeTextFile(QDir(folder("user")).filePath("copy-boards.xml"), copy);
            writeManifestLoc("copy-super.xml\n");
        }
        ASSERT_TRUE(load(localContentMode, c.fromPack));
        EXPECT_EQ(completedWith, true);
        EXPECT_EQ(bool(maker->rawGroup("board-copy")), c.kept);
        // Exactly one of the two groups survives: the pack's copy gives way to the system's board,
        // while the copy from manifest.loc takes its place.
        EXPECT_EQ(bool(maker->rawGroup("board-system")), !c.kept);
        EXPECT_EQ(loadMessagesAt(errors, LoggingLevels::ERROR), QStringList());
        // The home is shared by both rounds. Without this the pack or the manifest.loc of one
        // round would still be there in the next.
        QFile::remove(QDir(folder("registry")).filePath("pack-a.json"));
        settings.remove(settingid::ManifestLocPath);
    }
}

TEST_F(ManifestLoaderTest, OnlineModeFetchesRemoteDocumentsOfPacks)
{
    useSystemCorpus();
    // Nothing is expected to listen on this port, so the request fails quickly. The warning is the
    // proof wanted here: the document was asked for, where Local Content mode would have skipped
    // it.
    addPack(packGuid, "pack-a", false, middlewareSuperManifest({{"http://127.0.0.1:1/remote-mw.xml", {}, {}}}));
    ASSERT_TRUE(load(onlineMode, true));
    EXPECT_EQ(loadMessagesAt(errors, LoggingLevels::WARNING).filter("Error downloading 'http://127.0.0.1:1/").size(), 1);
}

TEST_F(ManifestLoaderTest, EarlyAccessPackOfLibrariesOnlyLeavesTheBoards)
{
    useSystemCorpus();
    // The pack is enabled by its feature id, not by its guid.
    settings[settingid::EnabledEarlyAccessPack] = QStringLiteral("eap-libs");
    const QString mwOne = SystemLoadCorpus::middlewareId(1);
    addPack(eapGuid, "eap-libs", true, middlewareSuperManifest({{"eap-mw.xml", {}, {}}}),
            {{"eap-mw.xml", oneMiddlewareManifest(mwOne, SystemLoadCorpus::repoUri(mwOne), {"eap-2.0.0"})}});
    ASSERT_TRUE(load(onlineMode, true));
    EXPECT_EQ(completedWith, true);
    // The pack's version replaces the system's versions and isn't added to them.
    EXPECT_EQ(loadedCommits(maker->rawGroup(mwOne)), QStringList{"eap-2.0.0"});
    EXPECT_EQ(maker->bspGroups().size(), SystemLoadCorpus::boardGroups);
}

TEST_F(ManifestLoaderTest, EarlyAccessBoardsReplaceTheOtherBoards)
{
    useSystemCorpus();
    settings[settingid::EnabledEarlyAccessPack] = QStringLiteral("eap-boards");
    const QString boardOne = SystemLoadCorpus::boardId(1);
    addPack(eapGuid, "eap-boards", true, lvxtest::superManifestXml({.boards = {{"eap-boards.xml", {}, {}}}}),
            {{"eap-boards.xml", oneBoardManifest(boardOne, SystemLoadCorpus::repoUri(boardOne), {"eap-b1"})}});
    ASSERT_TRUE(load(onlineMode, true));
    // One board manifest in an enabled early-access pack removes all the other boards, not just
    // the one that it redefines; that one keeps only the pack's version.
    EXPECT_EQ(loadedGroupIds(maker->allGroups()).filter("board-"), QStringList{boardOne});
    EXPECT_EQ(loadedCommits(maker->rawGroup(boardOne)), QStringList{"eap-b1"});
}

TEST_F(ManifestLoaderTest, RemoteDocumentsNeverNameLocalFiles)
{
    lvxtest::LoopbackHttpServer server;
    ASSERT_TRUE(server.isListening());
    lvxtest::writeSystemLoadCorpus(folder("system"));
    // This file exists and is a valid manifest, so the empty result below comes from the rule and
    // not from a failed read.
    const QString localApps = loadFileUrlText(QDir(folder("system")).filePath("apps.xml"));
    QFile boards(QDir(folder("system")).filePath("boards.xml"));
    ASSERT_TRUE(boards.open(QIODevice::ReadOnly));
    lvxtest::SuperManifestSpec spec;
    spec.apps = {{localApps, {}, {}}};
    // A built-in resource counts as local too. Skipping it as a capabilities manifest doesn't stop
    // the boards beside it from loading.
    spec.boards = {{"boards.xml", {}, "qrc:///manifests/empty-super-manifest.xml"}};
    server.script("/super.xml", {lvxtest::ScriptedResponse::ok(lvxtest::superManifestXml(spec))});
    server.script("/boards.xml", {lvxtest::ScriptedResponse::ok(boards.readAll())});
    settings[settingid::SystemManifestUrl] = server.url("/super.xml").toString();

    ASSERT_TRUE(load());
    EXPECT_EQ(completedWith, true);
    EXPECT_TRUE(maker->appGroups().isEmpty());
    EXPECT_EQ(maker->bspGroups().size(), SystemLoadCorpus::boardGroups);
    const QString skipped = QStringLiteral("The manifest (%1) from the remote manifest (%2) is a local resource. "
                                           "Local resources referred to by remote manifests are skipped.");
    const QString superText = server.url("/super.xml").toString();
    // One notice for each skipped document and nothing else at this level.
    EXPECT_EQ(loadMessagesAt(errors, LoggingLevels::INFO),
              (QStringList{skipped.arg(localApps, superText),
                           skipped.arg("qrc:///manifests/empty-super-manifest.xml", superText)}));
}

TEST_F(ManifestLoaderTest, UrlsShownInMessagesCarryNoCredentials)
{
    lvxtest::LoopbackHttpServer server;
    ASSERT_TRUE(server.isListening());
    useSystemCorpus();
    // The path has no script, so the server answers 404 and the URL, with its user name and
    // password, is bound to turn up in a message.
    QUrl secret = server.url("/private/super.xml");
    secret.setUserName("user");
    secret.setPassword("s3cret");
    writeManifestLoc(secret.toString().toUtf8() + "\n");
    ASSERT_TRUE(load());
    const QStringList lines = lvxtest::errorLines(errors);
    // The host follows the scheme directly, which shows that the user name is cut out along with
    // the password.
    EXPECT_EQ(lines.filter("Error downloading 'http://127.0.0.1").size(), 1) << lines.join('\n').toStdString();
    EXPECT_TRUE(lines.filter("s3cret").isEmpty()) << lines.join('\n').toStdString();
    EXPECT_TRUE(steps.filter("s3cret").isEmpty()) << steps.join('\n').toStdString();
    // Makes sure that the steps do mention this URL; otherwise finding no password in them would
    // mean nothing.
    EXPECT_FALSE(steps.filter("private/super.xml").isEmpty());
}

TEST_F(ManifestLoaderTest, LocalContentSuperManifestFallsBackToTheEmptyOne)
{
    // Points at a folder that doesn't exist, so the storage's own super-manifest can't be read.
    settings[settingid::LocalContentPath] = folder("no-lcs");
    makeLoader(localContentMode);
    EXPECT_TRUE(loader->loadLocalContentSuperManifest(LvxCancelToken::create()));
    ASSERT_TRUE(lvxtest::waitUntil([this] { return completions > 0; }));
    EXPECT_EQ(completedWith, true);
    // The built-in empty document stands in, and the load completes with success. The single
    // warning is what still tells the user that the real one is missing.
    EXPECT_EQ(maker->superManifestUrls(), QList<QUrl>{ManifestLoader::emptySuperManifestUrl()});
    EXPECT_EQ(loadMessagesAt(errors, LoggingLevels::WARNING).filter("Cannot download URL '").size(), 1);
}

TEST_F(ManifestLoaderTest, LocalContentLoadHonoursTheCallersToken)
{
    useLocalContentCorpus();
    makeLoader(localContentMode);
    auto token = LvxCancelToken::create();
    token->cancel();
    // A canceled token isn't treated like a missing file: the call returns false and no empty
    // document is loaded in its place.
    EXPECT_FALSE(loader->loadLocalContentSuperManifest(token));
    EXPECT_EQ(loadMessagesAt(errors, LoggingLevels::FATAL).filter("operation canceled").size(), 1);
    QCoreApplication::processEvents();
    EXPECT_EQ(completions, 0);
}

TEST(EmptySuperManifest, IsTheBuiltInDocumentThatListsNothing)
{
    lvxtest::ensureCoreApplication();
    // Cutting off "qrc" leaves a path that starts with a colon, the form in which QFile opens
    // built-in resources.
    QFile file(ManifestLoader::emptySuperManifestUrl().toString().mid(3));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    // Pins the exact size, so any edit of the built-in document has to be made here as well.
    EXPECT_EQ(bytes.size(), 166);
    SuperManParser parser(lvxtest::manifestTestLogger(), QDir(), QString::fromUtf8(bytes),
                          ManifestLoader::emptySuperManifestUrl());
    EXPECT_TRUE(parser.parse());
    EXPECT_TRUE(parser.errors().isEmpty());
    EXPECT_TRUE(parser.manifestEntries().isEmpty());
}

TEST(ManifestLocLines, EachLineGivesOneLocation)
{
    const QDir folder(QStringLiteral("/home/someone/.lumivex"));
    // The list covers a comment, a blank line, a hash after a blank (which is no comment), a
    // Windows line end, a repeated line, an invalid URL and a last line without a line end.
    const QByteArray content = "# a comment\n"
                               "\n"
                               "relative/super.xml\n"
                               " #not-a-comment.xml\r\n"
                               "https://example.com/super.xml\n"
                               "https://example.com/super.xml\n"
                               "file:///opt/content/super.xml\n"
                               "file://[broken/super.xml\n"
                               "/abs/super.xml";
    const QList<ManifestLocLine> lines = readManifestLocLines(content, folder);
    struct Expected
    {
        QString text;
        QString url; // empty: no valid URL
    };
    // The comment and the blank line yield nothing, while the repeated line is kept, as repeats
    // are only merged when requested. In the second entry the text keeps its leading blank but the
    // URL drops it, and the hash becomes %23 because a bare one would start a fragment.
    const Expected expected[] = {
        {"relative/super.xml", "file:///home/someone/.lumivex/relative/super.xml"},
        {" #not-a-comment.xml", "file:///home/someone/.lumivex/%23not-a-comment.xml"},
        {"https://example.com/super.xml", "https://example.com/super.xml"},
        {"https://example.com/super.xml", "https://example.com/super.xml"},
        {"file:///opt/content/super.xml", "file:///opt/content/super.xml"},
        {"file://[broken/super.xml", ""},
        {"/abs/super.xml", "file:///abs/super.xml"},
    };
    // Stops the test on a different count, since the loop indexes both lists by the same number.
    ASSERT_EQ(lines.size(), std::size(expected));
    for (size_t i = 0; i < std::size(expected); ++i) {
        SCOPED_TRACE(expected[i].text.toStdString());
        EXPECT_EQ(lines[i].text, expected[i].text);
        EXPECT_EQ(lines[i].url.isValid() ? lines[i].url.toString() : QString(), expected[i].url);
    }
}

TEST_F(ManifestLoaderTest, InvalidManifestLocLinesAreReportedAndSkipped)
{
    useSystemCorpus();
    writeManifestLoc("file://[broken/super.xml\n");
    ASSERT_TRUE(load());
    EXPECT_EQ(completedWith, true);
    const QString locPath = QDir(folder("user")).filePath("manifest.loc");
    // The corpus gives warnings of its own, so only the first is compared: the invalid line is
    // reported ahead of them. The system's super-manifest still loads.
    EXPECT_EQ(loadMessagesAt(errors, LoggingLevels::WARNING).first(),
              "The URL 'file://[broken/super.xml' from '" + locPath + "' is not valid. This URL will be ignored.");
}

TEST_F(ManifestLoaderTest, SdkOnlyLoadReadsOnlyTheKits)
{
    useSystemCorpus();
    // Calls makeLoader directly because load() has no way to ask for the SDK-only mode.
    makeLoader(onlineMode, false, true);
    EXPECT_TRUE(loader->loadSuperManifests(LvxCancelToken::create()));
    ASSERT_TRUE(lvxtest::waitUntil([this] { return completions > 0; }));
    EXPECT_EQ(completedWith, true);
    EXPECT_TRUE(maker->allGroups().isEmpty());
    EXPECT_EQ(maker->sdkGroups().size(), 2);
    // The SDK list and its two manifests.
    EXPECT_EQ(maker->downloadedManifestUrls().size(), 3);
}

TEST_F(ManifestLoaderTest, LocalContentModeIsAnnouncedForTheStatusArea)
{
    struct Case
    {
        const char *name;
        QString userGuide;
        QString display;
    };
    const QString hint = QStringLiteral(
        "See Local Content Storage CLI user guide for instructions on how to create and update your Local Content.");
    // The placeholder takes the announcement line. With a user guide the hint becomes a link to
    // it, and without one it stays plain text.
    const Case cases[] = {
        {"no user guide", QString(), "%1 " + hint},
        {"user guide", "/opt/tools/guide.html", "%1 <a href =\"file:///opt/tools/guide.html\">" + hint + "</a>"},
    };
    useLocalContentCorpus();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QList<QueryAPIError> messages;
        makeLoader(localContentMode, false, false, c.userGuide);
        QObject::connect(loader.get(), &ManifestLoader::statusMessage,
                         [&messages](const QueryAPIError &message) { messages.append(message); });
        EXPECT_TRUE(loader->loadSuperManifests(LvxCancelToken::create()));
        // Checked before any waiting, so the announcement has to come during the starting call and
        // not with the results.
        ASSERT_EQ(messages.size(), 1);
        // Two blanks before "Reading".
        const QString line = "Local Content mode has been enabled by default.  Reading content from " + folder("lcs")
                             + " (default path).";
        EXPECT_EQ(QString::fromUtf8(messages.first().what()), line);
        EXPECT_EQ(messages.first().level(), LoggingLevels::INFO);
        // The display text carries a lifetime tag after the hint, which the plain message above
        // doesn't have.
        EXPECT_EQ(messages.first().displayText(), c.display.arg(line) + "<lifetime>reset</lifetime>");
        // The message recognises the user guide's URL as its own link only when a guide was given;
        // with an empty path there is no link to recognise.
        EXPECT_EQ(messages.first().isOwnLink(QUrl::fromLocalFile(c.userGuide)), !c.userGuide.isEmpty());
        // Lets this load finish before the next round replaces the loader.
        ASSERT_TRUE(lvxtest::waitUntil([this] { return completions > 0; }));
        completions = 0;
    }
}

namespace {

// A load of its own on the fixture's download manager, as another owner of
// that manager would run it.
struct SharedManagerLoad
{
    // The loader is given the error list and the builder, so both must be declared before it:
    // members are initialised in the order of declaration. The connection captures this object's
    // address, so it has to stay where it was constructed.
    SharedManagerLoad(Logger &logger, DownloadManager &downloads, const std::shared_ptr<ISettings> &store)
        : loader(std::make_unique<ManifestLoader>(&logger, &downloads, &errors, nullptr, maker, onlineMode, store,
                                                  QString(), false))
    {
        QObject::connect(loader.get(), &ManifestLoader::manifestLoadComplete, [this](bool success) {
            ++completions;
            completedWith = success;
        });
    }

    QueryAPIErrorList errors;
    std::shared_ptr<ManifestDbMaker> maker = std::make_shared<ManifestDbMaker>(Version(u"5.50"));
    std::unique_ptr<ManifestLoader> loader;
    int completions = 0;
    std::optional<bool> completedWith;
};

// Keeps the order of the groups, so two dumps are equal only if the databases also list their
// groups alike.
QString databaseDump(const ManifestDb &db)
{
    QStringList lines;
    for (const ManifestDb::ConstGroupPtr &group : db.allGroups())
        lines.append(lvxtest::dumpManifestGroup(*group));
    return lines.join(QLatin1Char('\n'));
}

} // namespace

// Owners let a loader go with deleteLater; the download manager they share
// may end before the deletion runs, and the loader must not touch it then.
TEST_F(ManifestLoaderTest, AnAbandonedLoaderIsDeletedAfterItsDownloadManagerEnded)
{
    // Held by pointer so that the test can end it while the loader still waits for its deletion.
    auto shared = std::make_unique<DownloadManager>(&logger);
    auto *released = new ManifestLoader(&logger, shared.get(), &errors, nullptr, maker, onlineMode, makeSettings(),
                                        QString(), false);
    // Abandoned while the manager still exists. From here on the loader has no reason to reach for
    // it, not even in its destructor.
    released->abandon();
    const QPointer<ManifestLoader> watched(released);
    released->deleteLater();
    shared.reset();
    // Deferred deletions don't run by themselves without an event loop, so they are sent
    // explicitly; the guarded pointer turns null when the loader is really gone.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(watched.isNull());
}

TEST_F(ManifestLoaderTest, LoadsSharingTheDownloadManagerEachReadTheirOwnDocumentsAndCompleteOnce)
{
    useSystemCorpus();
    ASSERT_TRUE(load());
    // A load running alone sets the reference for both the data and the findings.
    const QString expectedDb = databaseDump(*maker);
    const QStringList expectedFindings = lvxtest::errorLines(errors);
    struct Case
    {
        const char *name;
        bool overlapping;
    };
    const Case cases[] = {{"one load after the other", false}, {"loads in flight together", true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Both loaders exist before either one starts, so even in the first case the second is
        // connected to the manager while the first one's downloads arrive.
        SharedManagerLoad first(logger, downloads, makeSettings());
        SharedManagerLoad second(logger, downloads, makeSettings());
        ASSERT_TRUE(first.loader->loadSuperManifests(LvxCancelToken::create()));
        if (!c.overlapping) {
            ASSERT_TRUE(lvxtest::waitUntil([&] { return first.completions > 0; }));
        }
        ASSERT_TRUE(second.loader->loadSuperManifests(LvxCancelToken::create()));
        ASSERT_TRUE(lvxtest::waitUntil([&] { return first.completions > 0 && second.completions > 0; }));
        for (const SharedManagerLoad *run : {&first, &second}) {
            SCOPED_TRACE(run == &first ? "first" : "second");
            EXPECT_EQ(run->completions, 1);
            EXPECT_EQ(run->completedWith, true);
            // A loader that also took in the other's documents would show repeated findings here
            // or a different database below.
            EXPECT_EQ(lvxtest::errorLines(run->errors), expectedFindings);
            EXPECT_EQ(databaseDump(*run->maker), expectedDb);
        }
    }
}

TEST_F(ManifestLoaderTest, AnAbandonedLoaderTakesNoFurtherDownloads)
{
    useSystemCorpus();
    SharedManagerLoad abandoned(logger, downloads, makeSettings());
    ASSERT_TRUE(abandoned.loader->loadSuperManifests(LvxCancelToken::create()));
    // Let go right after the start, before the event loop has delivered any of its downloads.
    abandoned.loader->abandon();
    // This load asks the same manager for the same URLs as the abandoned one, so a loader that
    // still listened would pick up the results.
    ASSERT_TRUE(load());
    EXPECT_EQ(completions, 1);
    EXPECT_EQ(completedWith, true);
    EXPECT_EQ(abandoned.completions, 0);
    EXPECT_TRUE(abandoned.errors.isEmpty()) << lvxtest::errorLines(abandoned.errors).join('\n').toStdString();
    EXPECT_TRUE(abandoned.maker->allGroups().isEmpty());
}

TEST_F(ManifestLoaderTest, ALoaderLetGoStopsItsDownloadsWithoutCancellingTheCallersToken)
{
    // The old load's super-manifest never answers; on the shared manager it
    // would hold back every later document until its time-out.
    lvxtest::LoopbackHttpServer server;
    ASSERT_TRUE(server.isListening());
    server.script("/stuck-super.xml", {lvxtest::ScriptedResponse::ok("never sent").held()});
    struct Case
    {
        const char *name;
        bool destroyed;
    };
    const Case cases[] = {{"abandoned", false}, {"destroyed", true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        settings[settingid::SystemManifestUrl] = server.url("/stuck-super.xml").toString();
        SharedManagerLoad old(logger, downloads, makeSettings());
        const auto callerToken = LvxCancelToken::create();
        // The count goes on growing over both cases, so each round waits for it to rise above its
        // own starting value.
        const int heldBefore = server.heldCount("/stuck-super.xml");
        ASSERT_TRUE(old.loader->loadSuperManifests(callerToken));
        ASSERT_TRUE(lvxtest::waitUntil([&] { return server.heldCount("/stuck-super.xml") > heldBefore; }));
        // Set up once the request is known to be at the server, so it records only what letting
        // the loader go brings about.
        QSignalSpy ended(&downloads, &DownloadManager::downloadError);
        if (c.destroyed)
            old.loader.reset();
        else
            old.loader->abandon();
        // Ended there and then, not by its time-out.
        ASSERT_EQ(ended.size(), 1);
        EXPECT_EQ(ended.first().at(3).toString(), "Operation canceled");
        // The loader stops its own downloads by other means than the caller's token, which the
        // caller may still be using for other work.
        EXPECT_FALSE(callerToken->isCanceled());

        // Points the settings back at the corpus; the held address would stall this load too.
        useSystemCorpus();
        completions = 0;
        ASSERT_TRUE(load());
        EXPECT_EQ(completedWith, true) << lvxtest::errorLines(errors).join('\n').toStdString();
        EXPECT_EQ(old.completions, 0);
    }
}

TEST_F(ManifestLoaderTest, ALoaderLetGoLaterThanItsDownloadManagerLeavesTheManagerAlone)
{
    // An owner lets its loader go with deleteLater, and its download manager
    // may go first.
    lvxtest::LoopbackHttpServer server;
    ASSERT_TRUE(server.isListening());
    server.script("/stuck-super.xml", {lvxtest::ScriptedResponse::ok("never sent").held()});
    settings[settingid::SystemManifestUrl] = server.url("/stuck-super.xml").toString();
    auto ownDownloads = std::make_unique<DownloadManager>(&logger);
    // Declared before the loader that writes to it, so it outlives it on every way out of the
    // test.
    QueryAPIErrorList ownErrors;
    auto late = std::make_unique<ManifestLoader>(&logger, ownDownloads.get(), &ownErrors, nullptr, maker, onlineMode,
                                                 makeSettings(), QString(), false);
    ASSERT_TRUE(late->loadSuperManifests(LvxCancelToken::create()));
    ASSERT_TRUE(lvxtest::waitUntil([&] { return server.heldCount("/stuck-super.xml") == 1; }));
    // The order matters: the manager ends with a request still open, and the loader is destroyed
    // after it. There is nothing to compare afterwards; the test passes if the destructor doesn't
    // touch the manager that has gone.
    ownDownloads.reset();
    late.reset();
}

TEST_F(ManifestLoaderTest, ACallersCancelFromAnotherThreadReachesTheLoadsDownloads)
{
    lvxtest::LoopbackHttpServer server;
    ASSERT_TRUE(server.isListening());
    server.script("/stuck-super.xml", {lvxtest::ScriptedResponse::ok("never sent").held()});
    settings[settingid::SystemManifestUrl] = server.url("/stuck-super.xml").toString();
    struct Case
    {
        const char *name;
        bool loaderGone;
    };
    const Case cases[] = {{"while the loader runs", false}, {"after the loader is gone", true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        SharedManagerLoad run(logger, downloads, makeSettings());
        const auto callerToken = LvxCancelToken::create();
        const int heldBefore = server.heldCount("/stuck-super.xml");
        ASSERT_TRUE(run.loader->loadSuperManifests(callerToken));
        ASSERT_TRUE(lvxtest::waitUntil([&] { return server.heldCount("/stuck-super.xml") > heldBefore; }));
        QSignalSpy ended(&downloads, &DownloadManager::downloadError);
        // Destroying the loader already ends its download, so the later cancel must neither report
        // a second end nor reach for the loader that is gone.
        if (c.loaderGone)
            run.loader.reset();
        // The thread holds its own reference to the token and is joined at once, so the cancel is
        // over before the wait begins. What it sets off arrives through the event loop of this
        // thread.
        std::thread([callerToken] { callerToken->cancel(); }).join();
        ASSERT_TRUE(lvxtest::waitUntil([&] { return ended.size() == 1; }));
        EXPECT_EQ(ended.first().at(3).toString(), "Operation canceled");
        // A loader that still exists has to report the end as one completion without success.
        // Contrast this with a token canceled before the start, where no completion comes.
        if (!c.loaderGone) {
            ASSERT_TRUE(lvxtest::waitUntil([&] { return run.completions > 0; }));
            EXPECT_EQ(run.completions, 1);
            EXPECT_EQ(run.completedWith, false);
        }
    }
}
