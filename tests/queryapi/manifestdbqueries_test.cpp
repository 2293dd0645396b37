/*
 * Checks which groups and versions the ManifestDb queries return from a ManifestDbMaker filled
 * with small hand-built groups. The central split is between stored queries, which show what the
 * database holds, and filtered ones, which leave out versions that the tools version cannot use
 * and answer with copies. Groups normally go in through addQuietly, so a merge conflict fails
 * there and not later in a query. Other tests cover lookup by repository, kit and capability,
 * where the order of groups decides which duplicate wins.
 */
#include "queryapi/manifestdb/bspitem.h"
#include "queryapi/manifestdb/libitem.h"
#include "queryapi/manifestdb/manifestdbmaker.h"
#include "queryapi/queryapierror.h"
#include "queryapi/version.h"
#include "support/queryapi/errorlines.h"
#include "support/queryapi/manifestbuilders.h"
#include "support/queryapi/manifestdbbuilders.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace varentek::lvx::lvxqueryapi;
using lvxtest::DbGroup;
using lvxtest::GroupKind;
using lvxtest::GroupSpec;
using lvxtest::ItemSpec;

namespace {

// Lies below the 99.0 minimum that needsNewerTools sets, and that gap is what makes those versions
// incompatible in the tests.
const Version queryToolsVersion(u"5.50.0");

QString repoUri(const QString &name)
{
    return QStringLiteral("https://example.com/q/%1.git").arg(name);
}

// The id also serves as name and repository, so specs with different ids do not clash over a
// repository unless a test overrides the URI.
GroupSpec querySpec(const QString &id, qint32 precedence = 0)
{
    return GroupSpec().withId(id).withName(id).withUri(repoUri(id)).withPrecedence(precedence);
}

ItemSpec needsNewerTools(const QString &commit)
{
    ItemSpec spec = lvxtest::commitSpec(commit);
    spec.toolsMin = QStringLiteral("99.0");
    return spec;
}

void addQuietly(ManifestDbMaker &db, const ManifestGroupPtr &group, int mode = 2)
{
    EXPECT_EQ(lvxtest::errorLines(db.addGroup(group, mode)), QStringList());
}

// A null group and a group without items both give an empty list, so a test that must tell them
// apart has to check the pointer as well.
QStringList commitsOf(const ManifestGroupPtr &group)
{
    QStringList commits;
    if (group) {
        for (const ManifestItemPtr &item : group->items())
            commits.append(item->commit());
    }
    return commits;
}

template<class Groups> QStringList idsOf(const Groups &groups)
{
    QStringList ids;
    for (const auto &group : groups)
        ids.append(group->id());
    return ids;
}

} // namespace

// A board whose every version needs newer tools: only the stored-group
// queries see it.
TEST(ManifestDbQueries, IncompatibleGroupAnswersOnlyStoredQueries)
{
    ManifestDbMaker db(queryToolsVersion);
    const auto board = lvxtest::makeBspGroup(querySpec(QStringLiteral("board")));
    lvxtest::addBspItem(board, needsNewerTools(QStringLiteral("release-v1.0.0")));
    const auto empty = lvxtest::makeBspGroup(querySpec(QStringLiteral("empty")));
    addQuietly(db, board);
    // Added groups without items are dropped, so an emptied one is stored directly.
    db.currentView().insert(empty);

    // Filtered lookups give null, not an empty group, when no version is compatible. The same
    // holds for lookup by id, by kind and by URL.
    EXPECT_FALSE(db.getGroup(QStringLiteral("board")));
    EXPECT_FALSE(db.bspGroup(QStringLiteral("board")));
    EXPECT_FALSE(db.bspGroupByRepoUrl(QUrl(repoUri(QStringLiteral("board")))));
    ASSERT_TRUE(db.rawGroup(QStringLiteral("board")));
    EXPECT_EQ(commitsOf(db.bspGroupUnfiltered(QStringLiteral("board"))),
              QStringList{"release-v1.0.0"});
    EXPECT_TRUE(db.bspGroupUnfiltered(QStringLiteral("empty")));
    // The plain list includes the incompatible and the emptied group. An empty predicate still
    // goes through the compatibility filter, so the next two queries return nothing.
    EXPECT_EQ(idsOf(db.bspGroups()), (QStringList{"board", "empty"}));
    EXPECT_EQ(idsOf(db.bspGroupsMatching({})), QStringList());
    EXPECT_EQ(idsOf(db.groups(ItemPredicate())), QStringList());
    EXPECT_EQ(idsOf(db.allGroups()), (QStringList{"board", "empty"}));
}

