// setupdesk-cli: opens a design through the configuration server, checks and
// changes it as the options say, saves it and generates its code.

#include "binding/coreapplication.h"
#include "cli/applicationidentity.h"
#include "cli/buildsteps.h"
#include "cli/commandlineoptions.h"
#include "foundation/status.h"
#include "foundation/versionfiles.h"
#include "queryapi/tools/failedtoolruns.h"
#include "queryapi/tools/processgroup.h"
#include "toolkit/logsetup.h"

#include <QCoreApplication>

#include <exception>

using namespace norda::config_toolkit;

int main(int argc, char *argv[])
{
    // A tool run in a session of its own (the memory export, make) is out of
    // reach of the terminal's Ctrl-C, Ctrl-\ and hangup: a run ended by a
    // signal ends it rather than leave it running on.
    varentek::lvx::lvxqueryapi::endProcessGroupsOnTerminationSignals();
    // A tool that failed or hung (make, the memory export) is run once per
    // run: later loads take its outcome rather than wait out its limit again.
    const varentek::lvx::lvxqueryapi::FailedToolRuns failedToolRuns;
    varentek::lvx::shared_toolkit::setupLogging(argc, argv, true);
    refuseArgumentsThatAreNoText(argc, argv);
    const QString programFolder = programFolderOrExit();
    try {
        ZvCoreApplication application(argc, argv, true);
        const qint32 build = readToolVersion(programFolder).value().build;
        setApplicationIdentity(QStringLiteral("Configurator backend CLI"), 5, 50, 0, build);
        const ZvCommandLineOptions options = parseCommandLine(application);
        return runBuild(options);
    } catch (const std::exception &exception) {
        return printError(failureStatus(QCoreApplication::translate("ZvBuildSteps", "Unexpected failure. %1"),
                                        QString::fromUtf8(exception.what())),
                          exitStepFailed);
    }
}
