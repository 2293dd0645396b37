/*
 * Checks the behaviour that manifest groups share, mostly on middleware groups: looking items up,
 * choosing a preferred version and merging one group into another. The tests build groups and
 * items with the lvxtest builders, and the merge tests mostly go through mergeInto, which gathers
 * the result, the warnings and the errors of one merge. The exclusion map stays with the caller,
 * because a version excluded by one merge has to stay known when later manifests are merged.
 * Results are compared as commit lists, rendered error lines or whole-group dumps. Mode and
 * precedence together decide which side's fields survive, so the tables vary both.
 */
#include "queryapi/manifestdb/bspgroup.h"
#include "queryapi/manifestdb/libgroup.h"
#include "queryapi/queryapierror.h"
#include "support/queryapi/errorlines.h"
#include "support/queryapi/manifestbuilders.h"
#include "support/queryapi/manifestdump.h"

#include <gtest/gtest.h>

#include <functional>

using namespace varentek::lvx::lvxqueryapi;
using lvxtest::GroupSpec;
using lvxtest::ItemSpec;

namespace {

// Reads the sorted view and not items(), so expected lists name the newest release first, whatever
// order the items were added in.
QStringList groupCommits(const ManifestGroup &group)
{
    QStringList commits;
    for (const ManifestItemPtr &item : group.sortedItems())
        commits.append(item->commit());
    return commits;
}

// The parameters start with the token, but the braces fill the name before the token. Keep that
// swap in mind when adding a call: definitionOf("uart", "UART", ...) gives the name "UART" and the
// token "uart".
CapabilityDefinition definitionOf(const char *token, const char *name, const char *category,
                                  const char *description, QStringList types = {})
{
    return {QString::fromLatin1(name), QString::fromLatin1(token), QString::fromLatin1(category),
            QString::fromLatin1(description), std::move(types)};
}

// Merges `other` into `group` and returns the warnings.
struct MergeRun
{
    // The return value of merge. It tells whether the groups could be merged at all, so it can be
    // true even when a version was excluded.
    bool merged = false;
    // Bare field names such as "Category" and not sentences; a field is listed here when both
    // sides differ and the first value was kept.
    QStringList warnings;
    // Holds entries of both severities. errorLines renders them with an "ERROR:" or "WARNING:"
    // prefix, so an entry here does not by itself mean that a version was excluded.
    QueryAPIErrorList errors;
};

// Starts with empty warnings and errors on each call, so a test sees just what this merge
// reported. The exclusions come from the caller and pile up over several calls, which the tests on
// repeated conflicts depend on.
MergeRun mergeInto(ManifestGroup &group, const ManifestGroup &other, ItemExclusionMap &exclusions,
                   int mode = 1)
{
    MergeRun run;
    run.merged = group.merge(other, exclusions, run.warnings, mode, run.errors);
    return run;
}

// Matches the builders' default group ID, so it fits only conflicts on release-v1.0.0 in groups
// whose ID was not changed.
const char *const flowConflict =
    "ERROR:The id \"group-id\" and version \"release-v1.0.0\" appear in two different manifest "
    "and have conflicting flow-version information. This item will be excluded from the "
    "database.";

} // namespace

