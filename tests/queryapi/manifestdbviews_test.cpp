// The environment's adjustments of the loaded manifest database: content
// locations inside packs, local-file items in operating mode 3, and the SDK
// filtered views.
#include "queryapi/app/appinfo.h"
#include "queryapi/environment/lumivexenv.h"
#include "queryapi/environment/packlocations.h"
#include "queryapi/manifestdb/manifestdbmaker.h"
#include "queryapi/queryapierror.h"
#include "queryapi/settings/isettings.h"
#include "queryapi/settings/settingids.h"
#include "queryapi/tools/lumivexpackdb.h"
#include "support/queryapi/errorlines.h"
#include "support/queryapi/manifestbuilders.h"
#include "support/queryapi/projectfixture.h"
#include "support/queryapi/toolsfolder.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QUrl>

using namespace varentek::lvx::lvxqueryapi;
using lvxtest::errorLines;
using lvxtest::ProjectFixture;

namespace {

// Checks how "techpack:" locations are split and turned into folders, then how an environment
// rewrites, marks or drops the groups and items of a manifest database, and last how an SDK filter
// narrows what the database shows. The fixtures build on each other: one gives the environment a
// pack database and a manifest database, and the next adds two groups and an SDK naming one of
// them. Tests change the database through the environment and read the result back from the
// database. Cases in one test share both objects, so each loop must clear errors or remove its
// group before the next case counts.
TEST(PackLocation, SplitsAtTheFirstSlash)
{
    struct Case
    {
        const char *name;
        QString text;
        bool isPackLocation;
        QString packId;
        QString path; // the caller's path is "/kept"
    };
    const Case cases[] = {
        {"identifier and path", "techpack:tp/a/b", true, "tp", "/a/b"},
        {"identifier only keeps the caller's path", "techpack:tp", true, "tp", "/kept"},
        {"empty identifier", "techpack:/a", true, "", "/a"},
        {"prefix is case-sensitive", "TechPack:tp/a", false, "old", "/kept"},
        {"another scheme", "https://h/tp", false, "old", "/kept"},
    };
    // Both outputs start with marker values, so a row can tell "written" from "left alone". For
    // "techpack:tp" the identifier becomes "tp" while the path stays "/kept"; for a text with
    // another prefix neither output changes, and callers can rely on that when the result is
    // false.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QString packId = "old";
        QString path = "/kept";
        EXPECT_EQ(splitPackLocation(c.text, packId, path), c.isPackLocation);
        EXPECT_EQ(packId, c.packId);
        EXPECT_EQ(path, c.path);
    }
}

// The path is normalised first and then compared with the pack's folder; an empty result means
// that it left the pack. A ".." that stays inside is fine: "/a/../b" gives "/packs/tp/b".
TEST(PackLocation, ContentPathStaysInsideThePack)
{
    const QDir pack("/packs/tp");
    EXPECT_EQ(packContentPath(pack, "/a/b"), "/packs/tp/a/b");
    EXPECT_EQ(packContentPath(pack, ""), "/packs/tp");
    EXPECT_EQ(packContentPath(pack, "/a/../b"), "/packs/tp/b");
    // This resolves to "/packs/tp-other/x", which begins with the text "/packs/tp" but is a
    // sibling folder. A bare prefix comparison would accept it, so the check has to respect the
    // folder boundary.
    EXPECT_EQ(packContentPath(pack, "/../tp-other/x"), "");
    EXPECT_EQ(packContentPath(pack, "/../../etc"), "");
    EXPECT_EQ(packContentPath(pack, "/.."), "");
}

