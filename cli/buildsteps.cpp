#include "cli/buildsteps.h"

#include "cli/designfileuserpromptscli.h"
#include "design/designdevices.h"
#include "design/designfilemanager.h"
#include "devicedb/catalog/dccatalog.h"
#include "foundation/records/location.h"
#include "foundation/textutils.h"
#include "queryapi/filehelpers.h"
#include "toolkit/logcategories.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QUndoStack>

#include <algorithm>
#include <cstdio>
#include <optional>

namespace norda::config_toolkit {

using varentek::lvx::shared_toolkit::loggingCategoryLocal;

namespace {

// A personality update that did not work.
constexpr int migrationFailed = 3;

QString buildText(const char *text)
{
    return QCoreApplication::translate("ZvBuildSteps", text);
}

void writeStandardOutput(const QString &text)
{
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
    std::fflush(stdout);
}

// Whether the run must stop: a server call failed in the transport (every
// later call would fail at once) or the fatal path was taken.
bool serverLost(const ZvDesignFileManager *manager)
{
    return ZvDesignFileManager::fatalServerErrorOccurred() || (manager && manager->connectionLost());
}

// After any step: a broken connection ends the run, whatever the step said.
// A step that made the break its own failure (the personality update's
// "ALL" result) is reported as any failed step, on the error stream alone;
// a break that no step reported takes the fatal path now.
std::optional<int> endOnFatalError(ZvDesignFileManager *manager, const ZvStatus &stepStatus)
{
    if (!serverLost(manager))
        return std::nullopt;
    if (!stepStatus.isSuccess())
        return printError(stepStatus, exitStepFailed);
    if (manager)
        manager->endOnLostConnection();
    return printError(failureStatus(buildText("A fatal error has occurred.\nThe configurator will now exit.")),
                      exitStepFailed);
}

// The note that the support library does not have the part number given,
// naming the limit that kept a module back; empty when it has it as a
// visible device or module.
QString unsupportedNote(devicedb::ZvDcCatalog *catalog, const QString &name)
{
    if (catalog && (catalog->findVisibleDevice(name) || catalog->findVisibleModule(name)))
        return QString();
    const QString reason = catalog ? catalog->limitReason(name) : QString();
    return reason.isEmpty() ? buildText(" (Not supported by current device support library.)")
                            : buildText(" (Not supported by current device support library: %1.)").arg(reason);
}

} // namespace

int printError(const ZvStatus &status, int exitCode)
{
    const QByteArray bytes = (QStringLiteral("ERROR: ") + status.message() + QLatin1Char('\n')).toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stderr);
    std::fflush(stderr);
    return exitCode;
}

QStringList expectedDevicesFromOptions(const ZvCommandLineOptions &options, devicedb::ZvDcCatalog *catalog)
{
    const QStringList names = options.deviceChecks ? options.deviceChecks->deviceList() : QStringList();
    return catalog ? catalog->expandModules(names) : names;
}

ZvResultOrError<ZvManagerPointer> loadDesign(const ZvCommandLineOptions &options)
{
    const QStringList devices = options.splitDeviceList();
    std::optional<ZvDeviceChecks> selection = options.deviceChecks;
    if (!selection && !devices.isEmpty())
        selection = ZvDeviceChecks{QString(), QStringList(), devices};
    auto *prompts = new ZvDesignFileUserPromptsCli;
    auto *undoStack = new QUndoStack;
    const bool edit = options.update || !devices.isEmpty();
    auto manager = std::make_shared<ZvDesignFileManager>(selection, prompts, undoStack, nullptr, edit);
    if (options.designPath.isEmpty())
        return manager;
    if (!manager->openFile(options.designPath))
        return failureStatus(buildText("Failed to load '%1'."), withLineBreaksShown(options.designPath));
    return manager;
}

ZvResultOrError<devicedb::ZvDcCatalog *> getCatalogStep(const ZvCommandLineOptions &, ZvManagerPointer manager)
{
    return manager ? manager->catalog() : nullptr;
}

