/*
 * Chooses the indirect requests of a project by a breadth-first walk over the dependencies that
 * the manifest database yields. resolve() starts from the direct and recorded requests, lets
 * versions of one URL compete for a single entry in the set, and puts the losing objects on an
 * excluded list. reachableUrls() then walks again from the same starts, and entries whose URL it
 * does not meet are dropped. Both walks pass over objects on the excluded list and expand each
 * pair of URL and commit once.
 */
#include "queryapi/assets/dependencyresolver.h"

#include "queryapi/queryapierror.h"
#include "queryapi/uniquelist.h"
#include "queryapi/version.h"

#include <QQueue>
#include <QSet>

#include <algorithm>
#include <utility>

namespace varentek::lvx::lvxqueryapi {

namespace {

// Compares pointers, not contents: two requests with the same URL and commit are still different
// objects here.
bool containsObject(const AssetRequestList &list, const AssetRequestPtr &request)
{
    return std::any_of(list.cbegin(), list.cend(), [&](const AssetRequestPtr &r) { return r.get() == request.get(); });
}

// One expansion per (URL text, commit): further paths to the same version
// add nothing but would make diamonds exponential and cycles endless.
QString expansionKey(const AssetRequest &request)
{
    return DependencyResolver::urlText(request) + QLatin1Char('\n') + request.commit();
}

} // namespace

IndirectSet::~IndirectSet() = default;

void IndirectSet::add(const AssetRequestPtr &request)
{
    m_requests.append(request);
}

// Searches from the back, as removeByUrl() does, so that a lookup and a removal with the same text
// hit the same entry. Gives a null pointer when nothing matches.
AssetRequestPtr IndirectSet::findByUrl(const QString &urlText) const
{
    for (auto it = m_requests.crbegin(); it != m_requests.crend(); ++it) {
        if (DependencyResolver::urlText(**it) == urlText)
            return *it;
    }
    return {};
}

void IndirectSet::removeByUrl(const QString &urlText)
{
    for (qsizetype i = m_requests.size() - 1; i >= 0; --i) {
        if (DependencyResolver::urlText(*m_requests.at(i)) == urlText) {
            m_requests.removeAt(i);
            return;
        }
    }
}

// The new entry goes to the end and not into the old one's place, so replacing the first of three
// entries leaves it last.
void IndirectSet::replace(const AssetRequestPtr &oldRequest, const AssetRequestPtr &newRequest)
{
    removeByUrl(DependencyResolver::urlText(*oldRequest));
    m_requests.append(newRequest->clone());
}

DependencyResolver::DependencyResolver(std::shared_ptr<ManifestDb> manifestDb, QueryAPIErrorList *errors)
    : m_manifestDb(std::move(manifestDb))
    , m_errors(errors)
{
}

DependencyResolver::~DependencyResolver() = default;

QString DependencyResolver::urlText(const AssetRequest &request)
{
    return request.url().toString();
}

// Without a caller's list, errors go to a local one that is lost on return.
AssetRequestList DependencyResolver::dependenciesOf(const AssetRequest &request) const
{
    QueryAPIErrorList ownErrors;
    return request.resolveDependencies(m_manifestDb, m_errors ? *m_errors : ownErrors);
}

void DependencyResolver::recordWarning(const QString &asset, const QString &kept, const QString &discarded)
{
    const TagVersion keptVersion(kept);
    const TagVersion discardedVersion(discarded);
    // Dropping a release in favour of a "latest" of the same major version is no conflict worth a
    // line; dropping one of another major version is.
    if (keptVersion.latest && discardedVersion.isRelease() && keptVersion.version.major == discardedVersion.version.major)
        return;
    // Only the first clash of an asset is recorded; a later one with other versions adds no line.
    const bool known = std::any_of(m_warnings.cbegin(), m_warnings.cend(),
                                   [&](const Warning &w) { return w.asset == asset; });
    if (!known)
        m_warnings.append({asset, kept, discarded});
}

QStringList DependencyResolver::warnings() const
{
    QStringList lines;
    for (const Warning &w : m_warnings) {
        // The three-argument arg() fills all places in one pass, so an escape such as "%1F" inside
        // a URL is not taken for a place to fill.
        lines << QStringLiteral("Warning: Multiple versions of \"%1\" requested. Keeping version \"%2\" and "
                                "discarding version \"%3\".")
                     .arg(w.asset, w.kept, w.discarded);
    }
    return lines;
}

IndirectSet DependencyResolver::resolve(const AssetRequestList &direct, const AssetRequestList &recorded)
{
    m_warnings.clear();
    IndirectSet set;
    QQueue<AssetRequestPtr> queue;
    AssetRequestList excluded;
    for (const AssetRequestPtr &request : direct)
        queue.enqueue(request);
    // Recorded requests enter the set at once, so dependencies found later compete with them.
    // Direct ones are only queued: they are starting points, not members of the set.
    for (const AssetRequestPtr &request : recorded) {
        queue.enqueue(request);
        set.add(request);
    }

    QSet<QString> expanded;
    while (!queue.isEmpty()) {
        const AssetRequestPtr request = queue.dequeue();
        // A request can lose while it waits: if 1.0 of an asset is queued and 2.0 turns up before
        // its turn, 1.0 is on the excluded list by now and its dependencies are not followed.
        if (containsObject(excluded, request))
            continue;
        const QString key = expansionKey(*request);
        if (expanded.contains(key))
            continue;
        expanded.insert(key);
        for (const AssetRequestPtr &dependency : dependenciesOf(*request)) {
            queue.enqueue(dependency);
            // Direct requests are matched by repository name, not by URL as in the set, and the
            // last match counts.
            AssetRequestPtr directMatch;
            for (const AssetRequestPtr &d : direct) {
                if (d->repoName() == dependency->repoName())
                    directMatch = d;
            }
            if (directMatch) {
                const TagVersion directVersion(directMatch->commit());
                const TagVersion dependencyVersion(dependency->commit());
                // The direct request wins whatever the numbers say. A warning needs different
                // major versions: direct 2 against dependency 3 gives one, two different commits
                // of major 2 do not.
                if (directMatch->commit() != dependency->commit() && !directVersion.isUnversioned()
                    && directVersion.version.major != dependencyVersion.version.major)
                    recordWarning(urlText(*directMatch), directMatch->commit(), dependency->commit());
                continue;
            }
            const AssetRequestPtr existing = set.findByUrl(urlText(*dependency));
            if (!existing) {
                set.add(dependency);
                continue;
            }
            // Below zero the new dependency takes over the entry, above zero the entry stays, and
            // at zero the one found first stays without a warning.
            const int order = TagVersion(existing->commit()).compare(TagVersion(dependency->commit()));
            if (order < 0) {
                excluded.append(existing);
                set.replace(existing, dependency);
                recordWarning(urlText(*existing), dependency->commit(), existing->commit());
            } else if (order > 0) {
                excluded.append(dependency);
                recordWarning(urlText(*existing), existing->commit(), dependency->commit());
            }
        }
    }

    // Pruning: one walk from every start finds every URL still needed.
    const QStringList reachableList = reachableUrls(direct + recorded, excluded);
    const QSet<QString> reachable(reachableList.cbegin(), reachableList.cend());
    UniqueList<QString> marked;
    // URLs are collected first and removed afterwards, because removing inside this loop would
    // change the list it runs over.
    for (const AssetRequestPtr &request : set.requests()) {
        if (containsObject(recorded, request))
            continue;
        const QString text = urlText(*request);
        if (!reachable.contains(text))
            marked.append(text);
    }
    for (const QString &text : marked.values())
        set.removeByUrl(text);
    return set;
}

QStringList DependencyResolver::reachableUrls(const AssetRequestList &starts, const AssetRequestList &excluded) const
{
    UniqueList<QString> reached;
    QSet<QString> expanded;
    QQueue<AssetRequestPtr> queue;
    for (const AssetRequestPtr &start : starts)
        queue.enqueue(start);
    while (!queue.isEmpty()) {
        const AssetRequestPtr request = queue.dequeue();
        const QString text = urlText(*request);
        // Noted before the excluded test: when 2.0 has replaced 1.0 under one URL, meeting the
        // excluded 1.0 still keeps that URL's entry in the set.
        reached.append(text);
        if (containsObject(excluded, request))
            continue;
        const QString key = expansionKey(*request);
        if (expanded.contains(key))
            continue;
        expanded.insert(key);
        for (const AssetRequestPtr &dependency : dependenciesOf(*request))
            queue.enqueue(dependency);
    }
    return reached.values();
}

} // namespace varentek::lvx::lvxqueryapi
