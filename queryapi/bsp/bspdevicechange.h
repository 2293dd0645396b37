#pragma once

#include <QDir>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace varentek::lvx::lvxqueryapi {

class IToolDb;
class ProgramRunner;
class QueryAPIErrorList;
class Runner;

// The configurator's command line, which changes the devices of a board's
// design.
const QString &deviceChangeProgramName();

// "--build <designDir>/design.norda --set-device <mpn>[,<additional>] --force"
QStringList deviceChangeArguments(const QDir &designDir, const QString &mpn, const QString &additionalMpn);

// How long a device change may run before it counts as failed, unless the
// model is told otherwise.
constexpr std::chrono::milliseconds defaultDeviceChangeTimeout{std::chrono::minutes(10)};

enum class DeviceChangeOutcome {
    Changed,
    // Exit code 2: changed, with discrepancies left for the user to fix.
    ChangedWithDiscrepancies,
    // The design names the new devices, but the run ended badly after that.
    ChangedThenFailed,
    Failed,
};

// The part numbers the design file at `designPath` names in its devices,
// in its order; the devices of a module ("NRM-100/cpu", "NRM-100/radio")
// count once, as the module. Nothing, with `problem` saying why, when the
// file cannot be read as a design.
std::optional<QStringList> readDesignDevices(const QString &designPath, QString &problem);

// The same devices, whatever their order and letter case.
bool sameDeviceNames(const QStringList &first, const QStringList &second);

// How a finished device-change run went, judged by the devices the design
// names after it (`designDevices`, nothing when it could not be read), not
// by the exit code: the configurator may save and then fail at a later step,
// or end well without saving. Changed when the design names `wanted`; then
// exit code 2 leaves discrepancies and any other but 0 a failure after the
// save.
DeviceChangeOutcome deviceChangeOutcome(const Runner &runner, const std::optional<QStringList> &designDevices,
                                        const QStringList &wanted);

// A runner of the device change from `tools`, streaming its output apart
// and ended at `timeout`; null, with "Unable to change devices because ...",
// when there are no tools or they have no such program.
std::shared_ptr<ProgramRunner> createDeviceChangeRunner(const IToolDb *tools, const QDir &designDir,
                                                        const QString &mpn, const QString &additionalMpn,
                                                        std::chrono::milliseconds timeout, QueryAPIErrorList &errors);

// Where a device-change run's output goes, as it comes.
struct DeviceChangeOutput
{
    std::function<void(const QString &)> standardOut;
    std::function<void(const QString &)> standardError;
};

// Runs the device change of `tools` on the design in `designDir` and waits
// for it: `runner` holds the run meanwhile, so that its model counts as busy,
// and is released at the end. The design's devices are then read back and
// the outcome reported as reportDeviceChangeOutcome does; false when the
// design does not name the new devices, or the change could not be made.
bool runDeviceChangeAndWait(std::shared_ptr<ProgramRunner> &runner, const IToolDb *tools, const QDir &designDir,
                            const QString &mpn, const QString &additionalMpn, std::chrono::milliseconds timeout,
                            const DeviceChangeOutput &output, QueryAPIErrorList &errors);

// Reads back the devices of "design.norda" in `designDir` and reports the
// outcome of the waited run: "Changing devices failed." with what the design
// names instead, or a WARNING for discrepancies or a failure after the save.
// False when the change failed.
bool reportDeviceChangeOutcome(const Runner &runner, const QDir &designDir, const QStringList &wanted,
                               QueryAPIErrorList &errors);

} // namespace varentek::lvx::lvxqueryapi
