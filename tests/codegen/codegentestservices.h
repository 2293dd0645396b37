#pragma once

#include "codegen/codegenservices.h"

#include <QSet>
#include <QString>
#include <QStringList>

namespace lvx_test {

// The environment binding's part for code generation, answering with a
// fixed set of licence templates; installed while it lives.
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

    const QStringList &askedFor() const { return m_askedFor; }

private:
    QSet<QString> m_templates;
    mutable QStringList m_askedFor;
};

} // namespace lvx_test
