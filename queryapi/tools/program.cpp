/*
 * Fills in a program's tool link, id, type, exe and display name; every other field stays empty
 * until set from outside.
 */
#include "queryapi/tools/program.h"

#include "queryapi/tools/tool.h"

namespace varentek::lvx::lvxqueryapi {

Program::Program(const std::shared_ptr<Tool> &tool, const QString &id, const QString &displayName,
                 const QString &exe, const QString &type)
    : tool(tool)
    , id(id)
    , type(type)
    , exe(exe)
    , displayName(displayName)
{
}

Program::~Program() = default;

} // namespace varentek::lvx::lvxqueryapi
