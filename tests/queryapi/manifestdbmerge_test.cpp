/*
 * Checks what a ManifestDbMaker stores, drops or reports when groups, SDK definitions and removals
 * compete for one id or repository. Small groups go in through addGroup, the returned errors
 * become plain text lines, and both the lines and the resulting groups are compared with literal
 * lists. Order matters: an earlier discard can block a later add, and messages are compared in the
 * sequence they were produced. The later tests cover the early access and SDK reductions, the
 * repository-name index and the relay of progress output during a merge.
 */
#include "queryapi/manifestdb/manifestdbmaker.h"
#include "queryapi/queryapierror.h"
#include "queryapi/version.h"
#include "support/queryapi/errorlines.h"
#include "support/queryapi/manifestbuilders.h"
#include "support/queryapi/manifestdbbuilders.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace varentek::lvx::lvxqueryapi;
using lvxtest::DbGroup;
using lvxtest::GroupKind;

namespace {

constexpr GroupKind Board = GroupKind::Board;
constexpr GroupKind Library = GroupKind::Library;
constexpr GroupKind App = GroupKind::Application;

const Version mergeToolsVersion(u"5.50.0");

QString sameRepoError(const char *kinds, const char *id, const char *repo)
{
    return QStringLiteral("ERROR:All %1 with ID \"%2\" in this super-manifest will be discarded "
                          "because found other item which refers to the same git reponame (%3).")
        .arg(QLatin1String(kinds), QLatin1String(id), QLatin1String(repo));
}

QString kindMismatch(const char *stored, const char *incoming, const char *id)
{
    return QStringLiteral("WARNING:\"%1\" and \"%2\" items with ID \"%3\" were found in this "
                          "super-manifest. All items with ID \"%3\" in this super-manifest will "
                          "be discarded.")
        .arg(QLatin1String(stored), QLatin1String(incoming), QLatin1String(id));
}

struct AddStep
{
    DbGroup group;
    // Governs a collision between groups of one id. In the cases below, 2 keeps the stored group
    // when precedences differ, 1 lets the higher precedence win, and 3 replaces the stored group
    // whatever the precedence.
    int mode = 2;
};

// The steps run in order against one fresh database. The stored list holds only the end state, as
// id=Kind with libraries shown as Middleware, while the messages gather over the whole run.
struct MergeCase
{
    const char *name;
    QList<AddStep> steps;
    QStringList stored;
    QStringList messages;
};

AddStep addStep(GroupKind kind, const char *id, const char *uri, qint32 precedence, int mode = 2,
                QStringList commits = {QStringLiteral("release-v1.0.0")}, QList<qint32> flows = {2})
{
    return {DbGroup{kind, QString::fromLatin1(id), QString::fromLatin1(uri), precedence,
                    std::move(commits), std::move(flows)},
            mode};
}

} // namespace

