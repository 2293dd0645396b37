/*
 * Builds location records, either from given values or from the server's reply, converting its
 * UTF-8 texts to Qt strings. A record has no setters, so everything it holds must be passed at
 * construction.
 */
#include "design/locationrecord.h"

#include "protocol/configurator_server_types.h"

namespace norda::config_toolkit {

namespace rpc = ::norda::config_hw::rpcapi;

ZvLocationRecord::ZvLocationRecord(QString id, QString displayName, std::vector<ZvLocationRecord> children,
                                   QString displayPath, int idx, int maxIdx, QString type, QString categoryName,
                                   int displayMode)
    : m_id(std::move(id))
    , m_displayName(std::move(displayName))
    , m_children(std::move(children))
    , m_displayPath(std::move(displayPath))
    , m_categoryName(std::move(categoryName))
    , m_displayMode(displayMode)
    , m_idx(idx)
    , m_maxIdx(maxIdx)
    , m_type(std::move(type))
{}

ZvLocationRecord ZvLocationRecord::fromRpc(const rpc::LocationInfo &location)
{
    int displayMode = NoDisplayMode;
    // The field is optional in the protocol, so its value counts only when marked as set. A mode
    // other than the two named ones also stays NoDisplayMode.
    if (location.__isset.displayMode) {
        if (location.displayMode == rpc::LocationDisplayMode::STATIC)
            displayMode = StaticDisplay;
        else if (location.displayMode == rpc::LocationDisplayMode::DYNAMIC)
            displayMode = DynamicDisplay;
    }
    // The children stay empty here; a caller that wants a tree passes them to the constructor.
    return ZvLocationRecord(QString::fromStdString(location.id), QString::fromStdString(location.displayName), {},
                            QString::fromStdString(location.displayPath), location.idx, location.maxIdx,
                            QString::fromStdString(location.type), QString::fromStdString(location.categoryName),
                            displayMode);
}

} // namespace norda::config_toolkit
