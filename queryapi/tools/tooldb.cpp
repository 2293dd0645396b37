/*
 * Keeps the loaded tools in one list whose order decides lookups: a search by id, by name or by a
 * program's short name walks it from the front and returns the first match, or null. addTool
 * decides which of two tools with the same id stays, so the other methods need not handle
 * duplicate ids. The program and documentation lists are gathered from the tools on each call and
 * returned by value, while tools() hands out the list itself.
 */
#include "queryapi/tools/tooldb.h"

#include "queryapi/tools/program.h"
#include "queryapi/tools/tool.h"

namespace varentek::lvx::lvxqueryapi {

IToolDb::~IToolDb() = default;

namespace {

bool isFromEarlyAccessPack(const Tool &tool)
{
    return tool.origin().kind == ToolOriginKind::EarlyAccessPack;
}

} // namespace

int ToolDb::toolCount() const
{
    return static_cast<int>(m_tools.size());
}

std::shared_ptr<Tool> ToolDb::findToolById(const QString &id) const
{
    for (const std::shared_ptr<Tool> &tool : m_tools) {
        if (tool->id() == id)
            return tool;
    }
    return nullptr;
}

std::shared_ptr<Tool> ToolDb::findToolByName(const QString &name) const
{
    for (const std::shared_ptr<Tool> &tool : m_tools) {
        if (tool->name() == name)
            return tool;
    }
    return nullptr;
}

QList<std::shared_ptr<Program>> ToolDb::allPrograms() const
{
    QList<std::shared_ptr<Program>> result;
    for (const std::shared_ptr<Tool> &tool : m_tools)
        result.append(tool->programs());
    return result;
}

QList<std::shared_ptr<Program>> ToolDb::launchablePrograms() const
{
    QList<std::shared_ptr<Program>> result;
    for (const std::shared_ptr<Tool> &tool : m_tools)
        result.append(tool->launchablePrograms());
    return result;
}

std::shared_ptr<Program> ToolDb::findProgram(const QString &shortName) const
{
    for (const std::shared_ptr<Tool> &tool : m_tools) {
        if (std::shared_ptr<Program> program = tool->findProgram(shortName))
            return program;
    }
    return nullptr;
}

// Priority matches come first, followed by ordinary ones, and a program that lists the extension
// in both places appears twice. Matching is case-sensitive and drops one leading dot, the form the
// props reader stores: ".c" and "c" find the same programs.
QList<std::shared_ptr<Program>> ToolDb::programsForExtension(const QString &extension, bool &priorityMatch) const
{
    const QString bare = extension.startsWith(QLatin1Char('.')) ? extension.mid(1) : extension;
    QList<std::shared_ptr<Program>> result;
    const auto collect = [&](QStringList Program::*list) {
        for (const std::shared_ptr<Program> &program : launchablePrograms()) {
            if (((*program).*list).contains(bare))
                result.append(program);
        }
    };
    collect(&Program::priorityExtensions);
    priorityMatch = !result.isEmpty();
    collect(&Program::extensions);
    return result;
}

const QList<std::shared_ptr<Tool>> &ToolDb::tools() const
{
    return m_tools;
}

QList<DocumentationEntry> ToolDb::documentation() const
{
    QList<DocumentationEntry> result;
    for (const std::shared_ptr<Tool> &tool : m_tools)
        result.append(tool->documentation());
    return result;
}

void ToolDb::addTool(const std::shared_ptr<Tool> &tool)
{
    const std::shared_ptr<Tool> existing = findToolById(tool->id());
    if (!existing) {
        m_tools.append(tool);
        return;
    }
    const bool existingEarly = isFromEarlyAccessPack(*existing);
    const bool newEarly = isFromEarlyAccessPack(*tool);
    // Versions count only between tools of the same kind. An early-access 1.0 therefore stays when
    // a regular 2.0 arrives, and of two equal versions the one added first stays.
    const bool newer = existing->version().compare(tool->version()) < 0 && existingEarly == newEarly;
    if (newer || (newEarly && !existingEarly)) {
        m_tools.removeOne(existing);
        m_tools.append(tool);
    }
}

} // namespace varentek::lvx::lvxqueryapi
