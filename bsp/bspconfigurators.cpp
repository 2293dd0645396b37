// The configurators of a board's design files and their argument macros.

#include "bsp/bspdatamodel.h"

#include "bsp/bspservices.h"
#include "queryapi/queryapierror.h"
#include "queryapi/tools/itooldb.h"
#include "queryapi/tools/program.h"

#include <QRegularExpression>
#include <QSet>
#include <QVariantMap>

namespace norda::config_toolkit {

using namespace varentek::lvx::lvxqueryapi;

namespace {

std::shared_ptr<BSPConfiguratorInfo> configuratorInfo(const QString &extension, const QString &designFile,
                                                      const std::shared_ptr<const Program> &program,
                                                      const BSPMacroTable &macros)
{
    return std::make_shared<BSPConfiguratorInfo>(BSPConfiguratorInfo{extension, designFile, program, macros});
}

MacroEvaluator::Value plainValue(const QString &text)
{
    return MacroEvaluator::Value{text, {}};
}

// Options and paths that an argument list takes item by item, so that blanks
// in a path never split it and a folder name never becomes an option.
MacroEvaluator::Value listValue(const QStringList &items)
{
    return MacroEvaluator::Value{items.join(QLatin1Char(' ')), items};
}

} // namespace

bool BSPDataModel::collectDesignConfigurators(const QStringList &mpns, const QStringList &allowedNames,
                                              const QMap<QString, QStringList> &designFiles,
                                              BSPConfiguratorMap &designConfigurators,
                                              BSPConfiguratorMap &bspConfigurators)
{
    const std::shared_ptr<IToolDb> tools = bspToolsDatabase();
    if (!tools) {
        // The board's devices and files are still read; only the programs
        // that would edit the design files are unknown.
        m_errors->append(QueryAPIError(LoggingLevels::WARNING,
                                       text("The tools database is not available; no configurator was attached.")));
        return true;
    }

    QSet<const Program *> attached;
    for (auto it = designFiles.cbegin(); it != designFiles.cend(); ++it) {
        bool priorityMatch = false;
        for (const std::shared_ptr<Program> &program : tools->programsForExtension(it.key(), priorityMatch)) {
            if (!allowedNames.contains(program->shortName))
                continue;
            if (it.value().size() > 1) {
                addError(text("The BSP contained multiple files named %1.").arg(it.value().first()));
                return false;
            }
            const QString &file = it.value().first();
            designConfigurators.insert(program->shortName,
                                       configuratorInfo(it.key(), file, program,
                                                        configuratorMacros(program->openFile, file, mpns)));
            attached.insert(program.get());
        }
    }

    for (const std::shared_ptr<Program> &program : tools->allPrograms()) {
        if (program->type != QStringLiteral("bsp") || !allowedNames.contains(program->shortName)
            || program->priorityExtensions.isEmpty() || attached.contains(program.get())) {
            continue;
        }
        const QString extension = program->extensions.isEmpty() ? QString() : program->extensions.first();
        const QString file = m_designDir.absoluteFilePath(QStringLiteral("design.") + extension);
        bspConfigurators.insert(program->shortName,
                                configuratorInfo(extension, file, program,
                                                 configuratorMacros(program->newFile, file, mpns)));
    }
    return true;
}

BSPMacroTable BSPDataModel::configuratorMacros(const QString &argumentText, const QString &defaultDesignFile,
                                               const QStringList &mpns) const
{
    static const QRegularExpression findFilePattern(QStringLiteral("\\$\\$FINDFILE:([^:]*):([^:]*):([^:]*)\\$\\$"));
    static const QRegularExpression extensionPattern(QStringLiteral("\\.([a-zA-Z0-9]+)"));
    static const QRegularExpression cfgArgsPattern(
        QStringLiteral("\\$\\$CFGARGS:([^:]*):([^:]*):([^:]*):([^:]*):([^:]*):([^:]*)\\$\\$"));

    BSPMacroTable macros;
    if (!mpns.isEmpty()) {
        macros.insert(QStringLiteral("DEVICE"), plainValue(mpns.first()));
        macros.insert(QStringLiteral("ADDITIONAL_DEVICES"), plainValue(mpns.mid(1).join(QLatin1Char(','))));
        macros.insert(QStringLiteral("MPN_LIST_OPT"),
                      listValue({QStringLiteral("--check-mpn-list"), mpns.join(QLatin1Char(','))}));
    }
    macros.insert(QStringLiteral("DEVICE_SUPPORT_LIB"), plainValue(m_deviceSupportLibs));
    macros.insert(QStringLiteral("DEVICE_SUPPORT_LIB_OPT"), listValue({QStringLiteral("--library"), m_deviceSupportLibs}));
    macros.insert(QStringLiteral("PROJECT_DIR"), plainValue(m_designDir.absolutePath()));

    QString findFile = defaultDesignFile;
    if (const QRegularExpressionMatch match = findFilePattern.match(argumentText); match.hasMatch()) {
        if (const QRegularExpressionMatch extension = extensionPattern.match(match.captured(1));
            extension.hasMatch()) {
            findFile = m_designDir.absoluteFilePath(QStringLiteral("design.") + extension.captured(1));
        }
    }
    macros.insert(QStringLiteral("FINDFILE"), plainValue(findFile));

    if (const QRegularExpressionMatch match = cfgArgsPattern.match(argumentText); match.hasMatch()) {
        macros.insert(QStringLiteral("CFGARGS"),
                      listValue({match.captured(4), m_designDir.absoluteFilePath(match.captured(2)),
                                 match.captured(5), m_designDir.absoluteFilePath(match.captured(3))}));
    }
    return macros;
}

QString BSPDataModel::chipValue(const QString &kind)
{
    QVariantMap chips;
    if (!m_bspJson.chips(chips))
        return {};
    return chips.value(kind).toString();
}

} // namespace norda::config_toolkit
