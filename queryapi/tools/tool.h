#pragma once

#include "queryapi/tools/documentationentry.h"
#include "queryapi/tools/platformdatamap.h"
#include "queryapi/version.h"

#include <QDir>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>

namespace varentek::lvx::lvxqueryapi {

class ILumivexEnv;
class Program;
class ProjectInfo;

// Where a scan found a tool.
enum class ToolOriginKind : int {
    ToolsDirectory = 0,
    Pack = 1,
    EarlyAccessPack = 2,
    ExternalDirectory = 3, // a tools folder outside packs
};

struct ToolOrigin
{
    QString packName;      // the pack's title; empty outside packs
    Version version;       // tools version, pack version, or 0 for an external folder
    QString packFeatureId; // empty outside packs
    ToolOriginKind kind = ToolOriginKind::ToolsDirectory;
};

// One tool: a folder with a description file, its per-platform props and
// make variables, its programs and documentation. Filled by the tools scan
// and only read afterwards.
class Tool : public std::enable_shared_from_this<Tool>
{
public:
    Tool(const ToolOrigin &origin, const QString &id, const QString &name, const Version &version,
         const QDir &directory);

    const ToolOrigin &origin() const { return m_origin; }
    const QString &id() const { return m_id; }
    const QString &name() const { return m_name; }
    const Version &version() const { return m_version; }
    const QDir &directory() const { return m_directory; }
    const QList<std::shared_ptr<Program>> &programs() const { return m_programs; }
    const QList<DocumentationEntry> &documentation() const { return m_documentation; }

    // Appends a shared copy of `program`.
    void addProgram(const Program &program);
    void setDocumentation(const QList<DocumentationEntry> &entries);

    void setProp(const QString &key, const QJsonValue &value);
    void setProp(const QString &key, const QJsonValue &value, const QString &platform);
    QJsonValue prop(const QString &key, const QString &platform) const;
    QStringList propKeys(const QString &platform) const;
    bool hasProp(const QString &key, const QString &platform) const;

    void setMakeVar(const QString &name, const QString &value);
    void setMakeVar(const QString &name, const QString &value, const QString &platform);
    QString makeVar(const QString &name, const QString &platform) const;
    QStringList makeVarNames(const QString &platform) const;
    bool hasMakeVar(const QString &name, const QString &platform) const;

    // Exact, case-sensitive: the first program of that short name, or null.
    std::shared_ptr<Program> findProgram(const QString &shortName) const;
    bool hasProgram(const QString &shortName) const;
    bool hasProgramId(const QString &id) const;
    // The programs with an icon.
    QList<std::shared_ptr<Program>> launchablePrograms() const;

    // The tool's make variables as "ZV_TOOL_<name>=<value>" lines and, with a
    // project, its programs' open variables as "ZV_OPEN_<short name>_<name>"
    // lines, each value expanded for this tool. The tool must be held by a
    // shared pointer.
    QStringList toolVariables(ILumivexEnv *environment, const ProjectInfo *project) const;

private:
    ToolOrigin m_origin;
    QString m_id;
    QString m_name;
    Version m_version;
    QDir m_directory;
    PlatformDataMap<QJsonValue> m_props;
    PlatformDataMap<QString> m_makeVars;
    QList<std::shared_ptr<Program>> m_programs;
    QList<DocumentationEntry> m_documentation;
};

} // namespace varentek::lvx::lvxqueryapi
