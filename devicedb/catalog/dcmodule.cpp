/*
 * Answers questions about a module part from its module view, reading the component list and the
 * parameters on first use and keeping them. The visibility, obsolescence and alternative part
 * queries all go through the cached parameters. A module without a view is allowed and behaves as
 * one with no components and no parameters.
 */
#include "devicedb/catalog/dcmodule.h"

#include "devicedb/views/moduleview.h"

#include <utility>

namespace norda::config_toolkit::devicedb {

ZvDcModule::ZvDcModule(QString name, const QDir &dir, viewmodule::ZvModuleView *moduleView)
    : ZvDcPart(std::move(name), dir)
    , m_moduleView(moduleView)
{}

ZvDcModule::~ZvDcModule() = default;

QList<viewmodule::ZvModuleComponent> ZvDcModule::referencedDevices() const
{
    // The null pointer marks a list not yet fetched, so an empty list is cached too.
    if (!m_referencedDevices) {
        m_referencedDevices = std::make_unique<QList<viewmodule::ZvModuleComponent>>(
            m_moduleView ? m_moduleView->components() : QList<viewmodule::ZvModuleComponent>());
    }
    return *m_referencedDevices;
}

const ZvDcParameters &ZvDcModule::parameters() const
{
    if (!m_parameters) {
        ZvDcParameters parameters;
        if (m_moduleView) {
            const viewmodule::ZvTextMap &section = m_moduleView->parameters();
            for (auto it = section.cbegin(); it != section.cend(); ++it)
                parameters.values.emplace(it.key(), it.value());
        }
        m_parameters = std::move(parameters);
    }
    return *m_parameters;
}

bool ZvDcModule::isVisible() const
{
    // Without a view the module is hidden outright; empty parameters are not left to decide it.
    return m_moduleView && partIsVisible(parameters().values);
}

bool ZvDcModule::isObsolete() const
{
    return partIsObsolete(parameters().values);
}

QString ZvDcModule::nextBestAlternativePart() const
{
    return partNextBestAlternative(parameters().values);
}

} // namespace norda::config_toolkit::devicedb