// Two digits decide besides the plain hex layout: the first of the third block must be 1 to 5, and
// the first of the fourth must be 8, 9, a or b. Letter case does not matter, while braces, missing
// hyphens and an empty text are refused.
TEST(IsUuid, AcceptsVersionsOneToFive)
{
    struct Case
    {
        const char *text;
        bool uuid;
    };
    // The rejected rows mostly differ from a valid text in one place: 02d3 and 62d3 step just
    // outside versions 1 to 5, c456 and 7456 step outside 8 to b, and the last digit g is not
    // hexadecimal.
    const Case cases[] = {
        {"123e4567-e89b-12d3-a456-426614174000", true},
        {"123E4567-E89B-52D3-B456-426614174000", true},
        {"123e4567-e89b-42d3-8456-426614174000", true},
        {"123e4567-e89b-42d3-9456-426614174000", true},
        {"123e4567-e89b-42d3-A456-426614174000", true},
        {"123e4567-e89b-02d3-a456-426614174000", false},
        {"123e4567-e89b-62d3-a456-426614174000", false},
        {"123e4567-e89b-42d3-c456-426614174000", false},
        {"123e4567-e89b-42d3-7456-426614174000", false},
        {"123e4567e89b42d3a456426614174000", false},
        {"{123e4567-e89b-42d3-a456-426614174000}", false},
        {"123e4567-e89b-42d3-a456-42661417400g", false},
        {"", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(isUuid(QString::fromLatin1(c.text)), c.uuid);
    }
}

// A group normally reads values such as its name from its newest item. With no items it must fall
// back to the fields it was built with, and lookups must answer null instead of failing.
TEST(ManifestGroup, WithoutItemsAnswersItsOwnFieldsAndNothingElse)
{
    const auto group =
        lvxtest::makeLibGroup(GroupSpec().withName("Own").withDescription("Own text"));
    const auto other = lvxtest::makeLibGroup();
    // The other group needs an item, so that the false answers below come from the empty group and
    // anyItemMatches has something to be called with.
    lvxtest::addLibItem(other);
    EXPECT_EQ(group->name(), "Own");
    EXPECT_EQ(group->description(), "Own text");
    EXPECT_EQ(group->itemByCommit("release-v1.0.0"), nullptr);
    EXPECT_EQ(group->preferredItem(0), nullptr);
    EXPECT_EQ(group->latestReleaseItem(1), nullptr);
    EXPECT_FALSE(group->matchesGroup(*other));
    EXPECT_FALSE(group->anyItemMatches(*other->items().first()));
    EXPECT_FALSE(group->hasItems());
}

// Covers both sides of the cache: repeated reads hand back the same list, and adding, replacing,
// dropping or removing items must make the next read build a fresh order.
TEST(ManifestGroup, SortedViewIsCachedUntilItemsChange)
{
    const auto group = lvxtest::makeLibGroup(GroupSpec().withName("Group name"));
    lvxtest::addLibItem(group, lvxtest::commitSpec("release-v1.0.0"));
    // sortedItems returns a reference, so its address can be kept and compared with that of a
    // second call.
    const ManifestItemList *first = &group->sortedItems();
    EXPECT_EQ(&group->sortedItems(), first);
    EXPECT_EQ(group->sortedItems().constData(), first->constData());

    // The name comes from the newest version, read when it was made.
    group->setItems({});
    // With the items gone the name comes from the group's own field again.
    EXPECT_EQ(group->name(), "Group name");
    const auto renamed =
        lvxtest::makeLibGroup(GroupSpec().withName("Newer name").withDescription("Newer"));
    // The item is created by the renamed group and takes that group's name and description with
    // it. Adding it to the first group later shares the same object.
    const auto newer = lvxtest::addLibItem(renamed, lvxtest::commitSpec("release-v2.0.0"));
    group->addItem(newer);
    // Added last but older, so it must sort behind release-v2.0.0 and leave the name and
    // description as the newer item gives them.
    lvxtest::addLibItem(group, lvxtest::commitSpec("release-v1.0.0"));
    EXPECT_EQ(groupCommits(*group), (QStringList{"release-v2.0.0", "release-v1.0.0"}));
    EXPECT_EQ(group->name(), "Newer name");
    EXPECT_EQ(group->description(), "Newer");
    EXPECT_EQ(group->itemByCommit("release-v2.0.0"), newer);

    // dropItem takes the shared pointer, while removeItem below takes the item itself; both have
    // to refresh the sorted view.
    group->dropItem(newer);
    EXPECT_EQ(groupCommits(*group), QStringList{"release-v1.0.0"});
    group->removeItem(*group->items().first());
    EXPECT_TRUE(group->sortedItems().isEmpty());
}

// Lookups by commit keep their own index of the items: after every kind of
// change they must answer as a walk of the sorted view does.
TEST(ManifestGroup, LookupsByCommitFollowEveryChangeOfTheItems)
{
    // One group creates the items, and the test keeps shared pointers to them. That lets later
    // steps remove an item and put the very same object back.
    const auto source = lvxtest::makeLibGroup();
    const auto v1 = lvxtest::addLibItem(source, lvxtest::commitSpec("release-v1.0.0"));
    const auto v2 = lvxtest::addLibItem(source, lvxtest::commitSpec("release-v2.0.0", {1}));
    const auto v3 = lvxtest::addLibItem(source, lvxtest::commitSpec("release-v3.0.0"));
    // A second version of one commit that comes first in the item order.
    const auto v2Again = lvxtest::addLibItem(source, lvxtest::commitSpec("release-v2.0.0", {3}));
    const auto v4 = lvxtest::addLibItem(source, lvxtest::commitSpec("release-v4.0.0"));
    // The key is the pair of group ID and commit, and the value is the precedence at which that
    // key is excluded. Both must fit the item for it to be removed.
    const ItemExclusionMap excludeV1{{{v1->id(), v1->commit()}, v1->precedence()}};

    struct Step
    {
        const char *name;
        // Takes the pointer by reference, because the cloning step swaps the whole group for
        // another object instead of changing it.
        std::function<void(std::shared_ptr<ManifestGroup> &)> change;
    };
    // The steps build on one another, so their order matters: each starts from the items the step
    // before left behind. Inserting or moving a step changes what the following ones exercise, for
    // example whether release-v2.0.0 is present twice.
    const Step steps[] = {
        {"items added one by one", [](auto &) {}},
        {"reordered by commit", [](auto &group) { group->sortItemsByCommit(); }},
        {"cloned", [](auto &group) { group = group->clone(); }},
        {"first of a commit removed", [&](auto &group) { group->removeItem(*v2); }},
        {"dropped", [&](auto &group) { group->dropItem(v3); }},
        {"excluded", [&](auto &group) { group->removeExcludedItems(excludeV1); }},
        {"appended", [&](auto &group) { group->addItem(v2); }},
        {"replaced", [&](auto &group) { group->setItems({v3, v2, v4, v2Again}); }},
        {"emptied", [](auto &group) { group->clearItems(); }},
        {"refilled",
         [&](auto &group) {
             group->addItem(v1);
             group->addItem(v2Again);
         }},
    };
    // Begins as the source group itself. After the cloning step the variable refers to the clone,
    // and the later steps no longer touch the source.
    std::shared_ptr<ManifestGroup> group = source;
    for (const Step &step : steps) {
        SCOPED_TRACE(step.name);
        step.change(group);
        // No item has the commit "v9", so each round also checks a lookup that must find nothing.
        for (const char *commit :
             {"release-v1.0.0", "release-v2.0.0", "release-v3.0.0", "release-v4.0.0", "v9"}) {
            SCOPED_TRACE(commit);
            // Stays null when the walk finds no match, which is what itemByCommit has to return
            // and what makes bool(walked) false.
            ManifestItemPtr walked;
            for (const ManifestItemPtr &item : group->sortedItems()) {
                if (item->commit() == QLatin1String(commit)) {
                    // Stops at the first match: when two items share a commit, the one earlier in
                    // the sorted view is the right answer for the index too.
                    walked = item;
                    break;
                }
            }
            EXPECT_EQ(group->itemByCommit(commit), walked);
            EXPECT_EQ(group->hasItemWithCommit(commit), bool(walked));
        }
    }
}

// The repository name is taken from the current URI, as its last path part without ".git". The
// file URL keeps the address the group was built with, so a group redirected to a local folder
// still knows where it came from.
TEST(ManifestGroup, RepoNameFollowsSetUriButLvxFileUrlStays)
{
    const auto group =
        lvxtest::makeBspGroup(GroupSpec().withUri("https://example.com/org/TARGET_A.git"));
    EXPECT_EQ(group->repoName(), "TARGET_A");
    group->setUri(QUrl("file:///content/TARGET_B"));
    EXPECT_EQ(group->repoName(), "TARGET_B");
    EXPECT_EQ(group->lvxFileUrl(), QUrl("https://example.com/org/TARGET_A.git"));
}

// An ending of ".git" on either side is ignored, so repo.git and repo are the same repository in
// both directions. The comparison minds letter case: ".GIT" is not cut and the addresses then
// differ.
TEST(ManifestGroup, IsSameRepositoryCutsAtGit)
{
    struct Case
    {
        const char *uri;
        const char *url;
        bool same;
    };
    const Case cases[] = {
        {"https://example.com/org/repo.git", "https://example.com/org/repo", true},
        {"https://example.com/org/repo", "https://example.com/org/repo.git", true},
        {"https://example.com/org/repo", "https://example.com/org/repo", true},
        {"https://example.com/org/repo", "https://example.com/org/other", false},
        {"https://example.com/org/repo.GIT", "https://example.com/org/repo", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.url);
        const auto group = lvxtest::makeLibGroup(GroupSpec().withUri(c.uri));
        EXPECT_EQ(group->isSameRepository(QUrl(QString::fromLatin1(c.url))), c.same);
    }
}

// The flags are bits and can be combined. Without any flag the first item of the order wins, and
// here that is the latest tag.
TEST(ManifestGroup, PreferredItemHonoursFlags)
{
    const auto group = lvxtest::makeLibGroup();
    lvxtest::addLibItem(group, lvxtest::commitSpec("latest-v2.X"));
    lvxtest::addLibItem(group, lvxtest::commitSpec("release-v2.5.0"));
    ItemSpec earlyAccess = lvxtest::commitSpec("release-v2.0.0");
    // Sets where the item came from. The kind is what PreferEarlyAccess looks for, and the version
    // is kept older than release-v2.5.0 so that it can win only through the flag.
    earlyAccess.source = {QStringLiteral("eap-guid"), ManifestSource::EarlyAccessPack};
    lvxtest::addLibItem(group, earlyAccess);

    struct Case
    {
        int flags;
        const char *commit;
    };
    // With SkipLatestTags alone latest-v2.X is passed over and release-v2.5.0 follows. With
    // PreferEarlyAccess the older release-v2.0.0 is chosen, and adding SkipLatestTags does not
    // change that.
    const Case cases[] = {
        {0, "latest-v2.X"},
        {ManifestGroup::PreferEarlyAccess, "release-v2.0.0"},
        {ManifestGroup::SkipLatestTags, "release-v2.5.0"},
        {ManifestGroup::PreferEarlyAccess | ManifestGroup::SkipLatestTags, "release-v2.0.0"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.flags);
        // Stops the test on null, since the next line dereferences the result.
        ASSERT_NE(group->preferredItem(c.flags), nullptr);
        EXPECT_EQ(group->preferredItem(c.flags)->commit(), QString::fromLatin1(c.commit));
    }
}

// Finds the newest release of one major version by comparing numbers and not text: minor 10 beats
// minor 9, so release-v2.10.0 wins over release-v2.9.5 although its patch number is lower. The
// latest tag and the two-part release-v2.10 are not chosen.
TEST(ManifestGroup, LatestReleaseItemPicksMinorThenPatch)
{
    const auto group = lvxtest::makeLibGroup();
    for (const char *commit : {"release-v2.1.0", "release-v2.10.0", "release-v2.9.5",
                               "release-v3.0.0", "latest-v2.X", "release-v2.10"})
        lvxtest::addLibItem(group, lvxtest::commitSpec(QString::fromLatin1(commit)));
    ItemSpec locked = lvxtest::commitSpec("release-v2.11.0");
    // Would be the newest release of major version 2 with its minor 11, but an item marked this
    // way is skipped.
    locked.notForLocking = true;
    lvxtest::addLibItem(group, locked);

    ASSERT_NE(group->latestReleaseItem(2), nullptr);
    EXPECT_EQ(group->latestReleaseItem(2)->commit(), "release-v2.10.0");
    EXPECT_EQ(group->latestReleaseItem(3)->commit(), "release-v3.0.0");
    // No item has major version 4, so the answer is null and not the nearest older release.
    EXPECT_EQ(group->latestReleaseItem(4), nullptr);

    // A release of an early-access pack wins over newer ones elsewhere.
    ItemSpec earlyAccess = lvxtest::commitSpec("release-v2.0.1");
    earlyAccess.source.kind = ManifestSource::EarlyAccessPack;
    lvxtest::addLibItem(group, earlyAccess);
    EXPECT_EQ(group->latestReleaseItem(2)->commit(), "release-v2.0.1");
}

// At equal precedence the first group's values stay. An empty category is the exception: it is
// filled from the other group and draws no warning, because nothing is lost. The items of both
// groups are united.
TEST(ManifestGroup, EqualPrecedenceKeepsFieldsFillsCategoryAndWarnsOnce)
{
    const auto group = lvxtest::makeLibGroup(GroupSpec().withCategory(""));
    const auto other = lvxtest::makeLibGroup(GroupSpec().withCategory("Filled"));
    lvxtest::addLibItem(group, lvxtest::commitSpec("release-v1.0.0"));
    lvxtest::addLibItem(other, lvxtest::commitSpec("release-v2.0.0"));
    ItemExclusionMap exclusions;
    MergeRun run = mergeInto(*group, *other, exclusions);
    EXPECT_TRUE(run.merged);
    EXPECT_EQ(group->category(), "Filled");
    EXPECT_TRUE(run.warnings.isEmpty()) << run.warnings.join(',').toStdString();
    EXPECT_EQ(groupCommits(*group), (QStringList{"release-v2.0.0", "release-v1.0.0"}));

    // Two different categories and other differences: this group's values stay.
    const auto third = lvxtest::makeLibGroup(GroupSpec().withName("Third").withCategory("Other"));
    third->setPackId(QStringLiteral("pack"));
    lvxtest::addLibItem(third, lvxtest::commitSpec("release-v3.0.0"));
    const auto fourth = lvxtest::makeLibGroup(GroupSpec().withCategory("Fourth"));
    lvxtest::addLibItem(fourth, lvxtest::commitSpec("release-v0.1.0"));
    QStringList verbose;
    // Connected after the first merge, so the list holds only messages of the two merges that
    // follow. Each conflict is explained here in a full sentence, while the warnings carry just
    // the field name.
    QObject::connect(group.get(), &ManifestGroup::verboseOutput,
                     [&](int level, const QString &text) {
                         EXPECT_EQ(level, 4);
                         verbose.append(text);
                     });
    run = mergeInto(*group, *third, exclusions);
    const MergeRun again = mergeInto(*group, *fourth, exclusions);
    EXPECT_EQ(group->category(), "Filled");
    // The order of the names is part of the expectation: it follows the order in which the merge
    // compares the fields.
    EXPECT_EQ(run.warnings, (QStringList{"Category", "Name", "LVXPackId"}));
    // Neither this group nor the fourth has a pack ID, so that field is not reported. The name is,
    // although both groups were built with the default one: after the merge with the third group
    // the newest item is release-v3.0.0, and the name is read from it.
    EXPECT_EQ(again.warnings, (QStringList{"Category", "Name"}));
    ASSERT_FALSE(verbose.isEmpty());
    EXPECT_EQ(verbose.first(), "The 'Category' field conflict found. Keeping the first found "
                               "value for the Group ID \"group-id\".");
}

// At equal precedence a different address means that two manifests claim one ID for different
// content, so nothing is merged. The call returns false with a single error and takes over neither
// items nor warnings.
TEST(ManifestGroup, UriConflictEndsTheMergeAsAnError)
{
    struct Case
    {
        const char *name;
        // Chooses which address differs. When true, the URIs are made equal first, so that the
        // comparison gets as far as the file URL.
        bool sameUriOtherFileUrl;
        const char *error;
    };
    const Case cases[] = {
        {"URI", false,
         "ERROR:The 'Middleware' group has conflict in 'URI' field. All manifest groups with ID "
         "\"group-id\" and precedence \"Pack\" will be discarded."},
        {"LvxFileUrl", true,
         "ERROR:The 'Middleware' group has conflict in 'LvxFileUrl' field. All manifest groups "
         "with ID \"group-id\" and precedence \"Pack\" will be discarded."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const auto group = lvxtest::makeLibGroup(
            GroupSpec().withUri("https://example.com/a.git").withPrecedence(1));
        const auto other = lvxtest::makeLibGroup(
            GroupSpec().withUri("https://example.com/b.git").withPrecedence(1));
        // setUri leaves the file URL alone, so afterwards both groups have b.git as URI while
        // their file URLs are still a.git and b.git.
        if (c.sameUriOtherFileUrl)
            group->setUri(other->uri());
        lvxtest::addLibItem(other, lvxtest::commitSpec("release-v9.0.0"));
        ItemExclusionMap exclusions;
        // Filled beforehand to show that a failed merge neither clears the caller's list nor adds
        // to it.
        QStringList warnings{QStringLiteral("earlier")};
        QueryAPIErrorList errors;
        EXPECT_FALSE(group->merge(*other, exclusions, warnings, 1, errors));
        EXPECT_EQ(lvxtest::errorLines(errors), QStringList{QString::fromLatin1(c.error)});
        EXPECT_EQ(warnings, QStringList{"earlier"});
        EXPECT_FALSE(group->hasItems());
        // Merging just the fields afterwards returns no warnings and adds no second error, so the
        // conflict is reported once.
        EXPECT_TRUE(group->mergeGroupFields(*other, exclusions, errors).isEmpty());
        EXPECT_EQ(errors.size(), 1);
        EXPECT_FALSE(group->hasItems());
    }
}

// The other group has precedence 1 throughout. Mode 1 takes its fields only over a lower
// precedence, so own 0 yields and own 2 stays. Mode 3 takes them in both cases, while modes 0 and
// 2 and the unknown mode 7 keep this group's own.
TEST(ManifestGroup, DifferentPrecedenceTakesFieldsByMode)
{
    struct Case
    {
        int mode;
        qint32 ownPrecedence;
        bool takesOver;
    };
    const Case cases[] = {
        {0, 0, false}, {1, 0, true}, {1, 2, false}, {2, 0, false},
        {2, 2, false}, {3, 0, true}, {3, 2, true},  {7, 0, false},
    };
    const CapabilityDefinitions otherDefinitions{definitionOf("t", "T", "c", "d")};
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << " own " << c.ownPrecedence);
        const auto group = lvxtest::makeLibGroup(GroupSpec().withPrecedence(c.ownPrecedence));
        const auto other = lvxtest::makeLibGroup(GroupSpec()
                                                     .withName("Other")
                                                     .withUri("https://example.com/other.git")
                                                     .withDescription("Other text")
                                                     .withCategory("Other category")
                                                     .withRequiredCapabilities("r")
                                                     .withProvidedCapabilities("p")
                                                     .withPrecedence(1)
                                                     .withDefinitions(otherDefinitions));
        other->setPackId(QStringLiteral("other-pack"));
        lvxtest::addLibItem(other, lvxtest::commitSpec("release-v1.0.0"));
        // Dumped while the group has no items, so it can be compared only after the merged items
        // are cleared again.
        const QString before = lvxtest::dumpManifestGroup(*group);
        ItemExclusionMap exclusions;
        const MergeRun run = mergeInto(*group, *other, exclusions, c.mode);
        EXPECT_TRUE(run.merged);
        EXPECT_TRUE(run.errors.isEmpty());
        // The items merge either way.
        EXPECT_EQ(group->items().size(), 1);
        // Without this the group would answer from the merged item and hide whether its own fields
        // changed.
        group->clearItems();
        if (c.takesOver) {
            other->clearItems();
            EXPECT_EQ(lvxtest::dumpManifestGroup(*group), lvxtest::dumpManifestGroup(*other));
        } else {
            EXPECT_EQ(lvxtest::dumpManifestGroup(*group), before);
        }
    }
}

