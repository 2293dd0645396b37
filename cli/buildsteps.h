#pragma once

#include "cli/commandlineoptions.h"
#include "foundation/resultorerror.h"
#include "foundation/status.h"

#include <QStringList>

#include <memory>

namespace norda::config_toolkit {

class ZvDesignFileManager;
namespace devicedb {
class ZvDcCatalog;
}

// Exit codes of a build run.
inline constexpr int exitSuccess = 0;
inline constexpr int exitStepFailed = 1;
inline constexpr int exitCodeGenerationFailed = 2;

// "ERROR: " and the message on standard error; returns exitCode.
int printError(const ZvStatus &status, int exitCode);

using ZvManagerPointer = std::shared_ptr<ZvDesignFileManager>;

ZvResultOrError<ZvManagerPointer> loadDesign(const ZvCommandLineOptions &options);
ZvResultOrError<devicedb::ZvDcCatalog *> getCatalogStep(const ZvCommandLineOptions &options, ZvManagerPointer manager);
ZvStatus checkDevices(const ZvCommandLineOptions &options, devicedb::ZvDcCatalog *catalog,
                      ZvManagerPointer manager);
ZvResultOrError<bool> setDeviceStep(const ZvCommandLineOptions &options, ZvManagerPointer manager);
ZvResultOrError<bool> updatePersonalitiesStep(const ZvCommandLineOptions &options, ZvManagerPointer manager);
ZvResultOrError<bool> applyModifications(const ZvCommandLineOptions &options, ZvManagerPointer manager);
ZvStatus generateCodeStep(const ZvCommandLineOptions &options, ZvManagerPointer manager);

// The expected devices with each module the catalog knows replaced by its
// devices.
QStringList expectedDevicesFromOptions(const ZvCommandLineOptions &options, devicedb::ZvDcCatalog *catalog);

// The --build steps in order, then the teardown; returns the exit code.
int runBuild(const ZvCommandLineOptions &options);

} // namespace norda::config_toolkit
