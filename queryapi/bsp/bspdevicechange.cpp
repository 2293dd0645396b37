#include "queryapi/bsp/bspdevicechange.h"

#include "queryapi/queryapierror.h"
#include "queryapi/tools/itooldb.h"
#include "queryapi/tools/program.h"
#include "queryapi/tools/programrunner.h"
#include "queryapi/tools/runner.h"

#include <QCoreApplication>

namespace varentek::lvx::lvxqueryapi {

namespace {

QString deviceChangeText(const char *text)
{
    return QCoreApplication::translate("BSPDataModel", text);
}

} // namespace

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
    if (!runner.exitedNormally())
        return DeviceChangeOutcome::Failed;
    switch (runner.exitCode()) {
    case 0:
        return DeviceChangeOutcome::Changed;
    case 2:
        return DeviceChangeOutcome::ChangedWithDiscrepancies;
    default:
        return DeviceChangeOutcome::Failed;
    }
}

std::shared_ptr<ProgramRunner> createDeviceChangeRunner(const IToolDb *tools, const QDir &designDir,
                                                        const QString &mpn, const QString &additionalMpn,
                                                        std::chrono::milliseconds timeout, QueryAPIErrorList &errors)
{
    const std::shared_ptr<Program> program = tools ? tools->findProgram(deviceChangeProgramName()) : nullptr;
    if (!program) {
        errors.append(QueryAPIError(LoggingLevels::ERROR,
                                    deviceChangeText("Unable to change devices because \"%1\" was not found")
                                        .arg(deviceChangeProgramName())),
                      true);
        return nullptr;
    }
    std::shared_ptr<ProgramRunner> runner = program->createRunner(deviceChangeArguments(designDir, mpn, additionalMpn));
    runner->runner()->setOutputMode(true, false);
    runner->runner()->setTimeout(int(timeout.count()));
    return runner;
}

bool runDeviceChangeAndWait(std::shared_ptr<ProgramRunner> &runner, const IToolDb *tools, const QDir &designDir,
                            const QString &mpn, const QString &additionalMpn, std::chrono::milliseconds timeout,
                            const DeviceChangeOutput &output, QueryAPIErrorList &errors)
{
    runner = createDeviceChangeRunner(tools, designDir, mpn, additionalMpn, timeout, errors);
    if (!runner)
        return false;
    QObject::connect(runner.get(), &ProgramRunner::standardOutReady, runner.get(),
                     [relay = output.standardOut](std::shared_ptr<const Program>, const QString &text) {
                         if (relay)
                             relay(text);
                     });
    QObject::connect(runner.get(), &ProgramRunner::standardErrorReady, runner.get(),
                     [relay = output.standardError](std::shared_ptr<const Program>, const QString &text) {
                         if (relay)
                             relay(text);
                     });
    runner->start(ProgramRunner::Wait);
    const bool changed = reportDeviceChangeOutcome(*runner->runner(), errors);
    runner.reset();
    return changed;
}

bool reportDeviceChangeOutcome(const Runner &runner, QueryAPIErrorList &errors)
{
    switch (deviceChangeOutcome(runner)) {
    case DeviceChangeOutcome::Failed:
        errors.append(QueryAPIError(LoggingLevels::ERROR, deviceChangeText("Changing devices failed.")), true);
        return false;
    case DeviceChangeOutcome::ChangedWithDiscrepancies:
        errors.append(QueryAPIError(LoggingLevels::WARNING,
                                    deviceChangeText("Run setupdesk and fix all of the discrepancies between the old "
                                                     "and new MCUs.")),
                      true);
        return true;
    case DeviceChangeOutcome::Changed:
        return true;
    }
    return false;
}

} // namespace varentek::lvx::lvxqueryapi
