#include "queryapi/manifestdb/manifestdbmaker.h"
#include "queryapi/queryapierror.h"
#include "queryapi/version.h"
#include "support/queryapi/errorlines.h"
#include "support/queryapi/manifestdbbuilders.h"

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
    int mode = 2;
};

struct MergeCase
{
    const char *name;
    QList<AddStep> steps;
    QStringList stored;
    QStringList messages;
};

AddStep add(GroupKind kind, const char *id, const char *uri, qint32 precedence, int mode = 2,
            QStringList commits = {QStringLiteral("release-v1.0.0")}, QList<qint32> flows = {2})
{
    return {DbGroup{kind, QString::fromLatin1(id), QString::fromLatin1(uri), precedence,
                    std::move(commits), std::move(flows)},
            mode};
}

} // namespace

TEST(ManifestDbMakerAddGroup, DecidesWhichGroupSurvives)
{
    const char *repoX = "https://example.com/r/repo-x.git";
    const char *repoY = "https://example.com/r/repo-y.git";
    const char *repoZ = "https://example.com/r/repo-z.git";
    const QStringList oneCommit{QStringLiteral("release-v1.0.0")};
    const MergeCase cases[] = {
        {"same repository, equal precedence: both boards go, the new one reported first",
         {add(Board, "a", repoX, 1), add(Board, "b", repoY, 1), add(Board, "b", repoX, 1)},
         {},
         {sameRepoError("Boards", "b", "repo-x"), sameRepoError("Boards", "a", "repo-x")}},
        {"refused afterwards: same id silently, same normalised URI with the ERROR",
         {add(Board, "a", repoX, 1), add(Board, "b", repoX, 1), add(Board, "a", repoZ, 1),
          add(Board, "b", repoZ, 0), add(Library, "c", "https://example.com/r/repo-x.git/", 1),
          add(Library, "d", "https://example.com/r/repo-x.GIT", 1)},
         {},
         {sameRepoError("Boards", "b", "repo-x"), sameRepoError("Boards", "a", "repo-x"),
          sameRepoError("Middleware", "c", "repo-x"),
          sameRepoError("Middleware", "d", "repo-x.GIT")}},
        {"a discarded id comes back with a higher precedence",
         {add(Board, "a", repoX, 1), add(Board, "b", repoX, 1), add(Board, "a", repoZ, 2)},
         {"a=Board"},
         {sameRepoError("Boards", "b", "repo-x"), sameRepoError("Boards", "a", "repo-x")}},
        {"applications may share a repository",
         {add(App, "a", repoX, 1), add(App, "b", repoX, 1)},
         {"a=Application", "b=Application"},
         {}},
        {"an application and a board of one repository follow the board rule",
         {add(App, "a", repoX, 1), add(Board, "b", repoX, 1)},
         {},
         {sameRepoError("Boards", "b", "repo-x"), sameRepoError("Applications", "a", "repo-x")}},
        {"lower precedence than the holder of the repository: dropped silently",
         {add(Board, "a", repoX, 2), add(Board, "b", repoX, 1)},
         {"a=Board"},
         {}},
        {"higher precedence evicts the holder without recording it",
         {add(Library, "a", repoX, 0), add(Library, "b", repoX, 1), add(Library, "a", repoZ, 0)},
         {"a=Middleware", "b=Middleware"},
         {}},
        {"every version excluded by an earlier conflict: INFO, not stored",
         {add(Board, "a", repoX, 1, 2, oneCommit, {2}), add(Board, "a", repoX, 1, 2, oneCommit, {1}),
          add(Board, "a", repoX, 1)},
         {},
         {QStringLiteral("ERROR:The id \"a\" and version \"release-v1.0.0\" appear in two "
                         "different manifest and have conflicting flow-version information. This "
                         "item will be excluded from the database."),
          QStringLiteral("WARNING:The 'Board' manifest group with ID \"a\" contains no Items "
                         "and will be discarded."),
          QStringLiteral("INFO:Board with ID \"a\" will be skipped since all items were filtered "
                         "out due to merge conflicts.")}},
        {"board and library of one id, equal precedence: WARNING names the stored kind first",
         {add(Board, "a", repoX, 1), add(Library, "a", repoX, 1), add(Board, "a", repoX, 1)},
         {},
         {kindMismatch("Board", "Middleware", "a")}},
        {"one id, different precedences, mode 2: the stored group stays",
         {add(Library, "a", repoX, 0), add(Board, "a", repoX, 2, 2)},
         {"a=Middleware"},
         {}},
        {"one id, mode 1, higher precedence replaces the stored kind",
         {add(Library, "a", repoX, 0), add(Board, "a", repoX, 2, 1)},
         {"a=Board"},
         {}},
        {"one id, mode 1, lower precedence keeps the stored kind",
         {add(Library, "a", repoX, 2), add(Board, "a", repoX, 0, 1)},
         {"a=Middleware"},
         {}},
        {"one id, mode 3 replaces whatever the precedence",
         {add(Library, "a", repoX, 2), add(Board, "a", repoX, 0, 3)},
         {"a=Board"},
         {}},
    };
    for (const MergeCase &c : cases) {
        SCOPED_TRACE(c.name);
        ManifestDbMaker db(mergeToolsVersion);
        QStringList messages;
        for (const AddStep &step : c.steps)
            messages += lvxtest::errorLines(db.addGroup(lvxtest::makeDbGroup(step.group), step.mode));
        EXPECT_EQ(lvxtest::storedGroups(db), c.stored);
        EXPECT_EQ(messages, c.messages);
    }
}
