#pragma once

#include "binding/lvxenvowner.h"

#include <QCoreApplication>

namespace norda::config_toolkit {

// The command-line program's application object: it makes the environment
// binding before anything uses the environment and owns it until exit.
class ZvCoreApplication : public QCoreApplication, public ZvLvxEnvOwner
{
    Q_OBJECT

public:
    ZvCoreApplication(int &argc, char **argv, bool keepLibraryArguments);
    ~ZvCoreApplication() override;

    ZvCoreApplication(const ZvCoreApplication &) = delete;
    ZvCoreApplication &operator=(const ZvCoreApplication &) = delete;
};

} // namespace norda::config_toolkit
