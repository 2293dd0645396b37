// The local content storage over temporary folders: creation, the watch
// list, the lock against a second process, readiness, its own manifest set
// and deletions on its worker thread.
#include "queryapi/assets/localcontentstorage.h"

#include "queryapi/assets/assetcontentpaths.h"
#include "queryapi/assets/gitjobcmdmgr.h"
#include "queryapi/assets/localcontentwatchlist.h"
#include "queryapi/logger.h"
#include "queryapi/manifestdb/manifestdbmaker.h"
#include "queryapi/manifests/downloadmanager.h"
#include "queryapi/settings/settingids.h"
#include "queryapi/wholefileread.h"

#include "support/queryapi/errorlines.h"
#include "support/queryapi/eventwait.h"
#include "support/queryapi/filesizelimit.h"
#include "support/queryapi/manifestdbbuilders.h"
#include "support/queryapi/manifestdump.h"
#include "support/queryapi/mapsettings.h"
#include "support/queryapi/qtprinters.h"
#include "support/queryapi/refusedfiles.h"
#include "support/queryapi/temporaryhome.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>

#include <csignal>
#include <functional>
#include <memory>

#include <sys/stat.h>
#include <unistd.h>

using namespace varentek::lvx::lvxqueryapi;
using lvxtest::errorLines;
using lvxtest::waitUntil;

namespace {

bool writeBytes(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

QByteArray readBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

bool setModified(const QString &path, const QDateTime &time)
{
    QFile file(path);
    return file.open(QIODevice::ReadWrite) && file.setFileTime(time, QFileDevice::FileModificationTime);
}

// Every updateComplete of a storage.
struct UpdateRecord
{
    bool success = false;
    QList<QUrl> succeeded;
    QList<QUrl> failed;
};

class LocalContentStorageTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(home.isValid());
        gitJobs = std::make_shared<GitJobCmdMgr>(&logger, nullptr, 2);
        settings = std::make_shared<lvxtest::MapSettings>(
            QMap<int, QVariant>{{settingid::LocalContentPath, home.filePath("lcs")}});
    }

    void TearDown() override
    {
        storage.reset();
        gitJobs.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    LocalContentStorage &makeStorage(const QString &folder = QString())
    {
        storage = std::make_unique<LocalContentStorage>(&logger, &errors, Version(QStringLiteral("5.0")),
                                                        QDir(folder.isEmpty() ? home.filePath("lcs") : folder),
                                                        &downloads, gitJobs, GitQuietPolicy(1), settings);
        QObject::connect(storage.get(), &ILocalContentStorage::updateComplete,
                         [this](bool success, const QList<QUrl> &ok, const QList<QUrl> &failed) {
                             updates.push_back({success, ok, failed});
                         });
        return *storage;
    }

    // Loads the storage; without a manifest set it is loaded at once, empty.
    LocalContentStorage &loadedStorage()
    {
        LocalContentStorage &s = makeStorage();
        bool done = false;
        bool ok = false;
        QObject::connect(&s, &ILocalContentStorage::loadComplete, [&](bool success) {
            done = true;
            ok = success;
        });
        s.load(nullptr);
        EXPECT_TRUE(waitUntil([&] { return done; }));
        EXPECT_TRUE(ok);
        QObject::disconnect(&s, &ILocalContentStorage::loadComplete, nullptr, nullptr);
        return s;
    }

    const UpdateRecord &waitForUpdate()
    {
        const size_t before = updates.size();
        EXPECT_TRUE(waitUntil([&] { return updates.size() > before; }));
        static const UpdateRecord none;
        return updates.empty() ? none : updates.back();
    }

    QString repoFolder(const QString &url) const
    {
        return home.filePath("lcs/git/") + urlToLocalPath(QUrl(url));
    }

    // Folders below "git" whose name ends in ".tmp", at the first and second level.
    QStringList tmpLeftovers() const
    {
        QStringList found;
        const QDir git(home.filePath("lcs/git"));
        for (const QFileInfo &first : git.entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            if (first.fileName().endsWith(".tmp"))
                found << first.fileName();
            for (const QFileInfo &second : QDir(first.filePath()).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot)) {
                if (second.fileName().endsWith(".tmp"))
                    found << first.fileName() + "/" + second.fileName();
            }
        }
        return found;
    }

    lvxtest::TemporaryHome home;
    Logger logger;
    QueryAPIErrorList errors;
    DownloadManager downloads{&logger};
    std::shared_ptr<GitJobCmdMgr> gitJobs;
    std::shared_ptr<ISettings> settings;
    std::unique_ptr<LocalContentStorage> storage;
    std::vector<UpdateRecord> updates;
};

