#pragma once

#include <QDir>
#include <QString>
#include <QStringList>

namespace varentek::lvx::lvxqueryapi {

class Runner;

// The configurator's command line, which changes the devices of a board's
// design.
const QString &deviceChangeProgramName();

// "--build <designDir>/design.norda --set-device <mpn>[,<additional>] --force"
QStringList deviceChangeArguments(const QDir &designDir, const QString &mpn, const QString &additionalMpn);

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

} // namespace varentek::lvx::lvxqueryapi
