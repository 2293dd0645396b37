/*
 * Sets up a configuration file manager with fixed answers, whose file was last saved by 3.9.2
 * while the current version is 4.1.0.
 */
#include "tools/widgetshots/sceneconfigmanager.h"

namespace lvx::widgetshots {

using namespace norda::config_toolkit;

SceneConfigManager::SceneConfigManager(QObject* parent, ZvConfigurationBase* configuration)
    : ZvConfigFileManagerBase(parent)
    , saveResult()
    , lastSaved{QStringLiteral("lvx-tools-3.9"), QStringLiteral("Pin Configurator"), ZvVersion{3, 9, 2, -1}}
    , m_configuration(configuration ? configuration : new ZvConfigurationBase(0, 0, 0, nullptr, 0))
{
    // Ownership passes to this manager, also for a configuration that came in with another parent.
    m_configuration->setParent(this);
}

ZvLastSavedWithInfo SceneConfigManager::currentSavedWithInfo() const
{
    return {QStringLiteral("lvx-tools-4.1"), QStringLiteral("Pin Configurator"), ZvVersion{4, 1, 0, -1}};
}

} // namespace lvx::widgetshots
