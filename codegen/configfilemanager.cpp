#include "codegen/configfilemanager.h"

#include "codegen/configcodegenerator.h"

namespace norda::config_toolkit {

IZvConfigFileManager::~IZvConfigFileManager() = default;

namespace config_hw::codegen {

IZvConfigCodeGenerator::~IZvConfigCodeGenerator() = default;

} // namespace config_hw::codegen

} // namespace norda::config_toolkit
