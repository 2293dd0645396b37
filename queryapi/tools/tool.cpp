/*
 * Holds what is known of one tool: its identity and folder, its programs, documentation,
 * properties and make variables. Programs sit in one list in the order they were added, and each
 * lookup walks it. Properties and make variables are each kept in a container of their own, which
 * alone decides how a platform affects a lookup.
 */
#include "queryapi/tools/tool.h"

#include "queryapi/tools/program.h"

namespace varentek::lvx::lvxqueryapi {

Tool::Tool(const ToolOrigin &origin, const QString &id, const QString &name, const Version &version,
           const QDir &directory)
    : m_origin(origin)
    , m_id(id)
    , m_name(name)
    , m_version(version)
    , m_directory(directory)
{
}

void Tool::addProgram(const Program &program)
{
    // Stores a copy, so later changes to the argument do not reach the tool. Duplicates are not
    // rejected.
    m_programs.append(std::make_shared<Program>(program));
}

void Tool::setDocumentation(const QList<DocumentationEntry> &entries)
{
    // Replaces the whole list, where addProgram() appends.
    m_documentation = entries;
}

void Tool::setProp(const QString &key, const QJsonValue &value)
{
    m_props.set(key, value);
}

void Tool::setProp(const QString &key, const QJsonValue &value, const QString &platform)
{
    m_props.set(key, value, platform);
}

QJsonValue Tool::prop(const QString &key, const QString &platform) const
{
    return m_props.value(key, platform);
}

QStringList Tool::propKeys(const QString &platform) const
{
    return m_props.keys(platform);
}

bool Tool::hasProp(const QString &key, const QString &platform) const
{
    return m_props.contains(key, platform);
}

void Tool::setMakeVar(const QString &name, const QString &value)
{
    m_makeVars.set(name, value);
}

void Tool::setMakeVar(const QString &name, const QString &value, const QString &platform)
{
    m_makeVars.set(name, value, platform);
}

QString Tool::makeVar(const QString &name, const QString &platform) const
{
    return m_makeVars.value(name, platform);
}

QStringList Tool::makeVarNames(const QString &platform) const
{
    return m_makeVars.keys(platform);
}

bool Tool::hasMakeVar(const QString &name, const QString &platform) const
{
    return m_makeVars.contains(name, platform);
}

// Of several programs with the same short name the first added wins; null when none has it. The
// result is the tool's own object, not a copy, so changes made through it show in later lookups.
std::shared_ptr<Program> Tool::findProgram(const QString &shortName) const
{
    for (const std::shared_ptr<Program> &program : m_programs) {
        if (program->shortName == shortName)
            return program;
    }
    return nullptr;
}

bool Tool::hasProgram(const QString &shortName) const
{
    return findProgram(shortName) != nullptr;
}

// Compares `id`, which findProgram() does not look at.
bool Tool::hasProgramId(const QString &id) const
{
    for (const std::shared_ptr<Program> &program : m_programs) {
        if (program->id == id)
            return true;
    }
    return false;
}

// Keeps the order of addition and shares the programs with the tool; empty when none has an icon.
QList<std::shared_ptr<Program>> Tool::launchablePrograms() const
{
    QList<std::shared_ptr<Program>> result;
    for (const std::shared_ptr<Program> &program : m_programs) {
        if (program->hasIcon())
            result.append(program);
    }
    return result;
}

} // namespace varentek::lvx::lvxqueryapi