ZvStatus checkDevices(const ZvCommandLineOptions &options, devicedb::ZvDcCatalog *catalog, ZvManagerPointer manager)
{
    if (!options.deviceChecks)
        return successStatus();
    const ZvDeviceChecks &checks = *options.deviceChecks;
    // Further devices need a main one to be further to.
    if (checks.mcu.isEmpty() && !checks.coprocessors.isEmpty()) {
        return failureStatus(buildText("Invalid command line arguments provided. '%1' cannot be used without '%2'."),
                             QStringLiteral("check-coprocessors"), QStringLiteral("check-mcu"));
    }
    const QStringList expected = expectedDevicesFromOptions(options, catalog);
    const ZvResultOrError<QStringList> read = currentDevicesOfDesign(*manager);
    if (!read.hasValue())
        return read.status();
    const QStringList &current = read.value();
    if (sameDevices(expected, current))
        return successStatus();
    const QString separator = buildText(", ");
    QString expectedText = expected.join(separator);
    // Judged on the names given: a module's devices are no devices of their
    // own, and would read as unsupported.
    for (const QString &name : checks.deviceList()) {
        if (const QString note = unsupportedNote(catalog, name); !note.isEmpty()) {
            expectedText += note;
            break;
        }
    }
    // The names come from the design and the command line: a line break in
    // one would start a line that reads as the program's own.
    return failureStatus(buildText("There may be an inconsistency between the *.norda file and the makefile target "
                                    "configuration device sets.\nCurrent Devices: %1\nExpected Devices: %2"),
                         withLineBreaksShown(current.join(separator)), withLineBreaksShown(expectedText));
}

ZvResultOrError<bool> setDeviceStep(const ZvCommandLineOptions &options, ZvManagerPointer manager)
{
    const QStringList given = options.splitDeviceList();
    if (given.isEmpty())
        return false;
    // A module stands for its devices, as the device check reads it.
    devicedb::ZvDcCatalog *catalog = manager->catalog();
    const QStringList wanted = catalog ? catalog->expandModules(given) : given;
    const ZvResultOrError<QStringList> current = currentDevicesOfDesign(*manager);
    if (!current.hasValue())
        return failureStatus(buildText("Setting the target device failed. %1"), current.status().message());
    if (sameDevices(current.value(), wanted))
        return false;
    // A part number the library knows nothing of names no device: the
    // design would hold it, and every later check would fail on it.
    for (const QString &name : given) {
        if (catalog && !catalog->findPart(name)) {
            const QString notFound =
                buildText("Device not found: %1%2").arg(withLineBreaksShown(name), unsupportedNote(catalog, name));
            return failureStatus(buildText("Setting the target device failed. %1"), notFound);
        }
    }
    const ZvStatus status = manager->setSelectedDevices(nullptr, wanted);
    if (!status.isSuccess())
        return failureStatus(buildText("Setting the target device failed. %1"), status.message());
    return true;
}

ZvResultOrError<bool> updatePersonalitiesStep(const ZvCommandLineOptions &options, ZvManagerPointer manager)
{
    if (!options.update)
        return false;
    QStringList failed;
    for (const ZvMigrationResult &result : manager->updatePersonalities(nullptr, false)) {
        const QString line = withLineBreaksShown(QStringLiteral("%1: %2").arg(result.displayName, result.message));
        if (options.verbose)
            writeStandardOutput(line + QLatin1Char('\n'));
        if (result.status == migrationFailed)
            failed.append(line);
    }
    if (!failed.isEmpty())
        return failureStatus(buildText("Personality updates failed.\n%1"), failed.join(QLatin1Char('\n')));
    return true;
}

ZvResultOrError<bool> applyModifications(const ZvCommandLineOptions &options, ZvManagerPointer manager)
{
    // Nothing is saved once the connection is lost: the run ends after the
    // step that lost it.
    const ZvResultOrError<bool> setDevices = setDeviceStep(options, manager);
    if (!setDevices.hasValue() || serverLost(manager.get()))
        return setDevices;
    const ZvResultOrError<bool> updated = updatePersonalitiesStep(options, manager);
    if (!updated.hasValue() || serverLost(manager.get()))
        return updated;
    if (!(setDevices.value() || updated.value()) || options.readonly)
        return false;
    if (manager->save(options.force))
        return true;
    // The design was written; what broke after it is the failure.
    if (const QString after = manager->failureAfterSave(); !after.isEmpty())
        return failureStatus(buildText("'%1' was saved. %2"), withLineBreaksShown(options.designPath), after);
    // The server had the save when its reply was lost.
    if (manager->saveReplyLost()) {
        return failureStatus(
            buildText("'%1': the connection broke while saving; the design may or may not have been saved."),
            withLineBreaksShown(options.designPath));
    }
    // Only a save refused for the file format may go on unsaved, with a hint
    // how to choose; any other failure would pass lost changes for success.
    if (!manager->formatChangeWarning().isEmpty() && !options.force
        && !ZvDesignFileManager::fatalServerErrorOccurred()) {
        printError(failureStatus(buildText("\n\nEither use the '--%1' flag to perform the command without saving or "
                                            "use the '--%2' flag to perform the command and save in the new file "
                                            "format."),
                                 QStringLiteral("readonly"), QStringLiteral("force")),
                   -1);
        return false;
    }
    return failureStatus(buildText("Failed to save '%1'."), withLineBreaksShown(options.designPath));
}

