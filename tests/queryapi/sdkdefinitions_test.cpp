/*
 * Exercises the way SDK items are ordered, compared and looked up. Groups are built from hand-made
 * items and handed to the look-up functions together with an error list; a look-up gives back an
 * item or null, and what it had to say is read from that list as "LEVEL:text" lines. Group ids
 * match without regard to case, and versions match by comparison, not by spelling. The look-up
 * tables hold settings or ids beside the expected outcome and give each row a fresh error list.
 */
#include "queryapi/manifestdb/sdkdefinitions.h"
#include "queryapi/queryapierror.h"
#include "queryapi/settings/settingids.h"
#include "support/queryapi/errorlines.h"
#include "support/queryapi/mapsettings.h"

#include <gtest/gtest.h>

using namespace varentek::lvx::lvxqueryapi;

namespace {

// The items carry no assets and share one origin, so a test tells two of them apart by version
// text and description alone.
SdkItemPtr sdkVersion(const char *id, const char *version, const char *description = "")
{
    return std::make_shared<const SdkItem>(QString::fromLatin1(id),
                                           Version(QString::fromLatin1(version)),
                                           QString::fromLatin1(description), QList<ItemKeyPtr>(), 0,
                                           SdkOrigin{QStringLiteral("pack-a"), 1});
}

// The version is printed as it was written, so "2.0" and "2.0.0", which compare equal, can still
// be told apart in the expected lists.
QStringList describeSdkItems(const QList<SdkItemPtr> &items)
{
    QStringList lines;
    for (const SdkItemPtr &item : items)
        lines.append(item->version().toString() + QLatin1Char('/') + item->description());
    return lines;
}

const QString projectTemplate = QStringLiteral(
    "SDK ID \"%1\" and version \"%2\", associated with the project, has no match in the manifest "
    "database");

// kit-a holds 2.1 and 2.1.0, which compare equal, so a look-up for either has two candidates; the
// descriptions "first" and "second" show which one was chosen.
SdkGroupList sdkGroupsForResolution()
{
    return {std::make_shared<const SdkGroup>(
                QStringLiteral("kit-a"), QStringLiteral("Kit A"), QString(),
                QList<SdkItemPtr>{sdkVersion("kit-a", "1.0"), sdkVersion("kit-a", "2.1", "first"),
                                  sdkVersion("kit-a", "2.1.0", "second")}),
            std::make_shared<const SdkGroup>(QStringLiteral("kit-b"), QString(), QString(),
                                             QList<SdkItemPtr>{sdkVersion("kit-b", "3.0")})};
}

} // namespace

// The sort has to be stable: b (2.0) and d (2.0.0) compare equal, so b stays ahead of d as in the
// input, followed by c (1.5) and a (1.0).
TEST(SdkGroup, ItemsNewestFirstKeepingManifestOrderOfEqualVersions)
{
    const SdkGroup group(QStringLiteral("kit"), QString(), QString(),
                         {sdkVersion("kit", "1.0", "a"), sdkVersion("kit", "2.0", "b"),
                          sdkVersion("kit", "1.5", "c"), sdkVersion("kit", "2.0.0", "d")});
    EXPECT_EQ(describeSdkItems(group.items()), (QStringList{"2.0/b", "2.0.0/d", "1.5/c", "1.0/a"}));
    // The order given to the constructor survives beside the sorted one.
    EXPECT_EQ(describeSdkItems(group.manifestItems()),
              (QStringList{"1.0/a", "2.0/b", "1.5/c", "2.0.0/d"}));
}

// Unlike group ids, the two asset texts are compared exactly: one letter of another case in either
// of them is enough for no match.
TEST(SdkItem, ContainsAssetComparesBothTextsWithCase)
{
    const SdkItem item(QStringLiteral("kit"), Version(u"1.0"), QString(),
                       {std::make_shared<const ItemKey>("repo", "release-v1.0.0")}, 0, SdkOrigin());
    EXPECT_TRUE(item.containsAsset(ItemKey("repo", "release-v1.0.0")));
    EXPECT_FALSE(item.containsAsset(ItemKey("Repo", "release-v1.0.0")));
    EXPECT_FALSE(item.containsAsset(ItemKey("repo", "Release-v1.0.0")));
}

TEST(SdkIdentity, OriginTextsRoundTrip)
{
    struct Case
    {
        int kind;
        const char *text;
        int readBack;
    };
    // The text holds less than the number, so the way back is not exact: kind 2 is written as
    // "pack" and read back as 1, while 3 and 4 come back as 5.
    const Case cases[]
        = {{0, "public", 0}, {1, "pack", 1}, {2, "pack", 1}, {3, "", 5}, {4, "", 5}, {5, "", 5}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.kind);
        EXPECT_EQ(SdkIdentity::originText(c.kind), QString::fromLatin1(c.text));
        EXPECT_EQ(SdkIdentity::originFromText(SdkIdentity::originText(c.kind)), c.readBack);
        EXPECT_EQ(SdkIdentity(QStringLiteral("kit"), Version(u"1.0"), SdkOrigin{QString(), c.kind})
                      .originName(),
                  QString::fromLatin1(c.text));
    }
    // Reading ignores case, and a text that is neither of the two known names falls back to 5.
    EXPECT_EQ(SdkIdentity::originFromText(QStringLiteral("PUBLIC")), 0);
    EXPECT_EQ(SdkIdentity::originFromText(QStringLiteral("Pack")), 1);
    EXPECT_EQ(SdkIdentity::originFromText(QStringLiteral("other")), 5);
}

