/*
 * Stands in for the environment that the board support model asks for its databases. It registers
 * itself when constructed and withdraws when destroyed, so a test keeps one alive for as long as
 * its models search. Programs collect in a single tool, which reaches the tools database through
 * publish(). The manifest database is null until a test sets one, and the query environment is
 * always null.
 */
#pragma once

#include "bsp/bspservices.h"
#include "queryapi/tools/program.h"
#include "queryapi/tools/tool.h"
#include "queryapi/tools/tooldb.h"

#include <QDir>

#include <memory>

namespace lvxtest {

// A tools database of hand-made programs, installed as the board support
// model's environment for the object's life.
class BspTestServices : public norda::config_toolkit::IZvBspServices
{
public:
    // Programs run from `toolDir`.
    explicit BspTestServices(const QString &toolDir = QStringLiteral("/tools/cfg"))
    {
        varentek::lvx::lvxqueryapi::ToolOrigin origin;
        m_tool = std::make_shared<varentek::lvx::lvxqueryapi::Tool>(
            origin, QStringLiteral("configurators"), QStringLiteral("configurators"),
            varentek::lvx::lvxqueryapi::Version(QStringLiteral("1.0")), QDir(toolDir));
        norda::config_toolkit::installBspServices(this);
    }
    ~BspTestServices() override { norda::config_toolkit::removeBspServices(this); }
    // The registration refers to this object's address. A copy would not be registered, yet its
    // destructor would still ask for removal.
    BspTestServices(const BspTestServices &) = delete;
    BspTestServices &operator=(const BspTestServices &) = delete;

    // A program with an icon, so that the extension look-up finds it.
    void addProgram(const QString &shortName, const QString &type, const QStringList &priorityExtensions,
                    const QStringList &extensions, const QString &openFile = QString(),
                    const QString &newFile = QString())
    {
        varentek::lvx::lvxqueryapi::Program program(m_tool, shortName + QStringLiteral("-id"), shortName, shortName,
                                                     type);
        program.shortName = shortName;
        program.icon = QStringLiteral("icon.png");
        program.priorityExtensions = priorityExtensions;
        program.extensions = extensions;
        program.openFile = openFile;
        program.newFile = newFile;
        m_tool->addProgram(program);
    }
    // To be called after the programs are added and before a model searches.
    void publish() { m_db->addTool(m_tool); }
    // Makes toolsDatabase() return null. publish() must not follow, because it uses the pointer
    // dropped here.
    void withoutDatabase() { m_db.reset(); }

    std::shared_ptr<varentek::lvx::lvxqueryapi::IToolDb> toolsDatabase() const override { return m_db; }
    std::shared_ptr<varentek::lvx::lvxqueryapi::ManifestDb> manifestDatabase() const override { return m_manifest; }
    varentek::lvx::lvxqueryapi::ILumivexEnv *queryEnvironment() const override { return nullptr; }
    void setManifestDatabase(std::shared_ptr<varentek::lvx::lvxqueryapi::ManifestDb> db) { m_manifest = std::move(db); }

private:
    std::shared_ptr<varentek::lvx::lvxqueryapi::Tool> m_tool;
    std::shared_ptr<varentek::lvx::lvxqueryapi::ToolDb> m_db = std::make_shared<varentek::lvx::lvxqueryapi::ToolDb>();
    std::shared_ptr<varentek::lvx::lvxqueryapi::ManifestDb> m_manifest;
};

} // namespace lvxtest
