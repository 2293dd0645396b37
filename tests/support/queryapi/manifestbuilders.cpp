/*
 * Turns the plain spec structs into manifest groups and versions, so that a test names just the
 * values it cares about. A make function builds the group first; the matching add function then
 * creates a version in it, taking what the ItemSpec leaves unset from the group. The long
 * positional calls to the library's constructors are kept here in one place.
 */
#include "support/queryapi/manifestbuilders.h"

#include "queryapi/logger.h"

using namespace varentek::lvx::lvxqueryapi;

namespace lvxtest {

namespace {

Version versionOrAbsent(const QString &text)
{
    // Empty text gives a default-constructed Version, which stands for "no bound", and is not
    // handed to the parsing constructor.
    return text.isEmpty() ? Version() : Version(text);
}

} // namespace

Logger &manifestTestLogger()
{
    // One logger for all groups built here, made at the first call and kept until the program
    // ends, so it outlasts groups held by a test.
    static Logger logger;
    return logger;
}

std::shared_ptr<BspGroup> makeBspGroup(const GroupSpec &spec)
{
    return std::make_shared<BspGroup>(manifestTestLogger(), spec.id, spec.name, spec.uri,
                                      spec.description, spec.providedCapabilities, spec.chips,
                                      spec.category, spec.documentationUrl, spec.summary,
                                      spec.defaultLocation, spec.precedence, spec.definitions);
}

std::shared_ptr<LibGroup> makeLibGroup(const GroupSpec &spec)
{
    return std::make_shared<LibGroup>(
        manifestTestLogger(), spec.id, spec.name, spec.uri, spec.description,
        spec.requiredCapabilities, spec.requiredCapabilitiesV2, spec.providedCapabilities,
        spec.category, spec.mutexGroup, spec.libType, spec.defaultLocation, spec.hidden,
        spec.precedence, spec.definitions);
}

std::shared_ptr<AppGroup> makeAppGroup(const GroupSpec &spec)
{
    return std::make_shared<AppGroup>(manifestTestLogger(), spec.id, spec.name, spec.uri,
                                      spec.description, spec.category, spec.requiredCapabilities,
                                      spec.requiredCapabilitiesV2, spec.keywords, spec.precedence,
                                      spec.definitions);
}

std::shared_ptr<BspItem> addBspItem(const std::shared_ptr<BspGroup> &group, const ItemSpec &spec)
{
    // The group's default location is passed as it is, and ItemSpec::defaultLocation is not read
    // for boards; a board version sets versionDefaultLocation instead.
    return group->createItem(
        spec.num, spec.commit, spec.prefix, spec.versionDescription, spec.flowVersions,
        versionOrAbsent(spec.toolsMin), versionOrAbsent(spec.toolsMax), spec.providedPerVersion,
        QUrl(spec.manifestUrl), spec.notForLocking, group->defaultLocation(),
        spec.versionDefaultLocation, spec.precedence.value_or(group->precedence()), spec.source);
}

std::shared_ptr<LibItem> addLibItem(const std::shared_ptr<LibGroup> &group, const ItemSpec &spec)
{
    return group->createItem(
        spec.num, spec.commit, spec.prefix, spec.versionDescription, spec.flowVersions,
        versionOrAbsent(spec.toolsMin), versionOrAbsent(spec.toolsMax), spec.requiredPerVersion,
        spec.requiredPerVersionV2, spec.providedPerVersion, QUrl(spec.manifestUrl),
        spec.notForLocking, spec.libType.value_or(group->libType()),
        spec.defaultLocation.value_or(group->defaultLocation()),
        spec.hidden.value_or(group->isHidden()), spec.precedence.value_or(group->precedence()),
        spec.source);
}

std::shared_ptr<AppItem> addAppItem(const std::shared_ptr<AppGroup> &group, const ItemSpec &spec)
{
    // Prefix, provided capabilities, locking, library type, location and hidden state have no
    // place in an application version, so setting them in the spec has no effect here.
    return group->createItem(spec.num, spec.commit, spec.versionDescription, spec.flowVersions,
                             versionOrAbsent(spec.toolsMin), versionOrAbsent(spec.toolsMax),
                             spec.requiredPerVersion, spec.requiredPerVersionV2,
                             QUrl(spec.manifestUrl), spec.precedence.value_or(group->precedence()),
                             spec.source);
}

ItemSpec commitSpec(const QString &commit, QList<qint32> flowVersions)
{
    ItemSpec spec;
    spec.commit = commit;
    // Just these two fields change: num stays "1.0.0" whatever the commit says, so a caller who
    // adds several versions sets num as well.
    spec.flowVersions = std::move(flowVersions);
    return spec;
}

} // namespace lvxtest
