#pragma once

#include <QDir>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <memory>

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
    Failed,
};

// How a finished device-change run went. A run that did not end by itself
// (not started, crashed, timed out) failed whatever its exit code reads;
// exit code 1, like any other code but 0 and 2, is a failure.
DeviceChangeOutcome deviceChangeOutcome(const Runner &runner);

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
// and is released at the end. The outcome is reported as
// reportDeviceChangeOutcome does; false when the change failed or could not
// be made.
bool runDeviceChangeAndWait(std::shared_ptr<ProgramRunner> &runner, const IToolDb *tools, const QDir &designDir,
                            const QString &mpn, const QString &additionalMpn, std::chrono::milliseconds timeout,
                            const DeviceChangeOutput &output, QueryAPIErrorList &errors);

// Reports the outcome of a waited run ("Changing devices failed.", or the
// discrepancies WARNING); false when the change failed.
bool reportDeviceChangeOutcome(const Runner &runner, QueryAPIErrorList &errors);

} // namespace varentek::lvx::lvxqueryapi