// An environment with a pack database: pack "tp" installed in the home's
// "packs/tp" (which holds "content/lib"), and the early-access pack "eap-off"
// installed but not enabled.
class ManifestDbViewsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The assertion must come first, because env() dereferences this pointer.
        ASSERT_TRUE(fixture.environment());
        lvxtest::writeTextFile(fixture.home().filePath("packs/tp/content/lib/props.json"), "{}");
        // This folder really exists next to the pack, so a location such as
        // "techpack:tp/../outside" can only be refused for leaving the pack, not because nothing
        // is there.
        lvxtest::writeTextFile(fixture.home().filePath("packs/outside/props.json"), "{}");
        auto packs = std::make_shared<LumivexPackDb>();
        packs->addPack(LumivexPack("guid-tp", "tp", "Tech pack", QDir(fixture.home().filePath("packs/tp")),
                                   Version(u"1.0.0"), 100, {}, {}, {}, {}, {}, {}, {}, {}, false, {}));
        // This identifier is known to the pack database without being an installed pack, which
        // separates availability 2 from availability 1 in the pack location cases.
        packs->addIgnoredEarlyAccessPack("guid-eap", fixture.home().filePath("packs/eap"), "EAP", "eap-off");
        env().setPackDb(packs);
        env().setManifestDb(db);
        // Clearing comes last so that entries recorded while the databases are attached do not
        // count in a test.
        env().clearErrors();
    }

    // The cast to a reference throws std::bad_cast if the fixture ever supplies another
    // environment type, so a wrong type cannot go unnoticed as a null pointer.
    LumivexEnv &env() { return dynamic_cast<LumivexEnv &>(*fixture.environment()); }
    ProjectFixture fixture;
    // The test keeps its own pointer to the database the environment works on, so it can add
    // groups and inspect the outcome directly.
    std::shared_ptr<ManifestDbMaker> db = std::make_shared<ManifestDbMaker>(Version(u"5.50.0"));
};

