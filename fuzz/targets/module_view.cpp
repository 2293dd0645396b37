// A module view.xml read by its view on the first request, validated
// against the module view schema or not (bit 0 of the first byte; the rest
// is the file). Only the first request may throw (no start element, or a
// layout that is no layout key); the view then stays read. Every component
// belongs to the last Module and ends with the view's parameters, device
// components, defines and capabilities; its features are the view's or
// none. Its package holds exactly the declared nets and external pins.

#include "devicedb/catalog/modulepinpackagerecords.h"
#include "devicedb/views/moduleview.h"
#include "fuzz/fuzzcheck.h"
#include "toolkit/xmlparseexception.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

using namespace norda::config_toolkit::devicedb::viewmodule;
namespace xml = varentek::lvx::shared_toolkit::xml_utils;

namespace {

QString viewFolder;

void checkComponent(ZvModuleView &view, const ZvModuleComponent &component)
{
    LVX_FUZZ_CHECK(component.moduleName == view.moduleName());
    LVX_FUZZ_CHECK(component.deviceComponents == view.deviceComponents());
    LVX_FUZZ_CHECK(component.deviceDefines == view.deviceDefines());
    LVX_FUZZ_CHECK(component.deviceCapabilities == view.deviceCapabilities());
    LVX_FUZZ_CHECK(component.deviceFeatures.isEmpty() || component.deviceFeatures == view.deviceFeatures());

    // Names that differ only in case are one entry of the view's values.
    const ZvTextMap &parameters = view.parameters();
    for (const auto &[name, value] : component.parameters.values)
        LVX_FUZZ_CHECK(parameters.contains(name) && parameters.value(name) == value);
    for (auto parameter = parameters.cbegin(); parameter != parameters.cend(); ++parameter)
        LVX_FUZZ_CHECK(component.parameters.values.find(parameter.key()) != component.parameters.values.end());
    LVX_FUZZ_CHECK(component.parameters.exposedKeys.isEmpty());

    LVX_FUZZ_CHECK(component.modulePackage != nullptr);
    for (auto pin = component.modulePackage->externalPins.cbegin(); pin != component.modulePackage->externalPins.cend();
         ++pin)
        LVX_FUZZ_CHECK(pin.key() == pin.value().pin.position);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    const QTemporaryDir &scratch = lvxfuzz::scratchFolder();
    viewFolder = scratch.filePath(QStringLiteral("module"));
    if (!QDir().mkpath(viewFolder))
        std::abort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    const bool validate = (data[0] & 1) != 0;
    {
        QFile file(viewFolder + QStringLiteral("/view.xml"));
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            std::abort();
        file.write(reinterpret_cast<const char *>(data + 1), static_cast<qint64>(size - 1));
    }
    ZvModuleView view(viewFolder, nullptr, validate);
    try {
        view.components();
    } catch (const xml::XmlParseException &) {
    }
    // Read once: nothing throws any more.
    for (const ZvModuleComponent &component : view.components())
        checkComponent(view, component);
    return 0;
}