// Two rules are at work: an id has one stored group, and a repository belongs to one group unless
// the groups sharing it are applications. Equal precedence discards both sides of a repository
// conflict, while a higher precedence wins without a message.
TEST(ManifestDbMakerAddGroup, DecidesWhichGroupSurvives)
{
    const char *repoX = "https://example.com/r/repo-x.git";
    const char *repoY = "https://example.com/r/repo-y.git";
    const char *repoZ = "https://example.com/r/repo-z.git";
    const QStringList oneCommit{QStringLiteral("release-v1.0.0")};
    // In the refusal case, a and b clash over repo-x at precedence 1 and both go. Then a returns
    // at 1 and b at 0 with repo-z, neither above the discarded precedence, so both are refused
    // without a message. The repository stays blocked too: c, with a trailing slash, and d, with
    // .GIT, normalise to it and each give an ERROR. At precedence 2, as in the next case, a is
    // stored again. An evicted group is not remembered this way, so its id can return at
    // precedence 0.
    const MergeCase cases[] = {
        {"same repository, equal precedence: both boards go, the new one reported first",
         {addStep(Board, "a", repoX, 1), addStep(Board, "b", repoY, 1),
          addStep(Board, "b", repoX, 1)},
         {},
         {sameRepoError("Boards", "b", "repo-x"), sameRepoError("Boards", "a", "repo-x")}},
        {"refused afterwards: same id silently, same normalised URI with the ERROR",
         {addStep(Board, "a", repoX, 1), addStep(Board, "b", repoX, 1),
          addStep(Board, "a", repoZ, 1), addStep(Board, "b", repoZ, 0),
          addStep(Library, "c", "https://example.com/r/repo-x.git/", 1),
          addStep(Library, "d", "https://example.com/r/repo-x.GIT", 1)},
         {},
         {sameRepoError("Boards", "b", "repo-x"), sameRepoError("Boards", "a", "repo-x"),
          sameRepoError("Middleware", "c", "repo-x"),
          sameRepoError("Middleware", "d", "repo-x.GIT")}},
        {"a discarded id comes back with a higher precedence",
         {addStep(Board, "a", repoX, 1), addStep(Board, "b", repoX, 1),
          addStep(Board, "a", repoZ, 2)},
         {"a=Board"},
         {sameRepoError("Boards", "b", "repo-x"), sameRepoError("Boards", "a", "repo-x")}},
        {"applications may share a repository",
         {addStep(App, "a", repoX, 1), addStep(App, "b", repoX, 1)},
         {"a=Application", "b=Application"},
         {}},
        {"an application and a board of one repository follow the board rule",
         {addStep(App, "a", repoX, 1), addStep(Board, "b", repoX, 1)},
         {},
         {sameRepoError("Boards", "b", "repo-x"), sameRepoError("Applications", "a", "repo-x")}},
        {"lower precedence than the holder of the repository: dropped silently",
         {addStep(Board, "a", repoX, 2), addStep(Board, "b", repoX, 1)},
         {"a=Board"},
         {}},
        {"higher precedence evicts the holder without recording it",
         {addStep(Library, "a", repoX, 0), addStep(Library, "b", repoX, 1),
          addStep(Library, "a", repoZ, 0)},
         {"a=Middleware", "b=Middleware"},
         {}},
        {"every version excluded by an earlier conflict: INFO, not stored",
         {addStep(Board, "a", repoX, 1, 2, oneCommit, {2}),
          addStep(Board, "a", repoX, 1, 2, oneCommit, {1}), addStep(Board, "a", repoX, 1)},
         {},
         {QStringLiteral("ERROR:The id \"a\" and version \"release-v1.0.0\" appear in two "
                         "different manifest and have conflicting flow-version information. This "
                         "item will be excluded from the database."),
          QStringLiteral("WARNING:The 'Board' manifest group with ID \"a\" contains no Items "
                         "and will be discarded."),
          QStringLiteral("INFO:Board with ID \"a\" will be skipped since all items were filtered "
                         "out due to merge conflicts.")}},
        {"board and library of one id, equal precedence: WARNING names the stored kind first",
         {addStep(Board, "a", repoX, 1), addStep(Library, "a", repoX, 1),
          addStep(Board, "a", repoX, 1)},
         {},
         {kindMismatch("Board", "Middleware", "a")}},
        {"one id, different precedences, mode 2: the stored group stays",
         {addStep(Library, "a", repoX, 0), addStep(Board, "a", repoX, 2, 2)},
         {"a=Middleware"},
         {}},
        {"one id, mode 1, higher precedence replaces the stored kind",
         {addStep(Library, "a", repoX, 0), addStep(Board, "a", repoX, 2, 1)},
         {"a=Board"},
         {}},
        {"one id, mode 1, lower precedence keeps the stored kind",
         {addStep(Library, "a", repoX, 2), addStep(Board, "a", repoX, 0, 1)},
         {"a=Middleware"},
         {}},
        {"one id, mode 3 replaces whatever the precedence",
         {addStep(Library, "a", repoX, 2), addStep(Board, "a", repoX, 0, 3)},
         {"a=Board"},
         {}},
    };
    for (const MergeCase &c : cases) {
        SCOPED_TRACE(c.name);
        // A new database for each case keeps the remembered discards and excluded versions of one
        // case from refusing groups in the next.
        ManifestDbMaker db(mergeToolsVersion);
        QStringList messages;
        for (const AddStep &step : c.steps)
            messages
                += lvxtest::errorLines(db.addGroup(lvxtest::makeDbGroup(step.group), step.mode));
        EXPECT_EQ(lvxtest::storedGroups(db), c.stored);
        EXPECT_EQ(messages, c.messages);
    }
}