// Each case stores one group, resolves it and compares the group, its items and the recorded
// errors. The rows also fix how group and items depend on each other: when the group's pack is not
// installed, items take the group's availability, so "techpack:eap-off/x" gets 1 inside a
// "techpack:gone/x" group although it gets 2 under its own identifier.
TEST_F(ManifestDbViewsTest, PackLocationsOfGroupsAndItems)
{
    struct ItemCase
    {
        QString uri;
        int sourceKind;
        bool kept;
        int availability;
        QString packId;
        QString uriAfter; // "%H" for the home folder's local-file URL; empty: unchanged
    };
    struct Case
    {
        const char *name;
        int mode;
        QString groupUri;
        QList<ItemCase> items;
        bool groupKept;
        int groupAvailability;
        QString groupPackId;
        QString groupUriAfter;
        QStringList entries;
    };
    const int system = ManifestSource::System;
    const int eap = ManifestSource::EarlyAccessPack;
    const QString missingGroup = "WARNING:The manifest group 'Group' referenced a location '%1' in pack 'tp' that was "
                                 "not present, this manifest group was not included in the active set of content";
    const QString missingItem = "WARNING:The manifest item 'Group' referenced a location '%1' in pack 'tp' that was "
                                "not present, this manifest item was not included in the active set of content";
    // In the second row the path carries over from item to item. The first item sets it to
    // "/content"; the second, plain "techpack:tp", has no path of its own and so also ends at
    // "packs/tp/content". The group was resolved before any item and gets the pack's folder
    // itself. Reordering the items of that row would change the expected locations.
    const Case cases[] = {
        {"installed pack with the path", 1, "techpack:tp/content/lib",
         {{"techpack:tp/content/lib", system, true, 0, "tp", "%H/packs/tp/content/lib"},
          {"https://h/other", system, true, 0, "", ""}},
         true, 0, "tp", "%H/packs/tp/content/lib", {}},
        {"installed pack without a path: the pack's folder, then the last path", 1, "techpack:tp",
         {{"techpack:tp/content", system, true, 0, "tp", "%H/packs/tp/content"},
          {"techpack:tp", system, true, 0, "tp", "%H/packs/tp/content"}},
         true, 0, "tp", "%H/packs/tp", {}},
        {"pack not installed, identifier in the pack list", 1, "techpack:eap-off/x",
         {{"techpack:eap-off/x", system, true, 2, "", ""}}, true, 2, "", "", {}},
        {"pack not installed, unknown identifier", 1, "techpack:gone/x",
         {{"techpack:gone/x", system, true, 1, "", ""}, {"techpack:eap-off/x", system, true, 1, "", ""}}, true, 1,
         "", "", {}},
        {"paths leaving the pack count as not present", 1, "techpack:tp/../outside",
         {{"techpack:tp/../outside", system, false, 0, "", ""},
          {"techpack:tp/content/lib", system, true, 0, "tp", "%H/packs/tp/content/lib"}},
         false, 0, "", "", {missingGroup.arg("/../outside"), missingItem.arg("/../outside")}},
        {"a missing path removes the group, its items are still examined", 1, "techpack:tp/missing",
         {{"techpack:tp/gone", system, false, 0, "", ""}}, false, 0, "", "",
         {missingGroup.arg("/missing"), missingItem.arg("/gone")}},
        {"mode 3: early-access items go, other items and the group become kind 1", 3, "techpack:tp/content/lib",
         {{"techpack:tp/content/lib", eap, false, 0, "", ""}, {"techpack:tp/content/lib", system, true, 1, "", ""}},
         true, 1, "", "", {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The mode is set for every case because the environment is shared. In mode 3 even the
        // installed pack "tp" is not resolved: the early-access item goes without an error entry,
        // and what remains gets availability 1 with its location unchanged.
        env().setOperatingMode(OperatingMode(c.mode));
        const auto group = lvxtest::makeLibGroup(lvxtest::GroupSpec().withId("g").withUri(c.groupUri));
        QList<ManifestItemPtr> items;
        int n = 0;
        for (const ItemCase &itemCase : c.items) {
            // The counter gives each item its own commit, release-v1.0.0, release-v1.0.1 and so
            // on, so that items of one group stay distinct.
            lvxtest::ItemSpec spec = lvxtest::commitSpec(QStringLiteral("release-v1.0.%1").arg(n++));
            spec.source.kind = itemCase.sourceKind;
            const ManifestItemPtr item = lvxtest::addLibItem(group, spec);
            item->setUri(QUrl(itemCase.uri));
            items.append(item);
        }
        db->addGroup(group, 2);
        // Holding this pointer keeps the group readable after the environment has removed it from
        // the database, which the cases with groupKept false depend on.
        const ManifestGroupPtr stored = db->rawGroup("g");
        ASSERT_TRUE(stored);
        // Only entries made by the resolving step below may count, not those from storing the
        // group.
        env().clearErrors();

        env().resolvePackLocations(stored);

        // A removed group comes back as a null pointer, which converts to false.
        EXPECT_EQ(bool(db->rawGroup("g")), c.groupKept);
        EXPECT_EQ(stored->availability(), c.groupAvailability);
        EXPECT_EQ(stored->packId(), c.groupPackId);
        const QString home = QUrl::fromLocalFile(fixture.home().path()).toString();
        // An empty expectation means that the location still reads as it was given. The
        // replacement works on a copy because replace() changes the string in place and the case
        // is const.
        EXPECT_EQ(stored->uri().toString(),
                  c.groupUriAfter.isEmpty() ? c.groupUri : QString(c.groupUriAfter).replace("%H", home));
        for (qsizetype i = 0; i < items.size(); ++i) {
            SCOPED_TRACE(i);
            const ItemCase &expected = c.items.at(i);
            const ManifestItemPtr &item = items.at(i);
            // The list is searched for the very item added above, so a kept item must still be the
            // same object and not an equal one. The loop also runs for removed groups, whose items
            // are examined all the same.
            EXPECT_EQ(stored->items().contains(item), expected.kept);
            EXPECT_EQ(item->availability(), expected.availability);
            EXPECT_EQ(item->packId(), expected.packId);
            EXPECT_EQ(item->uri().toString(),
                      expected.uriAfter.isEmpty() ? expected.uri : QString(expected.uriAfter).replace("%H", home));
        }
        EXPECT_EQ(errorLines(env().errors()), c.entries);
        // The next case stores a group under the same identifier "g". In cases where resolving
        // already took the group out, this call meets a group that is no longer in the database.
        db->removeGroup(stored);
    }
}

// The method is called directly, without setting an operating mode here. It judges items by their
// own location, and the group goes once no item is left, even though the group's own location is
// an https one.
TEST_F(ManifestDbViewsTest, LocalFileItemsAreDroppedAndEmptiedGroupsRemoved)
{
    struct Case
    {
        const char *name;
        QStringList itemUris;
        QStringList kept;
        bool groupKept;
    };
    // The row with two local files in a row would expose a loop that skips the neighbour of an
    // item it has just removed: one item would stay, and with it the group.
    const Case cases[] = {
        {"mixed", {"file:///packs/a", "https://h/a", "file:///packs/b"}, {"https://h/a"}, true},
        {"only local files", {"file:///packs/a", "file:///packs/b"}, {}, false},
        {"no local files", {"https://h/a"}, {"https://h/a"}, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const auto group = lvxtest::makeLibGroup(lvxtest::GroupSpec().withId("g").withUri("https://h/g"));
        int n = 0;
        for (const QString &uri : c.itemUris)
            lvxtest::addLibItem(group, lvxtest::commitSpec(QStringLiteral("release-v1.0.%1").arg(n++)))
                ->setUri(QUrl(uri));
        db->addGroup(group, 2);
        const ManifestGroupPtr stored = db->rawGroup("g");
        ASSERT_TRUE(stored);

        env().dropLocalFileItems(stored);

        // The locations are collected in list order, so the comparison also covers the order of
        // the items that stay.
        QStringList kept;
        for (const ManifestItemPtr &item : stored->items())
            kept.append(item->uri().toString());
        EXPECT_EQ(kept, c.kept);
        EXPECT_EQ(bool(db->rawGroup("g")), c.groupKept);
        db->removeGroup(stored);
    }
}

// SDK "kit" 1.0 holds "in-kit" release-v1.0.0 and not "outside".
class SdkFilterTest : public ManifestDbViewsTest
{
protected:
    void SetUp() override
    {
        // The base set-up has to run first, since it creates the state that this one extends.
        ManifestDbViewsTest::SetUp();
        // Both groups get the same commit, so only the group identifier decides whether the SDK's
        // key "in-kit", "release-v1.0.0" matches.
        for (const char *id : {"in-kit", "outside"}) {
            const auto group = lvxtest::makeLibGroup(
                lvxtest::GroupSpec().withId(id).withUri(QStringLiteral("https://h/%1").arg(id)));
            lvxtest::addLibItem(group, lvxtest::commitSpec("release-v1.0.0"));
            db->addGroup(group, 2);
        }
        const auto kit = std::make_shared<const SdkItem>(
            "kit", Version(u"1.0"), QString(),
            QList<ItemKeyPtr>{std::make_shared<const ItemKey>("in-kit", "release-v1.0.0")}, 0, SdkOrigin());
        QueryAPIErrorList errors;
        db->addSdkGroups({std::make_shared<const SdkGroup>("kit", "Kit", QString(), QList<SdkItemPtr>{kit})}, errors);
    }

    // The list follows whichever view is selected at the moment, which makes it the probe for
    // every filter test below.
    QStringList visibleGroups() const
    {
        QStringList ids;
        for (const ManifestGroupPtr &group : db->allGroups())
            ids.append(group->id());
        return ids;
    }
};

TEST_F(SdkFilterTest, DefaultSdkOfTheSettings)
{
    struct Case
    {
        const char *name;
        QString sdkId;
        QStringList visible;
        QStringList entries;
        QString message;
    };
    // The rows run on the same database, so their order matters: the first leaves a filter in
    // place, and the second sees both groups again only because a failed match drops that filter.
    const Case cases[] = {
        {"a matching SDK", "kit", {"in-kit"}, {},
         "Filtered the contents of the manifest database based on the SDK identity specified in Centralized "
         "Settings. SDK ID \"kit\", version \"1.0\""},
        {"no match", "other", {"in-kit", "outside"},
         {"WARNING:SDK ID \"other\" has no match in the manifest database",
          "WARNING:SDK ID \"other\" and version \"1.0\", from the Centralized Settings, has no match in the manifest "
          "database"},
         "No SDK-based filtering is applied to the manifest database contents."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(env().settings()->setValue(settingid::SdkId, c.sdkId));
        ASSERT_TRUE(env().settings()->setValue(settingid::SdkVersion, "1.0"));
        env().clearErrors();
        // The spy is created anew for each case and after the settings are written, so it counts
        // just the one message of the step below.
        QSignalSpy verbose(&env(), &ILumivexEnv::verboseOutput);

        env().applySettingsSdkFilter();

        EXPECT_EQ(visibleGroups(), c.visible);
        // This is a fatal assertion because first() on an empty list is not allowed.
        ASSERT_EQ(verbose.size(), 1);
        EXPECT_EQ(verbose.first().at(0).toInt(), 0);
        EXPECT_EQ(verbose.first().at(1).toString(), c.message);
        QStringList entries = errorLines(env().errors());
        // Debug entries are left out, so the case pins only the warnings and their order: first
        // the identifier alone, then identifier and version together.
        entries.removeIf([](const QString &line) { return line.startsWith("DEBUG:"); });
        EXPECT_EQ(entries, c.entries);
    }
}

TEST_F(SdkFilterTest, ViewsAndTheApplicationsFilter)
{
    // Without a filtered view the filtered view is the full one.
    env().selectManifestDbView(true);
    EXPECT_EQ(visibleGroups(), (QStringList{"in-kit", "outside"}));

    // The filtered view was selected above and stays selected, so the new filter shows at once.
    // Switching to the full view and back afterwards shows that changing views does not lose the
    // filter.
    env().applyManifestDbFilter(db->sdkGroups().first()->manifestItems().first());
    EXPECT_EQ(visibleGroups(), QStringList{"in-kit"});
    env().selectManifestDbView(false);
    EXPECT_EQ(visibleGroups(), (QStringList{"in-kit", "outside"}));
    env().selectManifestDbView(true);
    EXPECT_EQ(visibleGroups(), QStringList{"in-kit"});

    // The application's filter comes from the first project's SDK identity,
    // which its change manager reads: a project without one drops the filter.
    EXPECT_THROW(env().applyApplicationSdkFilter(), std::runtime_error);
    fixture.addProject("proj");
    env().setAppInfo(fixture.app());
    QSignalSpy verbose(&env(), &ILumivexEnv::verboseOutput);
    env().applyApplicationSdkFilter();
    ASSERT_EQ(verbose.size(), 1);
    EXPECT_EQ(verbose.first().at(1).toString(), "No SDK-based filtering is applied to the manifest database contents.");
    // Seeing both groups would not be enough, since the full view shows them too. This confirms
    // that the kit filter applied earlier is gone and not merely out of view.
    EXPECT_FALSE(db->hasSdkFilter());
    EXPECT_EQ(visibleGroups(), (QStringList{"in-kit", "outside"}));
}

// This uses a bare project fixture, because the set-up of ManifestDbViewsTest would attach a
// database and the throwing paths would never be reached.
TEST(ManifestDbViews, WithoutADatabaseTheViewOperationsThrow)
{
    ProjectFixture fixture;
    ASSERT_TRUE(fixture.environment());
    auto &env = dynamic_cast<LumivexEnv &>(*fixture.environment());
    EXPECT_THROW(env.selectManifestDbView(true), std::runtime_error);
    EXPECT_THROW(env.applyManifestDbFilter(nullptr), std::runtime_error);
    EXPECT_THROW(env.applySettingsSdkFilter(), std::runtime_error);
}

} // namespace
