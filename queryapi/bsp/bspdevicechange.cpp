/*
 * Changes the devices of a board design by running an external command-line program, then judges
 * the result by reading the design file back. runDeviceChangeAndWait builds the runner, relays its
 * output, waits, and hands the finished run to reportDeviceChangeOutcome. That reads the devices,
 * has deviceChangeOutcome weigh them together with the exit state, and turns the class into
 * messages and a bool. The report has to come after the run has ended and before the runner is
 * released, as it needs both the saved file and the exit state.
 */
#include "queryapi/bsp/bspdevicechange.h"

#include "queryapi/outsidexmlreader.h"
#include "queryapi/queryapierror.h"
#include "queryapi/tools/itooldb.h"
#include "queryapi/tools/program.h"
#include "queryapi/tools/programrunner.h"
#include "queryapi/tools/runner.h"
#include "queryapi/wholefileread.h"

#include <QCoreApplication>
#include <QSet>

namespace varentek::lvx::lvxqueryapi {

namespace {

// Looks the text up under the context "BSPDataModel"; a translation filed under another context is
// not found, and the source text comes back instead.
QString deviceChangeText(const char *text)
{
    return QCoreApplication::translate("BSPDataModel", text);
}

// Used for the command line and for the reading back, so that the file changed is the file
// checked.
const QString designFileName = QStringLiteral("design.norda");

// The devices wanted: the new one, then the additional one when given.
QStringList wantedDevices(const QString &mpn, const QString &additionalMpn)
{
    // An empty additional part is left out, so that joining the list gives "A" and not "A,".
    QStringList devices{mpn};
    if (!additionalMpn.isEmpty())
        devices.append(additionalMpn);
    return devices;
}

// A module's device counts as its module.
QString topLevelPartName(const QString &name)
{
    // The first slash decides: "NRM-100/cpu" gives "NRM-100", and a name without a slash comes
    // back whole.
    const qsizetype slash = name.indexOf(QLatin1Char('/'));
    return slash < 0 ? name : name.left(slash);
}

// Reads <design><devices><device mpn="..."/>...; the rest of the design is
// not looked at, and reading stops after the devices.
std::optional<QStringList> devicesOfDesign(OutsideXmlReader &xml, QString &problem)
{
    // The reader also stops here without an error of its own, when the root element has another
    // name; then the fixed text is the reason.
    if (!xml.readNextStartElement() || xml.name() != u"design") {
        problem = xml.hasError() ? xml.errorString() : deviceChangeText("it holds no design");
        return std::nullopt;
    }
    QStringList devices;
    QSet<QString> seen;
    // A design without a devices element runs this loop to its end and gives an empty list, which
    // is not a failure to read.
    while (xml.readNextStartElement()) {
        if (xml.name() != u"devices") {
            xml.skipCurrentElement();
            continue;
        }
        while (xml.readNextStartElement()) {
            if (xml.name() == u"device") {
                const QString name = topLevelPartName(xml.attributes().value(QStringLiteral("mpn")).toString());
                // Compared with the case folded but kept in its first spelling: "NRM-100/cpu" and
                // then "nrm-100/radio" give the one entry "NRM-100".
                if (!seen.contains(name.toCaseFolded())) {
                    seen.insert(name.toCaseFolded());
                    devices.append(name);
                }
            }
            // Moves past the end of this element, whatever it holds; otherwise the next call would
            // go into its children or stop at its end tag.
            xml.skipCurrentElement();
        }
        break;
    }
    // Both loops also end on a parse error, so this check is what tells a cut-off file from a
    // complete device list.
    if (xml.hasError()) {
        problem = xml.errorString();
        return std::nullopt;
    }
    return devices;
}

QString devicesText(const QStringList &devices)
{
    return devices.isEmpty() ? deviceChangeText("no devices") : devices.join(QStringLiteral(", "));
}

} // namespace

const QString &deviceChangeProgramName()
{
    static const QString name = QStringLiteral("setupdesk-cli");
    return name;
}

QStringList deviceChangeArguments(const QDir &designDir, const QString &mpn, const QString &additionalMpn)
{
    // The devices travel as one argument, "A,B" for two parts, and the path is absolute, so it
    // does not depend on the program's working directory.
    return {QStringLiteral("--build"), designDir.absoluteFilePath(designFileName), QStringLiteral("--set-device"),
            wantedDevices(mpn, additionalMpn).join(QLatin1Char(',')), QStringLiteral("--force")};
}

std::optional<QStringList> readDesignDevices(const QString &designPath, QString &problem)
{
    RegularFile file(designPath);
    if (const WholeFileRead opened = openRegularFile(file); !opened.ok()) {
        problem = opened.describe(designPath);
        return std::nullopt;
    }
    OutsideXmlReader xml(&file);
    std::optional<QStringList> devices = devicesOfDesign(xml, problem);
    // The reason from devicesOfDesign becomes the second part of the full message. Both places are
    // filled in one pass, so a "%2" inside the path is not taken for a placeholder.
    if (!devices)
        problem = deviceChangeText("Cannot read the devices of %1: %2").arg(designPath, problem);
    return devices;
}

bool sameDeviceNames(const QStringList &first, const QStringList &second)
{
    // Sorting folded copies leaves the callers' order alone. "b, A" and "a, B" both become "a, b";
    // repeats count, so "A, A" is not the same as "A".
    const auto folded = [](const QStringList &names) {
        QStringList result;
        for (const QString &name : names)
            result.append(name.toCaseFolded());
        result.sort();
        return result;
    };
    return folded(first) == folded(second);
}

DeviceChangeOutcome deviceChangeOutcome(const Runner &runner, const std::optional<QStringList> &designDevices,
                                        const QStringList &wanted)
{
    // Comes before the exit state: a run that ended with 0 while the design still names the old
    // part is Failed.
    if (!designDevices || !sameDeviceNames(*designDevices, wanted))
        return DeviceChangeOutcome::Failed;
    // The exit code is looked at just for a run that exited normally.
    if (!runner.exitedNormally())
        return DeviceChangeOutcome::ChangedThenFailed;
    switch (runner.exitCode()) {
    case 0:
        return DeviceChangeOutcome::Changed;
    case 2:
        return DeviceChangeOutcome::ChangedWithDiscrepancies;
    default:
        return DeviceChangeOutcome::ChangedThenFailed;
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
    // The count must fit an int: the default of ten minutes is 600000, and the limit lies near 24
    // days.
    runner->runner()->setTimeout(int(timeout.count()));
    return runner;
}

bool runDeviceChangeAndWait(std::shared_ptr<ProgramRunner> &runner, const IToolDb *tools, const QDir &designDir,
                            const QString &mpn, const QString &additionalMpn, std::chrono::milliseconds timeout,
                            const DeviceChangeOutput &output, QueryAPIErrorList &errors)
{
    // On failure the caller's pointer is null and the reason is already in errors.
    runner = createDeviceChangeRunner(tools, designDir, mpn, additionalMpn, timeout, errors);
    if (!runner)
        return false;
    // Connected before the start, so that no output is missed. The callback is copied into the
    // lambda, and an empty one is skipped, because calling an empty std::function throws.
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
    const bool changed =
        reportDeviceChangeOutcome(*runner->runner(), designDir, wantedDevices(mpn, additionalMpn), errors);
    // From here the caller holds null again, whether the change succeeded or not.
    runner.reset();
    return changed;
}

bool reportDeviceChangeOutcome(const Runner &runner, const QDir &designDir, const QStringList &wanted,
                               QueryAPIErrorList &errors)
{
    const QString designPath = designDir.absoluteFilePath(designFileName);
    QString problem;
    // problem is used below just when there are no devices to name, as it then holds the reason.
    const std::optional<QStringList> devices = readDesignDevices(designPath, problem);
    switch (deviceChangeOutcome(runner, devices, wanted)) {
    case DeviceChangeOutcome::Failed:
        errors.append(QueryAPIError(LoggingLevels::ERROR, deviceChangeText("Changing devices failed.")), true);
        // What bsp.mk goes back to follow.
        errors.append(QueryAPIError(LoggingLevels::ERROR,
                                    devices ? deviceChangeText("The design %1 names %2, not %3.")
                                                  .arg(designPath, devicesText(*devices), devicesText(wanted))
                                            : problem),
                      true);
        return false;
    // This case and the next return true in spite of their warning, because the design already
    // names the wanted devices.
    case DeviceChangeOutcome::ChangedWithDiscrepancies:
        errors.append(QueryAPIError(LoggingLevels::WARNING,
                                    deviceChangeText("Run setupdesk and fix all of the discrepancies between the old "
                                                     "and new MCUs.")),
                      true);
        return true;
    case DeviceChangeOutcome::ChangedThenFailed:
        errors.append(QueryAPIError(LoggingLevels::WARNING,
                                    deviceChangeText("The design %1 names the new devices, but %2 reported a failure "
                                                     "after saving it; see its output.")
                                        .arg(designPath, deviceChangeProgramName())),
                      true);
        return true;
    case DeviceChangeOutcome::Changed:
        return true;
    }
    // Reached just for a value outside the enumerators, so that each path returns something.
    return false;
}

} // namespace varentek::lvx::lvxqueryapi
