#include "tools/devicedbgen/libraryplan.h"

#include <algorithm>
#include <random>

namespace norda::devicedbgen {

namespace {

// The newest forms and the two sets of older ones, a family each.
constexpr int olderFormFamilies = 3;

// Raw engine output only: the standard distributions differ between
// library implementations, the engine does not.
class Dice
{
public:
    explicit Dice(quint32 seed)
        : m_engine(seed)
    {}
    int roll(int sides) { return int(m_engine() % quint32(sides)); }

private:
    std::mt19937 m_engine;
};

QString numbered(const char *format, int number, int width)
{
    return QString::fromLatin1(format).arg(number, width, 10, QLatin1Char('0'));
}

// The module package every family's hobto view names, in place of a plain one.
void useModulePackage(DeviceSpec &device)
{
    for (auto &[name, value] : device.parameters) {
        if (name == QLatin1String("Package"))
            value = QStringLiteral("NRMOD24");
    }
    device.parameters.append({QStringLiteral("Module"), QStringLiteral("TRUE")});
}

// The options that shape how a library is written rather than what it holds.
void applyLibraryForm(LibrarySpec &spec, const GeneratorOptions &options)
{
    spec.indexForm = options.indexForm;
    spec.layout = options.layout;
    spec.packedShare = std::clamp(options.packedShare, 0.0, 1.0);
    spec.seed = options.seed;
    spec.supplemental = options.supplemental;
}

} // namespace

QString invalidGeneratorOption(const GeneratorOptions &options)
{
    // A family of older forms without a device is written but never read.
    if (options.parts < 1 || (options.olderForms && options.parts < olderFormFamilies))
        return QStringLiteral("parts");
    if (options.families < 1)
        return QStringLiteral("families");
    // Written so that NaN fails too.
    if (!(options.packedShare >= 0.0 && options.packedShare <= 1.0))
        return QStringLiteral("packed-share");
    return {};
}

LibrarySpec planLibrary(const GeneratorOptions &options)
{
    LibrarySpec spec;
    applyLibraryForm(spec, options);
    spec.olderForms = options.olderForms;

    Dice dice(options.seed);
    static const char *const availabilities[] = {"Production", "Production", "Production", "Preview", "Hidden"};
    static const char *const packages[] = {"QFN40", "QFN40", "BGA124"};
    // The older forms come in three sets, one family each, and the memory
    // description in two versions, one memory each.
    const int familyCount = std::max(options.olderForms ? olderFormFamilies : 1, options.families);
    const int partCount = std::max(1, options.parts);
    for (int f = 0; f < familyCount; ++f) {
        FamilySpec family;
        family.name = numbered("NR%1", f, 2);
        family.die = numbered("nrdie%1", f % 4, 1);
        spec.families.append(family);
    }
    for (int p = 0; p < partCount; ++p) {
        FamilySpec &family = spec.families[p % familyCount];
        DeviceSpec device;
        device.name = family.name + numbered("-%1", p, 4);
        device.parameters = {{QStringLiteral("PartAvailability"), QString::fromLatin1(availabilities[dice.roll(5)])},
                             {QStringLiteral("Package"), QString::fromLatin1(packages[dice.roll(3)])},
                             {QStringLiteral("Die"), family.die}};
        // Every tenth device sits on the family's module package.
        if (p % 10 == 9)
            useModulePackage(device);
        device.types = {QStringLiteral("mcu")};
        device.provides = {QStringLiteral("uart"), QStringLiteral("spi")};
        family.devices.append(device);
    }
    const int extras = std::max(1, partCount / 20);
    const int memories = std::max(options.olderForms ? 2 : 1, extras);
    for (int m = 0; m < memories; ++m)
        spec.memories.append({numbered("NRQ%1", m, 3), numbered("NRQ%1-ALT", m, 3)});
    for (int m = 0; m < extras; ++m) {
        ModuleSpec module;
        module.name = numbered("NRM%1", m, 3);
        const DeviceSpec &main = spec.families[m % familyCount].devices.first();
        module.components.append({module.name + QStringLiteral("/cpu"), main.name});
        // Every other module carries a second device.
        if (m % 2 == 1) {
            const FamilySpec &other = spec.families[(m + 1) % familyCount];
            module.components.append({module.name + QStringLiteral("/aux"), other.devices.last().name});
        }
        spec.modules.append(module);
    }
    return spec;
}

LibrarySpec smallPresetLibrary(const GeneratorOptions &form)
{
    LibrarySpec spec;
    applyLibraryForm(spec, form);
    spec.name = QStringLiteral("nordasample");
    const NamedValues production = {{QStringLiteral("PartAvailability"), QStringLiteral("Production")},
                                    {QStringLiteral("Package"), QStringLiteral("QFN40")},
                                    {QStringLiteral("Die"), QStringLiteral("nrdie0")}};
    const NamedValues links = {{QStringLiteral("Datasheet"), QStringLiteral("https://docs.example.org/nr10/datasheet")},
                               {QStringLiteral("Reference manual"), QStringLiteral("https://docs.example.org/nr10/rm")}};

    FamilySpec mcus{QStringLiteral("NR10"), QStringLiteral("nrdie0"), {}};
    for (const char *name : {"NR10-0100", "NR10-0200"}) {
        mcus.devices.append(DeviceSpec{QString::fromLatin1(name), production, {QStringLiteral("mcu")},
                                       {QStringLiteral("uart"), QStringLiteral("spi"), QStringLiteral("ble-host")},
                                       {}, {}, links});
    }
    // On the module package; hidden, so that the lists of parts to choose from
    // stay those of the sample.
    DeviceSpec onModule{QStringLiteral("NR10-M24"), production, {QStringLiteral("mcu")}, {}, {}, {}, {}};
    onModule.parameters.first().second = QStringLiteral("Hidden");
    useModulePackage(onModule);
    mcus.devices.append(onModule);
    FamilySpec companions{QStringLiteral("NR20"), QStringLiteral("nrdie1"), {}};
    // Needs a UART and one of SPI or SDIO: a companion of both MCUs.
    companions.devices.append(DeviceSpec{QStringLiteral("NR20-RADIO"), production,
                                         {QStringLiteral("companion-connectivity")}, {}, {QStringLiteral("uart")},
                                         {{QStringLiteral("spi"), QStringLiteral("sdio")}}, {}});
    // Needs a host interface no MCU provides.
    companions.devices.append(DeviceSpec{QStringLiteral("NR20-SENSOR"), production,
                                         {QStringLiteral("companion-connectivity")}, {}, {QStringLiteral("i3c")}, {},
                                         {}});
    spec.families = {mcus, companions};
    spec.modules = {ModuleSpec{QStringLiteral("NRM-100"),
                               {{QStringLiteral("NRM-100/cpu"), QStringLiteral("NR10-0100")},
                                {QStringLiteral("NRM-100/radio"), QStringLiteral("NR20-RADIO")}}}};
    spec.memories = {MemorySpec{QStringLiteral("NRQ-64M"), QStringLiteral("NRQ64")}};
    return spec;
}

QList<ModuleSpec> moduleChain(const QString &prefix, int length, const QString &partNumber)
{
    QList<ModuleSpec> chain;
    chain.reserve(length);
    for (int i = 0; i < length; ++i) {
        const QString name = prefix + QString::number(i);
        const QString next = i + 1 < length ? prefix + QString::number(i + 1) : partNumber;
        chain.append(ModuleSpec{name, {{name + QStringLiteral("/c"), next}}});
    }
    return chain;
}

} // namespace norda::devicedbgen
