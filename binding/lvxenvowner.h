#pragma once

#include "binding/lvxenvhost.h"

#include <QDir>

namespace norda::config_toolkit {

// The part of an application object that owns the environment binding.
// Listed after the Qt application base, it is made once the application
// exists and taken down before it goes.
class ZvLvxEnvOwner : public ZvLvxEnvHost
{
public:
    // `argv` must outlive the owner: the binding keeps pointers into it.
    ZvLvxEnvOwner(int &argc, char **argv, bool keepLibraryArguments);
    ~ZvLvxEnvOwner() override;

    ZvLvxEnvOwner(const ZvLvxEnvOwner &) = delete;
    ZvLvxEnvOwner &operator=(const ZvLvxEnvOwner &) = delete;

    ZvLvxEnv *lvxEnv() const override { return m_environment; }
    QDir startDirectory() const override { return m_startDirectory; }

private:
    ZvLvxEnv *m_environment = nullptr;
    QDir m_startDirectory;
};

} // namespace norda::config_toolkit
