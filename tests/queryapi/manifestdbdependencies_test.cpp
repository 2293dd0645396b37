/*
 * Exercises how ManifestDbMaker stores pairs of depender and dependee, hands them back and
 * validates them against the groups it holds. Validation is compared with a reference walk over a
 * QMap on a generated corpus, and with hand-written message lists on a small set of boards. Groups
 * are added before validateDependencies runs, because a key counts as known only when itemByKey
 * finds it. The message builders spell out whole lines, so the tests pin wording and order as well
 * as the map that is left behind.
 */
#include "queryapi/manifestdb/manifestdbmaker.h"
#include "queryapi/queryapierror.h"
#include "queryapi/version.h"
#include "support/queryapi/errorlines.h"
#include "support/queryapi/manifestbuilders.h"
#include "support/queryapi/manifestcorpus.h"
#include "support/queryapi/manifestdbbuilders.h"

#include <QMap>

#include <gtest/gtest.h>

using namespace varentek::lvx::lvxqueryapi;

namespace {

const ItemKeyPair a10{"a", "release-v1.0.0"};
const ItemKeyPair a11{"a", "release-v1.1.0"};
// Board a exists, but never in this version, so the key tells an unknown commit apart from an
// unknown id.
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
    // No versions are named here; the tests count on the builder supplying release-v1.0.0, since
    // b10 as a dependee must raise no message.
    db.addGroup(lvxtest::makeDbGroup({lvxtest::GroupKind::Board, "b", "https://example.com/d/b"}),
                2);
    const auto old
        = lvxtest::makeBspGroup(lvxtest::GroupSpec()
                                    .withId(QStringLiteral("old"))
                                    .withUri(QStringLiteral("https://example.com/d/old")));
    lvxtest::ItemSpec newer = lvxtest::commitSpec(old10.second);
    // The tests run with tools version 5.50.0, so a minimum of 99.0 shuts this version out of the
    // compatible view while it stays stored.
    newer.toolsMin = QStringLiteral("99.0");
    lvxtest::addBspItem(old, newer);
    db.addGroup(old, 2);
}

QString unknownDepender(const ItemKeyPair &key)
{
    // Passing both texts in one arg() call replaces the markers in a single pass, so a key that
    // itself contains "%1" is not expanded again.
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

// The check as written, on a plain ordered map walked in key order: the
// messages, and the map it leaves behind.
QStringList checkByWalk(const ManifestDb &db, const QList<lvxtest::DependencyPair> &pairs,
                        QMap<ItemKeyPair, QList<ItemKeyPair>> &map)
{
    for (const lvxtest::DependencyPair &pair : pairs) {
        // operator[] creates an empty list the first time a depender is seen. Repeats are dropped
        // on insertion, so each dependee keeps the position of its first appearance.
        QList<ItemKeyPair> &dependees = map[pair.first];
        if (!dependees.contains(pair.second))
            dependees.append(pair.second);
    }
    QStringList messages;
    // The loop header has no increment because erase() already returns the next entry; stepping
    // again would skip one or run past the end.
    for (auto entry = map.begin(); entry != map.end();) {
        // An unknown depender loses its whole list before its dependees are looked at. It
        // therefore gives one message, however many dependees it has and whether or not they
        // exist.
        if (!db.itemByKey(entry.key())) {
            messages.append(unknownDepender(entry.key()));
            entry = map.erase(entry);
            continue;
        }
        QList<ItemKeyPair> &dependees = entry.value();
        for (qsizetype i = 0; i < dependees.size();) {
            // The self test comes before the lookup, so a self pair is removed and never looked
            // up. The index stays put after a removal because the next element moves into its
            // place: from {b10, a10, missing}, removing index 1 leaves {b10, missing}, and index 1
            // is then tested again as missing.
            if (dependees.at(i) == entry.key()) {
                messages.append(selfDependency(dependees.at(i)));
                dependees.removeAt(i);
                continue;
            }
            // A missing dependee is only reported. It stays in the list, unlike a self dependency.
            if (!db.itemByKey(dependees.at(i)))
                messages.append(missingDependee(entry.key(), dependees.at(i)));
            ++i;
        }
        ++entry;
    }
    return messages;
}

} // namespace

