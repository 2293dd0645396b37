// Latest-version locks: reading both history files, locking floating tags
// with and without an SDK filter, and the rules of writing the history.
#include "queryapi/app/assetrequest.h"
#include "queryapi/app/latestlockmgr.h"
#include "queryapi/manifestdb/manifestdbmaker.h"
#include "queryapi/queryapierror.h"
#include "queryapi/version.h"
#include "queryapi/wholefileread.h"
#include "support/queryapi/errorlines.h"
#include "support/queryapi/filesizelimit.h"
#include "support/queryapi/manifestbuilders.h"
#include "support/queryapi/refusedfiles.h"
#include "support/queryapi/toolsfolder.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <functional>

using namespace varentek::lvx::lvxqueryapi;
using lvxtest::errorLines;
using lvxtest::writeTextFile;

namespace {

// Libraries "lib" (1.9.0, 2.0.0, 2.3.0, 2.5.0) and "other" (1.0.0).
std::shared_ptr<ManifestDbMaker> makeLockDb()
{
    // Major 2 has three versions, so a lock on 2.3.0 can be told from the newest, 2.5.0, and 1.9.0
    // supplies a lock of a different major.
    auto db = std::make_shared<ManifestDbMaker>(Version(u"5.50.0"));
    const auto lib = lvxtest::makeLibGroup(lvxtest::GroupSpec().withId("lib-id").withUri("https://h/lib"));
    for (const char *commit : {"release-v1.9.0", "release-v2.0.0", "release-v2.3.0", "release-v2.5.0"})
        lvxtest::addLibItem(lib, lvxtest::commitSpec(commit));
    db->addGroup(lib, 2);
    const auto other = lvxtest::makeLibGroup(lvxtest::GroupSpec().withId("other-id").withUri("https://h/other"));
    lvxtest::addLibItem(other, lvxtest::commitSpec("release-v1.0.0"));
    db->addGroup(other, 2);
    return db;
}

// The SDK holds lib at the given commit and other at its single version. A repository outside
// these two, such as "ghost", is what the filter cannot find.
SdkItemPtr sdkWithLib(const QString &commit)
{
    return std::make_shared<SdkItem>("kit", Version(u"1.0"), QString(),
                                     QList<ItemKeyPtr>{std::make_shared<const ItemKey>("lib", commit),
                                                       std::make_shared<const ItemKey>("other", "release-v1.0.0")},
                                     0, SdkOrigin{});
}

QString describeLocks(const QMap<QString, QString> &locks)
{
    QStringList entries;
    // QMap iterates in key order, so the text does not depend on the order in which locks were
    // taken. No locks give an empty string.
    for (auto it = locks.cbegin(); it != locks.cend(); ++it)
        entries.append(it.key() + '=' + it.value());
    return entries.join(',');
}

QString describeSdk(const std::optional<SdkIdentity> &sdk)
{
    // An empty origin leaves a trailing blank, as in "kit 1.2 ", which expected texts have to
    // include.
    return sdk ? QStringLiteral("%1 %2 %3").arg(sdk->id(), sdk->version().toString(true), sdk->originName())
               : QStringLiteral("none");
}

QString lockFileText(const QString &path)
{
    QFile file(path);
    // The marker keeps an absent file from passing as an empty one.
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QStringLiteral("<missing>");
}

QJsonObject assetLock(const QString &name, const QString &commit)
{
    return QJsonObject{{"asset-name", name}, {"locked-commit", commit}};
}

// The SDK lock lives in the same array as the asset locks. It fills the two asset properties with
// placeholders and carries its own data in three further ones.
QJsonObject sdkElement(const QString &id, const QString &version, const QString &origin)
{
    return QJsonObject{{"asset-name", "***NOT USED***"},
                       {"locked-commit", "***NOT USED***"},
                       {"sdk-id", id},
                       {"sdk-version", version},
                       {"sdk-origin", origin}};
}

QByteArray historyJson(const QJsonArray &elements)
{
    // Tests compare the written history with this output character by character, so the indented
    // format is part of what they check.
    return QJsonDocument(elements).toJson(QJsonDocument::Indented);
}

QString historyText(const QJsonArray &elements)
{
    return QString::fromUtf8(historyJson(elements));
}

} // namespace