TEST(ManifestDbQueries, TypedQueriesAnswerOnlyTheirKind)
{
    ManifestDbMaker db(queryToolsVersion);
    addQuietly(db, lvxtest::makeDbGroup({GroupKind::Board, "board", repoUri("board")}));
    addQuietly(db, lvxtest::makeDbGroup({GroupKind::Library, "lib", repoUri("lib")}));
    addQuietly(db, lvxtest::makeDbGroup({GroupKind::Application, "app", repoUri("app")}));

    struct Case
    {
        const char *id;
        bool board;
        bool library;
        bool application;
    };
    const Case cases[] = {
        {"board", true, false, false},
        {"lib", false, true, false},
        {"app", false, false, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.id);
        // The id is also the last part of the repository URL before .git, so one string drives the
        // nine lookups. A lookup for another kind must give null even though the id or URL exists.
        const QString id = QString::fromLatin1(c.id);
        const QUrl url(repoUri(id));
        EXPECT_EQ(bool(db.bspGroup(id)), c.board);
        EXPECT_EQ(bool(db.bspGroupUnfiltered(id)), c.board);
        EXPECT_EQ(bool(db.bspGroupByRepoUrl(url)), c.board);
        EXPECT_EQ(bool(db.libGroup(id)), c.library);
        EXPECT_EQ(bool(db.libGroupUnfiltered(id)), c.library);
        EXPECT_EQ(bool(db.libGroupByRepoUrl(url)), c.library);
        EXPECT_EQ(bool(db.appGroup(id)), c.application);
        EXPECT_EQ(bool(db.appGroupUnfiltered(id)), c.application);
        EXPECT_EQ(bool(db.appGroupByRepoUrl(url)), c.application);
    }
    EXPECT_EQ(idsOf(db.bspGroups()), QStringList{"board"});
    EXPECT_EQ(idsOf(db.libGroupsMatching({})), QStringList{"lib"});
    EXPECT_EQ(idsOf(db.appGroups()), QStringList{"app"});
}

TEST(ManifestDbQueries, FilteredCopiesLeaveStoredGroupsUnchanged)
{
    ManifestDbMaker db(queryToolsVersion);
    const auto library = lvxtest::makeLibGroup(querySpec(QStringLiteral("lib")));
    for (const char *commit : {"release-v1.0.0", "release-v1.1.0", "release-v1.2.0"})
        lvxtest::addLibItem(library, lvxtest::commitSpec(QString::fromLatin1(commit)));
    lvxtest::addLibItem(library, needsNewerTools(QStringLiteral("release-v2.0.0")));
    addQuietly(db, library);
    const ManifestGroupPtr stored = db.rawGroup(QStringLiteral("lib"));
    const QStringList storedCommits = commitsOf(stored);

    QStringList visited;
    // Records each version it is asked about, which lets the test show that the incompatible
    // release-v2.0.0 never reaches the predicate.
    const auto onlyMiddle = [&visited](const ManifestItemPtr &item) {
        visited.append(item->commit());
        return item->commit() == QLatin1String("release-v1.1.0");
    };
    const auto matching = db.libGroupsMatching(onlyMiddle);
    ASSERT_EQ(matching.size(), 1);
    EXPECT_NE(matching.constFirst().get(), stored.get());
    EXPECT_EQ(commitsOf(matching.constFirst()), QStringList{"release-v1.1.0"});
    // Each compatible item once, in the stored order.
    EXPECT_EQ(visited, commitsOf(db.getGroup(QStringLiteral("lib"))));
    // Runs the same predicate again and so appends to visited, which is why the check of visited
    // has to come before this call.
    EXPECT_EQ(commitsOf(db.groups(onlyMiddle).constFirst()), QStringList{"release-v1.1.0"});

    const ManifestGroupPtr copy = db.getGroup(QStringLiteral("lib"));
    ASSERT_TRUE(copy);
    EXPECT_NE(copy.get(), stored.get());
    // Emptying the copy must reach neither the stored group nor the next copy: the stored one
    // keeps its four versions, and a new getGroup call gives the three compatible ones.
    copy->clearItems();
    EXPECT_EQ(commitsOf(db.rawGroup(QStringLiteral("lib"))), storedCommits);
    EXPECT_EQ(commitsOf(db.getGroup(QStringLiteral("lib"))).size(), 3);
}

