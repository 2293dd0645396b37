// The pack database: packs by id, and the installed early-access packs
// that the setting leaves out, found by the paths inside their folders.
#include "queryapi/tools/lumivexpackdb.h"

#include <gtest/gtest.h>

#include <QUrl>

using namespace varentek::lvx::lvxqueryapi;

namespace {

// Only the guid, featureId and early-access flag vary between packs; title and folder follow from
// the guid.
LumivexPack makePack(const QString &guid, const QString &featureId, bool earlyAccess = false)
{
    return LumivexPack(guid, featureId, "title " + guid, QDir("/packs/" + guid), Version(u"1.0"), 1, "", "", "", "",
                       "", "", "", "", earlyAccess, {});
}

} // namespace

TEST(PackDb, PacksByIdAndEmptyDatabase)
{
    LumivexPackDb empty;
    EXPECT_EQ(empty.packCount(), 0);
    EXPECT_FALSE(empty.findPackByGuid("g"));
    EXPECT_TRUE(empty.ignoredEarlyAccessPackGuids().isEmpty());
    EXPECT_EQ(empty.ignoredEarlyAccessPackGuidForPath("/x"), "");
    EXPECT_TRUE(empty.earlyAccessFeatureIds().isEmpty());
    EXPECT_TRUE(empty.documentation().isEmpty());

    LumivexPackDb db;
    db.addPack(makePack("g", "first"));
    // Shares the guid of the first pack. Both are kept and counted, a lookup by guid gives the one
    // added first, and a lookup by featureId tells them apart, with letter case significant.
    db.addPack(makePack("g", "second", true));
    EXPECT_EQ(db.packCount(), 2);
    EXPECT_EQ(db.findPackByGuid("g")->featureId(), "first");
    EXPECT_EQ(db.findPackByFeatureId("second")->guid(), "g");
    EXPECT_FALSE(db.findPackByFeatureId("SECOND"));
    EXPECT_EQ(db.earlyAccessFeatureIds(), QStringList{"second"});
    EXPECT_EQ(db.earlyAccessGuids(), QStringList{"g"});
}

TEST(PackDb, IgnoredEarlyAccessPacks)
{
    LumivexPackDb db;
    db.addIgnoredEarlyAccessPack("g2", "/packs/b", "old", "fb");
    // The second call for a guid replaces its title, "old" becoming "B", and the path is stored in
    // cleaned form as /packs/b.
    db.addIgnoredEarlyAccessPack("g2", "/packs/b/./", "B", "fb");
    // A file URL is accepted in place of a path and stored as the plain path.
    db.addIgnoredEarlyAccessPack("g1", QUrl::fromLocalFile("/packs/a").toString(), "A", "fa");
    // Lies inside the folder of g1, and its featureId differs from that of g1 only in letter case.
    db.addIgnoredEarlyAccessPack("g3", "/packs/a/inner", "Inner", "FA");
    db.addIgnoredEarlyAccessPack("g4", "", "No path", "fn");

    EXPECT_EQ(db.ignoredEarlyAccessPackGuids(), (QStringList{"g1", "g2", "g3", "g4"}));
    EXPECT_EQ(db.ignoredEarlyAccessPackPath("g1"), "/packs/a");
    EXPECT_EQ(db.ignoredEarlyAccessPackPath("g2"), "/packs/b");
    EXPECT_EQ(db.ignoredEarlyAccessPackTitle("g2"), "B");
    EXPECT_EQ(db.ignoredEarlyAccessPackTitle("gx"), "");
    // Ignored packs are matched by featureId without regard to case. Both "fa" and "FA" fit here,
    // and the title of g3 is the one returned.
    EXPECT_EQ(db.ignoredEarlyAccessPackTitleByFeatureId("fA"), "Inner");

    struct Case
    {
        QString path;
        QString guid;
    };
    // Paths are cleaned before they are matched, so /packs/x/../a/y belongs to g1, and letter case
    // does not count. The pack with an empty path must not match: otherwise it would claim
    // /elsewhere.
    const Case cases[] = {
        {"/packs/b/tools/x.json", "g2"},
        {QUrl::fromLocalFile("/packs/b/doc.html").toString(), "g2"},
        {"/PACKS/B/doc.html", "g2"},
        {"/packs/bc/doc.html", "g2"}, // a plain text prefix
        {"/packs/a/inner/x", "g1"},   // the outer pack sorts first
        {"/packs/x/../a/y", "g1"},
        {"/elsewhere", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        EXPECT_EQ(db.ignoredEarlyAccessPackGuidForPath(c.path), c.guid);
    }
    EXPECT_EQ(db.ignoredEarlyAccessPackFeatureIdForPath("/packs/a/inner/x"), "fa");
    // The nested pack is listed under the outer one's featureId; the pack
    // without a path, which no folder holds, under its own.
    EXPECT_EQ(db.earlyAccessFeatureIds(), (QStringList{"fa", "fb", "fa", "fn"}));
    // Same order and same folder lookup as the featureIds above: g3 resolves to g1, so g1 appears
    // twice and g3 not at all.
    EXPECT_EQ(db.earlyAccessGuids(), (QStringList{"g1", "g2", "g1", "g4"}));
}
