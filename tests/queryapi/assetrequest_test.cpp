// Asset requests: location texts, request files and their traversal checks,
// derived requests, manifest lookups and dependency resolution.
#include "queryapi/app/assetrequest.h"
#include "queryapi/app/assetrequestfiles.h"
#include "queryapi/manifestdb/manifestdbmaker.h"
#include "queryapi/queryapierror.h"
#include "queryapi/version.h"
#include "queryapi/wholefileread.h"
#include "support/queryapi/errorlines.h"
#include "support/queryapi/filesizelimit.h"
#include "support/queryapi/manifestbuilders.h"
#include "support/queryapi/manifestdbbuilders.h"
#include "support/queryapi/refusedfiles.h"
#include "support/queryapi/toolsfolder.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <QFile>
#include <QTemporaryDir>

using namespace varentek::lvx::lvxqueryapi;
using lvxtest::errorLines;
using lvxtest::writeTextFile;

namespace {

// The marker text keeps a file that cannot be opened apart from an empty one, so a comparison with
// an expected line fails visibly.
QByteArray requestFileText(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

// A database with a board that depends on a device database (global), a
// shared library, a local library and a version nobody describes.
std::shared_ptr<ManifestDbMaker> makeRequestDb()
{
    auto db = std::make_shared<ManifestDbMaker>(Version(u"5.50.0"));
    using lvxtest::GroupSpec;
    const auto board = lvxtest::makeBspGroup(
        GroupSpec().withId("board-id").withUri("https://example.com/repos/TARGET_BOARD.git"));
    lvxtest::addBspItem(board, lvxtest::commitSpec("release-v1.0.0"));
    db->addGroup(board, 2);
    // The device database sets a library type and no default location. That is enough for its
    // dependency to come out as global (kind 2), while the two libraries below get their kind from
    // the default location: 1 for shared, 0 for local.
    const auto deviceDb = lvxtest::makeLibGroup(
        GroupSpec().withId("devicedb-id").withUri("https://example.com/repos/devicedb.git").withLibType(1));
    lvxtest::ItemSpec prefixed = lvxtest::commitSpec("release-v2.0.0");
    // The prefix becomes the leading folder of the path: "dbs" with "devicedb" and
    // "release-v2.0.0" gives dbs/devicedb/release-v2.0.0 for a global request.
    prefixed.prefix = "dbs";
    lvxtest::addLibItem(deviceDb, prefixed);
    db->addGroup(deviceDb, 2);
    const auto shared = lvxtest::makeLibGroup(
        GroupSpec().withId("shared-id").withUri("https://example.com/repos/shared-lib").withDefaultLocation(1));
    lvxtest::addLibItem(shared, lvxtest::commitSpec("release-v1.2.0"));
    db->addGroup(shared, 2);
    const auto local = lvxtest::makeLibGroup(
        GroupSpec().withId("local-id").withUri("techpack://packs/local-lib").withDefaultLocation(0));
    lvxtest::addLibItem(local, lvxtest::commitSpec("release-v3.0.0"));
    db->addGroup(local, 2);
    const ItemKeyPair boardKey{"board-id", "release-v1.0.0"};
    db->addDependency(boardKey, {"devicedb-id", "release-v2.0.0"});
    db->addDependency(boardKey, {"shared-id", "release-v1.2.0"});
    db->addDependency(boardKey, {"local-id", "release-v3.0.0"});
    // The group "local-id" exists but holds no such version. Resolving the board must report this
    // one dependency and still return the other three.
    db->addDependency(boardKey, {"local-id", "release-v9.9.9"});
    return db;
}

// Joins repository name, commit, location kind, path and directness with '|', so a table row can
// state a whole request as one text. The asset name and the source file are left out and checked
// separately where they matter.
QString describeRequest(const AssetRequest &request)
{
    return QStringLiteral("%1|%2|%3|%4|%5")
        .arg(request.repoName(), request.commit(), QString::number(request.locationKind()), request.path(),
             request.dependencyType() ? QStringLiteral("direct") : QStringLiteral("indirect"));
}

} // namespace

// Each row writes one request file and reads it back. The location must lie strictly below the
// base its macro names: "$$LOCAL$$/lib/.." comes back to the base itself and is refused just like
// "$$LOCAL$$/../../x", which climbs out of it. A project path without a macro has no such limit
// and may start with "..".
TEST(AssetRequestFile, ReadsOneLineAndRefusesWhatLeavesItsFolder)
{
    struct Case
    {
        const char *name;
        QByteArray text;
        QString expected; // "name|kind|path" or the error line with %1 for the file
    };
    const Case cases[] = {
        {"local", "https://h/r/lib.git#release-v1.0.0#$$LOCAL$$/lib", "lib|0|lib"},
        {"blank lines and CR around", "\n  \r\nhttps://h/lib#t#$$LOCAL$$/libs/lib\r\n\n", "lib|0|libs/lib"},
        {"shared needs repository and commit", "https://h/lib#t#$$ASSET_REPO$$/lib",
         "ERROR:error creating asset request from file '%1' - location is not valid: '$$ASSET_REPO$$/lib'"},
        {"shared", "https://h/lib#tag1#$$ASSET_REPO$$/lib/tag1", "lib|1|lib/tag1"},
        {"global with prefix", "https://h/db#tag#$$GLOBAL$$/dbs/db/tag", "db|2|dbs/db/tag"},
        {"absolute keeps its slash", "https://h/lib#t#$$ABSOLUTE$$/opt/lib", "lib|3|/opt/lib"},
        {"project path unchanged", "https://h/lib#t#libs/lib", "lib|4|libs/lib"},
        {"project path with slash", "https://h/lib#t#/libs/lib", "lib|4|/libs/lib"},
        {"project path may leave the project", "https://h/lib#t#../shared/lib", "lib|4|../shared/lib"},
        {"local macro alone", "https://h/lib#t#$$LOCAL$$", "LOCAL|0|LOCAL"},
        {"lvx name holding a slash", "lvx://a/b#t#$$LOCAL$$/b", "b|0|b"},
        {"empty location",
         "https://h/lib#t#", "ERROR:error creating asset request from file '%1' - location is not valid: ''"},
        {"local parent", "https://h/lib#t#$$LOCAL$$/..",
         "ERROR:error creating asset request from file '%1' - location is not valid: '$$LOCAL$$/..'"},
        {"local escaping path", "https://h/x#t#$$LOCAL$$/../../x",
         "ERROR:error creating asset request from file '%1' - location is not valid: '$$LOCAL$$/../../x'"},
        {"shared escaping path", "https://h/x#tag#$$ASSET_REPO$$/../x/tag",
         "ERROR:error creating asset request from file '%1' - location is not valid: '$$ASSET_REPO$$/../x/tag'"},
        {"shared commit climbing out", "https://h/lib#../../x#$$ASSET_REPO$$/lib/../../x",
         "ERROR:error creating asset request from file '%1' - location is not valid: "
         "'$$ASSET_REPO$$/lib/../../x'"},
        {"global commit climbing out", "https://h/lib#../../x#$$GLOBAL$$/p/lib/../../../x/y",
         "ERROR:error creating asset request from file '%1' - location is not valid: "
         "'$$GLOBAL$$/p/lib/../../../x/y'"},
        {"local base itself", "https://h/lib#t#$$LOCAL$$/lib/..",
         "ERROR:error creating asset request from file '%1' - location is not valid: '$$LOCAL$$/lib/..'"},
        {"two parts", "https://h/lib#t",
         "ERROR:error creating asset request from file '%1' - expected three parts separated by the '#' "
         "character"},
        {"four parts", "https://h/lib#t#$$LOCAL$$/lib#x",
         "ERROR:error creating asset request from file '%1' - expected three parts separated by the '#' "
         "character"},
        {"bad URL", "http://[::1#t#$$LOCAL$$/lib",
         "ERROR:error creating asset request from file '%1' - the first part of the url, 'http://[::1' is not a "
         "valid URI"},
        {"two lines", "a#b#c\nd#e#f", "ERROR:LVX file '%1' contains more than a single line of information"},
        {"blank", " \n\n", "ERROR:LVX file '%1' is an empty file"},
    };
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.filePath("case.lvx");
        writeTextFile(path, c.text);
        QueryAPIErrorList errors;
        // The second argument does not come from the file. It is what dependencyType() returns
        // later, which is why the readable rows expect true.
        const AssetRequestPtr request = readLvxFile(path, true, errors);
        // A refused file must give no request and exactly one error line, so a reader that reports
        // a fault and then goes on parsing fails here.
        if (c.expected.startsWith("ERROR:")) {
            EXPECT_FALSE(request);
            EXPECT_EQ(errorLines(errors), QStringList{c.expected.arg(path)});
            continue;
        }
        ASSERT_TRUE(request) << errorLines(errors).join('\n').toStdString();
        EXPECT_EQ(QStringLiteral("%1|%2|%3").arg(request->repoName()).arg(request->locationKind()).arg(request->path()),
                  c.expected);
        EXPECT_EQ(request->assetName(), request->repoName());
        EXPECT_EQ(request->sourceFile(), path);
        EXPECT_TRUE(request->dependencyType());
        EXPECT_TRUE(errors.isEmpty());
    }

