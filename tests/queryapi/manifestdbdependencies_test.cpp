#include "queryapi/manifestdb/manifestdbmaker.h"
#include "queryapi/queryapierror.h"
#include "queryapi/version.h"
#include "support/queryapi/errorlines.h"
#include "support/queryapi/manifestbuilders.h"
#include "support/queryapi/manifestdbbuilders.h"

#include <gtest/gtest.h>

using namespace varentek::lvx::lvxqueryapi;

namespace {

const ItemKeyPair a10{"a", "release-v1.0.0"};
const ItemKeyPair a11{"a", "release-v1.1.0"};
const ItemKeyPair a90{"a", "release-v9.0.0"};
const ItemKeyPair b10{"b", "release-v1.0.0"};
const ItemKeyPair old10{"old", "release-v1.0.0"};
const ItemKeyPair missing{"missing", "release-v9.0.0"};
const ItemKeyPair ghost{"ghost", "release-v1.0.0"};
const ItemKeyPair skipped{"skipped", "release-v1.0.0"};

// Boards a (two versions), b, and old whose only version needs newer tools.
void addDependencyBoards(ManifestDbMaker &db)
{
    db.addGroup(lvxtest::makeDbGroup({lvxtest::GroupKind::Board,
                                      "a",
                                      "https://example.com/d/a",
                                      0,
                                      {a10.second, a11.second}}),
                2);
    db.addGroup(lvxtest::makeDbGroup({lvxtest::GroupKind::Board, "b", "https://example.com/d/b"}),
                2);
    const auto old
        = lvxtest::makeBspGroup(lvxtest::GroupSpec()
                                    .withId(QStringLiteral("old"))
                                    .withUri(QStringLiteral("https://example.com/d/old")));
    lvxtest::ItemSpec newer = lvxtest::commitSpec(old10.second);
    newer.toolsMin = QStringLiteral("99.0");
    lvxtest::addBspItem(old, newer);
    db.addGroup(old, 2);
}

QString unknownDepender(const ItemKeyPair &key)
{
    return QStringLiteral("WARNING:Found unknown depender \"%1\" \"%2\" in the dependency manifest "
                          "data.")
        .arg(key.first, key.second);
}

QString selfDependency(const ItemKeyPair &key)
{
    return QStringLiteral("WARNING:Dependee \"%1\" \"%2\" is the same as the depender.")
        .arg(key.first, key.second);
}

QString missingDependee(const ItemKeyPair &depender, const ItemKeyPair &dependee)
{
    return QStringLiteral("WARNING:\"%1\" \"%2\" requires \"%3\" \"%4\" which is not present in "
                          "the manifest data.")
        .arg(depender.first, depender.second, dependee.first, dependee.second);
}

} // namespace

TEST(ManifestDbDependencies, AddingKeepsOneEntryPerDependee)
{
    ManifestDbMaker db(Version(u"5.50.0"));
    db.addDependency(a10, b10);
    db.addDependency(a10, missing);
    db.addDependency(a10, b10);
    db.addDependency(a10, a10);
    EXPECT_EQ(db.dependencies(a10), (QList<ItemKeyPair>{b10, missing, a10}));
    EXPECT_EQ(db.dependencies(std::make_shared<const ItemKey>(a10.first, a10.second)),
              (QList<ItemKeyPair>{b10, missing, a10}));
    EXPECT_EQ(db.dependencies(ItemKeyPtr()), QList<ItemKeyPair>());
    EXPECT_EQ(db.dependencies(b10), QList<ItemKeyPair>());
    db.removeDependencies(a10);
    db.removeDependencies(b10);
    EXPECT_EQ(db.dependencies(a10), QList<ItemKeyPair>());
}

