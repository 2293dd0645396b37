#include "queryapi/bsp/bspdevicechange.h"

#include "queryapi/tools/runner.h"

namespace varentek::lvx::lvxqueryapi {

const QString &deviceChangeProgramName()
{
    static const QString name = QStringLiteral("setupdesk-cli");
    return name;
}

QStringList deviceChangeArguments(const QDir &designDir, const QString &mpn, const QString &additionalMpn)
{
    QString devices = mpn;
    if (!additionalMpn.isEmpty())
        devices += QLatin1Char(',') + additionalMpn;
    return {QStringLiteral("--build"), designDir.absoluteFilePath(QStringLiteral("design.norda")),
            QStringLiteral("--set-device"), devices, QStringLiteral("--force")};
}

DeviceChangeOutcome deviceChangeOutcome(const Runner &runner)
{
    if (runner.success())
        return DeviceChangeOutcome::Changed;
    // The runner names a child that ended by itself with a code other than 0
    // in this one way; a failed start, a crash or a time-out reads otherwise.
    const bool endedByItself = runner.errorText().contains(QStringLiteral("child process exited with error code"));
    if (endedByItself && runner.exitCode() == 2)
        return DeviceChangeOutcome::ChangedWithDiscrepancies;
    return DeviceChangeOutcome::Failed;
}

} // namespace varentek::lvx::lvxqueryapi
