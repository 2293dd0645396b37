/*
 * Checks how manifest items of the three kinds, boards, libraries and applications, sort, match
 * and describe themselves. Tests build a group, add items to it from a spec, and then question the
 * returned item. Since an item takes part of its answers from its group and part from its own
 * spec, many tables vary both sides and check which one wins. Nothing is shared between tests,
 * though within one test several cases may add to the same group. The last test covers the id and
 * commit pair that serves as an item's key.
 */
#include "queryapi/manifestdb/appgroup.h"
#include "queryapi/manifestdb/bspgroup.h"
#include "queryapi/manifestdb/itemkey.h"
#include "queryapi/manifestdb/libgroup.h"
#include "support/queryapi/manifestbuilders.h"
#include "support/queryapi/manifestdump.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace varentek::lvx::lvxqueryapi;
using lvxtest::GroupSpec;
using lvxtest::ItemSpec;

namespace {

// Keeps the order of the list, so a comparison with the result checks the sorting as well as the
// contents.
QStringList commitsOf(const ManifestItemList &items)
{
    QStringList commits;
    for (const ManifestItemPtr &item : items)
        commits.append(item->commit());
    return commits;
}

// Sets just the two bounds and leaves the rest of the spec at its defaults, so the caller still
// has to give it a commit where several items share a group.
ItemSpec toolsRangeSpec(const char *min, const char *max)
{
    ItemSpec spec;
    spec.toolsMin = QString::fromLatin1(min);
    spec.toolsMax = QString::fromLatin1(max);
    return spec;
}

} // namespace

TEST(ManifestItem, OrderIsFlowThenNewestTag)
{
    const auto group = lvxtest::makeBspGroup();
    // Added in an order that differs from the expected one, so a sort that did nothing would be
    // noticed. The latest tag comes first, then 3.0.0 before 2.1.0, and the name without a version
    // comes last.
    const char *const commits[] = {"release-v2.1.0", "a-branch", "latest-v2.X", "release-v3.0.0"};
    for (const char *commit : commits)
        lvxtest::addBspItem(group, lvxtest::commitSpec(QString::fromLatin1(commit)));
    EXPECT_EQ(commitsOf(group->sortedItems()),
              (QStringList{"latest-v2.X", "release-v3.0.0", "release-v2.1.0", "a-branch"}));

    // A higher flow version beats any tag; no flow versions count as flow 1.
    lvxtest::addBspItem(group, lvxtest::commitSpec("old-flow", {}));
    // 0.1.0 is the lowest numbered release in the group, so only its flow version can bring it to
    // the front. The list {3, 1} counts by its maximum, 3.
    lvxtest::addBspItem(group, lvxtest::commitSpec("release-v0.1.0", {3, 1}));
    const ManifestItemList sorted = group->sortedItems();
    EXPECT_EQ(sorted.first()->commit(), "release-v0.1.0");
    EXPECT_EQ(sorted.first()->maxFlowVersion(), 3);
    EXPECT_EQ(sorted.last()->commit(), "old-flow");
    EXPECT_EQ(sorted.last()->maxFlowVersion(), 1);
}

TEST(ManifestItem, EqualItemsKeepTheirOrderInEveryRun)
{
    // Items that compare equal keep their input order, so every run of a
    // build lists them alike.
    const auto a = lvxtest::makeLibGroup(GroupSpec().withId("a"));
    const auto b = lvxtest::makeLibGroup(GroupSpec().withId("b"));
    ManifestItemList items;
    // Items alternate between the groups, b for even i and a for odd i. Sorting by group id as a
    // tie-break would pull them apart into two blocks and fail the comparison below.
    for (int i = 0; i < 20; ++i)
        items.append(lvxtest::addLibItem(i % 2 ? a : b, lvxtest::commitSpec("same-tag")));
    const ManifestItemList sorted = sortManifestItems(items);
    // Compares the shared pointers, not the items' contents. All the items have the same commit,
    // so only their identity can show that two of them changed places.
    EXPECT_TRUE(std::equal(sorted.cbegin(), sorted.cend(), items.cbegin()));
}

