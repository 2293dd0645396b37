/*
 * Converts memory regions between the protocol's records and the editors' values, and orders both
 * kinds. Reading resolves core names against the device's cores and parses the location; writing
 * turns both back into text. What reading drops, such as an unknown core, is therefore not sent
 * back by toRpc.
 */
#include "design/memoryregion.h"

#include "protocol/configurator_server_types.h"

#include <tuple>

namespace norda::config_toolkit {

namespace rpc = ::norda::config_hw::rpcapi;

ZvMemoryRegion::ZvMemoryRegion(QString memoryId, ZvCoreInfoSet cores, QString name, std::uint64_t address,
                               std::uint64_t size, QString guid, int editableFields, int requiredCapabilities,
                               QString description, QString protection, std::optional<ZvFitChipLocation> location)
    : m_memoryId(std::move(memoryId))
    , m_cores(std::move(cores))
    , m_name(std::move(name))
    , m_address(address)
    , m_size(size)
    , m_guid(std::move(guid))
    , m_editableFields(editableFields)
    , m_requiredCapabilities(requiredCapabilities)
    , m_description(std::move(description))
    , m_protection(std::move(protection))
    , m_location(std::move(location))
{}

ZvMemoryRegion ZvMemoryRegion::fromRpc(const rpc::MemoryRegion &region, const QList<ZvCoreInfo> &cores)
{
    // A set ordered by id: a core named twice is kept once, and toRpc later sends the names in id
    // order, not in the order received.
    ZvCoreInfoSet regionCores;
    for (const std::string &coreName : region.cores) {
        const QString name = QString::fromStdString(coreName);
        for (const ZvCoreInfo &core : cores) {
            if (core.id == name) {
                regionCores.insert(core);
                break;
            }
        }
    }
    std::optional<ZvFitChipLocation> location;
    if (region.__isset.locationId) {
        // Only the parse failure is absorbed, so one bad location doesn't lose the region; other
        // exceptions reach the caller.
        try {
            location = ZvFitChipLocation::fromText(QString::fromStdString(region.locationId));
        } catch (const fitter::fitlib::ZvFitChipLocationParseException &) {
            // A location the device cannot have: the region has none.
        }
    }
    // Address and size are signed 64-bit in the protocol and unsigned here. The cast keeps the
    // bits, so -4096 becomes 0xFFFFFFFFFFFFF000, and the cast in toRpc gives -4096 again. The mask
    // cuts undefined flags: 385 (256 + 128 + 1) & 127 leaves 1.
    return ZvMemoryRegion(QString::fromStdString(region.memoryId), std::move(regionCores),
                          QString::fromStdString(region.name), std::uint64_t(region.address),
                          std::uint64_t(region.size), QString::fromStdString(region.guid),
                          int(region.editableFields) & definedFlagBits,
                          int(region.requiredCapabilities) & definedFlagBits,
                          QString::fromStdString(region.description), QString::fromStdString(region.protection),
                          std::move(location));
}

rpc::MemoryRegion ZvMemoryRegion::toRpc() const
{
    rpc::MemoryRegion region;
    region.__set_address(std::int64_t(m_address));
    std::vector<std::string> cores;
    for (const ZvCoreInfo &core : m_cores)
        cores.push_back(core.id.toStdString());
    region.__set_cores(cores);
    // Masked again because the public constructor stores the flags as given.
    region.__set_editableFields(rpc::MemoryRegionEditableField::type(m_editableFields & definedFlagBits));
    region.__set_guid(m_guid.toStdString());
    region.__set_memoryId(m_memoryId.toStdString());
    region.__set_name(m_name.toStdString());
    region.__set_requiredCapabilities(rpc::MemoryRegionCapability::type(m_requiredCapabilities & definedFlagBits));
    region.__set_protection(m_protection.toStdString());
    region.__set_size(std::int64_t(m_size));
    region.__set_description(m_description.toStdString());
    // The setter also marks the optional field as set, so it is called only for a region that has
    // a location; otherwise the field stays absent.
    if (m_location)
        region.__set_locationId(m_location->text().toStdString());
    return region;
}

// Regions that differ only in cores or location are equivalent here, so a std::set would keep just
// one of them.
bool operator<(const ZvMemoryRegion &left, const ZvMemoryRegion &right)
{
    const auto key = [](const ZvMemoryRegion &region) {
        // A tuple of references into the region, which copies no strings; it is valid only while
        // both regions live, as in the comparison below.
        return std::tie(region.m_memoryId, region.m_address, region.m_guid, region.m_name, region.m_size,
                        region.m_editableFields, region.m_requiredCapabilities, region.m_description,
                        region.m_protection);
    };
    return key(left) < key(right);
}

std::vector<rpc::MemoryRegion> toRpcMemoryRegions(const QList<ZvMemoryRegion> &regions)
{
    std::vector<rpc::MemoryRegion> converted;
    converted.reserve(regions.size());
    for (const ZvMemoryRegion &region : regions)
        converted.push_back(region.toRpc());
    return converted;
}

} // namespace norda::config_toolkit

namespace norda::config_hw::rpcapi {

bool operator<(const MemoryRegion &left, const MemoryRegion &right)
{
    const auto key = [](const MemoryRegion &region) {
        // Holds values, not references, because the converted strings are temporaries. Qt compares
        // UTF-16 units while std::string compares bytes, and the two can differ: U+1F600 sorts
        // before U+FF01 as UTF-16 but after it as UTF-8. Address and size compare as signed
        // numbers here.
        return std::make_tuple(QString::fromStdString(region.memoryId), region.address,
                               QString::fromStdString(region.guid), QString::fromStdString(region.name), region.size,
                               int(region.editableFields), int(region.requiredCapabilities),
                               QString::fromStdString(region.description), QString::fromStdString(region.protection));
    };
    return key(left) < key(right);
}

} // namespace norda::config_hw::rpcapi
