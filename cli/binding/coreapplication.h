#pragma once

#include "cli/binding/lvxenvhost.h"

#include <QCoreApplication>
#include <QDir>

namespace norda::config_toolkit {

// The command-line program's application object: it makes the environment
// binding before anything uses the environment and owns it until exit.
class ZvCoreApplication : public QCoreApplication, public ZvLvxEnvHost
{
    Q_OBJECT

public:
    ZvCoreApplication(int &argc, char **argv, bool keepLibraryArguments);
    ~ZvCoreApplication() override;

    ZvCoreApplication(const ZvCoreApplication &) = delete;
    ZvCoreApplication &operator=(const ZvCoreApplication &) = delete;

    ZvLvxEnv *lvxEnv() const override { return m_environment; }
    QDir startDirectory() const override { return m_startDirectory; }

private:
    ZvLvxEnv *m_environment = nullptr;
    QDir m_startDirectory;
};

} // namespace norda::config_toolkit