// One commit listed with different sets of flow versions is a conflict, and neither version can be
// trusted to be right: the item is removed and its key recorded. The order of the flow versions
// does not count, so {2, 1} and {1, 2} agree and release-v0.9.0 stays.
TEST(ManifestGroup, FlowVersionConflictExcludesTheKeyForLaterManifests)
{
    const auto group = lvxtest::makeLibGroup();
    lvxtest::addLibItem(group, lvxtest::commitSpec("release-v1.0.0", {1}));
    lvxtest::addLibItem(group, lvxtest::commitSpec("release-v0.9.0", {2, 1}));
    const auto other = lvxtest::makeLibGroup();
    lvxtest::addLibItem(other, lvxtest::commitSpec("release-v1.0.0", {1, 2}));
    lvxtest::addLibItem(other, lvxtest::commitSpec("release-v0.9.0", {1, 2}));

    ItemExclusionMap exclusions;
    MergeRun run = mergeInto(*group, *other, exclusions);
    EXPECT_EQ(lvxtest::errorLines(run.errors), QStringList{flowConflict});
    EXPECT_EQ(groupCommits(*group), QStringList{"release-v0.9.0"});
    // The value 0 is the precedence of the conflicting items, which limits the exclusion to
    // manifests of that precedence.
    EXPECT_EQ(exclusions, (ItemExclusionMap{{{"group-id", "release-v1.0.0"}, 0}}));

    // A later manifest of that precedence brings the key back: it is removed
    // without another message, while the key at another precedence stays.
    const auto later = lvxtest::makeLibGroup();
    lvxtest::addLibItem(later, lvxtest::commitSpec("release-v1.0.0", {1}));
    run = mergeInto(*group, *later, exclusions);
    EXPECT_TRUE(run.errors.isEmpty());
    // merge lets the key back in; removing it is a separate step that the caller takes with the
    // same map.
    EXPECT_TRUE(group->hasItemWithCommit("release-v1.0.0"));
    // The copy leaves out the excluded item while the group keeps both, in contrast to
    // removeExcludedItems, which changes the group itself.
    const auto copy = group->copyWithoutExcluded(exclusions);
    EXPECT_EQ(groupCommits(*copy), QStringList{"release-v0.9.0"});
    EXPECT_EQ(groupCommits(*group).size(), 2);
    group->removeExcludedItems(exclusions);
    EXPECT_EQ(groupCommits(*group), QStringList{"release-v0.9.0"});
    // Same ID and commit, but precedence 1 against the recorded 0, so neither way of removing may
    // touch this item.
    const auto pack = lvxtest::makeLibGroup(GroupSpec().withPrecedence(1));
    lvxtest::addLibItem(pack, lvxtest::commitSpec("release-v1.0.0", {1}));
    pack->removeExcludedItems(exclusions);
    EXPECT_EQ(groupCommits(*pack), QStringList{"release-v1.0.0"});
    EXPECT_EQ(groupCommits(*pack->copyWithoutExcluded(exclusions)), QStringList{"release-v1.0.0"});

    // A conflict on a key already excluded is not reported again.
    lvxtest::addLibItem(group, lvxtest::commitSpec("release-v1.0.0", {1}));
    const auto conflicting = lvxtest::makeLibGroup();
    lvxtest::addLibItem(conflicting, lvxtest::commitSpec("release-v1.0.0", {2}));
    run = mergeInto(*group, *conflicting, exclusions);
    EXPECT_TRUE(run.errors.isEmpty());
    // Silent does not mean kept: the conflicting item is still taken out of the group.
    EXPECT_FALSE(group->hasItemWithCommit("release-v1.0.0"));
}

