// The configurators of a board's design files and their argument macros.

#include "bsp/bspdatamodel.h"

#include "bsp/bspservices.h"
#include "queryapi/queryapierror.h"
#include "queryapi/tools/itooldb.h"
#include "queryapi/tools/program.h"

#include <QVariantMap>

namespace norda::config_toolkit {

using namespace varentek::lvx::lvxqueryapi;

// Fills the caller's maps and leaves the model's own two alone, so the caller decides whether to
// keep the result.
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
        // Both maps stay as they were passed in: a missing tools database is a warning, not a
        // failure.
        return true;
    }
    return collectBspConfigurators(*tools, tools->allPrograms(), allowedNames, designFiles,
                                   {mpns, m_deviceSupportLibs, m_designDir}, designConfigurators, bspConfigurators,
                                   *m_errors);
}

BSPMacroTable BSPDataModel::configuratorMacros(const QString &argumentText, const QString &defaultDesignFile,
                                               const QStringList &mpns) const
{
    // Built from the same three values as the configurator search above, so both work with the
    // same devices, libraries and design folder.
    return bspConfiguratorMacros(argumentText, defaultDesignFile, {mpns, m_deviceSupportLibs, m_designDir});
}

QString BSPDataModel::chipValue(const QString &kind)
{
    QVariantMap chips;
    if (!m_bspJson.chips(chips))
        return {};
    // An unknown kind gives an empty string too, so the result alone does not tell it from chips
    // that could not be read.
    return chips.value(kind).toString();
}

} // namespace norda::config_toolkit
