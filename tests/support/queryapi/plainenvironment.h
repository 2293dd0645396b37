#pragma once

#include "queryapi/environment/environmentfactory.h"
#include "support/queryapi/temporaryhome.h"

namespace varentek::lvx::lvxqueryapi {
class ILumivexEnv;
}

namespace lvxtest {

// A tools environment made from a bare command line in a temporary home,
// nothing loaded: what macro expansion sees without tools or applications.
class PlainEnvironment
{
public:
    PlainEnvironment();

    // Null when the environment could not be made.
    varentek::lvx::lvxqueryapi::ILumivexEnv *get() const { return m_environment.get(); }
    TemporaryHome &home() { return m_home; }

private:
    TemporaryHome m_home;
    varentek::lvx::lvxqueryapi::EnvironmentPtr m_environment;
};

} // namespace lvxtest
