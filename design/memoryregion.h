#pragma once

#include "devicedb/catalog/dccore.h"
#include "foundation/chiplocation.h"
#include "foundation/records/protocolrecords.h"

#include <QList>
#include <QString>

#include <cstdint>
#include <optional>
#include <set>
#include <vector>

namespace norda::config_toolkit {

using devicedb::ZvCoreInfo;
using fitter::fitlib::ZvFitChipLocation;

// Orders cores by the id that memory regions name them by.
struct ZvCoreInfoLess
{
    bool operator()(const ZvCoreInfo &left, const ZvCoreInfo &right) const { return left.id < right.id; }
};
using ZvCoreInfoSet = std::set<ZvCoreInfo, ZvCoreInfoLess>;

// A device's memory region as the editors see it. The flags keep the
// protocol's bit values; only the seven defined bits survive.
class ZvMemoryRegion
{
public:
    static constexpr int definedFlagBits = 127;

    ZvMemoryRegion(QString memoryId, ZvCoreInfoSet cores, QString name, std::uint64_t address, std::uint64_t size,
                   QString guid, int editableFields, int requiredCapabilities, QString description,
                   QString protection, std::optional<ZvFitChipLocation> location);

    // Core names the device does not know are dropped; a location that does
    // not parse leaves the region without one.
    static ZvMemoryRegion fromRpc(const ::norda::config_hw::rpcapi::MemoryRegion &region, const QList<ZvCoreInfo> &cores);
    ::norda::config_hw::rpcapi::MemoryRegion toRpc() const;

    const QString &memoryId() const { return m_memoryId; }
    const ZvCoreInfoSet &cores() const { return m_cores; }
    const QString &name() const { return m_name; }
    std::uint64_t address() const { return m_address; }
    std::uint64_t size() const { return m_size; }
    const QString &guid() const { return m_guid; }
    int editableFields() const { return m_editableFields; }
    int requiredCapabilities() const { return m_requiredCapabilities; }
    const QString &description() const { return m_description; }
    const QString &protection() const { return m_protection; }
    const std::optional<ZvFitChipLocation> &location() const { return m_location; }

    // By memory, address, guid, name, size, flags, description, protection;
    // cores and location take no part.
    friend bool operator<(const ZvMemoryRegion &left, const ZvMemoryRegion &right);

private:
    QString m_memoryId;
    ZvCoreInfoSet m_cores;
    QString m_name;
    std::uint64_t m_address;
    std::uint64_t m_size;
    QString m_guid;
    int m_editableFields;
    int m_requiredCapabilities;
    QString m_description;
    QString m_protection;
    std::optional<ZvFitChipLocation> m_location;
};

std::vector<::norda::config_hw::rpcapi::MemoryRegion> toRpcMemoryRegions(const QList<ZvMemoryRegion> &regions);

} // namespace norda::config_toolkit

namespace norda::config_hw::rpcapi {
// The protocol record's order, its texts compared as Qt strings.
bool operator<(const MemoryRegion &left, const MemoryRegion &right);
} // namespace norda::config_hw::rpcapi