TEST(ManifestDbQueries, GroupByRepoNameSkipsGroupsWithoutCompatibleVersions)
{
    ManifestDbMaker db(queryToolsVersion);
    const GroupSpec shared
        = querySpec(QStringLiteral("a")).withUri(repoUri(QStringLiteral("repo")));
    const auto older = lvxtest::makeBspGroup(shared);
    lvxtest::addBspItem(older, needsNewerTools(QStringLiteral("release-v1.0.0")));
    const auto newer = lvxtest::makeBspGroup(GroupSpec(shared).withId(QStringLiteral("b")));
    lvxtest::addBspItem(newer);
    // Group a goes in first, so the lookup has to pass over it to reach b. Both are boards of one
    // repository at precedence 0, yet neither add may report a conflict: a has no compatible
    // version and does not count as a rival to b.
    addQuietly(db, older);
    addQuietly(db, newer);

    const ManifestGroupPtr found = db.groupByRepoName(QStringLiteral("repo"));
    ASSERT_TRUE(found);
    EXPECT_EQ(found->id(), QStringLiteral("b"));
    EXPECT_NE(found.get(), db.rawGroup(QStringLiteral("b")).get());
    EXPECT_FALSE(db.groupByRepoName(QStringLiteral("Repo")));
}

TEST(ManifestDbQueries, GroupByRepoUrlComparesNormalisedUrls)
{
    ManifestDbMaker db(queryToolsVersion);
    for (const char *uri : {"https://example.com/r/plain", "https://example.com/r/caps.GIT",
                            "https://example.com/r/slash/"}) {
        const QString text = QString::fromLatin1(uri);
        // The last path segment becomes the id. QUrl::fileName() is empty for a path that ends in
        // a slash, so that group gets the id slash instead.
        addQuietly(db,
                   lvxtest::makeDbGroup({GroupKind::Library,
                                         QUrl(text).fileName().isEmpty() ? QStringLiteral("slash")
                                                                         : QUrl(text).fileName(),
                                         text}));
    }
    struct Case
    {
        const char *url;
        const char *id; // empty: no group
    };
    // A .git ending is ignored in either letter case and with a slash after it, on both sides:
    // caps finds the stored caps.GIT. A trailing slash without .git still counts, so slash does
    // not find slash/. The comparison covers the whole URL, so plainer does not match plain.
    const Case cases[] = {
        {"https://example.com/r/plain.git/", "plain"},
        {"https://example.com/r/plain.GIT", "plain"},
        {"https://example.com/r/plain", "plain"},
        {"https://example.com/r/caps.git/", "caps.GIT"},
        {"https://example.com/r/caps", "caps.GIT"},
        {"https://example.com/r/slash/", "slash"},
        {"https://example.com/r/slash", ""},
        {"https://example.com/r/plainer", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.url);
        const ManifestGroupPtr raw = db.rawGroupByRepoUrl(QUrl(QString::fromLatin1(c.url)));
        const ManifestGroupPtr copy = db.groupByRepoUrl(QUrl(QString::fromLatin1(c.url)));
        EXPECT_EQ(raw ? raw->id() : QString(), QString::fromLatin1(c.id));
        EXPECT_EQ(copy ? copy->id() : QString(), QString::fromLatin1(c.id));
    }
}

TEST(ManifestDbQueries, SelectViewWithoutFilterKeepsTheFullView)
{
    ManifestDbMaker db(queryToolsVersion);
    addQuietly(db, lvxtest::makeDbGroup({GroupKind::Board, "board", repoUri("board")}));
    EXPECT_FALSE(db.hasSdkFilter());
    // Asking for the SDK view when no filter has been applied returns the full view that is
    // already current, so the pointer is usable and not null.
    ManifestGroupView *selected = db.selectView(true);
    EXPECT_EQ(selected, &db.currentView());
    EXPECT_TRUE(db.rawGroup(QStringLiteral("board")));
}

