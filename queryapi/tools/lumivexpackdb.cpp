/*
 * Stores the packs of a load in two places: accepted packs in a list, in the order they were
 * added, and ignored early-access packs in a map sorted by guid. Lookups by id walk the list, and
 * the first match wins. Lookups by path normalise the path as the stored ones were and then take
 * the first ignored record, in guid order, whose path begins it. The early-access lists draw on
 * both stores, while packIdentifiers reads only the ignored packs.
 */
#include "queryapi/tools/lumivexpackdb.h"

#include <QUrl>

namespace varentek::lvx::lvxqueryapi {

// The interface's header only declares this destructor, so it needs one definition for derived
// classes to link.
ILumivexPackDb::~ILumivexPackDb() = default;

namespace {

// A file URL becomes its path; separators, "." and ".." are cleaned.
QString normalisedPackPath(const QString &text)
{
    QString path = text;
    const QUrl url(text, QUrl::TolerantMode);
    if (url.isValid() && !url.scheme().isEmpty() && url.scheme().compare(QLatin1String("file"), Qt::CaseInsensitive) == 0)
        path = url.toLocalFile();
    // Cleaning drops a trailing separator, so "/packs/a/" becomes "/packs/a", and leaves an empty
    // text empty, which the tests for a record without a path rely on.
    return QDir::cleanPath(QDir::fromNativeSeparators(path));
}

} // namespace

std::shared_ptr<const LumivexPack> LumivexPackDb::findPackByFeatureId(const QString &featureId) const
{
    for (const std::shared_ptr<const LumivexPack> &pack : m_packs) {
        if (pack->featureId() == featureId)
            return pack;
    }
    return nullptr;
}

std::shared_ptr<const LumivexPack> LumivexPackDb::findPackByGuid(const QString &guid) const
{
    for (const std::shared_ptr<const LumivexPack> &pack : m_packs) {
        if (pack->guid() == guid)
            return pack;
    }
    return nullptr;
}

const QList<std::shared_ptr<const LumivexPack>> &LumivexPackDb::packs() const
{
    return m_packs;
}

QList<DocumentationEntry> LumivexPackDb::documentation() const
{
    QList<DocumentationEntry> result;
    for (const std::shared_ptr<const LumivexPack> &pack : m_packs)
        result.append(pack->documentation());
    return result;
}

int LumivexPackDb::packCount() const
{
    return static_cast<int>(m_packs.size());
}

QStringList LumivexPackDb::ignoredEarlyAccessPackGuids() const
{
    // QMap gives its keys sorted, which keeps the ascending order the interface promises.
    return m_ignored.keys();
}

QString LumivexPackDb::ignoredEarlyAccessPackPath(const QString &guid) const
{
    // An unknown guid yields a default record and so an empty path.
    return m_ignored.value(guid).path;
}

QMap<QString, IgnoredEarlyAccessPack>::const_iterator LumivexPackDb::ignoredPackForPath(const QString &path) const
{
    // Both sides of the prefix test must go through the same normalising, or a file URL would not
    // match a stored path.
    const QString normalised = normalisedPackPath(path);
    for (auto it = m_ignored.cbegin(); it != m_ignored.cend(); ++it) {
        // A plain text prefix: "/packs/a" also holds "/packs/ab/x". A record
        // without a path (its registry file lacked one) holds nothing.
        if (!it->path.isEmpty() && normalised.startsWith(it->path, Qt::CaseInsensitive))
            return it;
    }
    // The end iterator means no match; callers must test for it before they dereference.
    return m_ignored.cend();
}

QString LumivexPackDb::ignoredEarlyAccessPackGuidForPath(const QString &path) const
{
    const auto it = ignoredPackForPath(path);
    return it == m_ignored.cend() ? QString() : it.key();
}

QString LumivexPackDb::ignoredEarlyAccessPackFeatureIdForPath(const QString &path) const
{
    const auto it = ignoredPackForPath(path);
    return it == m_ignored.cend() ? QString() : it->featureId;
}

QString LumivexPackDb::ignoredEarlyAccessPackTitle(const QString &guid) const
{
    return m_ignored.value(guid).title;
}

QString LumivexPackDb::ignoredEarlyAccessPackTitleByFeatureId(const QString &featureId) const
{
    QString title;
    // There is no early return: the map runs in ascending guid order and a later match overwrites
    // an earlier one, so the last wins.
    for (const IgnoredEarlyAccessPack &pack : m_ignored) {
        if (pack.featureId.compare(featureId, Qt::CaseInsensitive) == 0)
            title = pack.title;
    }
    return title;
}

QStringList LumivexPackDb::packIdentifiers() const
{
    QStringList ids;
    for (const IgnoredEarlyAccessPack &pack : m_ignored) {
        // An ignored pack may lack a feature id, and an empty one would name no pack.
        if (!pack.featureId.isEmpty())
            ids.append(pack.featureId);
    }
    ids.sort();
    ids.removeDuplicates();
    return ids;
}

void LumivexPackDb::addPack(const LumivexPack &pack)
{
    // Stores a shared, const copy, so a pointer handed out by a lookup stays valid when the list
    // grows.
    m_packs.append(std::make_shared<const LumivexPack>(pack));
}

void LumivexPackDb::addIgnoredEarlyAccessPack(const QString &guid, const QString &path, const QString &title,
                                              const QString &featureId)
{
    // Normalised once here, so that lookups need to normalise only the path they are asked about.
    m_ignored.insert(guid, IgnoredEarlyAccessPack{normalisedPackPath(path), title, featureId, false});
}

QStringList LumivexPackDb::earlyAccessFeatureIds() const
{
    QStringList result;
    for (const std::shared_ptr<const LumivexPack> &pack : m_packs) {
        if (pack->earlyAccess())
            result.append(pack->featureId());
    }
    // The path lookup may name another pack than the one at hand: with g1 at "/packs/a" and g2 at
    // "/packs/a/b", both give g1's feature id, as g1 comes first in guid order.
    for (const IgnoredEarlyAccessPack &pack : m_ignored) {
        // A pack without a path lies in no folder, so it stands for itself.
        result.append(pack.path.isEmpty() ? pack.featureId : ignoredEarlyAccessPackFeatureIdForPath(pack.path));
    }
    return result;
}

QStringList LumivexPackDb::earlyAccessGuids() const
{
    QStringList result;
    for (const std::shared_ptr<const LumivexPack> &pack : m_packs) {
        if (pack->earlyAccess())
            result.append(pack->guid());
    }
    // Uses an iterator where earlyAccessFeatureIds uses a range loop, because the guid is the
    // map's key and not part of the record.
    for (auto it = m_ignored.cbegin(); it != m_ignored.cend(); ++it)
        result.append(it->path.isEmpty() ? it.key() : ignoredEarlyAccessPackGuidForPath(it->path));
    return result;
}

} // namespace varentek::lvx::lvxqueryapi
