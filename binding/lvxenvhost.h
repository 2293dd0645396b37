#pragma once

#include <QDir>

namespace norda::config_toolkit {

class ZvLvxEnv;

// What an application object that holds the environment binding offers: the
// command-line application and the graphical one alike. The binding finds
// the running one through the Qt application instance.
class ZvLvxEnvHost
{
public:
    virtual ~ZvLvxEnvHost() = default;

    // Null while the binding is being made or taken down.
    virtual ZvLvxEnv *lvxEnv() const = 0;
    // The process's current directory when the application object was made;
    // relative (".") when its name is no text.
    virtual QDir startDirectory() const = 0;
};

} // namespace norda::config_toolkit
