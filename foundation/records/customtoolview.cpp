/*
 * Builds the tool's value object from a path and arguments, or from a protocol record whose
 * standard strings and list are converted to Qt types.
 */
#include "foundation/records/customtoolview.h"

#include "foundation/records/stringlists.h"
#include "protocol/configurator_server_types.h"

#include <utility>

namespace norda::config_toolkit {

LvxCustomToolView::LvxCustomToolView(QString path, QStringList cmdArgs)
    : m_path(std::move(path))
    , m_cmdArgs(std::move(cmdArgs))
{}

LvxCustomToolView::LvxCustomToolView(const ::norda::config_hw::rpcapi::ParamCustomInfo &record)
    : m_path(QString::fromStdString(record.path))
    , m_cmdArgs(toQStringList(record.cmdArgs))
{}

} // namespace norda::config_toolkit
