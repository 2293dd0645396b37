#pragma once

#include "queryapi/macros/macroevaluator.h"

#include <QDir>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class QObject;

namespace varentek::lvx::lvxqueryapi {

class IToolDb;
class Program;
class ProgramRunner;
class QueryAPIErrorList;

// Macro name to value; the option macros and CFGARGS also give their items,
// so that an argument list can keep each option and path whole.
using BSPMacroTable = QMap<QString, MacroEvaluator::Value>;

// A configurator that opens one of a board's design files, with the macro
// values its arguments are expanded with.
struct BSPConfiguratorInfo
{
    QString extension;
    QString designFile;
    std::shared_ptr<const Program> program;
    BSPMacroTable macros;
};
// By the program's short name.
using BSPConfiguratorMap = QMap<QString, std::shared_ptr<BSPConfiguratorInfo>>;

// The "design.*" files below a board folder.
struct BspDesignFiles
{
    // A "design.norda" was found; `mainDir` is the folder of the last one visited.
    bool mainFound = false;
    QDir mainDir;
    // Complete suffix, lower case, to the paths in visiting order.
    QMap<QString, QStringList> bySuffix;
};
BspDesignFiles scanBspDesignFiles(const QDir &bspDir);

// What a board hands its configurators: the devices, the device-support
// library and the folder of the main design file.
struct BspConfiguratorContext
{
    QStringList mpns;
    QString deviceSupportLibs;
    QDir designDir;
};

BSPMacroTable bspConfiguratorMacros(const QString &argumentTemplate, const QString &designFile,
                                    const BspConfiguratorContext &context);
// The texts alone, as a program's argument builder takes them.
QMap<QString, QString> bspMacroTexts(const BSPMacroTable &macros);

// A runner of the configurator on its design file (the Open profile also
// creates a new file) that collects standard output only; null, with the
// error, when its arguments cannot be made.
std::shared_ptr<ProgramRunner> createBspConfiguratorRunner(const BSPConfiguratorInfo &info,
                                                           ILumivexEnv *environment, QueryAPIErrorList &errors);

// Attaches the enabled programs that open the found design files to
// `designConfigurators` (Open profile template) and the enabled board
// programs among `boardPrograms` that have no file yet to
// `newConfigurators` (New profile template). False, with the error, when an
// enabled program's extension has several files.
bool collectBspConfigurators(const IToolDb &tools, const QList<std::shared_ptr<Program>> &boardPrograms,
                             const QStringList &enabledNames, const QMap<QString, QStringList> &designFiles,
                             const BspConfiguratorContext &context, BSPConfiguratorMap &designConfigurators,
                             BSPConfiguratorMap &newConfigurators, QueryAPIErrorList &errors);

// The configurator with `shortName`: one that opens a design file first,
// then one that creates a new file. Null, with the error, when neither has it.
std::shared_ptr<BSPConfiguratorInfo> findBspConfigurator(const BSPConfiguratorMap &designConfigurators,
                                                         const BSPConfiguratorMap &newConfigurators,
                                                         const QString &shortName, QueryAPIErrorList &errors);

// What searching the design files again after a successful configurator
// run found.
struct BspRunRescan
{
    bool searchFailed = false;
    bool configuratorsChanged = false;
};
// Runs `search`, which fills `configurators` anew, and compares the map
// with what it held: records compare by identity, and every search makes
// new ones.
BspRunRescan rescanAfterConfiguratorRun(const BSPConfiguratorMap &configurators, const std::function<bool()> &search);
// Lets go of the runner of a run that has just ended once control is back
// in `context`'s event loop: the runner is still emitting its end.
void releaseFinishedRunner(QObject *context, std::shared_ptr<ProgramRunner> &runner);


// What a board model does when its configurator run ends.
struct BspRunEndHooks
{
    // Told first, whatever the outcome.
    std::function<void(bool success)> finished;
    // Searches the design files again, filling the model's configurator map anew.
    std::function<bool()> search;
    std::function<void()> searchFailed;
    std::function<void()> configuratorsChanged;
};
// Ends a configurator run: after a success the design files are searched
// again (see rescanAfterConfiguratorRun), then the runner is let go once
// control is back in `context`'s event loop.
void endBspConfiguratorRun(QObject *context, std::shared_ptr<ProgramRunner> &runner, bool success,
                           const BSPConfiguratorMap &designConfigurators, const BspRunEndHooks &hooks);

} // namespace varentek::lvx::lvxqueryapi