// Reads and removals between adds: each depender keeps its dependees once, in
// the order first added, across every read; a removal drops what came
// before it, also when not read yet.
TEST(ManifestDbDependencies, AddsBetweenReadsAndRemovalsKeepTheOrderAdded)
{
    ManifestDbMaker db(Version(u"5.50.0"));
    db.addDependency(a10, b10);
    db.addDependency(a11, b10);
    EXPECT_EQ(db.dependencies(a10), QList<ItemKeyPair>{b10});

    db.addDependency(a10, missing);
    db.addDependency(a10, b10);
    db.addDependency(b10, a10);
    EXPECT_EQ(db.dependencies(a10), (QList<ItemKeyPair>{b10, missing}));
    EXPECT_EQ(db.dependencies(b10), QList<ItemKeyPair>{a10});
    // Known id and commit texts, never paired as a depender.
    EXPECT_EQ(db.dependencies(ItemKeyPair(b10.first, a11.second)), QList<ItemKeyPair>());
    EXPECT_EQ(db.dependencies(ItemKeyPair(a10.first, QStringLiteral("never-added"))),
              QList<ItemKeyPair>());

    db.addDependency(a10, ghost);
    db.removeDependencies(a10);
    db.removeDependencies(ghost);
    EXPECT_EQ(db.dependencies(a10), QList<ItemKeyPair>());
    EXPECT_EQ(db.dependencies(a11), QList<ItemKeyPair>{b10});
    EXPECT_EQ(db.dependencies(b10), QList<ItemKeyPair>{a10});

    db.addDependency(a10, ghost);
    db.addDependency(a10, b10);
    EXPECT_EQ(db.dependencies(a10), (QList<ItemKeyPair>{ghost, b10}));
}

TEST(ManifestDbDependencies, ValidationReportsAndCleansTheMap)
{
    struct Case
    {
        const char *name;
        bool withSkippedSet;
        QStringList messages;
        QList<ItemKeyPair> skippedDependees;
    };
    const QStringList common{selfDependency(a10), missingDependee(a10, missing),
                             missingDependee(a11, missing), unknownDepender(a90),
                             unknownDepender(ghost)};
    const Case cases[] = {
        {"skipped flow-version-1 depender left alone", true, common, {ghost}},
        {"without the skipped set it is unknown",
         false,
         common + QStringList{unknownDepender(skipped)},
         {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ManifestDbMaker db(Version(u"5.50.0"));
        addDependencyBoards(db);
        db.addDependency(a10, b10);
        db.addDependency(a10, a10);
        db.addDependency(a10, missing);
        db.addDependency(a11, missing);
        // An unknown version of a known id, between known ones in key order.
        db.addDependency(a90, b10);
        db.addDependency(ghost, a10);
        db.addDependency(ghost, b10);
        db.addDependency(old10, b10);
        db.addDependency(skipped, ghost);
        const QSet<ItemKeyPair> skippedKeys{skipped};

        QueryAPIErrorList errors;
        db.validateDependencies(errors, c.withSkippedSet ? &skippedKeys : nullptr);

        EXPECT_EQ(lvxtest::errorLines(errors), c.messages);
        EXPECT_EQ(db.dependencies(a10), (QList<ItemKeyPair>{b10, missing}));
        EXPECT_EQ(db.dependencies(a11), QList<ItemKeyPair>{missing});
        EXPECT_EQ(db.dependencies(a90), QList<ItemKeyPair>());
        EXPECT_EQ(db.dependencies(ghost), QList<ItemKeyPair>());
        // Versions the tools version excludes still count as known.
        EXPECT_EQ(db.dependencies(old10), QList<ItemKeyPair>{b10});
        EXPECT_EQ(db.dependencies(skipped), c.skippedDependees);
    }
}

TEST(ManifestDbDependencies, ItemByKeyFindsStoredVersions)
{
    ManifestDbMaker db(Version(u"5.50.0"));
    addDependencyBoards(db);
    struct Case
    {
        ItemKeyPair key;
        bool found;
    };
    const Case cases[] = {{a11, true},
                          {old10, true},
                          {{"a", "release-v2.0.0"}, false},
                          {{"A", "release-v1.0.0"}, false},
                          {missing, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE((c.key.first + QLatin1Char(' ') + c.key.second).toStdString());
        const ManifestItemPtr item = db.itemByKey(c.key);
        EXPECT_EQ(bool(item), c.found);
        EXPECT_EQ(db.hasItem(c.key), c.found);
        if (item) {
            EXPECT_EQ(item->commit(), c.key.second);
        }
    }
}
