#pragma once

#include "foundation/status.h"
#include "foundation/version.h"

#include <QString>

#include <memory>

namespace norda::config_toolkit {

// How a save of a configuration file ended.
struct ZvSaveResult
{
    enum Outcome : int {
        Saved = 0,
        NotSaved = 1,
        SavedCodeGenerationFailed = 2,
        SavedPostSaveFailed = 3,
        Cancelled = 4,
    };

    int outcome = Saved;
    ZvStatus status = successStatus();

    // Status code -1 with an empty message: nothing to report.
    static ZvSaveResult cancelled() { return {Cancelled, ZvStatus(-1, QString())}; }
};

// Which application, version and tools package saved a configuration file:
// the "lastSavedWith", "lastSavedWithVersion" and "toolsPackage" header
// attributes, or the same for the running configurator.
struct ZvLastSavedWithInfo
{
    QString toolsPackage;
    QString application;
    // A negative first component means the version is unknown.
    ZvVersion version;

    // "<application> <version>", followed by the tools package when there is
    // one; unknown parts are named as such.
    QString text() const;
};

// What a configurator keeps beside a configuration snapshot (selection,
// scroll positions and the like); opaque to the shell, which only stores it
// and hands it back to the manager that made it.
class ZvConfigExtraState
{
public:
    virtual ~ZvConfigExtraState();
};

using ZvConfigExtraStatePtr = std::shared_ptr<ZvConfigExtraState>;

} // namespace norda::config_toolkit
