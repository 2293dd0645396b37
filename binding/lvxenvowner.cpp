#include "binding/lvxenvowner.h"

#include "binding/lvxenv.h"
#include "queryapi/filehelpers.h"

#include <utility>

namespace norda::config_toolkit {

ZvLvxEnvOwner::ZvLvxEnvOwner(int &argc, char **argv, bool keepLibraryArguments)
    : m_environment(new ZvLvxEnv(argc, argv, keepLibraryArguments))
    , m_startDirectory(varentek::lvx::lvxqueryapi::absolutePathFromCurrentFolder(QStringLiteral(".")))
{}

ZvLvxEnvOwner::~ZvLvxEnvOwner()
{
    // Out of reach before it goes, so that nothing finds a binding half taken down.
    delete std::exchange(m_environment, nullptr);
}

} // namespace norda::config_toolkit