TEST_F(LocalContentStorageTest, CreationMakesTheFolderOnlyAndRegistersTheQueuedTypes)
{
    const QString folder = home.filePath("deep/er/lcs");
    makeStorage(folder);
    ASSERT_TRUE(QFileInfo(folder).isDir());
    EXPECT_EQ(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());
    EXPECT_FALSE(storage->isLoaded());
    EXPECT_EQ(QMetaType::fromName("url_list_t"), QMetaType::fromType<QList<QUrl>>());
    EXPECT_EQ(QMetaType::fromName("LvxCancelToken::ptr_t"), QMetaType::fromType<LvxCancelToken::ptr_t>());
    EXPECT_EQ(QMetaType::fromName("QueryAPIErrorList"), QMetaType::fromType<QueryAPIErrorList>());
    // A second storage changes nothing.
    LocalContentStorage second(&logger, &errors, Version(QStringLiteral("5.0")), QDir(folder), &downloads, gitJobs,
                               GitQuietPolicy(1), settings);
    EXPECT_EQ(QMetaType::fromName("url_list_t"), QMetaType::fromType<QList<QUrl>>());
    EXPECT_TRUE(errors.isEmpty());
}

TEST_F(LocalContentStorageTest, WatchlistFilesLoadAndSave)
{
    struct Case
    {
        const char *name;
        QByteArray content; // null: a folder named "watchlist.json"
        QStringList loaded;
        QStringList loadErrors; // "%1" stands for the file's path
        // After saving {"x"}: the members besides "watchlist", and the messages.
        QJsonObject keptMembers;
        QStringList saveErrors;
        bool saved = true;
    };
    const Case cases[] = {
        {"list", R"({"watchlist": ["a", "b"]})", {"a", "b"}, {}, {}, {}},
        {"top-level array", R"(["a"])", {}, {"WARNING:%1: '/watchlist': not found"}, {}, {}},
        {"missing member", R"({"other": 1})", {}, {"WARNING:%1: '/watchlist': not found"}, {{"other", 1}}, {}},
        {"string member", R"({"watchlist": "a"})", {}, {"WARNING:%1: '/watchlist': expected array"}, {}, {}},
        {"mixed elements", R"({"watchlist": ["a", 1, "b", null, {"c": 2}, ["d"]]})", {"a", "b"}, {}, {}, {}},
        {"other members kept", R"({"who": "me", "watchlist": ["a"], "n": [1, 2]})", {"a"}, {},
         {{"who", "me"}, {"n", QJsonArray{1, 2}}}, {}},
        {"malformed", R"({"watchlist": ["a")", {}, {"ERROR:%1: unterminated string"}, {},
         {"WARNING:%1: unterminated string"}},
        {"folder named watchlist.json", QByteArray(), {}, {"ERROR:Cannot read '%1': not a regular file"}, {},
         {"ERROR:Cannot read '%1': not a regular file"}, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        lvxtest::TemporaryHome caseHome;
        const QString folder = caseHome.filePath("lcs");
        const QString path = folder + "/watchlist.json";
        if (c.content.isNull())
            ASSERT_TRUE(QDir().mkpath(path));
        else
            ASSERT_TRUE(writeBytes(path, c.content));
        LocalContentStorage s(&logger, &errors, Version(QStringLiteral("5.0")), QDir(folder), &downloads, gitJobs,
                              GitQuietPolicy(1), settings);
        auto filled = [&](const QStringList &lines) {
            QStringList out;
            for (const QString &line : lines)
                out << QString(line).replace("%1", path);
            return out;
        };

        errors.clear();
        EXPECT_EQ(s.loadWatchlist(), c.loaded);
        EXPECT_EQ(errorLines(errors), filled(c.loadErrors));

        errors.clear();
        EXPECT_EQ(s.saveWatchlist({"x"}), c.saved);
        EXPECT_EQ(errorLines(errors), filled(c.saveErrors));
        if (!c.saved)
            continue;
        QJsonObject expected = c.keptMembers;
        expected.insert("watchlist", QJsonArray{"x"});
        EXPECT_EQ(QJsonDocument::fromJson(readBytes(path)).object(), expected);
        errors.clear();
        EXPECT_EQ(s.loadWatchlist(), QStringList{"x"});
        EXPECT_TRUE(errors.isEmpty());
    }
}

// The list is read whole: what is not a regular file, or is too large, is
// refused at once and never written over (through a link to a device, as
// root, the save would replace the device).
TEST_F(LocalContentStorageTest, RefusedWatchlistFilesAreReportedAndLeftAlone)
{
    const QByteArray list = R"({"watchlist": ["a"]})";
    for (const lvxtest::RefusedFile &refused : lvxtest::refusedFiles) {
        SCOPED_TRACE(refused.name);
        lvxtest::TemporaryHome caseHome;
        const QString folder = caseHome.filePath("lcs");
        const QString path = folder + "/watchlist.json";
        ASSERT_TRUE(refused.place(path, readcaps::stateFile, list));
        const QFileInfo before(path);
        LocalContentStorage s(&logger, &errors, Version(QStringLiteral("5.0")), QDir(folder), &downloads, gitJobs,
                              GitQuietPolicy(1), settings);
        const QString refusal = "ERROR:" + refused.error(path, readcaps::stateFile);

        errors.clear();
        EXPECT_EQ(s.loadWatchlist(), QStringList());
        EXPECT_EQ(errorLines(errors), QStringList{refusal});

        errors.clear();
        EXPECT_FALSE(s.saveWatchlist({"x"}));
        EXPECT_EQ(errorLines(errors), QStringList{refusal});
        const QFileInfo after(path);
        EXPECT_EQ(after.isSymLink(), before.isSymLink());
        EXPECT_EQ(after.size(), before.size());

        QFile::remove(path);
        ASSERT_TRUE(writeBytes(path, list));
        errors.clear();
        EXPECT_EQ(s.loadWatchlist(), QStringList{"a"});
        EXPECT_TRUE(errors.isEmpty());
    }
}

TEST_F(LocalContentStorageTest, WatchlistIsReadAgainOnlyWhenTheFileIsNewer)
{
    LocalContentStorage &s = makeStorage();
    const QString path = home.filePath("lcs/watchlist.json");
    EXPECT_EQ(s.loadWatchlist(), QStringList());
    ASSERT_TRUE(s.saveWatchlist({"a", "b"}));
    const QDateTime saved = QFileInfo(path).lastModified();

    // Another content with the same time: the cache answers.
    ASSERT_TRUE(writeBytes(path, R"({"watchlist": ["other"]})"));
    ASSERT_TRUE(setModified(path, saved));
    EXPECT_EQ(s.loadWatchlist(), (QStringList{"a", "b"}));

    // A later time: read again.
    ASSERT_TRUE(setModified(path, saved.addSecs(10)));
    EXPECT_EQ(s.loadWatchlist(), QStringList{"other"});

    // Gone: empty, and a new file of any time is read.
    ASSERT_TRUE(QFile::remove(path));
    EXPECT_EQ(s.loadWatchlist(), QStringList());
    ASSERT_TRUE(writeBytes(path, R"({"watchlist": ["back"]})"));
    ASSERT_TRUE(setModified(path, saved.addSecs(-3600)));
    EXPECT_EQ(s.loadWatchlist(), QStringList{"back"});
    EXPECT_TRUE(errors.isEmpty()) << errorLines(errors).join('\n').toStdString();
}

// A save that cannot be written whole leaves the old file and the cache.
TEST_F(LocalContentStorageTest, FailedWatchlistSaveKeepsTheOldFile)
{
    LocalContentStorage &s = makeStorage();
    const QString path = home.filePath("lcs/watchlist.json");
    ASSERT_TRUE(s.saveWatchlist({"kept"}));
    const QByteArray before = readBytes(path);
    {
        lvxtest::FileSizeLimit limit(8);
        ASSERT_TRUE(limit.isSet());
        EXPECT_FALSE(s.saveWatchlist({"a much longer entry that does not fit"}));
    }
    EXPECT_EQ(readBytes(path), before);
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors.at(0).isError());
    EXPECT_TRUE(QString::fromUtf8(errors.at(0).what()).startsWith(path + ": ")) << errors.at(0).what();
    EXPECT_EQ(s.loadWatchlist(), QStringList{"kept"});

    // A folder where no temporary file can be made: writing the file in
    // place instead would cut it on a failed write. Permissions bind only
    // those who are not root.
    if (::geteuid() == 0)
        GTEST_SKIP() << "runs as root: a read-only folder does not stop the save";
    ASSERT_EQ(::chmod(QFile::encodeName(home.filePath("lcs")).constData(), 0555), 0);
    errors.clear();
    EXPECT_FALSE(s.saveWatchlist({"in place"}));
    ::chmod(QFile::encodeName(home.filePath("lcs")).constData(), 0755);
    EXPECT_EQ(readBytes(path), before);
    EXPECT_EQ(errors.errorCount(), 1);
}

