// The global content manager: which versions are present, the checks before
// a download and the one downloadComplete of every request.
#include "queryapi/app/globalcontentmgr.h"

#include "queryapi/logger.h"
#include "queryapi/manifestdb/manifestdbmaker.h"
#include "queryapi/queryapierror.h"

#include "support/queryapi/errorlines.h"
#include "support/queryapi/manifestdbbuilders.h"
#include "support/queryapi/qtprinters.h"
#include "support/queryapi/temporaryhome.h"
#include "support/queryapi/toolsfolder.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <functional>

using namespace varentek::lvx::lvxqueryapi;
using lvxtest::GroupKind;

namespace {

// Gives each test its own manager over a manifest database with a single asset, and records every
// downloadComplete as a line of text, so a test can compare what was signalled, and how often,
// with plain strings.
class GlobalContentMgrTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(home.isValid());
        auto db = std::make_shared<ManifestDbMaker>(Version(u"5.50.0"));
        // One group with two commits: an ordinary one and one whose name climbs two folders up.
        // The second is a real entry of the database, so refusing it cannot come from a failed
        // lookup of an unlisted name.
        const QueryAPIErrorList added = db->addGroup(
            lvxtest::makeDbGroup({GroupKind::Library, "device-db", "https://example.com/q/device-db.git", 0,
                                  {"release-v1.0.0", "../../escape"}}),
            2);
        ASSERT_EQ(lvxtest::errorLines(added), QStringList());
        manifestDb = db;
        manager = std::make_unique<GlobalContentMgr>(&logger, manifestDb, nullptr, nullptr);
        // Connected before any request, because some requests signal before their call returns.
        // The manager is also the context object, so the connection ends with it.
        QObject::connect(manager.get(), &GlobalContentMgr::downloadComplete, manager.get(),
                         [this](const QueryAPIErrorList &errors, const QString &asset, const QString &commit,
                                const QString &dir, bool success) {
                             // Asset, commit, folder and result are joined by bars, so a request
                             // refused before its path could be split shows as "|||false" or
                             // "||/one/|false".
                             completions << QStringList{asset, commit, dir, success ? "true" : "false"}.join('|');
                             completionErrors = lvxtest::errorLines(errors);
                         });
    }

    // Cleaned so that expected paths compare equal as strings with those the manager reports.
    QString path(const QString &relative) const { return QDir::cleanPath(home.filePath(relative)); }

    lvxtest::TemporaryHome home;
    // Declared before the manager, which is handed its address: members are destroyed in reverse
    // order, so the logger outlives it.
    Logger logger;
    std::shared_ptr<ManifestDb> manifestDb;
    std::unique_ptr<GlobalContentMgr> manager;
    // Grows with each signal until a test clears it, whereas completionErrors keeps only the
    // errors of the latest signal.
    QStringList completions;
    QStringList completionErrors;
};

} // namespace

