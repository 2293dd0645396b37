/*
 * Finds the "design.*" files below a board folder, pairs them with the programs that open or
 * create them, and sees a configurator run through to its end. The scan groups paths by suffix;
 * collecting turns those groups into records keyed by short name, each carrying the macro values
 * worked out from its argument template, and creating a runner hands those values to the
 * evaluator. No state is kept here between calls: the caller owns the maps, the error list and the
 * runner pointer. Collecting only inserts into the maps, so entries from an earlier search stay
 * until the caller clears them.
 */
#include "queryapi/bsp/bspconfigurators.h"

#include "queryapi/queryapierror.h"
#include "queryapi/tools/itooldb.h"
#include "queryapi/tools/program.h"
#include "queryapi/tools/programrunner.h"
#include "queryapi/tools/runner.h"

#include <QCoreApplication>
#include <QDirIterator>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>

namespace varentek::lvx::lvxqueryapi {

namespace {

MacroEvaluator::Value plainMacroValue(const QString &text)
{
    // The item list stays empty, so the text alone carries the value.
    return MacroEvaluator::Value{text, {}};
}

MacroEvaluator::Value listMacroValue(const QStringList &items)
{
    // The items "--library" and "/my libs/a" give the text "--library /my libs/a", where the space
    // inside the path can no longer be told from the separator; the item list still holds two
    // entries.
    return MacroEvaluator::Value{items.join(QLatin1Char(' ')), items};
}

std::shared_ptr<BSPConfiguratorInfo> makeConfiguratorInfo(const QString &extension, const QString &designFile,
                                                          const std::shared_ptr<const Program> &program,
                                                          const BSPMacroTable &macros)
{
    return std::make_shared<BSPConfiguratorInfo>(BSPConfiguratorInfo{extension, designFile, program, macros});
}

// A design file is handed to a configurator, so it must be a regular file of
// the board: a pipe would stall the configurator, and a link leading out of
// the board would have it edit a file elsewhere.
bool isBoardDesignFile(const QFileInfo &file, const QString &canonicalBoard)
{
    // isFile() follows links, so a link to a regular file passes here and is examined below, while
    // a pipe, a folder or a broken link is refused.
    if (!file.isFile())
        return false;
    // A file that is not itself a link lies inside the board, because the scan does not enter
    // linked folders.
    if (!file.isSymLink())
        return true;
    const QString target = file.canonicalFilePath();
    // The added slash keeps "/w/TARGET_A2/design.x" from counting as inside "/w/TARGET_A". An
    // unresolved board path is empty and would leave "/" as the prefix, which every absolute Unix
    // path has, hence the first test.
    return !canonicalBoard.isEmpty() && target.startsWith(canonicalBoard + QLatin1Char('/'));
}

} // namespace

BspDesignFiles scanBspDesignFiles(const QDir &bspDir)
{
    static const QString mainDesignFile = QStringLiteral("design.norda");
    BspDesignFiles found;
    const QString canonicalBoard = bspDir.canonicalPath();
    // Links to folders are not entered.
    QDirIterator files(bspDir.absolutePath(), {QStringLiteral("design.*")}, QDir::Files | QDir::Hidden,
                       QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QFileInfo file(files.next());
        if (!isBoardDesignFile(file, canonicalBoard))
            continue;
        // This comparison is case-sensitive while the iterator's name filter is not, so
        // "Design.norda" is listed under its suffix without marking the main folder.
        if (file.fileName() == mainDesignFile) {
            found.mainDir = file.absoluteDir();
            found.mainFound = true;
        }
        // The complete suffix starts after the first dot, so "design.Foo.Bar" is filed under
        // "foo.bar" and not under "bar".
        found.bySuffix[file.completeSuffix().toLower()].append(file.absoluteFilePath());
    }
    return found;
}

// Only the FINDFILE and CFGARGS forms are looked up in the template, since their values depend on
// the arguments written there; the other values come from the context alone. The template itself
// is not expanded here.
BSPMacroTable bspConfiguratorMacros(const QString &argumentTemplate, const QString &designFile,
                                    const BspConfiguratorContext &context)
{
    static const QRegularExpression findFilePattern(QStringLiteral("\\$\\$FINDFILE:([^:]*):([^:]*):([^:]*)\\$\\$"));
    static const QRegularExpression extensionPattern(QStringLiteral("\\.([a-zA-Z0-9]+)"));
    static const QRegularExpression cfgArgsPattern(
        QStringLiteral("\\$\\$CFGARGS:([^:]*):([^:]*):([^:]*):([^:]*):([^:]*):([^:]*)\\$\\$"));

    const QStringList &mpns = context.mpns;
    const QDir &designDir = context.designDir;
    BSPMacroTable macros;
    // Without devices these three macros are left undefined rather than empty. For the devices A,
    // B and C, DEVICE is "A", ADDITIONAL_DEVICES is "B,C" and the list option ends in "A,B,C";
    // with A alone, ADDITIONAL_DEVICES is empty.
    if (!mpns.isEmpty()) {
        macros.insert(QStringLiteral("DEVICE"), plainMacroValue(mpns.first()));
        macros.insert(QStringLiteral("ADDITIONAL_DEVICES"), plainMacroValue(mpns.mid(1).join(QLatin1Char(','))));
        macros.insert(QStringLiteral("MPN_LIST_OPT"),
                      listMacroValue({QStringLiteral("--check-mpn-list"), mpns.join(QLatin1Char(','))}));
    }
    macros.insert(QStringLiteral("DEVICE_SUPPORT_LIB"), plainMacroValue(context.deviceSupportLibs));
    macros.insert(QStringLiteral("DEVICE_SUPPORT_LIB_OPT"),
                  listMacroValue({QStringLiteral("--library"), context.deviceSupportLibs}));
    macros.insert(QStringLiteral("PROJECT_DIR"), plainMacroValue(designDir.absolutePath()));

    // The design file is the fallback when the template has no FINDFILE form or its first argument
    // names no extension. With "$$FINDFILE:*.abc:x:y$$" the value becomes "design.abc" in the main
    // design folder, whether or not that file exists.
    QString findFile = designFile;
    if (const QRegularExpressionMatch match = findFilePattern.match(argumentTemplate); match.hasMatch()) {
        if (const QRegularExpressionMatch extension = extensionPattern.match(match.captured(1));
            extension.hasMatch()) {
            findFile = designDir.absoluteFilePath(QStringLiteral("design.") + extension.captured(1));
        }
    }
    macros.insert(QStringLiteral("FINDFILE"), plainMacroValue(findFile));

    // Arguments 4 and 5 are put before the paths made from 2 and 3; 1 and 6 must be present but
    // are not used. In the folder /p, "$$CFGARGS:u:a.c:b.h:-s:-h:v$$" gives the items "-s",
    // "/p/a.c", "-h" and "/p/b.h".
    if (const QRegularExpressionMatch match = cfgArgsPattern.match(argumentTemplate); match.hasMatch()) {
        macros.insert(QStringLiteral("CFGARGS"),
                      listMacroValue({match.captured(4), designDir.absoluteFilePath(match.captured(2)),
                                      match.captured(5), designDir.absoluteFilePath(match.captured(3))}));
    }
    return macros;
}

QMap<QString, QString> bspMacroTexts(const BSPMacroTable &macros)
{
    QMap<QString, QString> texts;
    for (auto it = macros.cbegin(); it != macros.cend(); ++it)
        texts.insert(it.key(), it->text);
    return texts;
}

bool collectBspConfigurators(const IToolDb &tools, const QList<std::shared_ptr<Program>> &boardPrograms,
                             const QStringList &enabledNames, const QMap<QString, QStringList> &designFiles,
                             const BspConfiguratorContext &context, BSPConfiguratorMap &designConfigurators,
                             BSPConfiguratorMap &newConfigurators, QueryAPIErrorList &errors)
{
    // Programs are remembered by address, so the second loop skips one only if the tool database
    // and `boardPrograms` share the same Program object.
    QSet<const Program *> attached;
    for (auto it = designFiles.cbegin(); it != designFiles.cend(); ++it) {
        bool priorityMatch = false;
        for (const std::shared_ptr<Program> &program : tools.programsForExtension(it.key(), priorityMatch)) {
            if (!enabledNames.contains(program->shortName))
                continue;
            // This is tested after the enabled check, so several files with one suffix are no
            // error as long as no enabled program opens them.
            if (it.value().size() > 1) {
                errors.append(QueryAPIError(LoggingLevels::ERROR,
                                            QCoreApplication::translate("BSPDataModel",
                                                                        "The BSP contained multiple files named %1.")
                                                .arg(it.value().first())),
                              true);
                // Entries made for earlier suffixes stay in `designConfigurators`, so a false
                // result can come with a partly filled map.
                return false;
            }
            // The list must not be empty; scanBspDesignFiles creates one only when it appends a
            // path.
            const QString &file = it.value().first();
            // The key is the short name, so a program that opens two of the found suffixes ends up
            // with the file of the later one in suffix order.
            designConfigurators.insert(program->shortName,
                                       makeConfiguratorInfo(it.key(), file, program,
                                                            bspConfiguratorMacros(program->openFile, file, context)));
            attached.insert(program.get());
        }
    }

    for (const std::shared_ptr<Program> &program : boardPrograms) {
        if (program->type != QStringLiteral("bsp") || !enabledNames.contains(program->shortName)
            || program->priorityExtensions.isEmpty() || attached.contains(program.get())) {
            continue;
        }
        const QString extension = program->extensions.isEmpty() ? QString() : program->extensions.first();
        // This is the path the new file would get; nothing here checks or creates it.
        const QString file = context.designDir.absoluteFilePath(QStringLiteral("design.") + extension);
        newConfigurators.insert(program->shortName,
                                makeConfiguratorInfo(extension, file, program,
                                                     bspConfiguratorMacros(program->newFile, file, context)));
    }
    return true;
}

std::shared_ptr<ProgramRunner> createBspConfiguratorRunner(const BSPConfiguratorInfo &info,
                                                           ILumivexEnv *environment, QueryAPIErrorList &errors)
{
    // The board's values stand for the configurator's pseudo-variables,
    // built-in ones too, whatever their arguments.
    MacroEvaluator evaluator(environment, nullptr);
    // The values have to be set before the runner is created, because that call receives the
    // evaluator.
    evaluator.setReplacementMacros(info.macros);
    auto runner = info.program->createRunnerWithMacros(ProgramProfile::Open, evaluator, errors, nullptr);
    if (runner)
        runner->runner()->setOutputMode(true, false);
    return runner;
}

std::shared_ptr<BSPConfiguratorInfo> findBspConfigurator(const BSPConfiguratorMap &designConfigurators,
                                                         const BSPConfiguratorMap &newConfigurators,
                                                         const QString &shortName, QueryAPIErrorList &errors)
{
    // value() returns a null pointer for a missing name and inserts nothing, so the lookup can
    // simply fall through to the second map.
    std::shared_ptr<BSPConfiguratorInfo> info = designConfigurators.value(shortName);
    if (!info)
        info = newConfigurators.value(shortName);
    if (!info)
        errors.append(QueryAPIError(LoggingLevels::ERROR,
                                    QCoreApplication::translate("BSPDataModel",
                                                                "There is no configurator with the short name '%1'")
                                        .arg(shortName)),
                      true);
    return info;
}

BspRunRescan rescanAfterConfiguratorRun(const BSPConfiguratorMap &configurators, const std::function<bool()> &search)
{
    // The copy must be taken before the search, which refills the very map `configurators` refers
    // to. It also keeps the old records alive, so a new record cannot land at a freed address and
    // pass for the old one.
    const BSPConfiguratorMap before = configurators;
    BspRunRescan rescan;
    rescan.searchFailed = !search();
    // Two empty maps compare equal, so a board without configurators before and after reports no
    // change. The comparison is made after a failed search too.
    rescan.configuratorsChanged = configurators != before;
    return rescan;
}

void releaseFinishedRunner(QObject *context, std::shared_ptr<ProgramRunner> &runner)
{
    // The lambda does nothing but own the runner: the queued call holds the pointer until the
    // event has been handled.
    QMetaObject::invokeMethod(context, [finished = std::move(runner)] {}, Qt::QueuedConnection);
    // The caller's pointer is null on return, although the runner itself may live on in the queued
    // call.
    runner.reset();
}

void endBspConfiguratorRun(QObject *context, std::shared_ptr<ProgramRunner> &runner, bool success,
                           const BSPConfiguratorMap &designConfigurators, const BspRunEndHooks &hooks)
{
    // The runner pointer is still set while the hooks run, so a hook that tests it sees the run as
    // unfinished.
    hooks.finished(success);
    if (success) {
        const BspRunRescan rescan = rescanAfterConfiguratorRun(designConfigurators, hooks.search);
        // Both hooks can be called for one run, since a search may alter the map before it fails.
        if (rescan.searchFailed)
            hooks.searchFailed();
        if (rescan.configuratorsChanged)
            hooks.configuratorsChanged();
    }
    releaseFinishedRunner(context, runner);
}

} // namespace varentek::lvx::lvxqueryapi
