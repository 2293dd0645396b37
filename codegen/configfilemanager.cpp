/*
 * Gives the undo stack its snapshots by turning an empty serialisation into an error, and defines
 * the destructors of the manager classes and of the code generator interface.
 */
#include "codegen/configfilemanager.h"

#include "codegen/configcodegenerator.h"

#include <QCoreApplication>

namespace norda::config_toolkit {

IZvConfigFileManager::~IZvConfigFileManager() = default;

ZvConfigFileManagerBase::~ZvConfigFileManagerBase() = default;

ZvResultOrError<QByteArray> ZvConfigFileManagerBase::snapshot() const
{
    QByteArray data = configurationData();
    // Without this check an empty array would be recorded as if it were a state.
    if (data.isEmpty())
        return failureStatus(QCoreApplication::translate("ZvConfigFileManagerBase", "No configuration is loaded."));
    return data;
}

ZvJsonConfigManager::~ZvJsonConfigManager() = default;

ZvXmlConfigManager::~ZvXmlConfigManager() = default;

namespace config_hw::codegen {

IZvConfigCodeGenerator::~IZvConfigCodeGenerator() = default;

} // namespace config_hw::codegen

} // namespace norda::config_toolkit
