/*
 * Checks what board, middleware and application groups add to the shared merge: their own fields,
 * the item checks of each kind and the matching of versions across kinds. Most tests build two
 * groups, run mergeKinds and compare field names in the warnings with rendered lines in the
 * errors. Group fields are compared first and the versions of equal commits after them, so one
 * difference can be reported twice. An item conflict removes the version from the group, and a
 * group that loses its last version gets a closing warning.
 */
#include "queryapi/manifestdb/appgroup.h"
#include "queryapi/manifestdb/bspgroup.h"
#include "queryapi/manifestdb/libgroup.h"
#include "queryapi/queryapierror.h"
#include "support/queryapi/errorlines.h"
#include "support/queryapi/manifestbuilders.h"
#include "support/queryapi/manifestdump.h"

#include <gtest/gtest.h>

using namespace varentek::lvx::lvxqueryapi;
using lvxtest::GroupSpec;
using lvxtest::ItemSpec;

namespace {

// Carries its own exclusion map, so each run starts with nothing excluded and a test can look
// afterwards at what this merge recorded.
struct KindMergeRun
{
    bool merged = false;
    QStringList warnings;
    QueryAPIErrorList errors;
    ItemExclusionMap exclusions;
};

// Passes the members of the result straight to merge as its output arguments; mode 1 is the
// default, under which a higher precedence takes over the group fields.
KindMergeRun mergeKinds(ManifestGroup &group, const ManifestGroup &other, int mode = 1)
{
    KindMergeRun run;
    run.merged = group.merge(other, run.exclusions, run.warnings, mode, run.errors);
    return run;
}

// Fits only items with the commit release-v1.0.0 at precedence 0, which is printed as "System".
// Both texts go into one arg call, so a percent sign in the ID could not be mistaken for the
// second placeholder.
QString exclusionLine(const char *id, const char *field)
{
    return QStringLiteral("ERROR:The id \"%1\" with version \"release-v1.0.0\" and precedence "
                          "\"System\" appear in two different manifests and have conflicting "
                          "field: \"%2\". This item will be excluded from the database.")
        .arg(QString::fromLatin1(id), QString::fromLatin1(field));
}

} // namespace

// Without items a board answers from its own fields. Once it has some, the selected item supplies
// the summary, chips and documentation address, and an empty value there counts as a value: there
// is no falling back to the board's own.
TEST(BspGroup, BoardFieldsFollowTheSelectedItem)
{
    const auto board = lvxtest::makeBspGroup(GroupSpec()
                                                 .withChips({"OWN-MCU", "OWN-RADIO"})
                                                 .withDocumentationUrl("https://example.com/own")
                                                 .withSummary("Own"));
    EXPECT_EQ(board->summary(), "Own");
    EXPECT_EQ(board->chips(), (BoardChips{"OWN-MCU", "OWN-RADIO"}));

    // A version read from another manifest of the board, with empty values.
    const auto other = lvxtest::makeBspGroup(
        GroupSpec().withChips({"NEW-MCU", ""}).withDocumentationUrl("").withSummary(""));
    // The inner call creates the item in the other board, whose values it carries, and the outer
    // one shares it with this board.
    board->addItem(lvxtest::addBspItem(other, lvxtest::commitSpec("release-v2.0.0")));
    // Older than release-v2.0.0, so it does not become the selected item although it was built
    // from this board's own values.
    lvxtest::addBspItem(board, lvxtest::commitSpec("release-v1.0.0"));
    EXPECT_EQ(board->summary(), "");
    EXPECT_EQ(board->chips(), (BoardChips{"NEW-MCU", ""}));
    EXPECT_EQ(board->documentationUrl(), QUrl());
    EXPECT_EQ(board->selectedItem()->commit(), "release-v2.0.0");

    // The clone carries the selected item's values as its own.
    const auto clone = std::static_pointer_cast<BspGroup>(board->clone());
    // Clearing the clone uncovers its own fields, which must now hold the chips of the item that
    // was selected when it was cloned. The original keeps its two items, so the lists are
    // separate.
    clone->clearItems();
    EXPECT_EQ(clone->chips(), (BoardChips{"NEW-MCU", ""}));
    EXPECT_EQ(board->bspItems().size(), 2);
}