// Loading happens twice per row. create() already reads the history, and the locks and errors
// checked first come from that read; loadHistory() is then called for its return value.
TEST(LatestLockHistory, ReadsEitherFileAndSkipsBadEntries)
{
    struct Case
    {
        const char *name;
        QByteArray history; // assetlocks.json, or nothing
        QByteArray legacy;  // locking_commit.log, or nothing
        // Skipped entries do not make a load fail, and neither does the absence of both files.
        // Content that is not an array does, and so does finding both files at once.
        bool loaded;
        QString locks;
        QString sdk;
        QStringList messages; // %1 the history file, %2 the legacy file
    };
    // Appears once per row even when several entries are skipped, because the error list drops a
    // repeated message. For the elements 1 and {"asset-name": "lib", "locked-commit": 2} it stands
    // after the errors of the first, and the second adds only its own type error.
    const QString invalid = "WARNING:Invalid data entry in JSON file '%1', skipping the entry";
    // A legacy line counts only as two words with one blank between them: "bad  two", "trailing
    // space " and "one" are passed over without a message. A second SDK entry also discards the
    // first, while asset locks around it stay. An SDK entry with a bad version does not count as
    // the first, so a later one is still accepted.
    const Case cases[] = {
        {"no file", {}, {}, true, "", "none", {}},
        {"legacy lines", {}, "lib release-v2.3.0\nbad  two\ntrailing space \none\nother release-v1.0.0\n", true,
         "lib=release-v2.3.0,other=release-v1.0.0", "none", {}},
        {"asset and SDK", historyJson({assetLock("lib", "release-v2.3.0"), sdkElement("kit", "1.2.0.0", "public")}),
         {}, true, "lib=release-v2.3.0", "kit 1.2.0.0 public", {}},
        {"PACK origin reads as a pack", historyJson({sdkElement("kit", "1.2", "PACK")}), {}, true, "",
         "kit 1.2 pack", {}},
        {"duplicated SDK drops every SDK lock",
         historyJson({sdkElement("kit", "1.2", "public"), assetLock("lib", "release-v2.3.0"),
                      sdkElement("kit2", "2.0", "pack"), sdkElement("kit3", "3.0", "pack")}),
         {}, true, "lib=release-v2.3.0", "none",
         {"WARNING:Multiple locked SDK entries found, discarding all of them", invalid}},
        {"partial SDK element",
         historyJson({QJsonObject{{"asset-name", "***NOT USED***"}, {"locked-commit", "***NOT USED***"},
                                  {"sdk-id", "kit"}}}),
         {}, true, "", "none",
         {"WARNING:error parsing file '%1' - missing required property 'sdk-version'",
          "WARNING:error parsing file '%1' - missing required property 'sdk-origin'", invalid}},
        {"bad SDK version, later one accepted",
         historyJson({sdkElement("kit", "1..2", "public"), sdkElement("kit", "1.3", "public")}), {}, true, "",
         "kit 1.3 public", {"WARNING:Error parsing version string '1..2': Invalid version", invalid}},
        {"element that is no object or lacks a string",
         historyJson({QJsonValue(1), QJsonObject{{"asset-name", "lib"}, {"locked-commit", 2}}}), {}, true, "",
         "none",
         {"WARNING:error parsing file '%1' - missing required property 'asset-name'",
          "WARNING:error parsing file '%1' - missing required property 'locked-commit'", invalid,
          "WARNING:error parsing file '%1' - required property 'locked-commit' is not a string"}},
        {"not an array", R"({"asset-name": "lib"})", {}, false, "", "none",
         {"ERROR:error parsing file '%1' - file does not contain a JSON array"}},
        {"both files: nothing read", historyJson({assetLock("lib", "release-v2.3.0")}), "other release-v1.0.0\n",
         false, "", "none",
         {"ERROR:Both new and deprecated latest-locking history files exist (new: [%1], old: [%2]) - "
          "unexpected."}},
    };
    const auto db = makeLockDb();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        const QString history = dir.filePath("assetlocks.json");
        const QString legacy = dir.filePath("locking_commit.log");
        // Null, not empty, means that no file is written: a row with {} leaves the file out, while
        // an empty but non-null array would create an empty file.
        if (!c.history.isNull())
            writeTextFile(history, c.history);
        if (!c.legacy.isNull())
            writeTextFile(legacy, c.legacy);
        QueryAPIErrorList errors;
        const auto manager = LatestLockMgr::create(QDir(dir.path()), QDir(dir.path()), db, errors);
        EXPECT_EQ(manager->historyFilePath(), history);
        EXPECT_EQ(manager->legacyHistoryFilePath(), legacy);
        EXPECT_EQ(describeLocks(manager->locks()), c.locks);
        // Directly after a load both views agree. They part once a lock is taken or removed in
        // memory.
        EXPECT_EQ(describeLocks(manager->loadedLocks()), c.locks);
        EXPECT_EQ(describeSdk(manager->sdkLock()), c.sdk);
        QStringList expected;
        // The text with %2 needs both paths in one call, so it is tested first; it contains %1 as
        // well. Texts without a placeholder skip arg(), which would print a warning about a
        // missing one.
        for (const QString &message : c.messages)
            expected.append(message.contains("%2")   ? message.arg(history, legacy)
                            : message.contains("%1") ? message.arg(history)
                                                     : message);
        EXPECT_EQ(errorLines(errors), expected);
        errors.clear();
        EXPECT_EQ(manager->loadHistory(), c.loaded);
    }

    // Kept out of the table because the end of the message is the JSON parser's own wording. Only
    // the part up to the file name is compared.
    QTemporaryDir dir;
    writeTextFile(dir.filePath("assetlocks.json"), "[ broken");
    QueryAPIErrorList errors;
    const auto manager = LatestLockMgr::create(QDir(dir.path()), QDir(dir.path()), db, errors);
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errorLines(errors).first().startsWith(
        "ERROR:error parsing file '" + dir.filePath("assetlocks.json") + "' - "));
}