TEST(ManifestItem, MalformedCommitTagsAreUnversionedNotFatal)
{
    // A tag that looks like a release but can't be parsed must not stop the load: the item stays
    // in its group with its commit text unchanged, and its version reports both unversioned and
    // malformed.
    const auto group = lvxtest::makeBspGroup();
    std::shared_ptr<BspItem> item;
    ASSERT_NO_THROW(item = lvxtest::addBspItem(group, lvxtest::commitSpec("release-v1..2")));
    EXPECT_EQ(item->commit(), "release-v1..2");
    EXPECT_TRUE(item->commitVersion().isUnversioned());
    EXPECT_TRUE(item->commitVersion().isMalformed());
    ASSERT_NO_THROW(lvxtest::addBspItem(group, lvxtest::commitSpec("latest-vx.X")));
    // Both malformed items were kept, not just accepted without a throw.
    EXPECT_EQ(group->items().size(), 2);
}

TEST(ManifestItem, ToolsRangeTreatsZeroAsNoBound)
{
    struct Case
    {
        ItemSpec range;
        const char *tools; // empty: absent
        bool supported;
    };
    // A zero bound is open however it is written: "0", "0.0" or "0.0.0". Real bounds are inclusive
    // and missing parts count as zero, so with a maximum of 3.1 the version 3.1.0 still fits and
    // 3.1.1 doesn't. An absent tools version is unsupported even where neither bound is set.
    const Case cases[] = {
        {toolsRangeSpec("1.0", "0.0"), "1.0", true},
        {toolsRangeSpec("1.0", "0.0"), "99.5", true},
        {toolsRangeSpec("1.0", "0.0"), "0.9", false},
        {toolsRangeSpec("0.0", "0.0"), "0.1", true},
        {toolsRangeSpec("0", "0.0.0"), "7.0", true},
        {toolsRangeSpec("2.0", "3.1"), "3.1", true},
        {toolsRangeSpec("2.0", "3.1"), "3.1.0", true},
        {toolsRangeSpec("2.0", "3.1"), "3.1.1", false},
        {toolsRangeSpec("2.0", "3.1"), "1.9", false},
        {toolsRangeSpec("", ""), "5.0", true},
        {toolsRangeSpec("", ""), "", false},
        {toolsRangeSpec("0.0", "0.0"), "", false},
    };
    const auto group = lvxtest::makeBspGroup();
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.range.toolsMin.toStdString() << " to " << c.range.toolsMax.toStdString()
                     << " against '" << c.tools << "'");
        ItemSpec spec = c.range;
        // All cases add to the same group, so each gets a commit of its own: c0, c1 and so on.
        spec.commit = QStringLiteral("c%1").arg(n++);
        const auto item = lvxtest::addBspItem(group, spec);
        // Tests the first character, so the empty string becomes a default-constructed Version
        // instead of a parsed empty text.
        const Version tools = *c.tools ? Version(QString::fromLatin1(c.tools)) : Version();
        EXPECT_EQ(item->supportsToolsVersion(tools), c.supported);
    }
}