// At equal precedence the board keeps its values and reports the differing ones by name. The board
// has no items here, so these warnings come from the group fields alone.
TEST(BspGroup, GroupLevelWarningsAtEqualPrecedence)
{
    const auto board = lvxtest::makeBspGroup();
    const auto other = lvxtest::makeBspGroup(GroupSpec()
                                                 .withChips({"OTHER", "OTHER"})
                                                 .withDocumentationUrl("https://example.com/other")
                                                 .withSummary("Other")
                                                 .withDefaultLocation(2));
    lvxtest::addBspItem(other);
    const KindMergeRun run = mergeKinds(*board, *other);
    EXPECT_TRUE(run.merged);
    // No warning for the chips at group level.
    EXPECT_EQ(run.warnings, (QStringList{"BSPLevelDefaultLocation", "Summary", "DocUri"}));
    EXPECT_EQ(board->defaultLocation(), 1);
}

// The other board has precedence 1, and the board fields follow the same rule as the common ones:
// mode 1 takes them over own precedence 0 but not 2, mode 3 takes them even over 2, and modes 0
// and 2 keep them. Neither board has items, so the getters show the groups' own fields.
TEST(BspGroup, TakesBoardValuesByModeAndPrecedence)
{
    struct Case
    {
        int mode;
        qint32 ownPrecedence;
        bool takes;
    };
    const Case cases[] = {{1, 0, true}, {1, 2, false}, {3, 2, true}, {2, 0, false}, {0, 0, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << " own " << c.ownPrecedence);
        const auto board = lvxtest::makeBspGroup(GroupSpec().withPrecedence(c.ownPrecedence));
        const auto other = lvxtest::makeBspGroup(GroupSpec()
                                                     .withChips({"OTHER", "OTHER"})
                                                     .withSummary("Other")
                                                     .withDefaultLocation(2)
                                                     .withPrecedence(1));
        const KindMergeRun run = mergeKinds(*board, *other, c.mode);
        EXPECT_TRUE(run.merged);
        EXPECT_EQ(board->summary() == "Other", c.takes);
        EXPECT_EQ(board->chips().mcu == "OTHER", c.takes);
        EXPECT_EQ(board->defaultLocation() == 2, c.takes);
    }
}

// Both boards list release-v1.0.0, so the merge compares the groups first and then the two
// versions. Differing chips, summary and location give only warnings, but the extra capability of
// the other group makes the merged capabilities differ, and that excludes the version.
TEST(BspGroup, ItemMergeOfOneCommit)
{
    const auto board = lvxtest::makeBspGroup(GroupSpec().withCategory(""));
    ItemSpec own;
    lvxtest::addBspItem(board, own);
    const auto other = lvxtest::makeBspGroup(GroupSpec()
                                                 .withProvidedCapabilities("extra")
                                                 .withChips({"MCU-2", "RADIO-1"})
                                                 .withCategory("Cat")
                                                 .withSummary("Other"));
    ItemSpec incoming;
    // Set on the version and not on the group, so it is reported as DefaultLocation and not as
    // BSPLevelDefaultLocation.
    incoming.versionDefaultLocation = 2;
    lvxtest::addBspItem(other, incoming);
    const KindMergeRun run = mergeKinds(*board, *other);
    EXPECT_TRUE(run.merged);
    // "Summary" twice: once for the groups, once for their versions.
    EXPECT_EQ(run.warnings, (QStringList{"Summary", "Chips.MCU", "Summary", "DefaultLocation"}));
    EXPECT_EQ(lvxtest::errorLines(run.errors).first(), exclusionLine("group-id", "MergedCaps"));
    EXPECT_FALSE(board->hasItems());
    // The fallback of -1 tells a missing key from the recorded precedence, which is 0 here.
    EXPECT_EQ(run.exclusions.value({"group-id", "release-v1.0.0"}, -1), 0);
}