TEST(LatestLockHistory, RefusedFilesLoadNothingAndAreNamed)
{
    const auto db = makeLockDb();
    // Either file may be the one that is found, so both names go through the same kinds of
    // refusal.
    for (const char *name : {"assetlocks.json", "locking_commit.log"}) {
        for (const lvxtest::RefusedFile &refused : lvxtest::refusedFiles) {
            SCOPED_TRACE(std::string(name) + ": " + refused.name);
            QTemporaryDir dir;
            ASSERT_TRUE(dir.isValid());
            const QString path = dir.filePath(name);
            // The cap is handed over because one of the kinds is a file larger than the reader
            // accepts.
            ASSERT_TRUE(refused.place(path, readcaps::stateFile));
            QueryAPIErrorList errors;
            const auto manager = LatestLockMgr::create(QDir(dir.path()), QDir(dir.path()), db, errors);
            EXPECT_TRUE(manager->loadedLocks().isEmpty());
            // Comparing the whole list shows that a refusal is reported once, as an error, with
            // nothing added about the content.
            EXPECT_EQ(errorLines(errors), QStringList{"ERROR:" + refused.error(path, readcaps::stateFile)});
        }
    }
}

TEST(LatestLockMgr, LocksFloatingTagsByHistoryAndDatabase)
{
    struct Case
    {
        const char *name;
        QByteArray legacyHistory;
        QString sdkCommit; // the SDK filter's version of lib, or none
        QString repo;
        QString commit;
        // Becomes the dependency type of the request. A direct request is locked like an indirect
        // one, but its lock is not recorded.
        bool direct;
        // Passed to latestLock(). When false, the answer is the same and the history stays as it
        // was.
        bool record;
        QString lockedTo; // commit of the request latestLock answers
        QString locksAfter; // the whole history afterwards
        QStringList messages;
    };
    // A floating tag such as latest-v2.X first looks at the history. A lock on 2.3.0 has the right
    // major and is kept although 2.5.0 exists; a lock on 1.9.0 has the wrong one, so the newest,
    // 2.5.0, replaces it. Under an SDK filter the version of the SDK wins: 2.3.0 again, this time
    // without a history. A branch such as main is recorded only when a filter is active.
    const Case cases[] = {
        {"no history: newest of the major", {}, {}, "lib", "latest-v2.X", false, true, "release-v2.5.0",
         "lib=release-v2.5.0", {}},
        {"history of the same major kept", "lib release-v2.3.0\n", {}, "lib", "latest-v2.X", false, true,
         "release-v2.3.0", "lib=release-v2.3.0", {}},
        {"history of another major replaced", "lib release-v1.9.0\n", {}, "lib", "latest-v2.X", false, true,
         "release-v2.5.0", "lib=release-v2.5.0", {}},
        {"direct requests are not recorded", {}, {}, "lib", "latest-v2.X", true, true, "release-v2.5.0", "", {}},
        {"without recording", {}, {}, "lib", "latest-v2.X", false, false, "release-v2.5.0", "", {}},
        {"release tag unchanged but recorded", {}, {}, "lib", "release-v2.0.0", false, true, "release-v2.0.0",
         "lib=release-v2.0.0", {}},
        {"branch unchanged, not recorded", {}, {}, "lib", "main", false, true, "main", "", {}},
        {"malformed tag is unversioned", {}, {}, "lib", "release-v1..2", false, true, "release-v1..2", "", {}},
        {"SDK filter takes its version", {}, "release-v2.3.0", "lib", "latest-v2.X", false, true, "release-v2.3.0",
         "lib=release-v2.3.0", {}},
        {"SDK filter records a branch", {}, "release-v2.3.0", "other", "main", false, true, "main", "other=main",
         {}},
        {"SDK filter without the repository", {}, "release-v2.3.0", "ghost", "latest-v1.X", false, true,
         "latest-v1.X", "",
         {"ERROR:Indirect dependency with reponame \"ghost\" cannot be found in the manifest database after "
          "applying the SDK filter"}},
        {"unknown repository without a filter", {}, {}, "ghost", "latest-v1.X", true, true, "latest-v1.X", "", {}},
        {"history lock missing from the database", "lib release-v2.9.0\n", {}, "lib", "latest-v2.X", false, true,
         "latest-v2.X", "lib=release-v2.5.0",
         {"WARNING:Trying to latest-lock lib to release-v2.9.0 but this version doesn't exist in the database. "
          "This problem can occur if the locking_commit.log is out of date. Locking lib to release-v2.5.0."}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Built anew for each row, because the SDK filter changes the database and would carry
        // over into the following rows.
        const auto db = makeLockDb();
        if (!c.sdkCommit.isEmpty())
            db->applySdkFilter(sdkWithLib(c.sdkCommit));
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        if (!c.legacyHistory.isEmpty())
            writeTextFile(dir.filePath("locking_commit.log"), c.legacyHistory);
        QueryAPIErrorList errors;
        const auto manager = LatestLockMgr::create(QDir(dir.path()), QDir(dir.path()), db, errors);
        const auto request = std::make_shared<AssetRequest>(QUrl("https://h/" + c.repo), c.commit, c.repo, 1,
                                                            c.repo + "/" + c.commit, c.direct);
        const AssetRequestPtr locked = manager->latestLock(request, c.record);
        EXPECT_EQ(locked->commit(), c.lockedTo);
        // These two must survive the locking even when the answer is a new request with another
        // commit.
        EXPECT_EQ(locked->locationKind(), 1);
        EXPECT_EQ(locked->dependencyType(), c.direct);
        if (c.lockedTo == c.commit) {
            // Compares the pointers: when the commit does not change, the caller gets its own
            // request back and not an equal copy.
            EXPECT_EQ(locked, request);
        }
        EXPECT_EQ(describeLocks(manager->locks()), c.locksAfter);
        EXPECT_EQ(errorLines(errors), c.messages);
    }
}

TEST(LatestLockMgr, WritesRequestedLocksAndKeepsThoseOfUnrequestedAssets)
{
    const auto db = makeLockDb();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString history = dir.filePath("assetlocks.json");
    // Three locks for three outcomes: lib will be replaced, gone will be removed and other will
    // keep what the file says.
    writeTextFile(history, historyJson({assetLock("lib", "release-v2.3.0"), assetLock("gone", "release-v1.0.0"),
                                        assetLock("other", "release-v0.9.0")}));
    QueryAPIErrorList errors;
    const auto manager = LatestLockMgr::create(QDir(dir.path()), QDir(dir.path()), db, errors);
    const auto lib = std::make_shared<AssetRequest>(QUrl("https://h/lib"), "release-v2.5.0", "lib", 0, "lib", false);
    const auto other
        = std::make_shared<AssetRequest>(QUrl("https://h/other"), "release-v1.0.0", "other", 0, "other", false);
    manager->lockedCommit(*lib, true);
    // Memory now holds 1.0.0 for other while the file holds 0.9.0. The write below has to choose
    // between them, and the request list decides.
    manager->lockedCommit(*other, true);
    manager->removeLock("gone");
    manager->setSdkLock(SdkIdentity("kit", Version(u"1.2"), SdkOrigin{QString(), 2}));

    // lib is requested: its new lock. other is not: the lock it had in the
    // file. gone was removed. An SDK origin of an early-access pack is "pack".
    ASSERT_TRUE(manager->writeHistory({lib}));
    // The full text is compared, which also fixes the order: asset locks first, the SDK element
    // last.
    EXPECT_EQ(lockFileText(history),
              historyText({assetLock("lib", "release-v2.5.0"), assetLock("other", "release-v0.9.0"),
                           sdkElement("kit", "1.2", "pack")}));
    EXPECT_TRUE(errors.isEmpty());

    // A lock taken since the read, for an asset nobody requests, is not written.
    QTemporaryDir fresh;
    // Nothing was loaded from this folder, so there is no earlier lock to fall back on for an
    // asset that is not requested.
    const auto empty = LatestLockMgr::create(QDir(fresh.path()), QDir(fresh.path()), db, errors);
    empty->lockedCommit(*other, true);
    ASSERT_TRUE(empty->writeHistory({}));
    // Having no locks is still a successful write, and it leaves a file with an empty array.
    EXPECT_EQ(lockFileText(fresh.filePath("assetlocks.json")), historyText({}));
    empty->setSdkLock(SdkIdentity("kit", Version(u"1.2"), SdkOrigin{QString(), 5}));
    ASSERT_TRUE(empty->writeHistory({}));
    // This origin has no name of its own, so the property is written as an empty string and not
    // left out.
    EXPECT_EQ(lockFileText(fresh.filePath("assetlocks.json")), historyText({sdkElement("kit", "1.2", "")}));
    EXPECT_TRUE(errors.isEmpty());
}

// The history is written only as large as it is read back; past that the
// write is refused naming the file and the cap, the old history kept.
TEST(LatestLockMgr, HistoryIsWrittenNoLargerThanItIsReadBack)
{
    const auto db = makeLockDb();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString history = dir.filePath("assetlocks.json");
    const SdkIdentity kit("kit", Version(u"1.2"), SdkOrigin{QString(), 5});
    // The history read keeps the lock of "other"; the SDK lock makes it grow.
    QByteArray before;
    // Writes a history with a single lock, loads it, adds the SDK lock and writes it back. The
    // input is smaller than the output by the SDK element, so it can be read in full even when the
    // output would pass the cap. The bytes go to the outer variable for the later comparison.
    const auto writeWithCommit = [&](const QString &commit, QueryAPIErrorList &errors) {
        before = historyJson({assetLock("other", commit)});
        writeTextFile(history, before);
        const auto manager = LatestLockMgr::create(QDir(dir.path()), QDir(dir.path()), db, errors);
        manager->setSdkLock(kit);
        return manager->writeHistory({});
    };
    QueryAPIErrorList sizing;
    ASSERT_TRUE(writeWithCommit("c", sizing));
    // The sizing run used a commit of one byte, so the rest of the file is fixed overhead, and a
    // commit of n letters gives a file of overhead + n bytes.
    const qint64 overhead = QFileInfo(history).size() - 1;
    for (const qint64 past : {qint64(-1), qint64(0), qint64(1)}) {
        SCOPED_TRACE(past);
        // Sized so that the output lands at the cap plus past. With made-up numbers, a cap of
        // 1000, an overhead of 300 and past = 1 need 701 letters, which give 1001 bytes.
        const QString commit(readcaps::stateFile + past - overhead, QLatin1Char('c'));
        QueryAPIErrorList errors;
        const bool written = writeWithCommit(commit, errors);
        // Exactly at the cap is still allowed; one byte more is refused.
        if (past <= 0) {
            ASSERT_TRUE(written) << errorLines(errors).join('\n').toStdString();
            EXPECT_EQ(QFileInfo(history).size(), readcaps::stateFile + past);
            if (past < 0)
                continue; // read back at the cap only: each read costs seconds
            const auto reread = LatestLockMgr::create(QDir(dir.path()), QDir(dir.path()), db, errors);
            EXPECT_EQ(describeSdk(reread->sdkLock()), "kit 1.2 ");
            // A file of the largest permitted size must give back the long commit unshortened,
            // together with the SDK lock.
            EXPECT_EQ(reread->loadedLocks().value("other"), commit);
            EXPECT_TRUE(errors.isEmpty()) << errorLines(errors).join('\n').toStdString();
        } else {
            EXPECT_FALSE(written);
            QFile file(history);
            ASSERT_TRUE(file.open(QIODevice::ReadOnly));
            // Not EXPECT_EQ, which would print both contents in full on a mismatch, and these are
            // nearly as large as the cap.
            EXPECT_TRUE(file.readAll() == before);
            EXPECT_TRUE(errorLines(errors).contains(
                QStringLiteral("ERROR:%1: it would hold %2 bytes, more than the %3 bytes it is read back with; the "
                               "file is left as it was")
                    .arg(history, QString::number(readcaps::stateFile + 1), QString::number(readcaps::stateFile))))
                << errorLines(errors).join('\n').toStdString();
        }
    }
}

TEST(LatestLockMgr, LegacyFileGoesOnlyAfterASuccessfulWrite)
{
    const auto db = makeLockDb();
    for (const bool bothFiles : {false, true}) {
        SCOPED_TRACE(bothFiles ? "both files" : "legacy file only");
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        const QString history = dir.filePath("assetlocks.json");
        const QString legacy = dir.filePath("locking_commit.log");
        writeTextFile(legacy, "lib release-v2.3.0\n");
        if (bothFiles)
            writeTextFile(history, historyJson({}));
        QueryAPIErrorList errors;
        const auto manager = LatestLockMgr::create(QDir(dir.path()), QDir(dir.path()), db, errors);
        // With both files present the load has already reported an error, which would otherwise
        // mix with those of the write.
        errors.clear();
        // The long id guarantees that the new history is far larger than the limit set below.
        manager->setSdkLock(SdkIdentity(QString(200, 'k'), Version(u"1.0"), SdkOrigin{QString(), 0}));
        {
            // Eight bytes cannot hold this history, so the write fails. The limit applies to this
            // block; the second write has to run without it.
            lvxtest::FileSizeLimit limit(8);
            ASSERT_TRUE(limit.isSet());
            EXPECT_FALSE(manager->writeHistory({}));
        }
        EXPECT_EQ(errorLines(errors),
                  QStringList{"ERROR:Unable to open the latest-locking history file (" + history + ")."});
        EXPECT_TRUE(QFile::exists(legacy));
        // A failed write must not leave a partial new file: the history exists afterwards only
        // where it existed before.
        EXPECT_EQ(QFile::exists(history), bothFiles);

        errors.clear();
        // The same manager tries again and succeeds, so the failure did not cost it the locks held
        // in memory.
        ASSERT_TRUE(manager->writeHistory({}));
        EXPECT_FALSE(QFile::exists(legacy));
        EXPECT_EQ(errorLines(errors),
                  QStringList{"INFO:Migrated from the legacy latest-locking history file (" + legacy
                              + ") to the new one (" + history + ")"});
        const QJsonArray written = QJsonDocument::fromJson(lockFileText(history).toUtf8()).array();
        // With the legacy file alone, its lock on lib and the SDK lock are written, which makes
        // two. With both files nothing was loaded, so the SDK lock stands alone.
        EXPECT_EQ(written.size(), bothFiles ? 1 : 2);
    }
}

// Locking works as usual without files. Loading and writing answer false, but as nothing went
// wrong they add no error.
TEST(LatestLockMgr, InMemoryManagerHasNoFiles)
{
    const auto db = makeLockDb();
    QueryAPIErrorList errors;
    const auto manager = LatestLockMgr::createInMemory(db, errors);
    EXPECT_FALSE(manager->loadHistory());
    EXPECT_TRUE(manager->historyFilePath().isEmpty());
    EXPECT_TRUE(manager->legacyHistoryFilePath().isEmpty());
    const auto request
        = std::make_shared<AssetRequest>(QUrl("https://h/lib"), "latest-v2.X", "lib", 0, "lib", false);
    EXPECT_EQ(manager->latestLock(request, true)->commit(), "release-v2.5.0");
    EXPECT_EQ(describeLocks(manager->locks()), "lib=release-v2.5.0");
    EXPECT_FALSE(manager->writeHistory({request}));
    EXPECT_TRUE(errors.isEmpty());
}

namespace {

// What stands at `path`, to see that it was left as it was: a link's target,
// "special" for what is not a regular file, else the bytes.
QByteArray historySnapshot(const QString &path)
{
    // The link test comes first because isFile() follows links: a link to a regular file would
    // otherwise be recorded by its content, and replacing the link with a copy would go unnoticed.
    const QFileInfo info(path);
    if (info.isSymLink())
        return "link to " + info.symLinkTarget().toUtf8();
    // A path with nothing at it ends here as well, so an absent file also compares equal before
    // and after. A pipe must not reach the read below, which would block.
    if (!info.isFile())
        return "special";
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

} // namespace

// A history that was not taken in whole holds locks (or is a file of the
// user's): the next write must not replace it, until a load reads it.
TEST(LatestLockMgr, RefusedHistoryIsNeverWrittenOver)
{
    const auto db = makeLockDb();
    const AssetRequestPtr lib = AssetRequest::create("https://h/lib.git", "latest-v2.X", "$$LOCAL$$/lib", false);
    struct Case
    {
        const char *name;
        const char *fileName;
        // Puts the unusable history at the given path and tells whether that worked.
        std::function<bool(const QString &)> place;
        const char *writeError; // how the refused write is named
    };
    const auto withBytes = [](const QByteArray &bytes) {
        // Captures by value, since the returned function is called long after the argument is
        // gone.
        return [bytes](const QString &path) {
            writeTextFile(path, bytes);
            return true;
        };
    };
    const auto refusedAs = [](const lvxtest::RefusedFile &refused) {
        return [refused](const QString &path) { return refused.place(path, readcaps::stateFile, "[]"); };
    };
    const char *keptText = "could not be read and is left as it is";
    // The indexes depend on the order of refusedFiles: 0 is the pipe, 1 the link to a device and 2
    // the oversized file. The last row differs in kind: its history would parse, but it is reached
    // through a link, and the refusal says so.
    const Case cases[] = {
        {"a parse error", "assetlocks.json", withBytes("[{\"asset-name\": \"lib\", "), keptText},
        {"not an array", "assetlocks.json", withBytes(R"({"asset-name": "lib"})"), keptText},
        {"a named pipe", "assetlocks.json", refusedAs(lvxtest::refusedFiles[0]), keptText},
        {"a link to a device", "assetlocks.json", refusedAs(lvxtest::refusedFiles[1]), keptText},
        {"past the cap", "assetlocks.json", refusedAs(lvxtest::refusedFiles[2]), keptText},
        {"a legacy named pipe", "locking_commit.log", refusedAs(lvxtest::refusedFiles[0]), keptText},
        {"a link to a history outside", "assetlocks.json",
         [](const QString &path) {
             // The parent of the deps folder is the temporary root, so this is the user-locks.json
             // whose snapshot is taken below.
             const QString outside = QFileInfo(path).absolutePath() + "/../user-locks.json";
             writeTextFile(outside, historyJson({assetLock("lib", "release-v2.0.0")}));
             return QFile::link(outside, path);
         },
         "is a link"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir root;
        ASSERT_TRUE(root.isValid());
        const QDir deps(root.filePath("deps"));
        ASSERT_TRUE(QDir().mkpath(deps.path()));
        const QString path = deps.filePath(c.fileName);
        ASSERT_TRUE(c.place(path));
        const QByteArray before = historySnapshot(path);
        // Most rows have no such file and get the same "special" before and after. The link row
        // shows here that its target was not written through.
        const QByteArray outsideBefore = historySnapshot(root.filePath("user-locks.json"));

        QueryAPIErrorList errors;
        const auto manager = LatestLockMgr::create(QDir(root.path()), deps, db, errors);
        // Gives the manager an asset lock and an SDK lock to save, so that the refusal below is
        // not just a case of having nothing to write.
        manager->latestLock(lib, true);
        manager->setSdkLock(SdkIdentity("kit", Version(u"1.2"), SdkOrigin{QString(), 5}));
        // Drops what the load reported, so the lines counted below come from the write.
        errors.clear();
        EXPECT_FALSE(manager->writeHistory({lib}));
        const QStringList lines = errorLines(errors);
        EXPECT_EQ(lines.filter(c.writeError).size(), 1) << lines.join('\n').toStdString();
        EXPECT_EQ(historySnapshot(path), before);
        EXPECT_EQ(historySnapshot(root.filePath("user-locks.json")), outsideBefore);
        const QFileInfo history(deps.filePath("assetlocks.json"));
        // exists() follows links and is false for a dangling one, hence the second test. In the
        // legacy row the expectation turns around: no new history may appear beside the legacy
        // file that was refused.
        EXPECT_EQ(history.exists() || history.isSymLink(), QString(c.fileName) == "assetlocks.json");

        // Once the file is a history that reads, it is written again.
        QFile::remove(path);
        // The old entry is removed beforehand because opening it for writing would follow a link
        // to the file outside, or block on a pipe.
        writeTextFile(path, QString(c.fileName) == "assetlocks.json" ? historyJson({assetLock("lib", "release-v2.0.0")})
                                                                     : QByteArray("lib release-v2.0.0\n"));
        errors.clear();
        // A load that succeeds lifts the refusal for this manager, so the same object can write
        // again without being created anew.
        EXPECT_TRUE(manager->loadHistory()) << errorLines(errors).join('\n').toStdString();
        EXPECT_TRUE(manager->writeHistory({lib})) << errorLines(errors).join('\n').toStdString();
        // Holds for the legacy row too, where the write creates the new file from the lock read
        // out of the old one.
        EXPECT_TRUE(QFileInfo(deps.filePath("assetlocks.json")).isFile());
        EXPECT_EQ(historySnapshot(root.filePath("user-locks.json")), outsideBefore);
    }
}

// A deps folder that is a link leading out of its project names the user's
// own files: a history there is neither read (nor quoted in an error) nor
// written over, and the same files read as ever in a plain folder.
TEST(LatestLockMgr, AHistoryThroughAFolderLeadingOutIsNeverRead)
{
    const auto db = makeLockDb();
    const AssetRequestPtr lib = AssetRequest::create("https://h/lib.git", "latest-v2.X", "$$LOCAL$$/lib", false);
    struct Case
    {
        const char *name;
        const char *fileName;
        QByteArray bytes;
        bool reads; // in a plain deps folder
    };
    // The third row has a recognisable word in text that cannot be parsed. Through a link, the
    // sole error must be the one about the folder, so nothing of the content can show up in it.
    const Case cases[] = {
        {"a history", "assetlocks.json",
         historyJson({assetLock("lib", "release-v2.0.0"), sdkElement("kit", "1.0", "public")}), true},
        {"a legacy history", "locking_commit.log", "lib release-v2.0.0\n", true},
        {"a file that does not parse", "assetlocks.json", "[{\"asset-name\": \"secret-token\", ", false},
    };
    struct Link
    {
        const char *name;
        QString target; // the link's text
    };
    for (const Case &c : cases) {
        QTemporaryDir root;
        ASSERT_TRUE(root.isValid());
        const QString mine = root.filePath("mine");
        // Both links reach the same folder. A relative target is resolved from the folder that
        // holds the link, so "../mine" in proj leads to the mine folder beside proj.
        const Link links[] = {{"to a folder of the user's", mine}, {"up out of the project", "../mine"}};
        const QDir tree(root.filePath("proj"));
        const QDir deps(tree.filePath("deps"));
        // Creates the project folder but not deps, since that name has to be free for the link.
        ASSERT_TRUE(QDir().mkpath(tree.path()));
        writeTextFile(mine + "/" + c.fileName, c.bytes);
        for (const Link &link : links) {
            SCOPED_TRACE(std::string(c.name) + ", " + link.name);
            ASSERT_TRUE(QFile::link(link.target, deps.path()));
            QueryAPIErrorList errors;
            const auto manager = LatestLockMgr::create(tree, deps, db, errors);
            // Loads a second time after create(), and the refusal has to hold again.
            EXPECT_FALSE(manager->loadHistory());
            QStringList lines = errorLines(errors);
            // The same refusal of both loads is listed once.
            EXPECT_EQ(lines.size(), 1) << lines.join('\n').toStdString();
            EXPECT_EQ(lines.filter("leads out of " + tree.absolutePath() + " through a link").size(), 1)
                << lines.join('\n').toStdString();
            EXPECT_TRUE(manager->loadedLocks().isEmpty());
            EXPECT_FALSE(manager->sdkLock());

            // Locking in memory still goes on and gives the write something to save, which it then
            // has to refuse.
            manager->latestLock(lib, true);
            errors.clear();
            EXPECT_FALSE(manager->writeHistory({lib}));
            lines = errorLines(errors);
            EXPECT_EQ(lines.filter("leads out of " + tree.absolutePath()).size(), 1) << lines.join('\n').toStdString();
            EXPECT_EQ(historySnapshot(mine + "/" + c.fileName), c.bytes);
            // Hidden entries are listed too, so a temporary file left behind by the write would
            // also be noticed.
            EXPECT_EQ(QDir(mine).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                      QStringList{c.fileName});
            // Removes the link itself and not the folder behind it, which makes room for the next
            // link and finally for a real folder.
            ASSERT_TRUE(QFile::remove(deps.path()));
        }

        SCOPED_TRACE(std::string(c.name) + ", in a plain folder");
        // The counterpart: with the same bytes in a real deps folder the load depends on the
        // content alone, which ties the refusals above to the link.
        ASSERT_TRUE(QDir().mkpath(deps.path()));
        ASSERT_TRUE(QFile::copy(mine + "/" + c.fileName, deps.filePath(c.fileName)));
        QueryAPIErrorList errors;
        const auto manager = LatestLockMgr::create(tree, deps, db, errors);
        EXPECT_EQ(manager->loadHistory(), c.reads) << errorLines(errors).join('\n').toStdString();
        if (c.reads) {
            // Both file formats hold the same lock, so one expected text serves the two rows that
            // can be read.
            EXPECT_EQ(describeLocks(manager->loadedLocks()), "lib=release-v2.0.0");
        }
    }
}