TEST(ManifestItem, MatchesNeedAFlowAndServedCapabilities)
{
    struct Case
    {
        const char *name;
        QList<qint32> boardFlows;
        const char *boardProvides;
        QList<qint32> libFlows;
        const char *libRequires;
        const char *libRequiresV2;
        bool matches;
    };
    // A match needs a shared flow version and every required capability served. In the third row
    // form 1 asks for a, which the board lacks, but form 2 asks for b and decides alone. Flows {1,
    // 2} and {2, 3} meet in 2, while two empty lists share nothing, so the last row fails although
    // its capabilities fit.
    const Case cases[] = {
        {"form 1 served", {2}, "a b", {2}, "a", "", true},
        {"form 1 not served", {2}, "b", {2}, "a", "", false},
        {"form 2 decides when present", {2}, "b", {2}, "a", "b", true},
        {"form 2 unmet", {2}, "a", {2}, "a", "c", false},
        {"no shared flow", {1}, "a", {2}, "a", "", false},
        {"one shared flow is enough", {1, 2}, "a", {2, 3}, "a", "", true},
        {"no flow versions fit nothing", {}, "a", {}, "a", "", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const auto board =
            lvxtest::makeBspGroup(GroupSpec().withProvidedCapabilities(c.boardProvides));
        const auto lib = lvxtest::makeLibGroup(GroupSpec()
                                                   .withRequiredCapabilities(c.libRequires)
                                                   .withRequiredCapabilitiesV2(c.libRequiresV2));
        ItemSpec boardSpec;
        boardSpec.flowVersions = c.boardFlows;
        ItemSpec libSpec;
        libSpec.flowVersions = c.libFlows;
        const auto boardItem = lvxtest::addBspItem(board, boardSpec);
        const auto libItem = lvxtest::addLibItem(lib, libSpec);
        // Asked from both sides, because the answer must not depend on which item is the receiver.
        EXPECT_EQ(boardItem->matches(*libItem), c.matches);
        EXPECT_EQ(libItem->matches(*boardItem), c.matches);
    }
}

TEST(ManifestItem, BoardsNeverFitBoards)
{
    // Both boards provide the same capability and take the default spec, so the refusal comes from
    // their kind and not from a missing capability.
    const auto a = lvxtest::makeBspGroup(GroupSpec().withProvidedCapabilities("a"));
    const auto b = lvxtest::makeBspGroup(GroupSpec().withProvidedCapabilities("a"));
    EXPECT_FALSE(lvxtest::addBspItem(a)->matches(*lvxtest::addBspItem(b)));
}

TEST(ManifestItem, CapabilitySetsUseFormTwoFallbacks)
{
    struct Case
    {
        const char *name;
        const char *groupRequired;
        const char *groupRequiredV2;
        const char *versionRequired;
        const char *versionRequiredV2;
        // The expected sets of form 1 and form 2. Both must be written in sorted order, as the
        // actual sets are sorted before the comparison.
        QStringList formOne; // sorted
        QStringList formTwo;
    };
    // Group and version texts are joined, and each falls back to its form 1 text separately when
    // it has no form 2. In the second row the group gives b and the version, lacking form 2, gives
    // c. In the third the group falls back to a while the version gives d.
    const Case cases[] = {
        {"group text only", "a", "", "", "", {"a"}, {"a"}},
        {"group form 2 with version form 1", "a", "b", "c", "", {"a", "c"}, {"b", "c"}},
        {"version form 2", "a", "", "c", "d", {"a", "c"}, {"a", "d"}},
    };
    // A QSet iterates in no fixed order, so its contents are sorted before they are compared with
    // a list.
    const auto sorted = [](const QSet<QString> &set) {
        QStringList list(set.cbegin(), set.cend());
        std::sort(list.begin(), list.end());
        return list;
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const auto lib = lvxtest::makeLibGroup(GroupSpec()
                                                   .withRequiredCapabilities(c.groupRequired)
                                                   .withRequiredCapabilitiesV2(c.groupRequiredV2));
        ItemSpec libSpec;
        libSpec.requiredPerVersion = QString::fromLatin1(c.versionRequired);
        libSpec.requiredPerVersionV2 = QString::fromLatin1(c.versionRequiredV2);
        const auto libItem = lvxtest::addLibItem(lib, libSpec);
        EXPECT_EQ(sorted(libItem->requiredCapabilities().required()), c.formOne);
        EXPECT_EQ(sorted(libItem->requiredCapabilitiesV2().required()), c.formTwo);

        // The same texts go through an application, which has to apply the same fallbacks as the
        // library.
        const auto app = lvxtest::makeAppGroup(GroupSpec()
                                                   .withRequiredCapabilities(c.groupRequired)
                                                   .withRequiredCapabilitiesV2(c.groupRequiredV2));
        const auto appItem = lvxtest::addAppItem(app, libSpec);
        EXPECT_EQ(sorted(appItem->requiredCapabilities().required()), c.formOne);
        EXPECT_EQ(sorted(appItem->requiredCapabilitiesV2().required()), c.formTwo);
    }
}

TEST(ManifestItem, InvalidTokensAreListedOnce)
{
    // Only the name starting with a digit is rejected and recorded; "ok" leaves no trace in the
    // token list.
    const auto lib = lvxtest::makeLibGroup(GroupSpec().withRequiredCapabilities("9lives ok"));
    const auto item = lvxtest::addLibItem(lib);
    EXPECT_EQ(item->tokens(), QStringList{"9lives"});
    // Repeats are dropped both within the new list and against what the item already holds, and
    // new tokens are appended in the order they first appear.
    item->addUniqueTokens({"x", "x", "9lives", "y"});
    EXPECT_EQ(item->tokens(), (QStringList{"9lives", "x", "y"}));
}

TEST(ManifestItem, CapabilityTextsOfBothForms)
{
    struct Case
    {
        const char *name;
        // A factory rather than a finished item, so each item is built inside the loop, under the
        // trace that names its case.
        std::function<std::shared_ptr<ManifestItem>()> make;
        const char *text;
        const char *textV2;
    };
    // When a library has both parts, form 1 separates them with one line break and form 2 with a
    // blank line. A library leaves out an empty part, down to an empty text, but a board prints
    // its provided heading even with nothing after it. An application shows form 1 or form 2 of
    // its requirements.
    const Case cases[] = {
        {"library providing and requiring",
         [] {
             return lvxtest::addLibItem(lvxtest::makeLibGroup(
                 GroupSpec().withRequiredCapabilities("r").withProvidedCapabilities("p")));
         },
         "Provided capabilities: p\nRequired capabilities: [r]",
         "Provided capabilities: p\n\nRequired capabilities: [r]"},
        {"library requiring only",
         [] {
             return lvxtest::addLibItem(
                 lvxtest::makeLibGroup(GroupSpec().withRequiredCapabilities("r")));
         },
         "Required capabilities: [r]", "Required capabilities: [r]"},
        {"library providing only",
         [] {
             return lvxtest::addLibItem(
                 lvxtest::makeLibGroup(GroupSpec().withProvidedCapabilities("p")));
         },
         "Provided capabilities: p", "Provided capabilities: p"},
        {"library with nothing",
         [] {
             return lvxtest::addLibItem(lvxtest::makeLibGroup());
         },
         "", ""},
        {"board with nothing",
         [] {
             return lvxtest::addBspItem(lvxtest::makeBspGroup());
         },
         "Provided capabilities: ", "Provided capabilities: "},
        {"application",
         [] {
             return lvxtest::addAppItem(lvxtest::makeAppGroup(
                 GroupSpec().withRequiredCapabilities("a").withRequiredCapabilitiesV2("b")));
         },
         "Required capabilities: [a]", "Required capabilities: [b]"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const auto item = c.make();
        EXPECT_EQ(item->capabilitiesDescription(), QString::fromLatin1(c.text));
        EXPECT_EQ(item->capabilitiesDescriptionV2(), QString::fromLatin1(c.textV2));
    }
}

TEST(ManifestItem, CapabilityGenerationsPerKind)
{
    // A library takes generations from both its required and its provided capabilities. Here 4 and
    // 5 meet 4 and 2, which gives 2, 4, 5: ascending and without the repeated 4. The brackets and
    // the comma of the required text don't get in the way.
    const auto lib = lvxtest::makeLibGroup(GroupSpec()
                                               .withRequiredCapabilities("[bsp_gen4, bsp_gen5]")
                                               .withProvidedCapabilities("bsp_gen4 bsp_gen2"));
    EXPECT_EQ(lvxtest::addLibItem(lib)->capabilityGenerations(), (QList<int>{2, 4, 5}));

    const auto board =
        lvxtest::makeBspGroup(GroupSpec().withProvidedCapabilities("bsp_gen3 bsp_gen1"));
    EXPECT_EQ(lvxtest::addBspItem(board)->capabilityGenerations(), (QList<int>{1, 3}));

    // An application has no provided side here; 7 comes from form 1 and 6 from form 2, so both
    // forms are merged instead of one replacing the other.
    const auto app = lvxtest::makeAppGroup(
        GroupSpec().withRequiredCapabilities("bsp_gen7").withRequiredCapabilitiesV2("bsp_gen6"));
    EXPECT_EQ(lvxtest::addAppItem(app)->capabilityGenerations(), (QList<int>{6, 7}));
}

TEST(ManifestItem, KindsAndDownCasts)
{
    // Held through the base pointer type, so the down-casts further on have a concrete kind to
    // recover.
    const ManifestItemPtr bsp = lvxtest::addBspItem(lvxtest::makeBspGroup());
    const ManifestItemPtr lib = lvxtest::addLibItem(lvxtest::makeLibGroup());
    const ManifestItemPtr app = lvxtest::addAppItem(lvxtest::makeAppGroup());
    // Built without a group or a spec. The checks on it pin the values that such an item reports,
    // among them a minimum tools version with major -1.
    const LibItem plain;
    EXPECT_TRUE(bsp->isBsp() && !bsp->isLib() && !bsp->isApp());
    EXPECT_TRUE(lib->isLib() && !lib->isBsp() && !lib->isApp());
    EXPECT_TRUE(app->isApp() && !app->isBsp() && !app->isLib());
    EXPECT_EQ(plain.sourceLocation(), "UNUSED_URL");
    EXPECT_EQ(plain.sourceKind(), 5);
    EXPECT_EQ(plain.toolsMinVersion().major, -1);

    // Addresses are compared, so a cast has to return the same object and not a copy. A cast to
    // another kind gives null.
    EXPECT_EQ(toBspItem(bsp).get(), bsp.get());
    EXPECT_EQ(toBspItem(lib), nullptr);
    EXPECT_EQ(toLibItem(lib).get(), lib.get());
    EXPECT_EQ(toLibItem(app), nullptr);
    EXPECT_EQ(toAppItem(app).get(), app.get());
    EXPECT_EQ(toAppItem(bsp), nullptr);
    // The cast below may empty the pointer it is given, so it gets a second one and app remains
    // available for the comparison.
    ManifestItemPtr moved = app;
    EXPECT_EQ(toAppItem(std::move(moved)).get(), app.get());
    EXPECT_EQ(toAppItem(ManifestItemPtr()), nullptr);
}

TEST(ManifestItem, DefaultLocations)
{
    // The group says 1. An item whose version names a location of its own, 2, uses that, and an
    // item without one falls back to the group's 1.
    const auto shared = lvxtest::makeBspGroup(GroupSpec().withDefaultLocation(1));
    ItemSpec local;
    local.versionDefaultLocation = 2;
    EXPECT_EQ(lvxtest::addBspItem(shared, local)->defaultLocation(), 2);
    EXPECT_EQ(lvxtest::addBspItem(shared, lvxtest::commitSpec("other"))->defaultLocation(), 1);
    EXPECT_EQ(lvxtest::addAppItem(lvxtest::makeAppGroup())->defaultLocation(), 1);
    EXPECT_EQ(lvxtest::addLibItem(lvxtest::makeLibGroup(GroupSpec().withDefaultLocation(2)))
                  ->defaultLocation(),
              2);
}

TEST(ManifestItem, AssetNameStripsTargetPrefix)
{
    struct Case
    {
        const char *uri;
        const char *repo;
        const char *asset;
    };
    // The repository name drops a trailing .git or slash. The asset name also drops the prefix
    // TARGET_, which is case-sensitive: TARGET_X gives X, but target_X stays whole.
    const Case cases[] = {
        {"https://example.com/org/TARGET_X.git", "TARGET_X", "X"},
        {"https://example.com/org/target_X", "target_X", "target_X"},
        {"https://example.com/org/lib/", "lib", "lib"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.uri);
        const auto item = lvxtest::addBspItem(lvxtest::makeBspGroup(GroupSpec().withUri(c.uri)));
        EXPECT_EQ(item->repoName(), QString::fromLatin1(c.repo));
        EXPECT_EQ(item->assetName(), QString::fromLatin1(c.asset));
    }
}

TEST(ManifestItem, CopiesTheGroupAsItReportsIt)
{
    const auto board =
        lvxtest::makeBspGroup(GroupSpec().withName("Board").withSummary("Board summary"));
    ItemSpec spec;
    spec.versionDescription = QStringLiteral("first");
    const auto first = lvxtest::addBspItem(board, spec);
    EXPECT_EQ(first->name(), "Board");
    EXPECT_EQ(first->summary(), "Board summary");
    // The spec sets no chips, so these are the ones the group builder fills in by default.
    // Changing that default means changing this line too.
    EXPECT_EQ(first->chips(), (BoardChips{"MCU-1", "RADIO-1"}));
}

TEST(ItemKey, PairsOrderByIdThenCommit)
{
    struct Case
    {
        ItemKeyPair a;
        ItemKeyPair b;
        int sign;
    };
    // The id decides first, so a/z comes before b/a despite its later commit. Comparison is
    // case-sensitive by character code, which puts B before a.
    const Case cases[] = {
        {{"a", "z"}, {"b", "a"}, -1},
        {{"a", "b"}, {"a", "a"}, 1},
        {{"a", "a"}, {"a", "a"}, 0},
        {{"B", "a"}, {"a", "a"}, -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE((c.a.first + c.a.second + "/" + c.b.first + c.b.second).toStdString());
        const int result = compareStringPairs(c.a, c.b);
        // Reduces the result to -1, 0 or 1, because only the sign of the comparison is promised
        // and not its size.
        EXPECT_EQ((result > 0) - (result < 0), c.sign);
        // The less-than operator has to agree with the comparison function, or sorted containers
        // and explicit comparisons would order the same keys differently.
        EXPECT_EQ(c.a < c.b, c.sign < 0);
    }
    const auto key = std::make_shared<const ItemKey>(QStringLiteral("id"), QStringLiteral("c1"));
    EXPECT_EQ(key->pair(), (ItemKeyPair{"id", "c1"}));
    EXPECT_EQ(*key, ItemKey(QStringLiteral("id"), QStringLiteral("c1")));
}
