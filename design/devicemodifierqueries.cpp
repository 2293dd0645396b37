// The modifier's reads of locations, personalities, templates, parameters,
// aliases and lock reasons.
#include "design/devicemodifier.h"

#include "design/designfilemanager.h"
#include "design/designfileuserprompts.h"
#include "design/modifierreads.h"
#include "foundation/naturalcompare.h"
#include "foundation/records/rpcconversions.h"
#include "protocol/ConfiguratorServerThrift.h"

#include <QCoreApplication>
#include <QSet>

#include <thrift/TApplicationException.h>
#include <thrift/Thrift.h>

#include <algorithm>
#include <stdexcept>

namespace norda::config_toolkit {

namespace rpc = ::norda::config_hw::rpcapi;

namespace {

// Folds the key of a lock reason, as the server sends it, into the kinds the modifier tells apart.
// The three listed values pass through unchanged and any other number becomes UNKNOWN, so texts
// under several unlisted keys end up in one list.
int lockKindOf(std::int32_t key)
{
    switch (key) {
    case rpc::LockType::ENABLED:
    case rpc::LockType::DISABLED:
    case rpc::LockType::CONTENTS:
        return key;
    default:
        return rpc::LockType::UNKNOWN;
    }
}

// Both item lists below build their entries here, so a template looks the same in the full list
// and in the list of latest versions.
ZvSelectableItem templateItem(const ZvPersonalityTemplate &personalityTemplate)
{
    return ZvSelectableItem(personalityTemplate.id(), personalityTemplate.displayName(), true, 0, QString(),
                            QString());
}

} // namespace

// The manager's file name is the whole test: it is set once a design is open and emptied on
// closing. Reads that start with this check answer empty without asking the server.
bool ZvDesignFileDeviceModifier::designOpen() const
{
    return !m_manager->fileName().isEmpty();
}

// Gives the device's top list of locations, from the copy kept here or else from the server.
// Emptiness of the kept list is what means "not read yet", so a device that truly has no locations
// is asked for again on each call.
std::vector<ZvLocationRecord> ZvDesignFileDeviceModifier::getAvailableLocations()
{
    if (!designOpen())
        return {};
    if (!m_availableLocations.empty())
        return m_availableLocations;
    std::vector<rpc::LocationInfo> reply;
    const ReadEnd end = readThroughServer(*m_manager, "getAvailableLocations",
                                          [&](rpc::ConfiguratorServerThriftIf &client) {
        client.getLocations(reply, m_device.deviceId.toStdString(), false, {});
    });
    // A read that did not complete leaves both the list and the index as they were, so the next
    // call tries again.
    if (!readCompleted(end))
        return {};
    // The index maps a location id to its position in the list, so the third record is found under
    // 2. List and index must be replaced together: getLocation uses the position without comparing
    // ids. Children of a location are not entered, and if an id came twice the later position
    // would win.
    m_locationIndex.clear();
    std::vector<ZvLocationRecord> locations;
    locations.reserve(reply.size());
    for (const rpc::LocationInfo &info : reply) {
        m_locationIndex.insert(QString::fromStdString(info.id), int(locations.size()));
        locations.push_back(ZvLocationRecord::fromRpc(info));
    }
    m_availableLocations = locations;
    return locations;
}

// Finds one of the device's top locations by id. Nested locations are not in the index and give
// the "not found" error.
ZvResultOrError<ZvLocationRecord> ZvDesignFileDeviceModifier::getLocation(const QString &locationId)
{
    // Called for its side effect of filling the list and the index; the returned copy is not
    // needed.
    getAvailableLocations();
    const auto found = m_locationIndex.constFind(locationId);
    if (found == m_locationIndex.constEnd())
        return failureStatus(modifierText("Location not found: %1").arg(locationId));
    return m_availableLocations.at(std::size_t(*found));
}

// The short form includes the parameters, which is the fuller of the two reads.
ZvResultOrError<ZvPersonality> ZvDesignFileDeviceModifier::getInstantiatedPersonality(const QString &locationId)
{
    return getInstantiatedPersonality(locationId, true);
}

// Answers from the location's cache entry when that covers the request, otherwise asks the server.
// Both outcomes the server can give are cached, a personality as well as a refusal with its
// message. Exceptions are not cached, so after one of them the next call asks again.
ZvResultOrError<ZvPersonality> ZvDesignFileDeviceModifier::getInstantiatedPersonality(const QString &locationId,
                                                                                    bool includeParameters)
{
    // The bits the entry must have for this request. A read with parameters needs both, so an
    // entry filled without them does not satisfy it, while an entry filled with parameters also
    // serves the plain read.
    const std::int32_t need = ZvLocationCacheEntry::PersonalityCached
                              | (includeParameters ? ZvLocationCacheEntry::PersonalityWithParametersCached : 0);
    if (const auto cached = m_locationCache.find(locationId); cached != m_locationCache.end()) {
        const ZvLocationCacheEntry &entry = cached->second;
        // The second half lets a cached refusal answer either kind of read. Say a plain read was
        // refused: the entry has PersonalityCached and no personality. A later read with
        // parameters misses the first test, passes the second and gets the stored message without
        // another call.
        const bool answered = (entry.flags & need) == need
                              || ((entry.flags & ZvLocationCacheEntry::PersonalityCached) && !entry.personality);
        if (answered) {
            if (entry.personality)
                return *entry.personality;
            return failureStatus(QString::fromStdString(entry.errorMessage));
        }
    }

    // An empty id and a missing connection are written into the reply as errors, so that the block
    // below handles them in the same way as a refusal by the server.
    rpc::PersonalityResponse reply;
    if (locationId.isEmpty()) {
        reply.response.type = rpc::ResponseType::ERROR;
        reply.response.message =
            modifierText("getInstantiatedPersonality: \"\" is not a valid location ID").toStdString();
    } else if (!m_manager->isConnected()) {
        reply.response.type = rpc::ResponseType::ERROR;
        reply.response.message = modifierText("getInstantiatedPersonality: file is not open").toStdString();
    } else {
        // TApplicationException derives from TException and so has to be caught first. It is shown
        // to the user and its text returned. Any other Thrift exception goes to the manager as
        // fatal and the caller gets an empty message, so callers must not rely on a failure having
        // text.
        try {
            const rpc::LocationInfo location = makeLocationInfo(m_device, locationId);
            m_manager->callServer([&](rpc::ConfiguratorServerThriftIf &server) {
                server.getInstantiatedPersonality(reply, location, includeParameters);
            });
        } catch (const apache::thrift::TApplicationException &exception) {
            const QString text = QString::fromUtf8(exception.what());
            prompts()->showError(text);
            return failureStatus(text);
        } catch (const apache::thrift::TException &exception) {
            m_manager->onFatalServerException(exception);
            return failureStatus(QString());
        }
    }

    if (reply.response.type != rpc::ResponseType::OK) {
        ZvLocationCacheEntry &entry = locationCacheEntry(locationId);
        entry.flags |= need;
        entry.errorMessage = reply.response.message;
        // The flag set together with an empty personality is what marks the entry as a refusal. A
        // personality left over from an earlier plain read would otherwise be returned as if it
        // were still valid.
        entry.personality.reset();
        return failureStatus(QString::fromStdString(reply.response.message));
    }
    // A parameter of a type the configurator does not know refuses the whole
    // reply; nothing is cached, so the next read asks again.
    std::unique_ptr<ZvPersonality> personality;
    try {
        personality = std::make_unique<ZvPersonality>(reply.personality);
    } catch (const std::runtime_error &exception) {
        const QString text = QString::fromUtf8(exception.what());
        prompts()->showError(text);
        return failureStatus(text);
    }
    ZvLocationCacheEntry &entry = locationCacheEntry(locationId);
    entry.flags |= need;
    // The copy has to be taken before the move, which leaves the local pointer null. The cache
    // then owns one object and the caller another, so changes to the result do not reach the
    // cache.
    ZvPersonality result = *personality;
    entry.personality = std::move(personality);
    return result;
}

// Reads without parameters, since only the existence matters. Any failure counts as "no", an
// exception during the call as well as a refusal.
bool ZvDesignFileDeviceModifier::hasInstantiatedPersonality(const QString &locationId)
{
    return getInstantiatedPersonality(locationId, false).hasValue();
}

// Follows the order of the set and leaves out locations whose read fails. The result can be
// shorter than the set, so positions in the two must not be matched up.
std::vector<ZvPersonality>
ZvDesignFileDeviceModifier::getInstantiatedPersonalities(const std::set<QString> &locationIds)
{
    std::vector<ZvPersonality> personalities;
    for (const QString &id : locationIds) {
        ZvResultOrError<ZvPersonality> read = getInstantiatedPersonality(id, true);
        if (read.hasValue())
            personalities.push_back(std::move(read).value());
    }
    return personalities;
}

// The flag, not the content of the list, tells whether the templates were read, so a location
// without templates is cached as an empty list and not asked for again. The open design is not
// checked here; hasPersonalityTemplates does that before it calls.
std::vector<ZvPersonalityTemplate> ZvDesignFileDeviceModifier::getPersonalityTemplates(const QString &locationId)
{
    if (const auto cached = m_locationCache.find(locationId);
        cached != m_locationCache.end() && (cached->second.flags & ZvLocationCacheEntry::TemplatesCached)) {
        return cached->second.templates;
    }
    std::vector<ZvPersonalityTemplate> templates;
    const ReadEnd end = readThroughServer(*m_manager, "getPersonalityTemplates",
                                          [&](rpc::ConfiguratorServerThriftIf &client) {
        std::vector<rpc::PersonalityTemplate> reply;
        client.getPersonalityTemplateChoices(reply, makeLocationInfo(m_device, locationId));
        for (const rpc::PersonalityTemplate &record : reply)
            templates.emplace_back(record);
    });
    // Returning before the entry is touched keeps the flag clear, so an incomplete read is not
    // remembered as "no templates".
    if (!readCompleted(end))
        return {};
    ZvLocationCacheEntry &entry = locationCacheEntry(locationId);
    entry.flags |= ZvLocationCacheEntry::TemplatesCached;
    entry.templates = templates;
    return templates;
}

bool ZvDesignFileDeviceModifier::hasPersonalityTemplates(const QString &locationId)
{
    return designOpen() && !getPersonalityTemplates(locationId).empty();
}

// An empty id stands both for a location without a personality and for a failed read. Parameters
// are not requested because the template is part of the plain read.
QString ZvDesignFileDeviceModifier::getPersonalityTemplateId(const QString &locationId)
{
    const ZvResultOrError<ZvPersonality> read = getInstantiatedPersonality(locationId, false);
    return read.hasValue() ? read.value().personalityTemplate().id() : QString();
}

QString ZvDesignFileDeviceModifier::getPersonalityTemplateFile(const QString &locationId)
{
    const ZvResultOrError<ZvPersonality> read = getInstantiatedPersonality(locationId, false);
    return read.hasValue() ? read.value().personalityTemplate().file() : QString();
}

QList<ZvSelectableItem> ZvDesignFileDeviceModifier::getPersonalityTemplateItems(const QString &locationId)
{
    // This is a copy, so sorting it leaves the cached list in the order the server gave.
    std::vector<ZvPersonalityTemplate> templates = getPersonalityTemplates(locationId);
    std::sort(templates.begin(), templates.end(), [](const ZvPersonalityTemplate &a, const ZvPersonalityTemplate &b) {
        return naturalSortLess(a.displayName(), b.displayName());
    });
    QList<ZvSelectableItem> items;
    for (const ZvPersonalityTemplate &personalityTemplate : templates)
        items.append(templateItem(personalityTemplate));
    return items;
}

// Keeps one template for each base name, the one with the highest version, and skips templates
// without a base name. The items come out ordered by base name through the map. Names that differ
// only in case count as different families here, unlike in findLocations.
QList<ZvSelectableItem> ZvDesignFileDeviceModifier::latestTemplateItems(const QString &locationId)
{
    std::map<QString, ZvPersonalityTemplate> latest;
    for (const ZvPersonalityTemplate &personalityTemplate : getPersonalityTemplates(locationId)) {
        const QString family = personalityTemplate.baseName();
        if (family.isEmpty())
            continue;
        // When the family is already present, try_emplace changes nothing and stored points to the
        // earlier template. With 1.6 followed by 1.7 the comparison is negative and 1.7 takes the
        // place; in the opposite order it is positive and 1.7 stays.
        const auto [stored, inserted] = latest.try_emplace(family, personalityTemplate);
        // "1.07" is no newer than "1.7": the first of equal versions stays.
        if (!inserted && naturalCompareByValue(stored->second.versionText(), personalityTemplate.versionText()) < 0)
            stored->second = personalityTemplate;
    }
    QList<ZvSelectableItem> items;
    for (const auto &[family, personalityTemplate] : latest)
        items.append(templateItem(personalityTemplate));
    return items;
}

// Gives the parameters of the location's personality or, where none can be read, those the server
// documents for the location. The second list is not cached, so such a location costs a server
// call each time.
std::vector<LvxParamView> ZvDesignFileDeviceModifier::getParameters(const QString &locationId)
{
    if (locationId.isEmpty() || !designOpen())
        return {};
    const ZvResultOrError<ZvPersonality> read = getInstantiatedPersonality(locationId, true);
    if (read.hasValue()) {
        const QList<LvxParamView> &parameters = read.value().parameters();
        return {parameters.begin(), parameters.end()};
    }
    std::vector<LvxParamView> documented;
    const ReadEnd end = readThroughServer(*m_manager, "getParameters", [&](rpc::ConfiguratorServerThriftIf &client) {
        std::vector<rpc::Param> reply;
        client.getParamDocs(reply, makeLocationInfo(m_device, locationId));
        for (const rpc::Param &param : reply)
            documented.emplace_back(param);
    });
    // Any end other than Answered drops whatever the call had already collected, so a partial list
    // is not passed on.
    return end == ReadEnd::Answered ? documented : std::vector<LvxParamView>();
}

// An empty text can mean no personality, no parameter with this id, or a parameter whose value is
// empty. Callers that must tell these apart need getInstantiatedPersonality.
QString ZvDesignFileDeviceModifier::getParameterValue(const QString &locationId, const QString &paramId)
{
    const ZvResultOrError<ZvPersonality> read = getInstantiatedPersonality(locationId, true);
    if (!read.hasValue())
        return {};
    const std::optional<LvxParamView> parameter = read.value().findParameter(paramId);
    return parameter ? parameter->value() : QString();
}

QString ZvDesignFileDeviceModifier::getExposedMember(const QString &locationId, const QString &name)
{
    const ZvResultOrError<ZvPersonality> read = getInstantiatedPersonality(locationId, true);
    return read.hasValue() ? read.value().exposedMember(name) : QString();
}

// Uses the location's cache entry as the templates do: the flag marks a finished read, so "no
// aliases" is remembered too, while an incomplete read is repeated.
QStringList ZvDesignFileDeviceModifier::getAliases(const QString &locationId)
{
    if (!designOpen())
        return {};
    if (const auto cached = m_locationCache.find(locationId);
        cached != m_locationCache.end() && (cached->second.flags & ZvLocationCacheEntry::AliasesCached)) {
        return cached->second.aliases;
    }
    QStringList aliases;
    const ReadEnd end = readThroughServer(*m_manager, "getAliases", [&](rpc::ConfiguratorServerThriftIf &client) {
        std::vector<std::string> reply;
        client.getAliases(reply, makeLocationInfo(m_device, locationId));
        for (const std::string &alias : reply)
            aliases.append(QString::fromStdString(alias));
    });
    if (!readCompleted(end))
        return {};
    ZvLocationCacheEntry &entry = locationCacheEntry(locationId);
    entry.flags |= ZvLocationCacheEntry::AliasesCached;
    entry.aliases = aliases;
    return aliases;
}

// The end of the read is not looked at: if the call brings nothing, the reply stays empty and so
// does the result. Nothing is cached, so each call goes to the server.
QString ZvDesignFileDeviceModifier::getDefaultName(const QString &locationId)
{
    if (!designOpen())
        return {};
    std::string reply;
    readThroughServer(*m_manager, "getDefaultName", [&](rpc::ConfiguratorServerThriftIf &client) {
        client.getDefaultName(reply, makeLocationInfo(m_device, locationId));
    });
    return QString::fromStdString(reply);
}

// Like the default name, the preview is fetched anew on each call and is empty when the read
// brings nothing. An empty id is answered without a call.
QString ZvDesignFileDeviceModifier::getCodePreview(const QString &locationId)
{
    if (locationId.isEmpty() || !designOpen())
        return {};
    std::string reply;
    readThroughServer(*m_manager, "getCodePreview", [&](rpc::ConfiguratorServerThriftIf &client) {
        client.getCodePreview(reply, makeLocationInfo(m_device, locationId));
    });
    return QString::fromStdString(reply);
}

// Collects the server's lock texts by kind and caches them in that folded form, so later readers
// see only the kinds lockKindOf returns.
ZvLockReasons ZvDesignFileDeviceModifier::getLockReason(const QString &locationId)
{
    if (!designOpen())
        return {};
    if (const auto cached = m_locationCache.find(locationId);
        cached != m_locationCache.end() && (cached->second.flags & ZvLocationCacheEntry::LockReasonsCached)) {
        return cached->second.lockReasons;
    }
    std::map<std::int32_t, std::vector<std::string>> reply;
    const ReadEnd end = readThroughServer(*m_manager, "getLockReason", [&](rpc::ConfiguratorServerThriftIf &client) {
        client.getLockReasons(reply, makeLocationInfo(m_device, locationId));
    });
    if (!readCompleted(end))
        return {};
    ZvLockReasons reasons;
    for (const auto &[key, texts] : reply) {
        for (const std::string &text : texts) {
            // The list for a kind is created only when a text is added. A kind with nothing but
            // empty texts therefore has no entry, and two unlisted keys with one text each give a
            // single UNKNOWN list of two.
            if (!text.empty())
                reasons[lockKindOf(key)].append(QString::fromStdString(text));
        }
    }
    ZvLocationCacheEntry &entry = locationCacheEntry(locationId);
    entry.flags |= ZvLocationCacheEntry::LockReasonsCached;
    entry.lockReasons = reasons;
    return reasons;
}

// Asks for the whole device in one call and keeps no copy, so each call reflects the server's
// current answer.
std::set<std::string> ZvDesignFileDeviceModifier::getEnabledLocationIds()
{
    std::set<std::string> enabled;
    readThroughServer(
        *m_manager, "getEnabledLocationIds",
        [&](rpc::ConfiguratorServerThriftIf &client) { client.getEnabledLocations(enabled,
            m_device.deviceId.toStdString()); },
        nullptr, true);
    return enabled;
}

// Empty means that the location has no parent or that its personality could not be read.
// rootLocationId ends its walk on either.
QString ZvDesignFileDeviceModifier::parentLocationId(const QString &locationId)
{
    if (locationId.isEmpty())
        return {};
    const ZvResultOrError<ZvPersonality> read = getInstantiatedPersonality(locationId, false);
    return read.hasValue() ? read.value().parentId() : QString();
}

// Climbs from parent to parent, with one personality read per step that the cache may answer. If C
// has parent B and B has parent A, the root moves from C to B to A and stops as A has no parent.
// Were C the parent of A, the visited set would stop the walk at A too. An empty id comes back
// unchanged.
QString ZvDesignFileDeviceModifier::rootLocationId(const QString &locationId)
{
    // A chain that comes back to a location already walked is broken like one
    // whose parent is missing: the last location reached stands as the root.
    QString root = locationId;
    QSet<QString> visited{root};
    for (QString parent = parentLocationId(root); !parent.isEmpty() && !visited.contains(parent);
         parent = parentLocationId(parent)) {
        visited.insert(parent);
        root = parent;
    }
    return root;
}

QStringList ZvDesignFileDeviceModifier::reservedListQuery(bool, bool, const QString &)
{
    return {};
}

} // namespace norda::config_toolkit