// Ids and commits are numbered in the order they arrive, which is not their
// text order; the check must still report and keep exactly what the walk
// in key order does.
TEST(ManifestDbDependencies, ValidationOfACorpusMatchesThePlainWalk)
{
    const lvxtest::ManifestCorpus corpus
        = lvxtest::makeManifestCorpus(lvxtest::CorpusShape().dividedBy(10));
    ManifestDbMaker db(Version(u"5.50.0"));
    for (const auto &source : corpus.sources) {
        for (const ManifestGroupPtr &group : source)
            db.addGroup(group, 2);
    }
    // The copy is extended while the loop reads from the corpus, so appending cannot invalidate
    // the reference taken from the original list.
    QList<lvxtest::DependencyPair> pairs = corpus.dependencies;
    // Self pairs, repeated pairs and unknown commits of known ids as well.
    for (qsizetype i = 0; i < corpus.dependencies.size(); i += 97) {
        const lvxtest::DependencyPair &pair = corpus.dependencies.at(i);
        pairs.append({pair.first, pair.first});
        pairs.append(pair);
        // The dependee of the sampled pair becomes a depender here. Its new dependee has a known
        // id and an invented commit, such as "a-97" for i = 97.
        pairs.append({pair.second, {pair.first.first, QStringLiteral("a-%1").arg(i)}});
    }
    for (const lvxtest::DependencyPair &pair : std::as_const(pairs))
        db.addDependency(pair.first, pair.second);

    QMap<ItemKeyPair, QList<ItemKeyPair>> expected;
    const QStringList expectedMessages = checkByWalk(db, pairs, expected);
    QueryAPIErrorList errors;
    db.validateDependencies(errors);

    EXPECT_EQ(lvxtest::errorLines(errors), expectedMessages);
    // Guards against a corpus that yields hardly any messages, for which the comparison above
    // would prove little.
    ASSERT_GT(expectedMessages.size(), 100);
    for (const lvxtest::DependencyPair &pair : std::as_const(pairs)) {
        // Dependees are queried as dependers too. value() gives an empty list for a key the walk
        // erased or never held, so the database must answer with an empty list for those as well.
        for (const ItemKeyPair &depender : {pair.first, pair.second}) {
            ASSERT_EQ(db.dependencies(depender), expected.value(depender))
                << depender.first.toStdString() << ' ' << depender.second.toStdString();
        }
    }
}