    QueryAPIErrorList errors;
    // A file that is not there ends in the same way as a malformed one: a null request and one
    // error, with the full path in the text.
    EXPECT_FALSE(readLvxFile(dir.filePath("missing.lvx"), false, errors));
    EXPECT_EQ(errorLines(errors),
              QStringList{QStringLiteral("ERROR:cannot open LVX file '%1' for reading").arg(dir.filePath("missing.lvx"))});
}

// Request files come with a project: one that is not a regular file, or is
// too large, is refused by name.
TEST(AssetRequestFile, RefusedFilesAreNamed)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath("lib.lvx");
    // Every kind of refused file is placed at the same path under the same size cap, and the
    // expected error is built from that path and cap. The text offered is a valid request line, so
    // the refusal comes from the file and not from its content.
    for (const lvxtest::RefusedFile &refused : lvxtest::refusedFiles) {
        SCOPED_TRACE(refused.name);
        ASSERT_TRUE(refused.place(path, readcaps::argumentText, "https://h/lib#t#$$LOCAL$$/lib\n"));
        QueryAPIErrorList errors;
        EXPECT_FALSE(readLvxFile(path, false, errors));
        EXPECT_EQ(errorLines(errors), QStringList{"ERROR:" + refused.error(path, readcaps::argumentText)});
    }
    // The last refused file is removed first, so the write makes an ordinary file. With the same
    // path and the same line now accepted, the refusals above cannot be due to either of them.
    QFile::remove(path);
    writeTextFile(path, "https://h/lib#t#$$LOCAL$$/lib\n");
    QueryAPIErrorList errors;
    EXPECT_TRUE(readLvxFile(path, false, errors));
    EXPECT_TRUE(errors.isEmpty());
}