namespace {

// Renders each group of the current view as id:commit,commit in the order allGroups gives. A group
// that is still there but has lost its items would show as a bare id and colon, so a missing line
// proves that the group itself is gone.
QStringList commitsByGroup(const ManifestDb &db)
{
    QStringList lines;
    for (const auto &group : db.allGroups()) {
        QStringList commits;
        for (const ManifestItemPtr &item : group->items())
            commits.append(item->commit());
        lines.append(group->id() + QLatin1Char(':') + commits.join(QLatin1Char(',')));
    }
    return lines;
}

// Builds one version per entry of sourceKinds, with the position in the list as the minor version
// number: {system, early, system} makes release-v1.1.0 the early access version and the other two
// system versions.
DbGroup sourced(GroupKind kind, const char *id, QList<int> sourceKinds)
{
    DbGroup group{kind, QString::fromLatin1(id),
                  QStringLiteral("https://example.com/ea/%1.git").arg(QLatin1String(id)), 1};
    // A group built without commits carries a default version, which would come before the
    // generated ones and break the pairing by position.
    group.commits.clear();
    for (qsizetype index = 0; index < sourceKinds.size(); ++index)
        group.commits.append(QStringLiteral("release-v1.%1.0").arg(index));
    group.sourceKinds = std::move(sourceKinds);
    return group;
}

} // namespace

TEST(ManifestDbMakerEarlyAccess, PreferEarlyAccessVersionsThenKeepEarlyAccessBoards)
{
    constexpr int system = ManifestSource::System;
    constexpr int early = ManifestSource::EarlyAccessPack;
    ManifestDbMaker db(mergeToolsVersion);
    for (const DbGroup &group :
         {sourced(Library, "lib-mixed", {system, early, system}),
          sourced(Library, "lib-system", {system, system}),
          sourced(Library, "lib-early", {early, early}), sourced(App, "app-mixed", {early, system}),
          sourced(Board, "board-mixed", {system, early}),
          sourced(Board, "board-system", {system})}) {
        EXPECT_EQ(lvxtest::errorLines(db.addGroup(lvxtest::makeDbGroup(group), 2)), QStringList());
    }

    // A library or application with at least one early access version keeps just those: lib-mixed
    // goes from three versions to release-v1.1.0. One with none keeps its versions, as lib-system
    // does, and boards are left as they are.
    db.preferEarlyAccessItems();
    EXPECT_EQ(
        commitsByGroup(db),
        (QStringList{"app-mixed:release-v1.0.0", "board-mixed:release-v1.0.0,release-v1.1.0",
                     "board-system:release-v1.0.0", "lib-early:release-v1.0.0,release-v1.1.0",
                     "lib-mixed:release-v1.1.0", "lib-system:release-v1.0.0,release-v1.1.0"}));

    ASSERT_EQ(db.earlyAccessBoardItemCount(), 1);
    // Drops the system version of board-mixed and the whole of board-system, which has nothing
    // else. The system-only library stays, since libraries are not filtered here.
    db.keepEarlyAccessBoardsOnly();
    EXPECT_EQ(commitsByGroup(db),
              (QStringList{"app-mixed:release-v1.0.0", "board-mixed:release-v1.1.0",
                           "lib-early:release-v1.0.0,release-v1.1.0", "lib-mixed:release-v1.1.0",
                           "lib-system:release-v1.0.0,release-v1.1.0"}));
}