// Each row changes one aspect of an otherwise equal item. Differing capabilities exclude the
// version, plain text fields give warnings and keep the existing item, and a differing tools range
// is reported among the errors with warning severity and also keeps it.
TEST(ManifestGroup, ItemConflictsAndFieldWarnings)
{
    struct Case
    {
        const char *name;
        std::function<void(ItemSpec &)> change;
        QStringList errors;
        QStringList warnings;
        bool excluded;
    };
    const Case cases[] = {
        {"same", [](ItemSpec &) {}, {}, {}, false},
        {"per-version caps",
         [](ItemSpec &s) {
             s.providedPerVersion = QStringLiteral("x");
         },
         {"ERROR:The id \"group-id\" with version \"release-v1.0.0\" and precedence \"System\" "
          "appear in two different manifests and have conflicting field: \"PerVersionCaps\". "
          "This item will be excluded from the database."},
         {},
         true},
        {"fields",
         [](ItemSpec &s) {
             s.prefix = QStringLiteral("p");
             s.versionDescription = QStringLiteral("v");
             s.num = QStringLiteral("1.0.1");
         },
         {},
         {"Prefix", "VerDescription", "VersionNum"},
         false},
        {"tools range",
         [](ItemSpec &s) {
             s.toolsMin = QStringLiteral("2.0");
         },
         {"WARNING:The id \"group-id\" and version \"release-v1.0.0\" appear in two different "
          "manifest and have conflicting min/max tool version information. Keeping the item "
          "with min_tool_version \"1.0\" and max_tool_version \"\"."},
         {},
         false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const auto group = lvxtest::makeLibGroup();
        ItemSpec own;
        own.toolsMin = QStringLiteral("1.0");
        const auto existing = lvxtest::addLibItem(group, own);
        const auto other = lvxtest::makeLibGroup();
        ItemSpec incoming = own;
        c.change(incoming);
        lvxtest::addLibItem(other, incoming);
        ItemExclusionMap exclusions;
        const MergeRun run = mergeInto(*group, *other, exclusions);
        const QStringList lines = lvxtest::errorLines(run.errors);
        // Looks for each line instead of comparing the whole list, because one changed capability
        // can be reported under more than one field.
        for (const QString &error : c.errors) {
            EXPECT_TRUE(lines.contains(error)) << lines.join('\n').toStdString();
        }
        if (c.errors.isEmpty()) {
            EXPECT_TRUE(lines.isEmpty()) << lines.join('\n').toStdString();
        }
        EXPECT_EQ(run.warnings, c.warnings);
        EXPECT_EQ(exclusions.contains({"group-id", "release-v1.0.0"}), c.excluded);
        if (c.excluded) {
            // The group lost its only version.
            EXPECT_EQ(lvxtest::errorLines(run.errors).last(),
                      "WARNING:The 'Middleware' manifest group with ID \"group-id\" contains no "
                      "Items and will be discarded.");
        } else {
            // Compares shared pointers, so it proves that the existing object stayed and was not
            // replaced by the equal incoming one.
            EXPECT_EQ(group->items(), ManifestItemList{existing});
        }
    }
}

TEST(ManifestGroup, ItemUriConflictExcludes)
{
    const auto group = lvxtest::makeLibGroup();
    lvxtest::addLibItem(group);
    const auto other = lvxtest::makeLibGroup();
    // Moves the item alone. The group addresses still agree, so the merge gets past the group
    // fields and meets the conflict at the item.
    lvxtest::addLibItem(other)->setUri(QUrl("file:///packs/content"));
    ItemExclusionMap exclusions;
    const MergeRun run = mergeInto(*group, *other, exclusions);
    ASSERT_FALSE(run.errors.isEmpty());
    EXPECT_TRUE(lvxtest::errorLines(run.errors).first().contains("conflicting field: \"Uri\""));
    EXPECT_FALSE(group->hasItems());
}

// Two versions of one commit at different precedence are no conflict: the higher one replaces the
// lower or stays, without errors. Mode 0 is used because it leaves the group fields alone, which
// shows that the items are decided separately from them.
TEST(ManifestGroup, HigherPrecedenceVersionWinsWhicheverCameFirst)
{
    for (const bool higherFirst : {true, false}) {
        SCOPED_TRACE(higherFirst);
        const auto group = lvxtest::makeLibGroup(GroupSpec().withPrecedence(higherFirst ? 2 : 0));
        const auto other = lvxtest::makeLibGroup(GroupSpec().withPrecedence(higherFirst ? 0 : 2));
        lvxtest::addLibItem(group);
        lvxtest::addLibItem(other);
        ItemExclusionMap exclusions;
        const MergeRun run = mergeInto(*group, *other, exclusions, 0);
        EXPECT_TRUE(run.errors.isEmpty());
        ASSERT_EQ(group->items().size(), 1);
        EXPECT_EQ(group->items().first()->precedence(), 2);
    }
}

// A location counts as local when it is a file URL or a UUID. In mode 3 a local existing item
// gives way to a remote one even though its precedence is higher, 2 against 0. A remote existing
// item is not displaced by a local one.
TEST(ManifestGroup, LocalVersionYieldsToRemoteInModeThree)
{
    struct Case
    {
        const char *existing;
        const char *incoming;
        bool incomingWins;
    };
    const Case cases[] = {
        {"file:///home/user/content/lib", "UNUSED_URL", true},
        {"123e4567-e89b-42d3-a456-426614174000", "pack-id", true},
        {"UNUSED_URL", "file:///home/user/content/lib", false},
        {"file:///a", "file:///b", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.existing);
        const auto group = lvxtest::makeLibGroup(GroupSpec().withPrecedence(2));
        const auto other = lvxtest::makeLibGroup(GroupSpec().withPrecedence(0));
        ItemSpec own;
        own.source.location = QString::fromLatin1(c.existing);
        ItemSpec incoming;
        incoming.source.location = QString::fromLatin1(c.incoming);
        lvxtest::addLibItem(group, own);
        const auto incomingItem = lvxtest::addLibItem(other, incoming);
        ItemExclusionMap exclusions;
        mergeInto(*group, *other, exclusions, 3);
        ASSERT_EQ(group->items().size(), 1);
        // Both local: the higher precedence decides as in other modes.
        EXPECT_EQ(group->items().first() == incomingItem, c.incomingWins);
    }
}

// Definitions are matched by token. Unknown tokens are added, and for a known one the first
// definition stays with one warning per differing field.
TEST(ManifestGroup, CapabilityDefinitionsConflictByToken)
{
    const auto group = lvxtest::makeLibGroup(GroupSpec().withName("Lib").withDefinitions(
        {definitionOf("uart", "UART", "io", "Serial", {"a"})}));
    // The two spi entries conflict with each other inside the incoming list: the first is added,
    // then the second differs from it in name and description. For uart the category is reported,
    // but the differing types are not.
    const auto other = lvxtest::makeLibGroup(GroupSpec().withName("Lib").withDefinitions(
        {definitionOf("uart", "UART", "bus", "Serial", {"b"}),
         definitionOf("spi", "SPI", "bus", "Serial"), definitionOf("spi", "Spi", "bus", "Other")}));
    lvxtest::addLibItem(other);
    ItemExclusionMap exclusions;
    const MergeRun run = mergeInto(*group, *other, exclusions);
    EXPECT_EQ(lvxtest::errorLines(run.errors),
              (QStringList{"WARNING:Manifest group 'Lib' contains conflicting 'category' for "
                           "capability 'uart', keeping first definition.",
                           "WARNING:Manifest group 'Lib' contains conflicting 'name' for "
                           "capability 'spi', keeping first definition.",
                           "WARNING:Manifest group 'Lib' contains conflicting 'description' for "
                           "capability 'spi', keeping first definition."}));
    EXPECT_EQ(group->capabilityDefinitions(),
              (CapabilityDefinitions{definitionOf("uart", "UART", "io", "Serial", {"a"}),
                                     definitionOf("spi", "SPI", "bus", "Serial")}));
}

// Clones and filtered copies are new groups with their own lists, but the items in them are the
// same objects, so a change to an item shows in all groups that hold it.
TEST(ManifestGroup, ClonesAndCopiesShareItems)
{
    const auto group = lvxtest::makeLibGroup(GroupSpec().withName("Group"));
    group->setPackId(QStringLiteral("pack"));
    group->setAvailability(2);
    ItemSpec newTools = lvxtest::commitSpec("release-v2.0.0");
    // Needs tools 5.0, so the copy made for tools 4.0 leaves this item out while the original
    // group keeps it.
    newTools.toolsMin = QStringLiteral("5.0");
    const auto needsNewTools = lvxtest::addLibItem(group, newTools);
    const auto any = lvxtest::addLibItem(group, lvxtest::commitSpec("release-v1.0.0"));

    const auto clone = group->clone();
    EXPECT_EQ(lvxtest::dumpManifestGroup(*clone), lvxtest::dumpManifestGroup(*group));
    EXPECT_EQ(clone->items(), group->items());
    EXPECT_EQ(clone->items().first().get(), needsNewTools.get());

    const auto compatible = group->compatibleCopy(Version(QStringLiteral("4.0")));
    EXPECT_EQ(compatible->items(), ManifestItemList{any});
    EXPECT_EQ(group->items().size(), 2);
    EXPECT_EQ(compatible->packId(), "pack");
}

// A board cannot be merged into a middleware group. Both calls leave the group as it was and
// report nothing, so the false result of merge is the caller's only sign.
TEST(ManifestGroup, MergeRefusesAnotherKind)
{
    const auto lib = lvxtest::makeLibGroup();
    const auto board = lvxtest::makeBspGroup();
    lvxtest::addBspItem(board);
    const QString before = lvxtest::dumpManifestGroup(*lib);
    ItemExclusionMap exclusions;
    QueryAPIErrorList errors;
    QStringList warnings;
    EXPECT_FALSE(lib->merge(*board, exclusions, warnings, 1, errors));
    EXPECT_TRUE(lib->mergeGroupFields(*board, exclusions, errors).isEmpty());
    EXPECT_EQ(lvxtest::dumpManifestGroup(*lib), before);
    EXPECT_TRUE(errors.isEmpty());
}