// Covers the round trip from request to file and back. The line has no place for directness, so
// the first row is written as direct and read back as indirect, because the reader is called with
// false.
TEST(AssetRequestFile, WritesWholeLinesThatReadBack)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const auto db = makeRequestDb();
    struct Case
    {
        const char *name;
        AssetRequest request;
        // File kind 0 gives the suffix ".lvx" and 1 gives ".lvxx". It is independent of the
        // location kind inside the request.
        int fileKind;
        QString fileName;
        QByteArray line;
        QString readBack; // repo|commit|kind|path|direct
    };
    // Leading slashes are treated by kind. A project path gains one when written, so "libs/lib"
    // becomes "/libs/lib" and keeps it when read. A shared path loses it in the request, and the
    // writer puts one slash after the macro. A techpack URL that the database knows is replaced by
    // "lvx:" and the group id, and the name still reads back as "local-lib" because it comes from
    // the location.
    const Case cases[] = {
        {"project kind gets a slash", AssetRequest(QUrl("https://h/r/lib.git"), "t", "lib", 4, "libs/lib", true),
         0, "lib.lvx", "https://h/r/lib.git#t#/libs/lib\n", "lib|t|4|/libs/lib|indirect"},
        {"shared", AssetRequest(QUrl("https://h/r/lib"), "release-v1.0.0", "lib", 1, "/p/lib/release-v1.0.0", false),
         1, "lib.lvxx", "https://h/r/lib#release-v1.0.0#$$ASSET_REPO$$/p/lib/release-v1.0.0\n",
         "lib|release-v1.0.0|1|p/lib/release-v1.0.0|indirect"},
        {"techpack URL becomes the group id",
         AssetRequest(QUrl("techpack://packs/local-lib"), "release-v3.0.0", "local-lib", 0, "local-lib", true), 1,
         "local-lib.lvxx", "lvx:local-id#release-v3.0.0#$$LOCAL$$/local-lib\n",
         "local-lib|release-v3.0.0|0|local-lib|indirect"},
        {"techpack URL unknown to the database stays",
         AssetRequest(QUrl("techpack://packs/other"), "t", "other", 0, "other", true), 1, "other.lvxx",
         "techpack://packs/other#t#$$LOCAL$$/other\n", "other|t|0|other|indirect"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QueryAPIErrorList errors;
        // Neither "deep" nor "deep/deps" exists before the first row, so the writer has to create
        // missing folders over more than one level.
        const QDir target(dir.filePath("deep/deps"));
        ASSERT_TRUE(writeLvxFile(c.request, *db, QDir(dir.path()), target, c.fileKind, errors)) << errorLines(errors).join('\n').toStdString();
        const QString path = target.filePath(c.fileName);
        EXPECT_EQ(requestFileText(path), c.line);
        const AssetRequestPtr back = readLvxFile(path, false, errors);
        ASSERT_TRUE(back);
        EXPECT_EQ(describeRequest(*back), c.readBack);
        EXPECT_TRUE(errors.isEmpty());
        // The deleter is given no file name. It works the name out from the request and the file
        // kind, so this also checks that it agrees with the writer.
        EXPECT_TRUE(AssetRequest::deleteFile(c.request, target, target, c.fileKind, errors));
        EXPECT_FALSE(QFile::exists(path));
    }
}

