/*
 * Builds Qt's core application before the environment owner, handing both the same argc and argv.
 */
#include "binding/coreapplication.h"

namespace norda::config_toolkit {

ZvCoreApplication::ZvCoreApplication(int &argc, char **argv, bool keepLibraryArguments)
    : QCoreApplication(argc, argv)
    , ZvLvxEnvOwner(argc, argv, keepLibraryArguments)
{}

ZvCoreApplication::~ZvCoreApplication() = default;

} // namespace norda::config_toolkit