TEST(ManifestDbMakerSdk, FilterBuildsTheSdkViewFromTheFullView)
{
    ManifestDbMaker db(mergeToolsVersion);
    db.addGroup(lvxtest::makeDbGroup({Board,
                                      "board",
                                      "https://example.com/s/board-repo.git",
                                      0,
                                      {"release-v1.0.0", "release-v1.1.0"}}),
                2);
    db.addGroup(lvxtest::makeDbGroup({Library, "lib", "https://example.com/s/lib-repo", 0}), 2);
    // Only the first key matches a version. The second names the group id board where the
    // repository name board-repo is needed, and the third differs from the stored commit in case,
    // so lib has no version left and drops out of the SDK view.
    const auto sdk = std::make_shared<const SdkItem>(
        QStringLiteral("sdk"), Version(u"1.0"), QString(),
        QList<ItemKeyPtr>{std::make_shared<const ItemKey>("board-repo", "release-v1.1.0"),
                          std::make_shared<const ItemKey>("board", "release-v1.0.0"),
                          std::make_shared<const ItemKey>("lib-repo", "RELEASE-v1.0.0")},
        0, SdkOrigin());

    db.applySdkFilter(sdk);
    EXPECT_TRUE(db.hasSdkFilter());
    EXPECT_EQ(commitsByGroup(db), QStringList{"board:release-v1.1.0"});
    EXPECT_TRUE(db.groupByRepoName(QStringLiteral("board-repo")));
    EXPECT_FALSE(db.groupByRepoName(QStringLiteral("lib-repo")));

    db.selectView(false);
    EXPECT_EQ(commitsByGroup(db),
              (QStringList{"board:release-v1.0.0,release-v1.1.0", "lib:release-v1.0.0"}));
    db.selectView(true);
    EXPECT_EQ(commitsByGroup(db), QStringList{"board:release-v1.1.0"});

    // An empty argument removes the filter and makes the full view current. After that
    // selectView(true) has no SDK view to switch to, and both groups stay visible.
    db.applySdkFilter({});
    EXPECT_FALSE(db.hasSdkFilter());
    EXPECT_EQ(commitsByGroup(db).size(), 2);
    db.selectView(true);
    EXPECT_EQ(commitsByGroup(db).size(), 2);
}