// The watch list is written only as large as loadWatchlist() reads it back;
// past that the save is refused naming the file and the cap, the old list
// kept on disk and in memory.
TEST_F(LocalContentStorageTest, WatchlistIsSavedNoLargerThanItIsReadBack)
{
    LocalContentStorage &s = makeStorage();
    const QString path = home.filePath("lcs/watchlist.json");
    ASSERT_TRUE(s.saveWatchlist({"u"}));
    const qint64 overhead = QFileInfo(path).size() - 1;
    for (const qint64 past : {qint64(-1), qint64(0), qint64(1)}) {
        SCOPED_TRACE(past);
        ASSERT_TRUE(s.saveWatchlist({"old"}));
        const QByteArray old = readBytes(path);
        errors.clear();
        const QString url(readcaps::stateFile + past - overhead, QLatin1Char('u'));
        if (past <= 0) {
            ASSERT_TRUE(s.saveWatchlist({url})) << errorLines(errors).join('\n').toStdString();
            EXPECT_EQ(QFileInfo(path).size(), readcaps::stateFile + past);
            LocalContentStorage other(&logger, &errors, Version(QStringLiteral("5.0")), QDir(home.filePath("lcs")),
                                      &downloads, gitJobs, GitQuietPolicy(1), settings);
            EXPECT_EQ(other.loadWatchlist(), QStringList{url});
            EXPECT_TRUE(errors.isEmpty()) << errorLines(errors).join('\n').toStdString();
        } else {
            EXPECT_FALSE(s.saveWatchlist({url}));
            EXPECT_EQ(errorLines(errors),
                      QStringList{QStringLiteral("ERROR:%1: it would hold %2 bytes, more than the %3 bytes it is read "
                                                 "back with; the file is left as it was")
                                      .arg(path, QString::number(readcaps::stateFile + 1),
                                           QString::number(readcaps::stateFile))});
            EXPECT_EQ(readBytes(path), old);
            EXPECT_EQ(s.loadWatchlist(), QStringList{"old"});
        }
    }
}