// Covers requests that end without a download. The caller's error list and the list carried by the
// signal must hold the same lines, whether or not the call was synchronous.
TEST_F(GlobalContentMgrTest, RequestsThatEndAtOnce)
{
    // A whole one: an empty folder is no asset.
    lvxtest::writeTextFile(path("dest/anything/c1/props.json"), "{}");
    // The last two parts of a destination path are read as asset and commit: here "unknown" and
    // "release-v1.0.0".
    const QString unknownAsset = path("dest/unknown/release-v1.0.0");
    const QString unknownCommit = path("dest/device-db/release-v9.0.0");
    struct Case
    {
        const char *name;
        std::function<void(GlobalContentMgr &, QueryAPIErrorList *)> request;
        QString completion;
        QString error; // empty: none
    };
    // The path is cleaned before its parts are counted. "a/../b" becomes "b", a single part, and
    // fails the format check; "a/../../b" becomes "../b", two parts, and gets as far as the lookup
    // of an asset named "..". The signal still carries the path as it was passed, not the cleaned
    // one.
    const Case cases[] = {
        {"empty path", [](GlobalContentMgr &m, QueryAPIErrorList *e) { m.requestAssetDownload("", e, false); },
         "|||false",
         "ERROR:An empty destination path was passed to requestAssetDownload and this is not supported"},
        {"one part", [](GlobalContentMgr &m, QueryAPIErrorList *e) { m.requestAssetDownload("/one/", e, false); },
         "||/one/|false", "ERROR:The specified asset path '/one/' is not in the expected format."},
        {"dot-dot parts resolve first",
         [](GlobalContentMgr &m, QueryAPIErrorList *e) { m.requestAssetDownload("a/../b", e, false); },
         "||a/../b|false", "ERROR:The specified asset path 'a/../b' is not in the expected format."},
        {"a parent reference left after cleaning",
         [](GlobalContentMgr &m, QueryAPIErrorList *e) { m.requestAssetDownload("a/../../b", e, false); },
         "..|b|a/../../b|false", "ERROR:Cannot find the asset '..' in the manifest database"},
        {"an existing folder needs no database",
         [this](GlobalContentMgr &m, QueryAPIErrorList *e) { m.requestAssetDownload(path("dest/anything/c1"), e, true); },
         "anything|c1|" + path("dest/anything/c1") + "|true", ""},
        {"unknown asset", [&](GlobalContentMgr &m, QueryAPIErrorList *e) { m.requestAssetDownload(unknownAsset, e, true); },
         "unknown|release-v1.0.0|" + unknownAsset + "|false",
         "ERROR:Cannot find the asset 'unknown' in the manifest database"},
        {"unknown commit",
         [&](GlobalContentMgr &m, QueryAPIErrorList *e) { m.requestAssetDownload(unknownCommit, e, true); },
         "device-db|release-v9.0.0|" + unknownCommit + "|false",
         "ERROR:Cannot find the commit 'release-v9.0.0' in the asset 'device-db'"},
        {"asset that is no folder name",
         [](GlobalContentMgr &m, QueryAPIErrorList *e) { m.requestGlobalAsset(e, "..", "release-v1.0.0", true); },
         "..|release-v1.0.0||false", "ERROR:Cannot find the asset '..' in the manifest database"},
        {"commit of the manifest that leaves the global folder",
         [](GlobalContentMgr &m, QueryAPIErrorList *e) { m.requestGlobalAsset(e, "device-db", "../../escape", true); },
         "device-db|../../escape||false", "ERROR:Cannot find the commit '../../escape' in the asset 'device-db'"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // All cases share one manager and one recorder, so the previous case's lines have to go
        // first.
        completions.clear();
        completionErrors.clear();
        QueryAPIErrorList errors;
        c.request(*manager, &errors);
        // Answered before the call returns, and only once.
        QCoreApplication::processEvents();
        // Comparing the whole list also catches a second signal, including a queued one delivered
        // by the event pass above.
        EXPECT_EQ(completions, QStringList{c.completion});
        // No error means an empty list, not a list holding one empty string.
        const QStringList expectedErrors = c.error.isEmpty() ? QStringList() : QStringList{c.error};
        EXPECT_EQ(lvxtest::errorLines(errors), expectedErrors);
        EXPECT_EQ(completionErrors, expectedErrors);
    }
    EXPECT_FALSE(QDir(path("escape")).exists());
}

TEST_F(GlobalContentMgrTest, ADownloadEndsWithOneCompletionBeforeASynchronousCallReturns)
{
    const QString global = path("global");
    ASSERT_TRUE(manager->setGlobalDir(QDir(global)));
    home.environment().set("TEST_SETTINGS_FILE", home.filePath("settings.json"));
    QueryAPIErrorList errors;
    manager->requestGlobalAsset(&errors, "device-db", "release-v1.0.0", true);
    // Fatal on failure, since the checks below read the first element. No events were processed
    // before this point, so the signal came from within the call.
    ASSERT_EQ(completions.size(), 1);
    // The download itself cannot run here; what matters is that its failure
    // reaches the caller once, after the manager's handling.
    EXPECT_TRUE(completions.first().startsWith("device-db|release-v1.0.0|")) << completions.first().toStdString();
    EXPECT_TRUE(completions.first().endsWith("/device-db/release-v1.0.0|false")) << completions.first().toStdString();
    EXPECT_EQ(errors.errorCount(), 1);
    // A failed download must not leave the version listed as present.
    EXPECT_FALSE(manager->isAssetAvailable("device-db", "release-v1.0.0"));

    // Finished tasks no longer count as running: the next request starts again.
    manager->requestGlobalAsset(&errors, "device-db", "release-v1.0.0", false);
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    // Counts both requests, as the list was not cleared between them.
    EXPECT_EQ(completions.size(), 2);
    EXPECT_EQ(errors.count(), 1) << "the same failure is listed once";
}

// The refusal applies only when both requests aim at the global folder; an explicit destination on
// either side lets the second one through.
TEST_F(GlobalContentMgrTest, OnlyARunningGlobalDownloadRefusesTheSameRequest)
{
    ASSERT_TRUE(manager->setGlobalDir(QDir(path("global"))));
    struct Case
    {
        const char *name;
        QString firstDir;
        QString secondDir;
        bool refused;
    };
    const Case cases[] = {
        {"two global requests", "", "", true},
        {"explicit destinations", path("d1/device-db/release-v1.0.0"), path("d2/device-db/release-v1.0.0"), false},
        {"a global one after an explicit one", path("d1/device-db/release-v1.0.0"), "", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        completions.clear();
        QueryAPIErrorList first;
        QueryAPIErrorList second;
        manager->requestGlobalAsset(&first, "device-db", "release-v1.0.0", c.firstDir, false);
        // Sent before any event is processed, so the first request is still pending here.
        manager->requestGlobalAsset(&second, "device-db", "release-v1.0.0", c.secondDir, false);
        const QStringList refusal{"ERROR:Global asset 'device-db' commit 'release-v1.0.0' already requested"};
        if (c.refused) {
            // Refused at once, while the first task has not completed.
            EXPECT_EQ(completions, QStringList{"device-db|release-v1.0.0||false"});
            EXPECT_EQ(lvxtest::errorLines(second), refusal);
        } else {
            EXPECT_EQ(completions, QStringList());
            // Only the refusal is ruled out; what else the list may hold is left open.
            EXPECT_NE(lvxtest::errorLines(second), refusal);
        }
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        // Two in each case: the refused request signalled at once and the first one later, or both
        // signalled later. Draining them also matters for the next case, which must not meet a
        // task still running.
        EXPECT_EQ(completions.size(), 2);
    }
    // Once the task completed, the same request starts again.
    completions.clear();
    QueryAPIErrorList again;
    manager->requestGlobalAsset(&again, "device-db", "release-v1.0.0", false);
    EXPECT_EQ(completions, QStringList());
    QCoreApplication::processEvents();
    EXPECT_EQ(completions.size(), 1);
}

TEST_F(GlobalContentMgrTest, SetGlobalDirListsTheKnownVersions)
{
    const QString global = path("global");
    // Written before setGlobalDir, which takes stock of the versions on disk.
    for (const char *folder : {"device-db/release-v1.0.0", "device-db/release-v2.0.0", "other/release-v1.0.0"})
        lvxtest::writeTextFile(global + "/" + folder + "/props.json", "{}");
    ASSERT_TRUE(manager->setGlobalDir(QDir(global)));

    struct Case
    {
        const char *asset;
        const char *commit;
        bool available;
    };
    // A version counts as available only when its folder exists and the manifest lists both asset
    // and commit, with case taken into account.
    const Case cases[] = {
        {"device-db", "release-v1.0.0", true},
        {"device-db", "release-v2.0.0", false}, // no such item
        {"other", "release-v1.0.0", false},     // no such group
        {"Device-DB", "release-v1.0.0", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.asset) + " " + c.commit);
        EXPECT_EQ(manager->isAssetAvailable(c.asset, c.commit), c.available);
    }
    EXPECT_EQ(manager->assetDir("device-db", "release-v1.0.0")->absolutePath(), global + "/device-db/release-v1.0.0");

    // Made when missing; impossible below a regular file.
    GlobalContentMgr fresh(&logger, manifestDb, nullptr, nullptr);
    EXPECT_TRUE(fresh.setGlobalDir(QDir(path("made/global"))));
    EXPECT_TRUE(QDir(path("made/global")).exists());
    // Opening for writing creates the file, and the temporary object closes it at the end of the
    // statement.
    ASSERT_TRUE(QFile(path("file")).open(QIODevice::WriteOnly));
    EXPECT_FALSE(fresh.setGlobalDir(QDir(path("file/global"))));
    // The new folder is recorded even though setting it failed; the earlier one is not kept.
    EXPECT_EQ(fresh.globalDir().path(), path("file/global"));
}

TEST_F(GlobalContentMgrTest, GlobalAssetDirTakesOnlyFolderNames)
{
    struct Case
    {
        const char *asset;
        const char *commit;
        bool valid;
    };
    // Asset and commit must each be a single folder name: empty names, "." and "..", and names
    // with a slash or a backslash give no folder.
    const Case cases[] = {
        {"device-db", "release-v1.0.0", true}, {"..", "release-v1.0.0", false}, {"device-db", "..", false},
        {"device-db", ".", false},             {"a/b", "c", false},             {"a", "b\\c", false},
        {"", "c", false},                      {"a", "", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.asset) + " " + c.commit);
        // A static call that works on names alone: this test never creates the global folder.
        const std::optional<QDir> dir = GlobalContentMgr::globalAssetDir(QDir(path("global")), c.asset, c.commit);
        EXPECT_EQ(dir.has_value(), c.valid);
        if (dir) {
            EXPECT_EQ(dir->absolutePath(), path("global") + "/" + c.asset + "/" + c.commit);
        }
    }
}
