#include "cli/binding/coreapplication.h"

#include "cli/binding/lvxenv.h"

#include <utility>

namespace norda::config_toolkit {

ZvCoreApplication::ZvCoreApplication(int &argc, char **argv, bool keepLibraryArguments)
    : QCoreApplication(argc, argv)
    , m_environment(new ZvLvxEnv(argc, argv, keepLibraryArguments))
    , m_startDirectory(QDir::current())
{}

ZvCoreApplication::~ZvCoreApplication()
{
    // Out of reach before it goes, so that nothing finds a binding half taken down.
    delete std::exchange(m_environment, nullptr);
}

} // namespace norda::config_toolkit