class LocalContentLockTest : public LocalContentStorageTest
{
protected:
    void TearDown() override
    {
        for (auto &child : children) {
            if (child->state() != QProcess::NotRunning) {
                child->terminate();
                child->waitForFinished(lvxtest::eventWaitLimitMs);
            }
        }
        LocalContentStorageTest::TearDown();
    }

    // The helper holding the storage's lock in `mode`; its process id.
    qint64 startHolder(const char *mode)
    {
        children.push_back(std::make_unique<QProcess>());
        QProcess &child = *children.back();
        child.start(LVX_RUNNER_CHILD, {mode, lockPath()});
        EXPECT_TRUE(child.waitForStarted(lvxtest::eventWaitLimitMs));
        EXPECT_TRUE(waitUntil([&] { return child.canReadLine() || child.state() == QProcess::NotRunning; }));
        EXPECT_EQ(QString::fromUtf8(child.readLine()).trimmed(), QString("locked %1").arg(child.processId()));
        return child.processId();
    }

    QString lockPath() const { return home.filePath("lcs/lcslock"); }

    QString refusal(qint64 pid) const
    {
        return QString("ERROR:Unable to obtain the Local Content Storage lock. The lock file is '%1'. The PID is %2.")
            .arg(lockPath())
            .arg(pid);
    }

    std::vector<std::unique_ptr<QProcess>> children;
};

TEST_F(LocalContentLockTest, AnotherProcessHoldingTheLockRefusesItWithPathAndPid)
{
    LocalContentStorage &s = makeStorage();
    s.setLockTimeout(50);
    const qint64 pid = startHolder("lock");
    EXPECT_FALSE(s.lock());
    EXPECT_EQ(errorLines(errors), QStringList{refusal(pid)});

    // Killed without a chance to unlock: the file names a dead process.
    children.back()->kill();
    ASSERT_TRUE(children.back()->waitForFinished(lvxtest::eventWaitLimitMs));
    ASSERT_TRUE(QFileInfo::exists(lockPath()));
    errors.clear();
    EXPECT_TRUE(s.lock());
    EXPECT_TRUE(errors.isEmpty());
    s.unlock();
    EXPECT_FALSE(QFileInfo::exists(lockPath()));
}

// A live holder keeps the lock however old its file is, also where the file
// system has no native lock to fall back on.
TEST_F(LocalContentLockTest, OldLockFileOfALiveHolderIsNotStale)
{
    LocalContentStorage &s = makeStorage();
    s.setLockTimeout(50);
    const qint64 pid = startHolder("flock-less-lock");
    ASSERT_TRUE(setModified(lockPath(), QDateTime::currentDateTime().addSecs(-3600)));
    EXPECT_FALSE(s.lock());
    EXPECT_EQ(errorLines(errors), QStringList{refusal(pid)});
}