TEST(ManifestDbQueries, BoardItemsForKitTakeTheFirstVersionPerName)
{
    ManifestDbMaker db(queryToolsVersion);
    const auto kitBoard = [](const char *id, const char *name, const char *radio) {
        return lvxtest::makeBspGroup(
            querySpec(QString::fromLatin1(id))
                .withName(QString::fromLatin1(name))
                .withDescription(QStringLiteral("A board"))
                .withChips({QStringLiteral("MCU-1"), QString::fromLatin1(radio)}));
    };
    const auto alpha = kitBoard("b1", "Alpha", "RADIO-1");
    for (const char *commit : {"release-v1.0.0", "release-v1.1.0"}) {
        ItemSpec spec = lvxtest::commitSpec(QString::fromLatin1(commit));
        spec.versionDescription = QStringLiteral("Kit board [KitIds: KIT_A , KIT_B] here");
        lvxtest::addBspItem(alpha, spec);
    }
    const auto alphaAgain = kitBoard("b2", "Alpha", "RADIO-1");
    ItemSpec again = lvxtest::commitSpec(QStringLiteral("release-v2.0.0"));
    again.versionDescription = QStringLiteral("[KitIds:KIT_B]");
    lvxtest::addBspItem(alphaAgain, again);
    const auto gamma = kitBoard("b3", "Gamma", "RADIO-K");
    lvxtest::addBspItem(gamma);
    // Group b2 is added before b1, yet KIT_B must give release-v1.0.0 of b1 and not release-v2.0.0
    // of b2. Groups are taken in id order, and the second Alpha is skipped because that name
    // already has its result.
    addQuietly(db, alphaAgain);
    addQuietly(db, alpha);
    addQuietly(db, gamma);

    struct Case
    {
        const char *kit;
        QStringList found; // "name commit"
    };
    // A kit matches either an entry of the KitIds list in the version description or a chip of the
    // board. Spaces around list entries are ignored, but case matters, so kit_a finds nothing.
    // MCU-1 is on three boards but gives two results, as two of them are called Alpha.
    const Case cases[] = {
        {"KIT_B", {"Alpha release-v1.0.0"}},
        {"KIT_A", {"Alpha release-v1.0.0"}},
        {"kit_a", {}},
        {"RADIO-K", {"Gamma release-v1.0.0"}},
        {"MCU-1", {"Alpha release-v1.0.0", "Gamma release-v1.0.0"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.kit);
        QStringList found;
        for (const auto &item : db.bspItemsForKit(QString::fromLatin1(c.kit)))
            found.append(item->name() + QLatin1Char(' ') + item->commit());
        EXPECT_EQ(found, c.found);
    }
}

TEST(ManifestDbQueries, LocalRepoPathsListPackRepositoriesOfTheFullView)
{
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    for (const char *folder : {"system", "pack", "user"})
        ASSERT_TRUE(QDir(root.path()).mkpath(QString::fromLatin1(folder)));
    ManifestDbMaker db(queryToolsVersion);
    const auto local = [&](const char *id, const char *folder, qint32 precedence) {
        return lvxtest::makeDbGroup(
            {GroupKind::Library, QString::fromLatin1(id),
             QUrl::fromLocalFile(root.filePath(QString::fromLatin1(folder))).toString(),
             precedence});
    };
    addQuietly(db, local("a-system", "system", 0));
    addQuietly(db, local("b-pack", "pack", 1));
    addQuietly(db, local("c-user", "user", 2));
    addQuietly(db, local("d-missing", "missing", 1));
    addQuietly(db, lvxtest::makeDbGroup({GroupKind::Library, "e-remote", repoUri("e"), 1}));
    // An SDK that lists none of them makes an empty SDK view current.
    db.applySdkFilter(std::make_shared<const SdkItem>(
        QStringLiteral("sdk"), Version(u"1.0"), QString(), QList<ItemKeyPtr>(), 0, SdkOrigin()));
    ASSERT_TRUE(db.allGroups().isEmpty());

    // Of the local repositories only those with precedence 1 are listed, which leaves out system
    // at 0 and user at 2, and the remote one is skipped. canonicalFilePath() resolves links in the
    // temporary path and returns an empty string for a path that does not exist, so d-missing
    // appears as a bare /.git.
    EXPECT_EQ(db.localRepoPaths(),
              (QStringList{QFileInfo(root.filePath("pack")).canonicalFilePath() + "/.git",
                           QStringLiteral("/.git")}));
}

TEST(ManifestDbQueries, CapabilityDefinitionsKeepTheFirstOfEachToken)
{
    // The name comes before the token in the initialiser, the reverse of the parameter order.
    const auto definition = [](const char *token, const char *name) {
        return CapabilityDefinition{QString::fromLatin1(name),
                                    QString::fromLatin1(token),
                                    QStringLiteral("cat"),
                                    QStringLiteral("desc"),
                                    {}};
    };
    ManifestDbMaker db(queryToolsVersion);
    const auto second = lvxtest::makeLibGroup(
        querySpec(QStringLiteral("b"))
            .withDefinitions({definition("tok_x", "second"), definition("tok_y", "y")}));
    lvxtest::addLibItem(second);
    const auto first = lvxtest::makeLibGroup(
        querySpec(QStringLiteral("a")).withDefinitions({definition("tok_x", "first")}));
    lvxtest::addLibItem(first, needsNewerTools(QStringLiteral("release-v1.0.0")));
    addQuietly(db, second);
    addQuietly(db, first);

    // Group a comes before b although it was added later, so its tok_x wins and only tok_y is
    // taken from b. In the filtered form a is absent, and the tok_x of b becomes the first one
    // found.
    EXPECT_EQ(db.allCapabilityDefinitions(),
              (CapabilityDefinitions{definition("tok_x", "first"), definition("tok_y", "y")}));
    // The filtered form does not see the incompatible group "a".
    EXPECT_EQ(db.capabilityDefinitions(),
              (CapabilityDefinitions{definition("tok_x", "second"), definition("tok_y", "y")}));
}

TEST(ManifestDbQueries, DefaultDeviceDbItemSkipsLatestTags)
{
    struct Case
    {
        const char *name;
        QStringList commits;
        const char *expected;
    };
    // Latest tags are passed over even when a release follows them in the list. With nothing else
    // in the group the result is a null item, shown here as an empty string.
    const Case cases[] = {
        {"newest release after the latest tag",
         {"release-v1.1.0", "latest-v1.X", "release-v1.2.0"},
         "release-v1.2.0"},
        {"only latest tags", {"latest-v1.X", "latest-v2.X"}, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ManifestDbMaker db(queryToolsVersion);
        const auto deviceDb
            = lvxtest::makeLibGroup(querySpec(QStringLiteral("devicedb")).withLibType(1));
        for (const QString &commit : c.commits)
            lvxtest::addLibItem(deviceDb, lvxtest::commitSpec(commit));
        addQuietly(db, deviceDb);
        // A library without the type set, so that libGroupsOfType(1) has something to leave out.
        addQuietly(db, lvxtest::makeDbGroup({GroupKind::Library, "other", repoUri("other")}));
        const auto item = db.defaultDeviceDbItem();
        EXPECT_EQ(item ? item->commit() : QString(), QString::fromLatin1(c.expected));
        EXPECT_EQ(idsOf(db.libGroupsOfType(1)), QStringList{"devicedb"});
    }
}

TEST(ManifestDbQueries, EarlyAccessCountsSeeOnlyCompatibleVersions)
{
    ManifestDbMaker db(queryToolsVersion);
    const ManifestSource earlyAccess{QStringLiteral("eap"), ManifestSource::EarlyAccessPack};
    const auto board = lvxtest::makeBspGroup(querySpec(QStringLiteral("board")));
    ItemSpec early = lvxtest::commitSpec(QStringLiteral("release-v1.0.0"));
    early.source = earlyAccess;
    lvxtest::addBspItem(board, early);
    ItemSpec earlyIncompatible = needsNewerTools(QStringLiteral("release-v2.0.0"));
    earlyIncompatible.source = earlyAccess;
    lvxtest::addBspItem(board, earlyIncompatible);
    lvxtest::addBspItem(board, lvxtest::commitSpec(QStringLiteral("release-v1.1.0")));
    addQuietly(db, board);
    const auto library = lvxtest::makeLibGroup(querySpec(QStringLiteral("lib")));
    lvxtest::addLibItem(library, early);
    addQuietly(db, library);

    // The board has an early access version that fits, another that needs newer tools, and a
    // regular one, so only release-v1.0.0 meets both conditions. The library reuses that first
    // spec and is counted apart.
    EXPECT_EQ(db.earlyAccessBoardItemCount(), 1);
    EXPECT_EQ(db.earlyAccessLibItemCount(), 1);
}

TEST(ManifestDbQueries, InactivePackForAnswersTheLastText)
{
    ManifestDbMaker db(queryToolsVersion);
    db.addInactivePackItem(QStringLiteral("Pack A"), QStringLiteral("repo"), QStringLiteral("c1"));
    db.addInactivePackItem(QStringLiteral("Pack B"), QStringLiteral("repo"), QStringLiteral("c1"));
    // Repository name and commit together form the key, so Pack B replaces Pack A. The key is
    // case-sensitive, and an unknown one gives an empty string.
    EXPECT_EQ(db.inactivePackFor(QStringLiteral("repo"), QStringLiteral("c1")),
              QStringLiteral("Pack B"));
    EXPECT_EQ(db.inactivePackFor(QStringLiteral("Repo"), QStringLiteral("c1")), QString());
}