ZvStatus generateCodeStep(const ZvCommandLineOptions &options, ZvManagerPointer manager)
{
    return manager->generateCode(options.outputDir);
}

namespace {

int runSteps(const ZvCommandLineOptions &options, ZvManagerPointer &manager)
{
    // Opening makes the design's folder current: whether the design is
    // there afterwards is asked of the file the user named, fixed now.
    const QString designFile = options.designPath.isEmpty()
                                   ? QString()
                                   : varentek::lvx::lvxqueryapi::absolutePathFromCurrentFolder(options.designPath);
    ZvResultOrError<ZvManagerPointer> loaded = loadDesign(options);
    if (const auto end = endOnFatalError(loaded.hasValue() ? loaded.value().get() : nullptr, loaded.status()))
        return *end;
    if (!loaded.hasValue())
        return printError(loaded.status(), exitStepFailed);
    manager = loaded.value();

    const ZvResultOrError<devicedb::ZvDcCatalog *> catalog = getCatalogStep(options, manager);

    if (options.deviceChecks) {
        const ZvStatus checked = checkDevices(options, catalog.value(), manager);
        if (const auto end = endOnFatalError(manager.get(), checked))
            return *end;
        if (!checked.isSuccess())
            return printError(checked, exitStepFailed);
    }

    bool saved = false;
    if (!options.designPath.isEmpty()) {
        const ZvResultOrError<bool> modified = applyModifications(options, manager);
        if (const auto end = endOnFatalError(manager.get(), modified.status()))
            return *end;
        if (!modified.hasValue())
            return printError(modified.status(), exitStepFailed);
        saved = modified.value();
    }

    const bool missing = !designFile.isEmpty() && !QFileInfo::exists(designFile);
    if (saved || options.generateCode || missing) {
        const ZvStatus generated = generateCodeStep(options, manager);
        if (const auto end = endOnFatalError(manager.get(), generated))
            return *end;
        if (!generated.isSuccess())
            return printError(generated, exitCodeGenerationFailed);
    }
    return exitSuccess;
}

// Closes the open design without saving, quietly: nothing of it may change
// what the run reported. A lost connection is left alone: the server drops
// the unsaved edits of a client that is gone.
void closeQuietly(ZvDesignFileManager &manager)
{
    if (manager.fileName().isEmpty() || manager.connectionLost() || ZvDesignFileManager::fatalServerErrorOccurred())
        return;
    auto *prompts = qobject_cast<ZvDesignFileUserPromptsCli *>(manager.prompts());
    if (prompts)
        prompts->setMuted(true);
    try {
        if (!manager.closeFile(true, true))
            qCInfo(loggingCategoryLocal()).noquote() << QStringLiteral("Closing the design at exit failed.");
    } catch (const std::exception &exception) {
        qCInfo(loggingCategoryLocal()).noquote()
            << QStringLiteral("Closing the design at exit failed: ") + QString::fromUtf8(exception.what());
    }
}

} // namespace

int runBuild(const ZvCommandLineOptions &options)
{
    ZvManagerPointer manager;
    int exitCode = exitStepFailed;
    try {
        exitCode = runSteps(options, manager);
    } catch (const std::exception &exception) {
        exitCode = printError(failureStatus(buildText("Unexpected failure. %1"), QString::fromUtf8(exception.what())),
                              exitStepFailed);
    }
    if (manager)
        closeQuietly(*manager);
    return exitCode;
}

} // namespace norda::config_toolkit