// The existing item is changed in place: its empty category becomes "Cat" while the item itself
// stays in the group. Filling an empty value is no conflict, so nothing is reported.
TEST(BspGroup, EmptyItemCategoryIsFilledSilently)
{
    const auto board = lvxtest::makeBspGroup(GroupSpec().withCategory(""));
    const auto existing = lvxtest::addBspItem(board);
    const auto other = lvxtest::makeBspGroup(GroupSpec().withCategory("Cat"));
    lvxtest::addBspItem(other);
    const KindMergeRun run = mergeKinds(*board, *other);
    EXPECT_EQ(existing->category(), "Cat");
    EXPECT_TRUE(run.warnings.isEmpty()) << run.warnings.join(',').toStdString();
    EXPECT_TRUE(run.errors.isEmpty());
    EXPECT_EQ(board->items(), ManifestItemList{existing});
}

// Each row merges one version of the same commit into a group holding a plain one. Differences in
// capabilities, library type or hidden flag exclude the version, while mutex group, category and
// default location only warn.
TEST(LibGroup, ItemMergeExclusionsAndWarnings)
{
    struct Case
    {
        const char *name;
        // Changes the group of the incoming item, for values that a version takes from its group
        // and not from its own spec.
        GroupSpec otherGroup;
        ItemSpec incoming;
        QStringList exclusions;
        QStringList warnings;
    };
    ItemSpec plain;
    ItemSpec perVersionV2;
    // One changed text is reported under two fields: once for the version's own capabilities, and
    // once for the set merged from group and version.
    perVersionV2.requiredPerVersionV2 = QStringLiteral("b");
    ItemSpec otherType;
    otherType.libType = 1;
    otherType.hidden = true;
    ItemSpec providesMore;
    // A difference in the first notation also shows in the merged set of the second, so this
    // single value leads to three exclusion lines.
    providesMore.providedPerVersion = QStringLiteral("p");
    ItemSpec local;
    local.defaultLocation = 2;
    const Case cases[] = {
        {"same", {}, plain, {}, {}},
        {"form-2 text", {}, perVersionV2, {"PerVersionCapabilitiesV2", "MergedCapsV2"}, {}},
        {"type and hidden against the group", {}, otherType, {"LibType", "isHidden"}, {}},
        {"provided sets in both notations",
         {},
         providesMore,
         {"MergedCaps", "MergedCapsV2", "PerVersionCaps"},
         {}},
        {"mutex group twice",
         GroupSpec().withMutexGroup("other"),
         plain,
         {},
         {"MutexGroup", "MutexGroup"}},
        {"category and location",
         GroupSpec().withCategory("Other"),
         local,
         {},
         {"Category", "DefaultLocation"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const auto lib = lvxtest::makeLibGroup();
        lvxtest::addLibItem(lib);
        const auto other = lvxtest::makeLibGroup(c.otherGroup);
        lvxtest::addLibItem(other, c.incoming);
        const KindMergeRun run = mergeKinds(*lib, *other);
        // True in all rows: an excluded version does not make the merge itself fail.
        EXPECT_TRUE(run.merged);
        QStringList expected;
        for (const QString &field : c.exclusions)
            expected.append(exclusionLine("group-id", field.toLatin1().constData()));
        // The group has a single version, so any exclusion empties it and the discard warning must
        // follow as the last line. The list is compared as a whole, which fixes the order of the
        // fields as well.
        if (!expected.isEmpty()) {
            expected.append(
                QStringLiteral("WARNING:The 'Middleware' manifest group with ID "
                               "\"group-id\" contains no Items and will be discarded."));
        }
        EXPECT_EQ(lvxtest::errorLines(run.errors), expected);
        EXPECT_EQ(run.warnings, c.warnings);
        EXPECT_EQ(lib->hasItems(), c.exclusions.isEmpty());
    }
}

// Equal precedence comes first and then a higher one. In the first merge the library type,
// location and hidden flag differ without a warning, and the group keeps its own values.
TEST(LibGroup, GroupFieldsAndMergeModes)
{
    // Only the mutex group is compared between groups.
    const auto lib = lvxtest::makeLibGroup();
    const auto other = lvxtest::makeLibGroup(
        GroupSpec().withMutexGroup("m").withLibType(2).withDefaultLocation(2).withHidden(true));
    KindMergeRun run = mergeKinds(*lib, *other);
    EXPECT_EQ(run.warnings, QStringList{"MutexGroup"});
    EXPECT_EQ(lib->libType(), 0);

    const auto lower = lvxtest::makeLibGroup(GroupSpec().withPrecedence(0));
    const auto higher = lvxtest::makeLibGroup(GroupSpec()
                                                  .withRequiredCapabilitiesV2("v2")
                                                  .withMutexGroup("m")
                                                  .withLibType(2)
                                                  .withDefaultLocation(2)
                                                  .withHidden(true)
                                                  .withPrecedence(1));
    QueryAPIErrorList errors;
    ItemExclusionMap exclusions;
    // Called without a mode: the higher precedence, 1 against 0, is enough to take over the
    // fields. The result is empty because replaced values are not reported as conflicts.
    EXPECT_TRUE(lower->mergeGroupFields(*higher, exclusions, errors).isEmpty());
    EXPECT_EQ(lower->mutexGroup(), "m");
    EXPECT_EQ(lower->requiredCapabilitiesV2(), "v2");
    EXPECT_EQ(lower->libType(), 2);
    EXPECT_EQ(lower->defaultLocation(), 2);
    EXPECT_TRUE(lower->isHidden());
    // A board offered a middleware group's fields takes nothing and returns an empty list, as for
    // any other kind mismatch tested here.
    EXPECT_TRUE(lvxtest::makeBspGroup()->mergeGroupFields(*higher, exclusions, errors).isEmpty());
}

// Keywords are united only at equal precedence; otherwise one side's list is used whole. The
// second form of the required capabilities is not united: it comes from the side that wins, and at
// equal precedence that is this group.
TEST(AppGroup, KeywordsMerge)
{
    struct Case
    {
        const char *name;
        qint32 ownPrecedence;
        qint32 otherPrecedence;
        int mode;
        QStringList keywords;
        const char *reqV2;
    };
    // In the first row "b" is skipped because this group already has it, but the doubled "c"
    // stays: incoming keywords are checked against the group's original list and not against each
    // other. Replacing copies the incoming list as it is, again with both.
    const Case cases[] = {
        {"equal precedence unites", 0, 0, 1, {"a", "b", "c", "c"}, "own"},
        {"higher other replaces", 0, 1, 1, {"b", "c", "c"}, "other"},
        {"lower other keeps", 1, 0, 1, {"a", "b"}, "own"},
        {"local content keeps", 0, 1, 2, {"a", "b"}, "own"},
        {"mode 3 replaces", 1, 0, 3, {"b", "c", "c"}, "other"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const auto app = lvxtest::makeAppGroup(GroupSpec()
                                                   .withRequiredCapabilitiesV2("own")
                                                   .withPrecedence(c.ownPrecedence)
                                                   .withKeywords({"a", "b"}));
        const auto other = lvxtest::makeAppGroup(GroupSpec()
                                                     .withRequiredCapabilitiesV2("other")
                                                     .withPrecedence(c.otherPrecedence)
                                                     .withKeywords({"b", "c", "c"}));
        lvxtest::addAppItem(other);
        const KindMergeRun run = mergeKinds(*app, *other, c.mode);
        EXPECT_TRUE(run.merged);
        EXPECT_EQ(app->keywords(), c.keywords);
        EXPECT_EQ(app->reqCapabilitiesV2(), QString::fromLatin1(c.reqV2));
    }
}

// The first notation is compared as a set, so "a b" equals "b a". The second is compared as text,
// so "x" and "X" conflict. These checks apply only between items of equal precedence, which is why
// the last row differs without being excluded.
TEST(AppGroup, ItemMergeChecksAndKeywords)
{
    struct Case
    {
        const char *name;
        const char *ownV2;
        const char *otherV2;
        const char *ownRequired;
        const char *otherRequired;
        qint32 otherPrecedence;
        QStringList exclusions;
    };
    const Case cases[] = {
        {"same", "", "", "a b", "b a", 0, {}},
        {"form-2 text differs in case", "x", "X", "", "", 0, {"PerVersionCapsV2", "MergedCapsV2"}},
        {"form-1 sets differ",
         "",
         "",
         "a",
         "b",
         0,
         {"MergedCaps", "MergedCapsV2", "PerVersionCaps"}},
        {"other precedence: no checks", "x", "y", "", "", 1, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const auto app = lvxtest::makeAppGroup(GroupSpec().withKeywords({"own", "shared"}));
        ItemSpec own;
        own.requiredPerVersion = QString::fromLatin1(c.ownRequired);
        own.requiredPerVersionV2 = QString::fromLatin1(c.ownV2);
        lvxtest::addAppItem(app, own);
        const auto other = lvxtest::makeAppGroup(
            GroupSpec().withPrecedence(c.otherPrecedence).withKeywords({"shared", "theirs"}));
        ItemSpec incoming;
        incoming.requiredPerVersion = QString::fromLatin1(c.otherRequired);
        incoming.requiredPerVersionV2 = QString::fromLatin1(c.otherV2);
        const auto incomingItem = lvxtest::addAppItem(other, incoming);
        // Mode 0 leaves the group fields as they are, so the outcome depends on the items.
        const KindMergeRun run = mergeKinds(*app, *other, 0);
        QStringList expected;
        for (const QString &field : c.exclusions)
            expected.append(exclusionLine("group-id", field.toLatin1().constData()));
        const QStringList lines = lvxtest::errorLines(run.errors);
        // Compares only the leading lines, because an excluded version also leaves the group empty
        // and adds the discard warning behind them.
        EXPECT_EQ(lines.mid(0, expected.size()), expected);
        // The incoming version gains this group's keywords whatever happens.
        EXPECT_EQ(incomingItem->keywords(), (QStringList{"shared", "theirs", "own"}));
    }
}

// Shows the sharing through a change: a keyword added to the item after cloning is visible through
// the clone, while the keywords of the group itself do not gain it.
TEST(AppGroup, ClonesShareItemsAndKindNamesStay)
{
    const auto app = lvxtest::makeAppGroup(GroupSpec().withKeywords({"k"}));
    const auto item = lvxtest::addAppItem(app);
    const auto clone = std::static_pointer_cast<AppGroup>(app->clone());
    EXPECT_EQ(lvxtest::dumpManifestGroup(*clone), lvxtest::dumpManifestGroup(*app));
    item->appendKeyword(QStringLiteral("added"));
    EXPECT_EQ(clone->appItems().first()->keywords(), (QStringList{"k", "added"}));
    // Matching looks for part of a keyword and ignores case: "DDE" is found inside "added". One
    // matching entry of the list is enough.
    EXPECT_TRUE(item->matchesKeywords({"", "DDE"}));
    EXPECT_TRUE(app->matchesKeywords({"zz", "K"}));
    // An empty entry matches nothing, and "added" belongs to the item only, so the group has no
    // match.
    EXPECT_FALSE(app->matchesKeywords({"", "added"}));

    EXPECT_EQ(app->kindName(), "Application");
    EXPECT_EQ(lvxtest::makeBspGroup()->kindName(), "Board");
    EXPECT_EQ(lvxtest::makeLibGroup()->kindName(), "Middleware");
}

// An item refers back to its group through shared ownership, so createItem needs a group that a
// shared pointer already owns. These groups live on the stack, and the call ends in
// std::bad_weak_ptr before an item is added.
TEST(ManifestGroupKinds, CreateItemNeedsSharedOwnership)
{
    lvxtest::GroupSpec spec;
    BspGroup board(lvxtest::manifestTestLogger(), spec.id, spec.name, spec.uri, spec.description,
                   QString(), spec.chips, spec.category, spec.documentationUrl, spec.summary, 1, 0,
                   {});
    EXPECT_THROW(board.createItem("1", "c", "", "", {2}, {}, {}, "", QUrl(), false, 1, 0, 0, {}),
                 std::bad_weak_ptr);
    EXPECT_FALSE(board.hasItems());
    LibGroup lib(lvxtest::manifestTestLogger(), spec.id, spec.name, spec.uri, spec.description, "",
                 "", "", "", "", 0, 1, false, 0, {});
    EXPECT_THROW(lib.createItem("1", "c", "", "", {2}, {}, {}, "", "", "", QUrl(), false, 0, 1,
                                false, 0, {}),
                 std::bad_weak_ptr);
    AppGroup app(lvxtest::manifestTestLogger(), spec.id, spec.name, spec.uri, spec.description, "",
                 "", "", {}, 0, {});
    EXPECT_THROW(app.createItem("1", "c", "", {2}, {}, {}, "", "", QUrl(), 0, {}),
                 std::bad_weak_ptr);
}

// A version fits another when they share a flow version and the required capabilities are
// provided. The board provides uart, the middleware needs uart and provides log, and the
// application accepts either of the two.
TEST(ManifestGroupKinds, CompatibleVersionsAcrossKinds)
{
    const auto board = lvxtest::makeBspGroup(GroupSpec().withProvidedCapabilities("uart"));
    lvxtest::addBspItem(board, lvxtest::commitSpec("release-v2.0.0", {2}));
    lvxtest::addBspItem(board, lvxtest::commitSpec("release-v1.0.0", {1}));
    const auto lib = lvxtest::makeLibGroup(
        GroupSpec().withRequiredCapabilities("uart").withProvidedCapabilities("log"));
    const auto libItem = lvxtest::addLibItem(lib, lvxtest::commitSpec("release-v1.0.0", {1}));
    // The brackets list alternatives: a provider of log alone is enough, as the check near the end
    // shows, while spi fits neither.
    const auto app = lvxtest::makeAppGroup(GroupSpec().withRequiredCapabilities("[log, uart]"));
    const auto appItem = lvxtest::addAppItem(app, lvxtest::commitSpec("release-v1.0.0", {1, 2}));

    ASSERT_NE(board->compatibleBspItem(*libItem), nullptr);
    // The newer release-v2.0.0 supports only flow 2 and the library item only flow 1, so the older
    // board version is chosen. The application supports both flows and therefore gets the newest
    // one.
    EXPECT_EQ(board->compatibleBspItem(*libItem)->commit(), "release-v1.0.0");
    EXPECT_EQ(board->compatibleBspItem(*appItem)->commit(), "release-v2.0.0");
    EXPECT_EQ(lib->compatibleLibItem(*appItem), libItem);
    EXPECT_EQ(app->compatibleAppItem(*libItem), appItem);
    EXPECT_TRUE(board->matchesGroup(*lib));
    EXPECT_TRUE(lib->matchesGroup(*board));
    // Groups of the same kind do not match each other, even a board with itself.
    EXPECT_FALSE(board->matchesGroup(*board));
    EXPECT_TRUE(board->supportsFlowVersion(1));
    EXPECT_FALSE(lib->supportsFlowVersion(2));
    // Boards and middleware show what they provide, whereas an application shows what it requires,
    // in the notation it was given.
    EXPECT_EQ(board->capabilitiesText(), "uart");
    EXPECT_EQ(lib->capabilitiesText(), "log");
    EXPECT_EQ(app->capabilitiesText(), "[log, uart]");
    EXPECT_TRUE(appItem->isSupportedBy(CapabilitiesProvider({"log"})));
    EXPECT_FALSE(appItem->isSupportedBy(CapabilitiesProvider({"spi"})));
}

// sortItemsByCommit reorders items(), with releases from newest to oldest and then the branch. The
// sorted view has its own order and must not follow that change.
TEST(ManifestGroupKinds, SortItemsByCommitLeavesTheSortedView)
{
    const auto lib = lvxtest::makeLibGroup();
    lvxtest::addLibItem(lib, lvxtest::commitSpec("release-v1.0.0", {2}));
    lvxtest::addLibItem(lib, lvxtest::commitSpec("branch", {2}));
    lvxtest::addLibItem(lib, lvxtest::commitSpec("release-v3.0.0", {1}));
    // Takes a copy and not a reference, so the comparison at the end is against the order from
    // before the call.
    const ManifestItemList sorted = lib->sortedItems();
    lib->sortItemsByCommit();
    QStringList commits;
    for (const ManifestItemPtr &item : lib->items())
        commits.append(item->commit());
    EXPECT_EQ(commits, (QStringList{"release-v3.0.0", "release-v1.0.0", "branch"}));
    EXPECT_EQ(lib->sortedItems(), sorted);
}
