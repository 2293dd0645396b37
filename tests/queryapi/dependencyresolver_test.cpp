// The indirect dependency set over manifest databases built in code: which
// versions stay, the warnings, pruning, and graphs whose paths multiply.
#include "queryapi/assets/dependencyresolver.h"

#include "queryapi/manifestdb/manifestdbmaker.h"
#include "queryapi/queryapierror.h"

#include "support/queryapi/manifestdbbuilders.h"

#include <gtest/gtest.h>

#include <QMap>
#include <QSet>

using namespace varentek::lvx::lvxqueryapi;

namespace {

// "name@commit" texts: every name is a library group "https://h/<name>.git".
QPair<QString, QString> splitKey(const QString &key)
{
    // The commit is everything behind the first '@', so it may contain further ones; a key without
    // '@' gives an empty commit.
    return {key.section('@', 0, 0), key.section('@', 1)};
}

std::shared_ptr<ManifestDb> makeGraph(const QList<QPair<QString, QString>> &edges, const QStringList &more)
{
    // Commits are gathered by name first because a group is built with its complete commit list.
    // Keys in `more` bring in assets that no edge mentions.
    QMap<QString, QStringList> commits;
    auto note = [&](const QString &key) {
        const auto [name, commit] = splitKey(key);
        if (!commits[name].contains(commit))
            commits[name].append(commit);
    };
    for (const auto &[from, to] : edges) {
        note(from);
        note(to);
    }
    for (const QString &key : more)
        note(key);
    auto db = std::make_shared<ManifestDbMaker>(Version(u"5.50.0"));
    for (auto it = commits.cbegin(); it != commits.cend(); ++it) {
        // The second list holds one entry per commit, so it must keep the length of the commit
        // list.
        db->addGroup(lvxtest::makeDbGroup({lvxtest::GroupKind::Library, it.key(), "https://h/" + it.key() + ".git",
                                           0, it.value(), QList<qint32>(it.value().size(), 2)}),
                     2);
    }
    // Edges are added in a second pass, when the groups of both ends are already in the database.
    for (const auto &[from, to] : edges)
        db->addDependency(splitKey(from), splitKey(to));
    return db;
}

AssetRequestList requestsOf(const QStringList &keys, bool direct)
{
    AssetRequestList requests;
    for (const QString &key : keys) {
        const auto [name, commit] = splitKey(key);
        // The target path carries the name but no commit, so two versions of one asset ask for the
        // same folder.
        requests << AssetRequest::create("https://h/" + name + ".git", commit, "$$LOCAL$$/" + name, direct);
    }
    return requests;
}

QStringList keysOf(const AssetRequestList &requests)
{
    QStringList keys;
    for (const AssetRequestPtr &request : requests)
        keys << request->repoName() + "@" + request->commit();
    return keys;
}

QString warning(const QString &name, const QString &kept, const QString &discarded)
{
    return QString("Warning: Multiple versions of \"https://h/%1.git\" requested. Keeping version \"%2\" and "
                   "discarding version \"%3\".")
        .arg(name, kept, discarded);
}

// Level i: L<i> depends on R<i> and S<i>, both depend on L<i+1>.
QList<QPair<QString, QString>> diamondChain(int levels)
{
    // The number of paths doubles with each level. With 30 levels there are 2^30, about a billion,
    // from l0 to l30, yet only 91 assets and 120 edges, so a resolver that walked each path
    // separately would practically never finish.
    QList<QPair<QString, QString>> edges;
    for (int i = 0; i < levels; ++i) {
        const QString l = QString("l%1@t").arg(i);
        const QString next = QString("l%1@t").arg(i + 1);
        edges << qMakePair(l, QString("r%1@t").arg(i)) << qMakePair(l, QString("s%1@t").arg(i))
              << qMakePair(QString("r%1@t").arg(i), next) << qMakePair(QString("s%1@t").arg(i), next);
    }
    return edges;
}

TEST(DependencyResolverTest, KeepsOneVersionPerAsset)
{
    const QString r1 = "release-v1.0.0";
    const QString r2 = "release-v2.0.0";
    struct Case
    {
        const char *name;
        QList<QPair<QString, QString>> edges;
        QStringList direct;
        QStringList recorded;
        QStringList expected; // sorted
        QStringList warnings;
    };
    // These are 90 keys: l1 to l30, r0 to r29 and s0 to s29. l0 is left out because it is the
    // direct request and the result holds only indirect ones.
    const QStringList chainKeys = [] {
        QStringList keys;
        for (int i = 0; i < 30; ++i)
            keys << QString("l%1@t").arg(i + 1) << QString("r%1@t").arg(i) << QString("s%1@t").arg(i);
        keys.sort();
        return keys;
    }();
    // Between releases the higher one stays, but latest-v1.X stays even against release-v2.0.0.
    // The warning is absent where both belong to one major. A direct request removes the indirect
    // one for the same asset, leaving an empty set; against the branch "main" this happens
    // silently, against another major with a warning. In the cycle each asset appears once.
    const Case cases[] = {
        {"two majors", {{"x@t", "b@" + r1}, {"y@t", "b@" + r2}}, {"x@t", "y@t"}, {}, {"b@" + r2},
         {warning("b", r2, r1)}},
        {"latest and release of one major", {{"x@t", "b@latest-v1.X"}, {"y@t", "b@" + r1}}, {"x@t", "y@t"}, {},
         {"b@latest-v1.X"}, {}},
        {"latest and release of two majors", {{"x@t", "b@latest-v1.X"}, {"y@t", "b@" + r2}}, {"x@t", "y@t"}, {},
         {"b@latest-v1.X"}, {warning("b", "latest-v1.X", r2)}},
        {"direct pin against a branch", {{"x@t", "b@" + r1}}, {"x@t", "b@main"}, {}, {}, {}},
        {"direct release against another major", {{"x@t", "b@" + r1}}, {"x@t", "b@" + r2}, {}, {},
         {warning("b", r2, r1)}},
        {"diamond", {{"a@t", "b@t"}, {"a@t", "c@t"}, {"b@t", "d@t"}, {"c@t", "d@t"}}, {"a@t"}, {},
         {"b@t", "c@t", "d@t"}, {}},
        {"30-level diamond chain", diamondChain(30), {"l0@t"}, {}, chainKeys, {}},
        {"cycle", {{"x@t", "b@t"}, {"b@t", "c@t"}, {"c@t", "b@t"}}, {"x@t"}, {}, {"b@t", "c@t"}, {}},
        {"recorded but unneeded", {{"r@" + r1, "q@t"}}, {"x@t"}, {"r@" + r1}, {"q@t", "r@" + r1}, {}},
        // The recorded version expands before it is replaced; what only it
        // needed goes.
        {"replaced recorded request", {{"x@t", "m@t"}, {"m@t", "r@" + r2}, {"r@" + r1, "q@t"}}, {"x@t"},
         {"r@" + r1}, {"m@t", "r@" + r2}, {warning("r", r2, r1)}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QueryAPIErrorList errors;
        // Direct and recorded keys are passed along because some occur in no edge: b@main in the
        // branch case would otherwise be unknown to the database.
        DependencyResolver resolver(makeGraph(c.edges, c.direct + c.recorded), &errors);
        const IndirectSet set = resolver.resolve(requestsOf(c.direct, true), requestsOf(c.recorded, false));
        QStringList keys = keysOf(set.requests());
        // The order of the set isn't part of this check, so the keys are sorted like the expected
        // list.
        keys.sort();
        EXPECT_EQ(keys.join(' ').toStdString(), c.expected.join(' ').toStdString());
        EXPECT_EQ(resolver.warnings().join('\n').toStdString(), c.warnings.join('\n').toStdString());
        EXPECT_EQ(errors.count(), 0);
    }
}

TEST(DependencyResolverTest, MissingDependencyIsReportedAndTheRestResolved)
{
    // makeGraph returns the base type, and dependencies can only be added through the maker, so
    // the pointer is cast back.
    auto db = std::dynamic_pointer_cast<ManifestDbMaker>(makeGraph({{"x@t", "b@t"}}, {}));
    // No group named "gone" exists, so this edge leads nowhere; b@t must still be found through
    // the other edge.
    db->addDependency({"x", "t"}, {"gone", "t"});
    QueryAPIErrorList errors;
    DependencyResolver resolver(db, &errors);
    const IndirectSet set = resolver.resolve(requestsOf({"x@t"}, true), {});
    EXPECT_EQ(keysOf(set.requests()), QStringList{"b@t"});
    EXPECT_EQ(errors.errorCount(), 1) << "repeated lookups give the same entry";
}

} // namespace
