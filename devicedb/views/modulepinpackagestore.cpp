/*
 * Builds module pin packages by name, joining a module package file with the device's pins. A
 * request first tries to add a missing package, then answers from the stored map alone, so a new
 * package, an older one and a remembered read failure all leave by the same path.
 */
#include "devicedb/views/modulepinpackagestore.h"

#include "devicedb/catalog/modulepinpackage.h"
#include "devicedb/readers/modulepackagereader.h"
#include "devicedb/readers/pinsreader.h"

namespace norda::config_toolkit::devicedb {

ZvModulePinPackageStore::ZvModulePinPackageStore() = default;
ZvModulePinPackageStore::~ZvModulePinPackageStore() = default;

ZvPartFileState<ZvModulePinPackage>
ZvModulePinPackageStore::request(const QString &packageName, const std::optional<QMap<QString, QString>> &files,
                                 const std::function<const viewhobto::ZvHwPins *()> &pins)
{
    if (!m_packages.contains(packageName) && files && files->contains(packageName)) {
        // Never validated here, whatever the view's flag.
        ZvPartFileResult<viewstudio::ZvHwModulePinPackage> modulePackage =
            readModulePackageFile(files->value(packageName), false);
        if (!modulePackage.hasValue()) {
            m_packages.insert(packageName, modulePackage.status());
        } else {
            // Kept before the package is made, since the package is given only a bare pointer into
            // this model.
            m_files.append(modulePackage.value());
            const viewstudio::ZvHwModulePinPackage *module = modulePackage.value().get();
            if (const viewhobto::ZvHwPins *devicePins = pins()) {
                const auto inner = devicePins->packages.constFind(module->innerPackage);
                if (inner != devicePins->packages.cend()) {
                    m_packages.insert(packageName,
                                      std::make_shared<ZvModulePinPackage>(&inner.value(), devicePins->pads, module));
                }
            }
        }
    }
    ZvPartFileState<ZvModulePinPackage> state;
    const auto stored = m_packages.constFind(packageName);
    // Unlisted covers a name absent from files, null pins and a missing inner package alike; the
    // status then stays at its default success, with no value.
    state.listed = stored != m_packages.cend();
    if (state.listed) {
        state.status = stored->status();
        if (stored->hasValue())
            state.value = stored->value().get();
    }
    return state;
}

} // namespace norda::config_toolkit::devicedb