// Resolution has two stages that report separately: an unknown id adds a warning about the group
// and then the message for id and version, while a known id with an unknown version adds just the
// second.
TEST(SdkResolution, ResolvesIdIgnoringCaseAndVersionByComparison)
{
    struct Case
    {
        const char *id;
        const char *version;
        const char *found; // "version/description", empty: none
        QStringList messages;
    };
    const QString noGroup
        = QStringLiteral("WARNING:SDK ID \"Kit-C\" has no match in the manifest database");
    const Case cases[] = {
        {"Kit-A", "1.0.0", "1.0/", {}},
        {"KIT-A", "2.1.0.0", "2.1/first", {}},
        {"kit-b", "3", "3.0/", {}},
        {"kit-a",
         "2.2",
         "",
         {QStringLiteral("ERROR:SDK ID \"kit-a\" and version \"2.2\", associated with the "
                         "project, has no match in the manifest database")}},
        {"Kit-C",
         "1.0",
         "",
         {noGroup, QStringLiteral("ERROR:SDK ID \"Kit-C\" and version \"1.0\", associated with "
                                  "the project, has no match in the manifest database")}},
        // An id from a project file is quoted as written, placeholders and all.
        {"Kit-%2",
         "1.0",
         "",
         {QStringLiteral("WARNING:SDK ID \"Kit-%2\" has no match in the manifest database"),
          QStringLiteral("ERROR:SDK ID \"Kit-%2\" and version \"1.0\", associated with the project, "
                         "has no match in the manifest database")}},
    };
    const SdkGroupList groups = sdkGroupsForResolution();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.id);
        QueryAPIErrorList errors;
        // The level passed here applies to the message made from projectTemplate; the group's own
        // message still comes out as a warning.
        const SdkItemPtr item
            = resolveSdkIdentity(QString::fromLatin1(c.id), Version(QString::fromLatin1(c.version)),
                                 groups, errors, projectTemplate, {}, LoggingLevels::ERROR);
        EXPECT_EQ(item ? describeSdkItems({item}).constFirst() : QString(),
                  QString::fromLatin1(c.found));
        EXPECT_EQ(lvxtest::errorLines(errors), c.messages);
    }
}

TEST(SdkResolution, FindSdkGroupFillsTheTemplateWithIdThenArguments)
{
    QueryAPIErrorList errors;
    // A match adds nothing to the list, so the three calls of this test leave two lines behind.
    EXPECT_TRUE(findSdkGroup(QStringLiteral("KIT-B"), sdkGroupsForResolution(), errors,
                             QStringLiteral("%1 %2"), {}, LoggingLevels::INFO));
    EXPECT_FALSE(findSdkGroup(QStringLiteral("none"), sdkGroupsForResolution(), errors,
                              QStringLiteral("missing %1 in %2"), {QStringLiteral("project")},
                              LoggingLevels::INFO));
    // Placeholders in the id or the arguments are text, filled by nothing.
    EXPECT_FALSE(findSdkGroup(QStringLiteral("%2 kit"), sdkGroupsForResolution(), errors,
                              QStringLiteral("missing %1 in %2"), {QStringLiteral("project %1")},
                              LoggingLevels::INFO));
    EXPECT_EQ(lvxtest::errorLines(errors),
              (QStringList{"INFO:missing none in project", "INFO:missing %2 kit in project %1"}));
}

// Modes 1 and 2 go on to the look-up, while mode 3 yields no item although kit-a 1.0 exists. An
// empty id or version ends the search without a message. Here both look-up messages are warnings,
// where the project look-up above asks for an error.
TEST(SdkResolution, DefaultSdkFromSettings)
{
    struct Case
    {
        const char *name;
        QString id;
        QString version;
        int mode;
        const char *found;
        QStringList messages;
    };
    const Case cases[] = {
        {"found", "KIT-A", "2.1.0", 1, "2.1/first", {}},
        {"empty version", "kit-a", "", 1, "", {}},
        {"empty id", "", "1.0", 1, "", {}},
        {"offline mode", "kit-a", "1.0", 3, "", {}},
        {"unparsable version",
         "kit-a",
         "1..0",
         1,
         "",
         {QStringLiteral("WARNING:Couldn't parse SDK version string of '1..0' from the "
                         "Centralized Settings. Error: Invalid version")}},
        {"unknown id",
         "kit-z",
         "1.0",
         2,
         "",
         {QStringLiteral("WARNING:SDK ID \"kit-z\" has no match in the manifest database"),
          QStringLiteral("WARNING:SDK ID \"kit-z\" and version \"1.0\", from the Centralized "
                         "Settings, has no match in the manifest database")}},
    };
    const SdkGroupList groups = sdkGroupsForResolution();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        lvxtest::MapSettings settings(
            {{settingid::SdkId, c.id}, {settingid::SdkVersion, c.version}});
        QueryAPIErrorList errors;
        const SdkItemPtr item = sdkItemFromSettings(settings, c.mode, groups, errors);
        EXPECT_EQ(item ? describeSdkItems({item}).constFirst() : QString(),
                  QString::fromLatin1(c.found));
        EXPECT_EQ(lvxtest::errorLines(errors), c.messages);
    }
}

TEST(SdkIdentity, OptionalIdentityTravelsInAVariant)
{
    const std::optional<SdkIdentity> identity
        = SdkIdentity(QStringLiteral("kit"), Version(u"1.2"), SdkOrigin{QStringLiteral("p"), 1});
    const QVariant data = QVariant::fromValue(identity);
    const auto back = data.value<std::optional<SdkIdentity>>();
    // value() returns a default-constructed optional when the variant holds another type, so a
    // lost value is noticed here, before it is dereferenced.
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(back->id(), QStringLiteral("kit"));
    EXPECT_EQ(back->version(), Version(u"1.2"));
    EXPECT_EQ(back->origin(), (SdkOrigin{QStringLiteral("p"), 1}));
}
