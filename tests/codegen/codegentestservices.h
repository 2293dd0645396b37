#pragma once

#include "codegen/codegenservices.h"

#include <QSet>
#include <QString>
#include <QStringList>

#include <memory>

namespace lvx_test {

// The environment binding's part for code generation, answering with a
// fixed set of licence templates and the tool database and environment the
// test gives it (none at first); installed while it lives.
class TestCodegenServices : public norda::config_toolkit::codegen::IZvCodegenServices
{
public:
    explicit TestCodegenServices(QSet<QString> templates = {})
        : m_templates(std::move(templates))
    {
        norda::config_toolkit::codegen::installCodegenServices(this);
    }
    ~TestCodegenServices() override { norda::config_toolkit::codegen::removeCodegenServices(this); }
    TestCodegenServices(const TestCodegenServices &) = delete;
    TestCodegenServices &operator=(const TestCodegenServices &) = delete;

    QSet<QString> licenseTemplateFiles(const QString &applicationDirectory) const override
    {
        m_askedFor << applicationDirectory;
        return m_templates;
    }

    std::shared_ptr<varentek::lvx::lvxqueryapi::IToolDb> toolsDatabase() const override { return m_toolsDatabase; }
    varentek::lvx::lvxqueryapi::ILumivexEnv *queryEnvironment() const override { return m_environment; }

    void setToolsDatabase(std::shared_ptr<varentek::lvx::lvxqueryapi::IToolDb> database)
    {
        m_toolsDatabase = std::move(database);
    }
    void setQueryEnvironment(varentek::lvx::lvxqueryapi::ILumivexEnv *environment) { m_environment = environment; }

    const QStringList &askedFor() const { return m_askedFor; }

private:
    QSet<QString> m_templates;
    mutable QStringList m_askedFor;
    std::shared_ptr<varentek::lvx::lvxqueryapi::IToolDb> m_toolsDatabase;
    varentek::lvx::lvxqueryapi::ILumivexEnv *m_environment = nullptr;
};

} // namespace lvx_test