TEST(ManifestDbDependencies, AddingKeepsOneEntryPerDependee)
{
    ManifestDbMaker db(Version(u"5.50.0"));
    db.addDependency(a10, b10);
    db.addDependency(a10, missing);
    db.addDependency(a10, b10);
    // Adding accepts a self dependency like any other pair; it is validation that takes it out.
    db.addDependency(a10, a10);
    EXPECT_EQ(db.dependencies(a10), (QList<ItemKeyPair>{b10, missing, a10}));
    // The overload for a shared key must give the same answer as the pair, and an empty pointer
    // gives an empty list.
    EXPECT_EQ(db.dependencies(std::make_shared<const ItemKey>(a10.first, a10.second)),
              (QList<ItemKeyPair>{b10, missing, a10}));
    EXPECT_EQ(db.dependencies(ItemKeyPtr()), QList<ItemKeyPair>());
    EXPECT_EQ(db.dependencies(b10), QList<ItemKeyPair>());
    db.removeDependencies(a10);
    // b10 has only been a dependee, so this removal finds nothing to drop and must do no harm.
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
    // b10 was added before the read above, so the repeat has to be recognised among dependees that
    // have already been read.
    db.addDependency(a10, b10);
    db.addDependency(b10, a10);
    EXPECT_EQ(db.dependencies(a10), (QList<ItemKeyPair>{b10, missing}));
    EXPECT_EQ(db.dependencies(b10), QList<ItemKeyPair>{a10});
    // Known id and commit texts, never paired as a depender.
    EXPECT_EQ(db.dependencies(ItemKeyPair(b10.first, a11.second)), QList<ItemKeyPair>());
    EXPECT_EQ(db.dependencies(ItemKeyPair(a10.first, QStringLiteral("never-added"))),
              QList<ItemKeyPair>());

    // This pair is removed before any read has seen it, and it must not turn up in a later one.
    db.addDependency(a10, ghost);
    db.removeDependencies(a10);
    db.removeDependencies(ghost);
    EXPECT_EQ(db.dependencies(a10), QList<ItemKeyPair>());
    // Removal goes by the full key, so the other version of the same id keeps its list.
    EXPECT_EQ(db.dependencies(a11), QList<ItemKeyPair>{b10});
    EXPECT_EQ(db.dependencies(b10), QList<ItemKeyPair>{a10});

    db.addDependency(a10, ghost);
    db.addDependency(a10, b10);
    // The removal also forgot the old positions: b10 came first originally, but now follows ghost.
    EXPECT_EQ(db.dependencies(a10), (QList<ItemKeyPair>{ghost, b10}));
}

// Texts are known by the characters they share with stored ones only when
// they are as long; copies with their own characters are the same key.
TEST(ManifestDbDependencies, KeysSharingCharactersDifferByLength)
{
    ManifestDbMaker db(Version(u"5.50.0"));
    // Characters of their own, not static data.
    const QString id = QStringLiteral("board-ab").toLower();
    const QString commit = QStringLiteral("release-v1.0.0").toLower();
    // fromRawData does not copy, so both shorter texts start at the same address as the full ones.
    // The id shrinks from 8 characters to the 7 of "board-a", the commit from 14 to the 12 of
    // "release-v1.0". The full strings must outlive these views.
    const QString shorterId = QString::fromRawData(id.constData(), id.size() - 1);
    const QString shorterCommit = QString::fromRawData(commit.constData(), commit.size() - 2);
    db.addDependency({id, commit}, b10);
    db.addDependency({shorterId, commit}, a10);
    db.addDependency({id, shorterCommit}, a11);

    // Builds every key from newly converted characters, so a match here has to come from content,
    // not from a shared address.
    const auto dependencies = [&db](const char *depender, const char *commit) {
        return db.dependencies(
            ItemKeyPair(QString::fromLatin1(depender), QString::fromLatin1(commit)));
    };
    EXPECT_EQ(dependencies("board-ab", "release-v1.0.0"), QList<ItemKeyPair>{b10});
    EXPECT_EQ(dependencies("board-a", "release-v1.0.0"), QList<ItemKeyPair>{a10});
    EXPECT_EQ(dependencies("board-ab", "release-v1.0"), QList<ItemKeyPair>{a11});
    EXPECT_EQ(db.dependencies(ItemKeyPair(shorterId, commit)), QList<ItemKeyPair>{a10});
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
    // Messages follow key order, a10, a11, a90, ghost, and within a10 the order in which the
    // dependees were added: the self pair before the missing one.
    const QStringList common{selfDependency(a10), missingDependee(a10, missing),
                             missingDependee(a11, missing), unknownDepender(a90),
                             unknownDepender(ghost)};
    // "skipped" sorts after "ghost" and "old", so its message comes last when it is reported.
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
        // Two dependees under an unknown depender still give one message.
        db.addDependency(ghost, a10);
        db.addDependency(ghost, b10);
        db.addDependency(old10, b10);
        // ghost is unknown as a dependee too, yet no message says so: with the set the entry is
        // not examined, and without it the entry is dropped before its dependees are checked.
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
    // Covers an excluded version, an unknown commit of a known id, an id that differs only in
    // case, and an unknown id.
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