// Each round reads the file that the round before wrote. A small slip, such as a slash added per
// rewrite or an old commit left in the path, would add up over the rounds and break the
// comparison.
TEST(AssetRequestFile, RepinnedRequestsKeepTheirLineOverRewrites)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const auto db = makeRequestDb();
    struct Case
    {
        const char *name;
        // Both places of %1 are filled by a single arg() call. The shared line names the commit
        // twice, as its second part and as the last folder of the location, and the two must
        // change together.
        QString line; // %1: the commit
    };
    const Case cases[] = {
        {"project", "https://h/r/lib#%1#/libs/lib\n"},
        {"absolute", "https://h/r/lib#%1#$$ABSOLUTE$$/opt/lib\n"},
        {"shared", "https://h/r/lib#%1#$$ASSET_REPO$$/p/lib/%1\n"},
        {"local", "https://h/r/lib#%1#$$LOCAL$$/libs/lib\n"},
    };
    const QStringList commits{"release-v1.0.0", "release-v1.1.0", "release-v1.2.0", "release-v1.3.0"};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QDir target(dir.filePath(c.name));
        const QString path = target.filePath("lib.lvxx");
        writeTextFile(path, c.line.arg(commits.first()).toUtf8());
        // The first commit is already in the file written above, so the loop starts at the second
        // and makes three rewrites.
        for (const QString &commit : commits.mid(1)) {
            SCOPED_TRACE(commit.toStdString());
            QueryAPIErrorList errors;
            const AssetRequestPtr read = readLvxFile(path, false, errors);
            ASSERT_TRUE(read) << errorLines(errors).join('\n').toStdString();
            // An empty URL argument keeps the URL of the request. For the shared row the path
            // follows the commit: p/lib/release-v1.0.0 becomes p/lib/release-v1.1.0.
            ASSERT_TRUE(writeLvxFile(*AssetRequest::withCommit(*read, {}, commit), *db, QDir(dir.path()), target, 1, errors));
            EXPECT_EQ(QString::fromUtf8(requestFileText(path)), c.line.arg(commit));
        }
    }
}

// The writer, the path resolver and the deleter must agree on what they refuse. Were one of them
// more lenient, a request could be written to, resolved to or deleted from a place that the others
// reject.
TEST(AssetRequestFile, WriterAndDeleterRefuseUnsafeNamesAndKeepOldContent)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const auto db = makeRequestDb();
    const QDir deps(dir.filePath("deps"));
    // The repository name of an "lvx:" URL is the text of its fragment.
    QUrl evilLvx("lvx:../evil");
    evilLvx.setFragment("lvx:../evil");
    struct Case
    {
        const char *name;
        AssetRequest request;
        QString fileName;
    };
    // The rows leave the folder by three routes: the repository name that forms the file name, the
    // local path, and a shared path whose commit part climbs out.
    const Case cases[] = {
        {"lvx name holding a path", AssetRequest(evilLvx, "t", "evil", 3, "/abs", true), "../evil.lvx"},
        {"local path leaving the libs", AssetRequest(QUrl("https://h/lib"), "t", "lib", 0, "../../lib", true),
         "lib.lvx"},
        {"shared commit leaving the base",
         AssetRequest(QUrl("https://h/lib"), "../../../x", "lib", 1, "lib/../../../x", true), "lib.lvx"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const AssetRequest &request = c.request;
        QueryAPIErrorList errors;
        EXPECT_FALSE(writeLvxFile(request, *db, QDir(dir.path()), deps, 0, errors));
        // The expected path is joined by hand and not cleaned, so "../evil.lvx" stays visible in
        // the message.
        EXPECT_EQ(errorLines(errors),
                  QStringList{"ERROR:cannot create lvx file '" + deps.absolutePath() + "/" + c.fileName + "'"});
        EXPECT_FALSE(QFile::exists(deps.absoluteFilePath(c.fileName)));
        // The first row is refused here as well, although its location is a plain absolute path.
        // The repository name therefore counts for the resolver too, not just the path.
        EXPECT_EQ(request.resolvePath(QDir("/p"), QDir("/p/libs"), QDir("/shared"), QDir("/global")), QString());
        errors.clear();
        EXPECT_FALSE(AssetRequest::deleteFile(request, deps, deps, 0, errors));
        EXPECT_EQ(errors.size(), 1);
    }

    // A write that fails part-way leaves the former file as it was.
    const AssetRequest good(QUrl("https://h/lib"), "t", "lib", 0, "lib", true);
    QueryAPIErrorList errors;
    ASSERT_TRUE(writeLvxFile(good, *db, QDir(dir.path()), deps, 0, errors));
    const QByteArray before = requestFileText(deps.filePath("lib.lvx"));
    // The host path makes this line longer than 200 bytes, far over the limit of 16 set below, so
    // the write cannot complete. The request has the same repository name as the good one and so
    // aims at the same file.
    const AssetRequest longer(QUrl("https://h/" + QString(200, 'x') + "/lib"), "t", "lib", 0, "lib", true);
    {
        // The limit lives in its own block and ends with it, so the later writes of this test are
        // not cut short. It is asserted as set because without it the write would succeed and
        // replace the file.
        lvxtest::FileSizeLimit limit(16);
        ASSERT_TRUE(limit.isSet());
        EXPECT_FALSE(writeLvxFile(longer, *db, QDir(dir.path()), deps, 0, errors));
    }
    // The failure says why.
    EXPECT_EQ(errorLines(errors), (QStringList{"ERROR:cannot create lvx file '" + deps.absoluteFilePath("lib.lvx") + "'",
                                               "ERROR:" + deps.absoluteFilePath("lib.lvx") + ": File too large"}));
    EXPECT_EQ(requestFileText(deps.filePath("lib.lvx")), before);

    // A folder that cannot be made: its place is taken by a file.
    errors.clear();
    // "blocked" is a regular file, so no folder can be made below it. The second error names
    // "blocked" itself, the part of the path that stands in the way, and not the folder that was
    // asked for.
    writeTextFile(dir.filePath("blocked"), "file");
    EXPECT_FALSE(writeLvxFile(good, *db, QDir(dir.path()), QDir(dir.filePath("blocked/deps")), 0, errors));
    EXPECT_EQ(errorLines(errors),
              (QStringList{"ERROR:cannot create libs folder '" + QDir(dir.filePath("blocked/deps")).absolutePath() + "'",
                           "ERROR:" + QDir(dir.filePath("blocked")).absolutePath()
                               + ": something other than a folder stands there"}));
}