// Incoming definitions are compared by id, ignoring case, with those stored by earlier calls. A
// hit removes the stored one and drops the incoming one, and the id is free again afterwards.
TEST(ManifestDbMakerSdk, DuplicateSdkIdsIgnoringCaseDiscardBoth)
{
    const auto sdkGroup = [](const char *id) {
        return std::make_shared<const SdkGroup>(QString::fromLatin1(id), QString(), QString(),
                                                QList<SdkItemPtr>());
    };
    struct Case
    {
        const char *name;
        QList<SdkGroupList> additions;
        QStringList ids;
        QStringList messages;
    };
    const auto duplicate = [](const char *id) {
        return QStringLiteral("WARNING:Duplicate SDK definitions with ID '%1' detected. Discarding "
                              "all of them.")
            .arg(QLatin1String(id));
    };
    // In the last case the first call stores both x and X. The x of the second call matches both,
    // giving two messages that quote the stored spellings, while y has no counterpart and is the
    // only one left.
    const Case cases[] = {
        {"a later definition removes both, a third is accepted",
         {{sdkGroup("Kit-A"), sdkGroup("kit-b")}, {sdkGroup("kit-a")}, {sdkGroup("KIT-A")}},
         {"kit-b", "KIT-A"},
         {duplicate("Kit-A")}},
        {"duplicates within one list are all kept",
         {{sdkGroup("x"), sdkGroup("X")}},
         {"x", "X"},
         {}},
        {"one message per stored duplicate",
         {{sdkGroup("x"), sdkGroup("X")}, {sdkGroup("x"), sdkGroup("y")}},
         {"y"},
         {duplicate("x"), duplicate("X")}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ManifestDbMaker db(mergeToolsVersion);
        QueryAPIErrorList errors;
        for (const SdkGroupList &list : c.additions)
            db.addSdkGroups(list, errors);
        QStringList ids;
        for (const SdkGroupPtr &group : db.sdkGroups())
            ids.append(group->id());
        EXPECT_EQ(ids, c.ids);
        EXPECT_EQ(lvxtest::errorLines(errors), c.messages);
    }
}

TEST(ManifestDbMakerRemoval, RemovesGroupsByRepositoryNameOrGroup)
{
    ManifestDbMaker db(mergeToolsVersion);
    // Two applications may hold one repository, and shared.git and shared give the same repository
    // name, so one removal by name must take both.
    db.addGroup(lvxtest::makeDbGroup({App, "app-1", "https://example.com/r/shared.git", 0}), 2);
    db.addGroup(lvxtest::makeDbGroup({App, "app-2", "https://example.com/r/shared", 0}), 2);
    db.addGroup(lvxtest::makeDbGroup({Board, "board", "https://example.com/r/board.git", 0}), 2);
    db.addGroup(lvxtest::makeDbGroup({Library, "lib", "https://example.com/r/lib.git", 0}), 2);

    db.removeGroupsByRepoName(QStringLiteral("shared"));
    EXPECT_EQ(lvxtest::storedGroups(db), (QStringList{"board=Board", "lib=Middleware"}));
    db.removeGroup(db.rawGroup(QStringLiteral("board")));
    EXPECT_EQ(lvxtest::storedGroups(db), QStringList{"lib=Middleware"});
    EXPECT_FALSE(db.groupByRepoName(QStringLiteral("board")));
}

// The repository-name index follows URI changes of stored groups, made
// directly or by a merge that takes over the other group's fields.
TEST(ManifestDbMakerRepoIndex, FollowsUriChangesOfStoredGroups)
{
    ManifestDbMaker db(mergeToolsVersion);
    db.addGroup(lvxtest::makeDbGroup({Board, "a", "https://example.com/r/repo-x.git", 0}), 1);
    // Mode 1 with precedence 1 over 0 lets the incoming fields win, so the stored group moves from
    // repo-x to repo-y and the old name must stop answering.
    db.addGroup(lvxtest::makeDbGroup({Board, "a", "https://example.com/r/repo-y.git", 1}), 1);
    EXPECT_FALSE(db.groupByRepoName(QStringLiteral("repo-x")));
    ASSERT_TRUE(db.groupByRepoName(QStringLiteral("repo-y")));

    // Group c meets a at repo-y with precedence 1 on both sides, so both are discarded. Had a kept
    // its old URI there would be no clash, and had it kept precedence 0 it would give way without
    // these messages.
    const QueryAPIErrorList errors
        = db.addGroup(lvxtest::makeDbGroup({Board, "c", "https://example.com/r/repo-y", 1}), 1);
    EXPECT_EQ(lvxtest::errorLines(errors), (QStringList{sameRepoError("Boards", "c", "repo-y"),
                                                        sameRepoError("Boards", "a", "repo-y")}));

    db.addGroup(lvxtest::makeDbGroup({Library, "lib", "https://example.com/r/lib.git", 2}), 1);
    // The URI is changed on the stored object itself, with no call on the database, so the index
    // has to notice the change for moved to be found.
    db.rawGroup(QStringLiteral("lib"))->setUri(QUrl(QStringLiteral("https://example.com/r/moved")));
    EXPECT_FALSE(db.groupByRepoName(QStringLiteral("lib")));
    const ManifestGroupPtr moved = db.groupByRepoName(QStringLiteral("moved"));
    ASSERT_TRUE(moved);
    EXPECT_EQ(moved->id(), QStringLiteral("lib"));
}

// A merge's own progress lines reach the database's listeners, and only
// while that merge runs.
TEST(ManifestDbMakerRelay, RelaysVerboseOutputOfTheMergedGroup)
{
    ManifestDbMaker db(mergeToolsVersion);
    QSignalSpy relayed(&db, &ManifestDb::verboseOutput);
    // Both groups share id, URI and precedence, so the second add is a merge and not a conflict,
    // and the name is the group field that differs.
    const auto named = [](const char *name) {
        return lvxtest::makeBspGroup(lvxtest::GroupSpec()
                                         .withId(QStringLiteral("a"))
                                         .withName(QString::fromLatin1(name))
                                         .withUri(QStringLiteral("https://example.com/r/a.git"))
                                         .withPrecedence(1));
    };
    const auto stored = named("First");
    const auto incoming = named("Second");
    lvxtest::addBspItem(stored);
    lvxtest::addBspItem(incoming, lvxtest::commitSpec(QStringLiteral("release-v2.0.0")));
    db.addGroup(stored, 2);
    ASSERT_EQ(relayed.count(), 0);

    db.addGroup(incoming, 2);
    ASSERT_GE(relayed.count(), 1);
    EXPECT_TRUE(relayed.constFirst().at(1).toString().contains(QLatin1String("'Name'")));

    const qsizetype afterMerge = relayed.count();
    // Logged on the stored group after addGroup has returned. The count must not move, which shows
    // that the relay lasts no longer than the merge.
    db.rawGroup(QStringLiteral("a"))->logMessage(4, QStringLiteral("outside a merge"));
    EXPECT_EQ(relayed.count(), afterMerge);
}
