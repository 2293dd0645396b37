/*
 * Turns "techpack:" locations in manifest groups and items into local file URLs inside an
 * installed pack, and drops content whose place is missing. resolve() treats the group's own URI
 * first and its items after it, using the same split, pack look-up and path check for both.
 * dropLocalFileItems() looks at URIs alone, so when it runs after resolve() it also drops the
 * items that resolve() has just pointed at local files.
 */
#include "queryapi/environment/packlocations.h"

#include "queryapi/environment/envtext.h"
#include "queryapi/manifestdb/manifestdbmaker.h"
#include "queryapi/manifestdb/manifestgroup.h"
#include "queryapi/queryapierror.h"
#include "queryapi/tools/ilumivexpackdb.h"
#include "queryapi/tools/lumivexpack.h"

#include <QFileInfo>
#include <QUrl>

namespace varentek::lvx::lvxqueryapi {

namespace {

const QString &packLocationPrefix()
{
    static const QString prefix = QStringLiteral("techpack:");
    return prefix;
}

} // namespace

bool splitPackLocation(const QString &text, QString &packId, QString &path)
{
    if (!text.startsWith(packLocationPrefix()))
        return false;
    const QString rest = text.mid(packLocationPrefix().size());
    const qsizetype slash = rest.indexOf(QLatin1Char('/'));
    if (slash < 0) {
        packId = rest;
        return true;
    }
    // With "techpack:p1/libs/a" the slash is at index 2 of "p1/libs/a", giving "p1" and "/libs/a".
    // packContentPath() adds a slash of its own, and cleaning folds the two into one.
    packId = rest.left(slash);
    path = rest.mid(slash);
    return true;
}

QString packContentPath(const QDir &packDir, const QString &path)
{
    const QString folder = QDir::cleanPath(packDir.absolutePath());
    // Joined as text: a path part is never a resource path or a drive.
    const QString joined = QDir::cleanPath(folder + QLatin1Char('/') + path);
    // The separator belongs to the prefix, or a sibling would pass: from "/packs/a" the path
    // "../ab/x" cleans to "/packs/ab/x", which starts with "/packs/a" but not with "/packs/a/".
    // The root already ends in a slash, and a second one would match nothing.
    if (joined == folder || joined.startsWith(folder == QLatin1String("/") ? folder : folder + QLatin1Char('/')))
        return joined;
    return QString();
}

PackLocationResolver::PackLocationResolver(ManifestDbMaker &db, const ILumivexPackDb *packDb, OperatingMode mode,
                                           QueryAPIErrorList &errors)
    : m_db(db)
    , m_packDb(packDb)
    , m_mode(mode)
    , m_errors(errors)
{
}

void PackLocationResolver::resolve(const std::shared_ptr<ManifestGroup> &group)
{
    if (!group)
        return;
    const auto installedPack = [this](const QString &packId) {
        return m_packDb ? m_packDb->findPackByFeatureId(packId) : nullptr;
    };
    // A place that leaves the pack counts as not present.
    const auto existingPlace = [](const LumivexPack &pack, const QString &path) {
        const QString place = packContentPath(pack.path(), path);
        return !place.isEmpty() && QFileInfo::exists(place) ? place : QString();
    };

    QString packId;
    QString path;
    bool knownPackId = false;
    if (splitPackLocation(group->uri().toString(), packId, path)) {
        if (const auto pack = installedPack(packId)) {
            const QString place = existingPlace(*pack, path);
            if (place.isEmpty()) {
                // The caller's shared pointer keeps the group alive, which the item walk below
                // relies on.
                m_db.removeGroup(group);
                m_errors.append(QueryAPIError(
                    LoggingLevels::WARNING,
                    envText("The manifest group '%1' referenced a location '%2' in pack '%3' that was not present, this "
                            "manifest group was not included in the active set of content")
                        .arg(group->name(), path, packId)));
            } else if (m_mode != 3) {
                // Mode 3 leaves a group with an existing place as it was. In other modes the new
                // URI has lost its prefix, so another resolve() leaves it alone.
                group->setPackId(packId);
                group->setAvailability(0);
                group->setUri(QUrl::fromLocalFile(place));
            }
        } else {
            // A pack that is listed but not installed gives 2; an unlisted id or a null database
            // gives 1.
            knownPackId = m_packDb && m_packDb->packIdentifiers().contains(packId);
            group->setAvailability(knownPackId ? 2 : 1);
        }
    }

    ManifestItemList removed;
    for (const ManifestItemPtr &item : group->items()) {
        if (!splitPackLocation(item->uri().toString(), packId, path))
            continue;
        const auto pack = installedPack(packId);
        if (!pack) {
            item->setAvailability(knownPackId ? 2 : 1);
            continue;
        }
        const QString place = existingPlace(*pack, path);
        if (place.isEmpty()) {
            m_errors.append(QueryAPIError(
                LoggingLevels::WARNING,
                envText("The manifest item '%1' referenced a location '%2' in pack '%3' that was not present, this "
                        "manifest item was not included in the active set of content")
                    .arg(group->name(), path, packId)));
            removed.append(item);
        } else if (m_mode != 3) {
            item->setPackId(packId);
            // One item found in its pack sets the whole group to 0, over a value set above. The
            // mode is fixed per resolver, so this 0 and the 1 in the last branch never meet in one
            // walk.
            group->setAvailability(0);
            item->setUri(QUrl::fromLocalFile(place));
        } else if (item->sourceKind() == ManifestSource::EarlyAccessPack) {
            // Left out because of the mode, not for a missing place, so no warning is given.
            removed.append(item);
        } else {
            item->setAvailability(1);
            group->setAvailability(1);
        }
    }
    // The walk reads the group's own list, so nothing leaves it before the end.
    for (const ManifestItemPtr &item : std::as_const(removed))
        group->dropItem(item);
}

void dropLocalFileItems(ManifestDbMaker &db, const std::shared_ptr<ManifestGroup> &group)
{
    if (!group)
        return;
    ManifestItemList local;
    for (const ManifestItemPtr &item : group->items()) {
        if (item->uri().isLocalFile())
            local.append(item);
    }
    for (const ManifestItemPtr &item : std::as_const(local))
        group->dropItem(item);
    // A group that came in without items goes too, even when nothing was dropped here.
    if (!group->hasItems())
        db.removeGroup(group);
}

} // namespace varentek::lvx::lvxqueryapi