// The source of the repository name depends on how a request is made. create() takes it from the
// location, so "other.git" at "$$LOCAL$$/lib" is named "lib". The constructor takes it from the
// URL, dropping a trailing slash and ".git", and ignores the asset name "asset" for this purpose.
TEST(AssetRequest, NamesFromLocationsUrlsAndItems)
{
    const auto db = makeRequestDb();
    struct Case
    {
        const char *name;
        AssetRequestPtr request;
        QString expected;
    };
    // The group holds one version, so the first sorted item is release-v2.0.0 with the prefix
    // "dbs".
    const auto deviceDb = db->getGroup("devicedb-id")->sortedItems().first();
    // One item gives a different path for each kind: dbs/devicedb/release-v2.0.0 when global,
    // dbs/devicedb without the commit when local, and an empty path for the project kind. With
    // fromItemAt the given path is taken as it is, and the request becomes absolute and indirect.
    const Case cases[] = {
        {"from a location: name from the location",
         AssetRequest::create("https://h/other.git///", "t", "$$LOCAL$$/lib", true), "lib|t|0|lib|direct"},
        {"lvx URL keeps its id", AssetRequest::create("lvx://devicedb-id", "t", "$$GLOBAL$$/devicedb/t", false),
         "devicedb|t|2|devicedb/t|indirect"},
        {"invalid location", AssetRequest::create("https://h/x", "t", "$$ASSET_REPO$$/x", true), QString()},
        {"from parts: name from the URL",
         std::make_shared<AssetRequest>(QUrl("https://h/r/lib.git/"), "t", "asset", 0, "/lib", true),
         "lib|t|0|lib|direct"},
        {"absolute keeps its leading slash",
         std::make_shared<AssetRequest>(QUrl("https://h/lib"), "t", "lib", 3, "/opt/lib", true),
         "lib|t|3|/opt/lib|direct"},
        {"item, global, with prefix", AssetRequest::fromItem(*deviceDb, 2, false),
         "devicedb|release-v2.0.0|2|dbs/devicedb/release-v2.0.0|indirect"},
        {"item, local", AssetRequest::fromItem(*deviceDb, 0, true), "devicedb|release-v2.0.0|0|dbs/devicedb|direct"},
        {"item, project kind has no path", AssetRequest::fromItem(*deviceDb, 4, true),
         "devicedb|release-v2.0.0|4||direct"},
        {"item at a path", AssetRequest::fromItemAt(*deviceDb, "/x/y"), "devicedb|release-v2.0.0|3|/x/y|indirect"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // An invalid location makes create() return null, which is shown as an empty text. A real
        // request cannot be mistaken for it, because its description contains the separators.
        EXPECT_EQ(c.request ? describeRequest(*c.request) : QString(), c.expected);
    }
    const auto lvx = AssetRequest::create("lvx:devicedb-id", "release-v2.0.0", "$$GLOBAL$$/devicedb/t", false);
    // An "lvx:" URL carries a group id, and the real repository URL comes from the database.
    // Without a database the request falls back to its own URL, so callers get a usable value
    // either way.
    EXPECT_EQ(lvx->resolvedUrl(db), QUrl("https://example.com/repos/devicedb.git"));
    EXPECT_EQ(lvx->manifestGroup(db)->id(), "devicedb-id");
    EXPECT_EQ(lvx->resolvedUrl(nullptr), lvx->url());
    EXPECT_EQ(lvx->lvxLine(*db), "lvx:devicedb-id#release-v2.0.0#$$GLOBAL$$/devicedb/t");
    // The host and path of this URL differ from the group's URI, yet the item is found, so the
    // lookup does not depend on the full URL. The commit does have to match: an unlisted one gives
    // null.
    const auto byName = AssetRequest::create("https://h/devicedb", "release-v2.0.0", "$$LOCAL$$/devicedb", true);
    ASSERT_TRUE(byName->manifestItem(*db));
    EXPECT_EQ(byName->manifestItem(*db)->commit(), "release-v2.0.0");
    EXPECT_FALSE(AssetRequest::withCommit(*byName, {}, "release-v9.0.0")->manifestItem(*db));

    // The repository name and the asset name differ here on purpose. The target name is the
    // repository name without "TARGET_", while the label is built from the asset name.
    const AssetRequest board(QUrl("https://h/TARGET_BOARD"), "t", "Board", 0, "TARGET_BOARD", true);
    EXPECT_TRUE(board.isBsp());
    EXPECT_EQ(board.targetName(), "BOARD");
    EXPECT_EQ(board.label(), "Board version t");
    EXPECT_EQ(lvxFileSuffix(0), ".lvx");
    // A file kind other than 0 gets the longer suffix, even a number such as 7 that the tests use
    // nowhere else. An unknown location kind, in contrast, has an empty name.
    EXPECT_EQ(lvxFileSuffix(7), ".lvxx");
    EXPECT_EQ(AssetRequest::locationKindName(1), "shared");
    EXPECT_EQ(AssetRequest::locationKindName(5), "");
}

// Shared and global paths end in the commit and local ones do not, so changing the kind may add or
// remove the last folder. From local to shared, p/lib becomes p/lib/release-v1.0.0; from global to
// local that folder is dropped again.
TEST(AssetRequest, DerivedRequestsRewriteOnlyWhatTheirKindCarries)
{
    const AssetRequest shared(QUrl("https://h/lib"), "release-v1.0.0", "Lib", 1, "p/lib/release-v1.0.0", false);
    const AssetRequest global(QUrl("https://h/lib"), "release-v1.0.0", "Lib", 2, "p/lib/release-v1.0.0", false);
    const AssetRequest local(QUrl("https://h/lib"), "release-v1.0.0", "Lib", 0, "p/lib", true);
    struct Case
    {
        const char *name;
        AssetRequestPtr request;
        QString expected;
    };
    // A new commit rewrites the path of a shared request but not of a global one, which goes on
    // pointing at the release-v1.0.0 folder. A new URL changes the repository name to "other" and
    // leaves the path alone.
    const Case cases[] = {
        {"shared path follows the commit", AssetRequest::withCommit(shared, {}, "release-v2.0.0"),
         "lib|release-v2.0.0|1|p/lib/release-v2.0.0|indirect"},
        {"global path keeps the old commit", AssetRequest::withCommit(global, {}, "release-v2.0.0"),
         "lib|release-v2.0.0|2|p/lib/release-v1.0.0|indirect"},
        {"new URL, same commit", AssetRequest::withCommit(shared, "https://h/other/", {}),
         "other|release-v1.0.0|1|p/lib/release-v1.0.0|indirect"},
        {"local to shared appends the commit", AssetRequest::withLocationKind(local, 1),
         "lib|release-v1.0.0|1|p/lib/release-v1.0.0|direct"},
        {"shared to global keeps the path", AssetRequest::withLocationKind(shared, 2),
         "lib|release-v1.0.0|2|p/lib/release-v1.0.0|indirect"},
        {"global to local drops the commit", AssetRequest::withLocationKind(global, 0),
         "lib|release-v1.0.0|0|p/lib|indirect"},
        {"local to project keeps the path", AssetRequest::withLocationKind(local, 4),
         "lib|release-v1.0.0|4|p/lib|direct"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(describeRequest(*c.request), c.expected);
        // The asset name is carried over in every row, even where a new URL changes the repository
        // name.
        EXPECT_EQ(c.request->assetName(), "Lib");
    }
    // Converting to shared twice must not append the commit twice.
    EXPECT_EQ(describeRequest(*AssetRequest::withLocationKind(*AssetRequest::withLocationKind(local, 1), 1)),
              "lib|release-v1.0.0|1|p/lib/release-v1.0.0|direct");
    EXPECT_EQ(shared, *shared.clone());
    EXPECT_NE(shared, global);
    // The two requests differ in URL host, asset name and path and are still equal, so equality is
    // no proof that they lie in the same place. The comparison before this one shows that the
    // location kind does count.
    EXPECT_EQ(shared, AssetRequest(QUrl("https://x/lib"), "release-v1.0.0", "Other", 1, "elsewhere", false));
}

// A refused or unknown location gives an empty text, so a caller has to test for that before using
// the result as a path.
TEST(AssetRequest, ResolvesPathsInsideTheirBaseOnly)
{
    // The test creates none of these folders, so the results rest on the path text and not on what
    // is on disk.
    const QDir project("/work/app/proj"), libs("/work/app/proj/libs"), shared("/ws/shared"), global("/g");
    struct Case
    {
        const char *name;
        int kind;
        QString path;
        QString expected;
    };
    // "../lib" under the libs folder would be /work/app/proj/lib, and "lib/../../t" under the
    // shared folder would be /ws/t; both lie outside their base and give an empty text. The
    // project kind may leave its folder, and its ".." is kept in the result.
    const Case cases[] = {
        {"local", 0, "lib", "/work/app/proj/libs/lib"},
        {"shared", 1, "lib/t", "/ws/shared/lib/t"},
        {"global", 2, "p/lib/t", "/g/p/lib/t"},
        {"absolute unchanged", 3, "/opt/lib", "/opt/lib"},
        {"project", 4, "../other/lib", "/work/app/proj/../other/lib"},
        {"unknown kind", 7, "lib", ""},
        {"local leaving", 0, "../lib", ""},
        {"shared leaving", 1, "lib/../../t", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const AssetRequest request(QUrl("https://h/lib"), "t", "lib", c.kind, c.path, true);
        EXPECT_EQ(request.resolvePath(project, libs, shared, global), c.expected);
    }
    // Parent folder and folder name are the two halves of the resolved path
    // /work/app/proj/libs/sub/lib.
    const AssetRequest local(QUrl("https://h/lib"), "t", "lib", 0, "sub/lib", true);
    EXPECT_EQ(local.resolveParentPath(project, libs, shared, global), "/work/app/proj/libs/sub");
    EXPECT_EQ(local.resolveDirName(project, libs, shared, global), "lib");
}

// Dependencies come back in the order in which the database received them. The one that cannot be
// found is left out and reported, and it does not stop the others.
TEST(AssetRequest, ResolvesDirectDependenciesByKind)
{
    const auto db = makeRequestDb();
    const auto board = AssetRequest::create("https://example.com/repos/TARGET_BOARD.git", "release-v1.0.0",
                                            "$$LOCAL$$/TARGET_BOARD", true);
    ASSERT_TRUE(board);
    QueryAPIErrorList errors;
    QStringList found;
    for (const AssetRequestPtr &dependency : board->resolveDependencies(db, errors))
        found.append(describeRequest(*dependency));
    // The names come from the URIs and not from the group ids: "shared-id" gives "shared-lib".
    // Global and shared paths end in the commit, the local one does not. The dependencies are
    // indirect, although the board itself is direct.
    EXPECT_EQ(found, (QStringList{"devicedb|release-v2.0.0|2|dbs/devicedb/release-v2.0.0|indirect",
                                  "shared-lib|release-v1.2.0|1|shared-lib/release-v1.2.0|indirect",
                                  "local-lib|release-v3.0.0|0|local-lib|indirect"}));
    EXPECT_EQ(errorLines(errors),
              QStringList{"ERROR:Cannot find dependency 'local-id (release-v9.9.9)' required by 'board-id "
                          "(release-v1.0.0)'."});

    errors.clear();
    // A board version that the database does not list, or no database at all, gives an empty list
    // and no error. An empty result therefore does not show that the board has no dependencies.
    EXPECT_TRUE(AssetRequest::withCommit(*board, {}, "release-v7.0.0")->resolveDependencies(db, errors).isEmpty());
    EXPECT_TRUE(board->resolveDependencies(nullptr, errors).isEmpty());
    EXPECT_TRUE(errors.isEmpty());
}

// The good request and the one with the odd file name must both be found, while two links, one to
// a folder and one to a file, must be left alone.
TEST(AssetRequestFile, ScanReadsRawNamesAndEntersNoLink)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    writeTextFile(dir.filePath("deps/b.lvxx"), "https://h/b#t#$$LOCAL$$/b\n");
    // Unreadable requests beside the folder: read through a link, they would fail the scan.
    writeTextFile(dir.filePath("user/bad.lvxx"), "x#y");
    // The link to the folder and the link to the file are separate cases: the scan could avoid
    // entering linked folders and still open a linked file.
    ASSERT_TRUE(QFile::link(dir.filePath("user"), dir.filePath("deps/linked")));
    ASSERT_TRUE(QFile::link(dir.filePath("user/bad.lvxx"), dir.filePath("deps/link.lvxx")));
    // A name from an older archive that is no UTF-8.
    const QByteArray latin1 = QFile::encodeName(dir.filePath("deps")) + "/caf\xe9.lvxx";
    const int descriptor = ::open(latin1.constData(), O_CREAT | O_WRONLY, 0600);
    ASSERT_GE(descriptor, 0);
    const QByteArray line = "https://h/c#t#$$LOCAL$$/c\n";
    ASSERT_EQ(::write(descriptor, line.constData(), size_t(line.size())), line.size());
    ::close(descriptor);

    AssetRequestList requests;
    QueryAPIErrorList errors;
    ASSERT_TRUE(scanLvxxFiles(QDir(dir.filePath("deps")), requests, errors)) << errorLines(errors).join('\n').toStdString();
    QStringList found;
    for (const auto &request : requests)
        found.append(describeRequest(*request));
    // The second request is named "c" after its location, so the unusual file name has no effect
    // on the result.
    EXPECT_EQ(found, (QStringList{"b|t|0|b|indirect", "c|t|0|c|indirect"}));
}

// The scan's entries are counted over all its folders: a tree of as many as
// its bound is read whole, one more fails the scan naming the folder and
// the bound. (Its depth bound is in outsidetreedepth_test.cpp.)
TEST(AssetRequestFile, ScanStopsPastItsEntryBound)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString deps = dir.filePath("deps");
    // Seven entries: a.lvxx, sub; sub/b.lvxx, sub/notes.txt, sub/deeper;
    // sub/deeper/c.lvxx, sub/deeper/empty.
    writeTextFile(deps + "/a.lvxx", "https://h/a#t#$$LOCAL$$/a\n");
    writeTextFile(deps + "/sub/b.lvxx", "https://h/b#t#$$LOCAL$$/b\n");
    writeTextFile(deps + "/sub/notes.txt", "not read");
    writeTextFile(deps + "/sub/deeper/c.lvxx", "https://h/c#t#$$LOCAL$$/c\n");
    ASSERT_TRUE(QDir().mkpath(deps + "/sub/deeper/empty"));
    struct Case
    {
        qsizetype limit;
        bool read;
    };
    // With a bound of 7 the seventh entry is still allowed; with 6 it is one too many. A bound of
    // 1 is already passed in the top folder, which has two entries.
    for (const Case &c : {Case{7, true}, Case{6, false}, Case{1, false}}) {
        SCOPED_TRACE(c.limit);
        AssetRequestList requests;
        QueryAPIErrorList errors;
        EXPECT_EQ(scanLvxxFiles(QDir(deps), requests, errors, c.limit), c.read);
        // A scan that stops leaves the list empty, even if it had met a request before reaching
        // the bound. Callers do not get a part of the tree by mistake.
        EXPECT_EQ(requests.size(), c.read ? 3 : 0);
        // The message names the folder the scan was started on, whichever subfolder the bound was
        // passed in.
        const QStringList expected
            = c.read ? QStringList()
                     : QStringList{QStringLiteral("ERROR:%1: more than %2 entries to look through for request files")
                                       .arg(deps)
                                       .arg(c.limit)};
        EXPECT_EQ(errorLines(errors), expected);
    }
}

// The scan goes into subfolders and reads hidden files, such as ".a.lvxx". The two files with the
// same request for "a" give one entry, and "notes.lvx" is skipped because of its suffix; its text
// would otherwise have been an error.
TEST(AssetRequestFile, ScanKeepsOneRequestPerAssetOrFailsWhole)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    writeTextFile(dir.filePath("deps/b.lvxx"), "https://h/b#t#$$LOCAL$$/b\n");
    writeTextFile(dir.filePath("deps/sub/.a.lvxx"), "https://h/a#t1#$$LOCAL$$/a\n");
    writeTextFile(dir.filePath("deps/sub/again.lvxx"), "https://h/a#t1#$$LOCAL$$/a\n");
    writeTextFile(dir.filePath("deps/notes.lvx"), "not read");
    AssetRequestList requests;
    QueryAPIErrorList errors;
    ASSERT_TRUE(scanLvxxFiles(QDir(dir.filePath("deps")), requests, errors));
    QStringList found;
    for (const auto &request : requests)
        found.append(describeRequest(*request));
    EXPECT_EQ(found, (QStringList{"a|t1|0|a|indirect", "b|t|0|b|indirect"}));

    // This variant hands out pointers to constant requests but must come to the same two.
    QList<std::shared_ptr<const AssetRequest>> shared;
    EXPECT_TRUE(readLvxxRequests(QDir(dir.filePath("deps")), shared, errors));
    EXPECT_EQ(shared.size(), 2);

    writeTextFile(dir.filePath("deps/bad1.lvxx"), "");
    writeTextFile(dir.filePath("deps/sub/bad2.lvxx"), "x#y");
    // Both bad files are reported, one empty and one with two parts, so the scan goes on after the
    // first failure. The list still holds the two requests of the earlier scan when it is passed
    // in, and the failed scan has to clear it.
    EXPECT_FALSE(scanLvxxFiles(QDir(dir.filePath("deps")), requests, errors));
    EXPECT_TRUE(requests.isEmpty());
    EXPECT_EQ(errors.errorCount(), 2);
}
