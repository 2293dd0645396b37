/*
 * Checks that looking up a group by repository name gives the same answer as a plain walk over all
 * groups, also after the view has changed. The fixture fills a database from a generated corpus,
 * then hides incompatible groups among the others. The tests change URIs, remove groups and apply
 * an SDK filter, comparing both lookups after each step. A separate test covers groups that are no
 * longer in a view.
 */
#include "queryapi/manifestdb/manifestdbmaker.h"
#include "queryapi/queryapierror.h"
#include "queryapi/version.h"
#include "support/queryapi/manifestbuilders.h"
#include "support/queryapi/manifestcorpus.h"

#include <QSet>

#include <gtest/gtest.h>

using namespace varentek::lvx::lvxqueryapi;

namespace {

// The lookup by repository name as a plain walk of the current view.
ManifestGroupPtr repoNameByWalk(const ManifestDb &db, const QString &repoName)
{
    for (const auto &group : db.allGroups()) {
        if (group->repoName() != repoName)
            continue;
        // The first group in view order that still has items for this tools version wins. One
        // whose copy is empty is passed over, not returned as the answer.
        const ManifestGroupPtr copy = group->compatibleCopy(db.toolsVersion());
        if (copy->hasItems())
            return copy;
    }
    return {};
}

QString describeGroup(const ManifestGroupPtr &group)
{
    // The walk makes a new copy on every call, so results are compared by id and commits in order,
    // not by pointer.
    if (!group)
        return QStringLiteral("<none>");
    QStringList commits;
    for (const ManifestItemPtr &item : group->items())
        commits.append(item->commit());
    return group->id() + QLatin1Char(':') + commits.join(QLatin1Char(','));
}

class ManifestDbRepoIndexTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const lvxtest::ManifestCorpus corpus
            = lvxtest::makeManifestCorpus(lvxtest::CorpusShape().dividedBy(10));
        for (const auto &source : corpus.sources) {
            for (const ManifestGroupPtr &group : source) {
                // The name is recorded before the group is added, so repositories whose groups the
                // rules later drop are looked up too.
                m_repoNames.insert(group->repoName());
                m_messages += db.addGroup(group, 2).size();
            }
        }
        m_sdk = corpus.sdkGroups.constFirst()->manifestItems().constFirst();
        // Groups without a compatible version that sort before the others of
        // their repository: the lookup must pass over them.
        int index = 0;
        for (const QString &name : std::as_const(m_repoNames)) {
            // Positions 0, 4, 8 and so on get a hidden group. QSet has no fixed order, so the
            // names chosen may differ between runs.
            if (index++ % 4 != 0)
                continue;
            const auto hidden = lvxtest::makeBspGroup(
                lvxtest::GroupSpec()
                    .withId(QStringLiteral("0-hidden-") + name)
                    .withUri(QStringLiteral("https://example.com/board/%1.git").arg(name)));
            lvxtest::ItemSpec newer = lvxtest::commitSpec(QStringLiteral("release-v1.0.0"));
            newer.toolsMin = QStringLiteral("99.0");
            lvxtest::addBspItem(hidden, newer);
            // Goes straight into the current view, past the addGroup call used for the corpus.
            db.currentView().insert(hidden);
        }
    }

    void expectIndexMatchesWalk()
    {
        for (const QString &name : std::as_const(m_repoNames)) {
            SCOPED_TRACE(name.toStdString());
            EXPECT_EQ(describeGroup(db.groupByRepoName(name)),
                      describeGroup(repoNameByWalk(db, name)));
        }
    }

    ManifestDbMaker db{Version(u"5.50.0")};
    QSet<QString> m_repoNames{QStringLiteral("absent")};
    qsizetype m_messages = 0;
    SdkItemPtr m_sdk;
};

} // namespace

TEST_F(ManifestDbRepoIndexTest, IndexedLookupAnswersAsThePlainWalk)
{
    // The corpus holds conflicts, so the rules have removed and replaced groups.
    EXPECT_GT(m_messages, 0);
    expectIndexMatchesWalk();

    int changed = 0;
    for (const auto &group : db.allGroups()) {
        // The counter has already been raised when the name is formed: groups 1, 8, 15, 22 and 29
        // move to "1", "3", "0", "2" and "4". Later ones repeat these names, so one name can hold
        // several groups.
        if (changed++ % 7 == 0)
            group->setUri(QUrl(QStringLiteral("https://example.com/moved/%1").arg(changed % 5)));
    }
    // The new names must join the set, or the lookups would only cover the old ones.
    m_repoNames.unite({"0", "1", "2", "3", "4"});
    expectIndexMatchesWalk();

    db.removeGroupsByRepoName(QStringLiteral("2"));
    expectIndexMatchesWalk();

    db.applySdkFilter(m_sdk);
    // With no groups left, both lookups would agree trivially.
    ASSERT_FALSE(db.allGroups().isEmpty());
    expectIndexMatchesWalk();
}

// A group that has left a view, or outlived it, no longer moves in its index
// when its URI changes.
TEST(ManifestDbRepoIndex, GroupsOutsideTheViewLeaveTheIndexAlone)
{
    const auto board = lvxtest::makeBspGroup(
        lvxtest::GroupSpec()
            .withId(QStringLiteral("board"))
            .withUri(QStringLiteral("https://example.com/board/board.git")));
    lvxtest::addBspItem(board, lvxtest::commitSpec(QStringLiteral("release-v1.0.0")));
    ManifestGroupPtr outlived;
    {
        ManifestDbMaker db(Version(u"5.50.0"));
        db.addGroup(board, 2);
        const ManifestGroupPtr removed = db.rawGroup(QStringLiteral("board"));
        ASSERT_TRUE(removed);
        db.removeGroup(removed);
        // The name changes after the removal, so neither the old nor the new name may find the
        // group.
        removed->setUri(QUrl(QStringLiteral("https://example.com/moved/away.git")));
        EXPECT_FALSE(db.groupByRepoName(QStringLiteral("away")));
        EXPECT_FALSE(db.groupByRepoName(QStringLiteral("board")));

        db.addGroup(board, 2);
        outlived = db.rawGroup(QStringLiteral("board"));
        ASSERT_TRUE(outlived);
    }
    // The database is gone by now, so the change of URI must not reach for its index.
    outlived->setUri(QUrl(QStringLiteral("https://example.com/moved/later.git")));
    EXPECT_EQ(outlived->repoName(), QStringLiteral("later"));
}