TEST_F(LocalContentStorageTest, OperationsBeforeALoadAreRefused)
{
    LocalContentStorage &s = makeStorage();
    auto db = std::make_shared<ManifestDbMaker>(Version(QStringLiteral("5.0")));
    db->addGroup(lvxtest::makeDbGroup({lvxtest::GroupKind::Library, "lib", "https://example.com/lib.git"}), 1);

    EXPECT_FALSE(s.manifestDb());
    EXPECT_FALSE(s.writeManifests());
    EXPECT_FALSE(s.addGroup(db->rawGroup("lib"), db));
    EXPECT_FALSE(s.removeGroup("lib"));
    EXPECT_TRUE(s.missingVersions(db).isEmpty());
    // Readiness warnings go to the log only.
    EXPECT_TRUE(errors.isEmpty());
    EXPECT_FALSE(QFileInfo::exists(home.filePath("lcs/manifests-v2.X")));

    const QList<QUrl> urls{QUrl("https://example.com/lib.git"), QUrl("https://example.com/other.git")};
    struct Case
    {
        const char *name;
        std::function<void()> call;
        const char *error;
        QList<QUrl> failed;
    };
    const Case cases[] = {
        {"download", [&] { s.downloadRepos(urls, db, nullptr); },
         "Internal error: cannot start downloadRepos because LCS data is not loaded", urls},
        {"delete", [&] { s.deleteRepos(urls, nullptr); },
         "Internal error: cannot start deleteRepos because LCS data is not loaded", urls},
        {"delete all", [&] { s.deleteAllRepos(nullptr); },
         "Internal error: cannot start deleteAllRepos because LCS data is not loaded", {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        errors.clear();
        updates.clear();
        c.call();
        ASSERT_EQ(updates.size(), 1u);
        EXPECT_FALSE(updates[0].success);
        EXPECT_EQ(updates[0].succeeded, QList<QUrl>());
        EXPECT_EQ(updates[0].failed, c.failed);
        EXPECT_EQ(errorLines(errors), QStringList{QString("ERROR:") + c.error});
    }
}

TEST_F(LocalContentStorageTest, MissingManifestSetLoadsEmptyAndAnnouncesIt)
{
    LocalContentStorage &s = makeStorage();
    QStringList verbose;
    QList<bool> completions;
    QObject::connect(&s, &ILocalContentStorage::verboseOutput,
                     [&](int level, const QString &text) { verbose << QString("%1:%2").arg(level).arg(text); });
    QObject::connect(&s, &ILocalContentStorage::loadComplete, [&](bool success) { completions << success; });
    s.load(nullptr);
    EXPECT_EQ(completions, QList<bool>{true});
    EXPECT_EQ(verbose, QStringList{"0:Local content manifest not present: "
                                   + home.filePath("lcs/manifests-v2.X/super-manifest-fv2.xml")});
    ASSERT_TRUE(s.isLoaded());
    EXPECT_TRUE(s.manifestDb()->allGroups().isEmpty());
    EXPECT_TRUE(errors.isEmpty());
}

// The groups of a database, each as its canonical dump without the fields
// that only the reading side sets; an absent tools bound reads back as 0.0
// and an application version without a description of its own reads back
// its group's.
QStringList comparableGroups(const ManifestDb &db)
{
    static const QRegularExpression absentTools("(tools(Min|Max)Version): <absent>$");
    QStringList dumps;
    for (const auto &group : db.allGroups()) {
        QStringList kept;
        for (QString line : lvxtest::dumpManifestGroup(*group).split('\n')) {
            const QString key = line.trimmed().section(':', 0, 0);
            if (key == "precedence" || key == "manifestUrl" || key == "capabilityDefinitions" || key == "sourceKind"
                || key == "sourceLocation" || key == "versionDescription")
                continue;
            line.replace(absentTools, "\\1: 0.0");
            kept << line;
        }
        dumps << kept.join('\n');
    }
    return dumps;
}

TEST_F(LocalContentStorageTest, ManifestSetIsWrittenAndLoadsBackAsTheSameDatabase)
{
    LocalContentStorage &s = loadedStorage();
    auto source = std::make_shared<ManifestDbMaker>(Version(QStringLiteral("5.0")));
    for (const lvxtest::DbGroup &group :
         {lvxtest::DbGroup(lvxtest::GroupKind::Board, "board", "https://example.com/b/TARGET_board.git", 0,
                           {"release-v1.0.0", "release-v2.0.0"}),
          lvxtest::DbGroup(lvxtest::GroupKind::Library, "lib", "https://example.com/l/lib.git", 0,
                           {"release-v1.0.0", "latest-v1.X"}),
          lvxtest::DbGroup(lvxtest::GroupKind::Application, "app", "https://example.com/a/app.git")})
        ASSERT_TRUE(source->addGroup(lvxtest::makeDbGroup(group), 1).isEmpty());
    source->addDependency({"app", "release-v1.0.0"}, {"lib", "release-v1.0.0"});
    source->addDependency({"app", "release-v1.0.0"}, {"board", "release-v2.0.0"});
    for (const char *id : {"board", "lib", "app"})
        ASSERT_TRUE(s.addGroup(source->rawGroup(id), source)) << id;
    const CapabilityDefinitions definitions{{"Wi-Fi", "wifi", "Radio", "About wifi", {"board"}}};
    s.addCapabilityDefinitions(definitions);
    s.addCapabilityDefinitions(definitions);
    EXPECT_EQ(s.capabilityDefinitions(), definitions + definitions);
    ASSERT_TRUE(s.writeManifests()) << errorLines(errors).join('\n').toStdString();
    for (const char *name : {"app-manifest.xml", "board-manifest.xml", "middleware-manifest.xml",
                             "dependencies-manifest.xml", "capabilities-manifest.json", "super-manifest-fv2.xml"})
        EXPECT_TRUE(QFileInfo::exists(home.filePath("lcs/manifests-v2.X/") + name)) << name;

    LocalContentStorage &again = makeStorage();
    QList<bool> completions;
    QObject::connect(&again, &ILocalContentStorage::loadComplete, [&](bool success) { completions << success; });
    again.load(nullptr);
    // While the loader runs, everything waits for it; a second load too.
    EXPECT_FALSE(again.isLoaded());
    EXPECT_FALSE(again.writeManifests());
    again.load(nullptr);
    ASSERT_TRUE(waitUntil([&] { return !completions.isEmpty(); }));
    QCoreApplication::processEvents();
    ASSERT_EQ(completions, QList<bool>{true}) << errorLines(errors).join('\n').toStdString();
    const std::shared_ptr<ManifestDb> copy = again.manifestDb();
    ASSERT_TRUE(copy);
    EXPECT_EQ(comparableGroups(*copy).join("\n").toStdString(), comparableGroups(*source).join("\n").toStdString());
    EXPECT_EQ(copy->dependencies(ItemKeyPair("app", "release-v1.0.0")).size(), 2);
    EXPECT_EQ(copy->allCapabilityDefinitions().value(0).token, "wifi");
}

TEST_F(LocalContentStorageTest, MissingVersionsByTagVersion)
{
    LocalContentStorage &s = loadedStorage();
    auto own = std::make_shared<ManifestDbMaker>(Version(QStringLiteral("5.0")));
    own->addGroup(lvxtest::makeDbGroup({lvxtest::GroupKind::Library, "lib", "https://example.com/lib.git", 0,
                                        {"release-v1.0.0"}}),
                  1);
    own->addGroup(lvxtest::makeDbGroup({lvxtest::GroupKind::Library, "same", "https://example.com/same.git", 0,
                                        {"release-v1.0.0", "main"}}),
                  1);
    for (const char *id : {"lib", "same"})
        ASSERT_TRUE(s.addGroup(own->rawGroup(id), own));

    auto other = std::make_shared<ManifestDbMaker>(Version(QStringLiteral("5.0")));
    for (const lvxtest::DbGroup &group :
         {lvxtest::DbGroup(lvxtest::GroupKind::Library, "lib", "https://example.com/lib.git", 0,
                           {"release-v2.0.0", "release-v1.0.0"}),
          lvxtest::DbGroup(lvxtest::GroupKind::Library, "same", "https://example.com/same.git", 0,
                           {"main", "release-v1.0.0"}),
          lvxtest::DbGroup(lvxtest::GroupKind::Library, "absent", "https://example.com/absent.git", 0,
                           {"latest-v1.X", "release-v1.10.0", "develop", "release-v1.2.0", "Main"})})
        other->addGroup(lvxtest::makeDbGroup(group), 1);

    const QMap<QString, QStringList> expected{
        {"absent", {"Main", "develop", "release-v1.2.0", "release-v1.10.0", "latest-v1.X"}},
        {"lib", {"release-v2.0.0"}},
    };
    EXPECT_EQ(s.missingVersions(other), expected);
}

TEST_F(LocalContentStorageTest, GroupsAreMergedAndRemovedWithTheirDependencies)
{
    LocalContentStorage &s = loadedStorage();
    const ItemKeyPair key("lib", "release-v1.0.0");
    const QList<ItemKeyPair> firstDependencies{ItemKeyPair("dep", "release-v1.0.0")};
    auto first = std::make_shared<ManifestDbMaker>(Version(QStringLiteral("5.0")));
    first->addGroup(lvxtest::makeDbGroup({lvxtest::GroupKind::Library, "lib", "https://example.com/lib.git"}), 1);
    first->addDependency(key, {"dep", "release-v1.0.0"});
    ASSERT_TRUE(s.addGroup(first->rawGroup("lib"), first));
    const std::shared_ptr<ManifestDb> db = s.manifestDb();
    ASSERT_EQ(db->dependencies(key), firstDependencies);

    // A merge that goes through replaces the version's dependencies.
    auto second = std::make_shared<ManifestDbMaker>(Version(QStringLiteral("5.0")));
    second->addGroup(lvxtest::makeDbGroup({lvxtest::GroupKind::Library, "lib", "https://example.com/lib.git", 0,
                                           {"release-v1.0.0", "release-v2.0.0"}}),
                     1);
    second->addDependency(key, {"new", "release-v1.0.0"});
    EXPECT_TRUE(s.addGroup(second->rawGroup("lib"), second));
    EXPECT_EQ(db->dependencies(key), QList<ItemKeyPair>{ItemKeyPair("new", "release-v1.0.0")});
    EXPECT_EQ(db->rawGroup("lib")->items().size(), 2);

    EXPECT_FALSE(s.removeGroup("unknown"));
    EXPECT_TRUE(db->rawGroup("lib"));
    EXPECT_TRUE(s.removeGroup("lib"));
    EXPECT_FALSE(db->rawGroup("lib"));
    EXPECT_TRUE(db->dependencies(key).isEmpty());
    EXPECT_TRUE(errors.isEmpty()) << errorLines(errors).join('\n').toStdString();

    // The same id from another repository at the same precedence: a merge
    // error, and the dependencies stay as they were.
    ASSERT_TRUE(s.addGroup(first->rawGroup("lib"), first));
    auto conflicting = std::make_shared<ManifestDbMaker>(Version(QStringLiteral("5.0")));
    conflicting->addGroup(
        lvxtest::makeDbGroup({lvxtest::GroupKind::Library, "lib", "https://example.com/elsewhere/lib.git"}), 1);
    conflicting->addDependency(key, {"other", "release-v9.0.0"});
    EXPECT_FALSE(s.addGroup(conflicting->rawGroup("lib"), conflicting));
    EXPECT_EQ(errors.errorCount(), 1);
    EXPECT_EQ(db->dependencies(key), firstDependencies);

    // The merge rules now drop that id without a word: reported, not a success.
    errors.clear();
    EXPECT_FALSE(s.addGroup(first->rawGroup("lib"), first));
    EXPECT_EQ(errorLines(errors),
              QStringList{"ERROR:The group \"lib\" was not added to the local content manifest."});
}

class LocalContentDeletionTest : public LocalContentStorageTest
{
protected:
    // A bare-looking repository folder for `url`.
    QString makeRepo(const QString &url)
    {
        const QString folder = repoFolder(url);
        EXPECT_TRUE(writeBytes(folder + "/HEAD", "ref: refs/heads/main\n"));
        EXPECT_TRUE(writeBytes(folder + "/objects/pack/p.pack", "pack"));
        return folder;
    }
};

TEST_F(LocalContentDeletionTest, DeleteReposRemovesPresentAndAbsentAndReportsUnmappable)
{
    LocalContentStorage &s = loadedStorage();
    const QUrl present("https://example.com/group/present.git");
    const QUrl absent("https://example.com/group/absent.git");
    const QUrl unmappable("file:///srv/repos/lib.git");
    const QUrl withCredentials("ftp://user:secret@example.com/lib.git");
    const QString folder = makeRepo(present.toString());
    // A link inside the tree goes; the folder it names stays.
    ASSERT_TRUE(writeBytes(home.filePath("outside/keep.txt"), "keep"));
    ASSERT_TRUE(QFile::link(home.filePath("outside"), folder + "/linked"));

    s.deleteRepos({present, unmappable, absent, withCredentials}, nullptr);
    const UpdateRecord &update = waitForUpdate();
    EXPECT_FALSE(update.success);
    EXPECT_EQ(update.succeeded, (QList<QUrl>{present, absent}));
    EXPECT_EQ(update.failed, QList<QUrl>());
    EXPECT_EQ(errorLines(errors), (QStringList{"ERROR:Invalid asset URL: file:///srv/repos/lib.git",
                                               "ERROR:Invalid asset URL: ftp://example.com/lib.git"}));
    EXPECT_FALSE(QFileInfo::exists(folder));
    EXPECT_EQ(readBytes(home.filePath("outside/keep.txt")), "keep");
    EXPECT_EQ(tmpLeftovers(), QStringList());

    // Only present and absent URLs: a success.
    errors.clear();
    makeRepo(present.toString());
    s.deleteRepos({present, absent}, nullptr);
    EXPECT_TRUE(waitForUpdate().success);
    EXPECT_TRUE(errors.isEmpty());
}

TEST_F(LocalContentDeletionTest, DeleteAllReposSweepsTemporaryFoldersAtBothLevels)
{
    LocalContentStorage &s = loadedStorage();
    // No "git" folder at all.
    s.deleteAllRepos(nullptr);
    const UpdateRecord &empty = waitForUpdate();
    EXPECT_TRUE(empty.success);
    EXPECT_TRUE(empty.succeeded.isEmpty() && empty.failed.isEmpty());

    makeRepo("https://example.com/a/one.git");
    makeRepo("https://example.com/b/two.git");
    const QString git = home.filePath("lcs/git/");
    ASSERT_TRUE(writeBytes(git + "abcdef.TMP/x/HEAD", "left from a deletion"));
    ASSERT_TRUE(writeBytes(repoFolder("https://example.com/a/three.git") + ".tmp/HEAD", "clone in progress"));
    ASSERT_TRUE(writeBytes(git + "loose-file", "not a folder"));
    QList<QUrl> expected;
    for (const QFileInfo &entry : QDir(git).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot))
        expected << QUrl::fromLocalFile(entry.absoluteFilePath());
    ASSERT_EQ(expected.size(), 3);

    s.deleteAllRepos(nullptr);
    const UpdateRecord &update = waitForUpdate();
    EXPECT_TRUE(update.success) << errorLines(errors).join('\n').toStdString();
    EXPECT_EQ(update.succeeded, expected);
    EXPECT_EQ(QDir(git).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{"loose-file"});
}

TEST_F(LocalContentDeletionTest, CancelStopsAfterTheEntryInProgress)
{
    LocalContentStorage &s = loadedStorage();
    const QUrl first("https://example.com/g/first.git");
    const QUrl second("https://example.com/g/second.git");
    makeRepo(first.toString());
    const QString kept = makeRepo(second.toString());
    auto token = LvxCancelToken::create();
    token->cancel();
    s.deleteRepos({first, second}, token);
    const UpdateRecord &update = waitForUpdate();
    EXPECT_FALSE(update.success);
    EXPECT_EQ(update.succeeded, QList<QUrl>{first});
    EXPECT_EQ(update.failed, QList<QUrl>());
    EXPECT_EQ(errorLines(errors), QStringList{"ERROR:Operation canceled"});
    EXPECT_TRUE(QFileInfo::exists(kept));

    // Deleting everything stops after one top-level folder, and temporary
    // folders still go.
    errors.clear();
    makeRepo("https://example.com/y/other.git");
    const QString leftover = repoFolder("https://example.com/z/left.git") + ".tmp";
    ASSERT_TRUE(writeBytes(leftover + "/HEAD", "x"));
    s.deleteAllRepos(token);
    const UpdateRecord &all = waitForUpdate();
    EXPECT_FALSE(all.success);
    EXPECT_EQ(all.succeeded.size(), 1);
    EXPECT_EQ(errorLines(errors), QStringList{"ERROR:Operation canceled"});
    EXPECT_FALSE(QFileInfo::exists(leftover));
    EXPECT_EQ(QDir(home.filePath("lcs/git")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size(), 2);
}

TEST_F(LocalContentDeletionTest, SecondDeletionWhileOneRunsIsRefused)
{
    LocalContentStorage &s = loadedStorage();
    const QUrl url("https://example.com/g/lib.git");
    makeRepo(url.toString());
    s.deleteRepos({url}, nullptr);
    // The first one reports through the event loop, which has not run yet.
    s.deleteRepos({url}, nullptr);
    s.deleteAllRepos(nullptr);
    ASSERT_EQ(updates.size(), 2u);
    EXPECT_EQ(updates[0].failed, QList<QUrl>{url});
    EXPECT_TRUE(updates[1].failed.isEmpty());
    EXPECT_EQ(errorLines(errors),
              (QStringList{"ERROR:Internal error: cannot start deleteRepos because an operation is already in progress",
                           "ERROR:Internal error: cannot start deleteAllRepos because an operation is already in "
                           "progress"}));
    const UpdateRecord &first = waitForUpdate();
    EXPECT_TRUE(first.success);
    EXPECT_EQ(first.succeeded, QList<QUrl>{url});
}

// Destroying the storage while its worker deletes waits for the worker.
TEST_F(LocalContentDeletionTest, TeardownJoinsARunningDeletion)
{
    LocalContentStorage &s = loadedStorage();
    for (int i = 0; i < 40; ++i) {
        const QString folder = makeRepo(QString("https://example.com/g%1/lib.git").arg(i));
        for (int f = 0; f < 20; ++f)
            writeBytes(folder + QString("/objects/%1/file").arg(f), "x");
    }
    s.deleteAllRepos(nullptr);
    storage.reset();
    EXPECT_TRUE(updates.empty());
    QCoreApplication::processEvents();
    EXPECT_TRUE(updates.empty());
}

} // namespace
