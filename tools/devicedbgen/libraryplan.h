#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <utility>

namespace norda::devicedbgen {

using NamedValues = QList<std::pair<QString, QString>>;

// How the library tells the catalog where its parts are.
enum class IndexForm { InfoXml, DevicedbIndex };
// "devices/" and "modules/", or "udd_<version>/devices".
enum class FolderLayout { DevicesAndModules, Udd };

struct DeviceSpec
{
    QString name;
    NamedValues parameters;
    QStringList types;
    QStringList provides;
    QStringList requiredKeys;
    QList<QStringList> oneOfGroups;
    // Documentation links as (text, URL).
    NamedValues links;
};

// A family folder: studio and hobto views that name one part file of every
// format, and the devices below it.
struct FamilySpec
{
    QString name;
    QString die;
    QList<DeviceSpec> devices;
};

struct ModuleSpec
{
    QString name;
    // (component name, part number of its device).
    NamedValues components;
};

struct MemorySpec
{
    QString name;
    QString altname;
};

struct LibrarySpec
{
    QString name = QStringLiteral("nordalib");
    IndexForm indexForm = IndexForm::InfoXml;
    FolderLayout layout = FolderLayout::DevicesAndModules;
    // Share of the part files, 0 to 1, written packed with the toolkit key.
    double packedShare = 0.0;
    quint32 seed = 1;
    // A second library whose supplemental folder overlays the first device.
    bool supplemental = false;
    // Families take turns at the newest format versions and the two sets of
    // the other versions the readers accept, memories at the two versions of
    // theirs; every family's devices sit in a die folder.
    bool olderForms = false;
    QList<FamilySpec> families;
    QList<ModuleSpec> modules;
    QList<MemorySpec> memories;
};

struct GeneratorOptions
{
    // Devices in all; modules and memories come on top, one per twenty
    // devices (at least one each).
    int parts = 20;
    int families = 2;
    IndexForm indexForm = IndexForm::InfoXml;
    FolderLayout layout = FolderLayout::DevicesAndModules;
    double packedShare = 0.0;
    quint32 seed = 1;
    bool supplemental = false;
    // At least three families and two memories then, so that every format
    // version is written; three parts at least, so that each is read.
    bool olderForms = false;
};

// The name of the first option out of its range ("parts", "families",
// "packed-share"), or empty when all are valid: counts below 1 and shares
// outside 0 to 1 describe no library, and the older forms need three parts,
// one below each set of format versions.
QString invalidGeneratorOption(const GeneratorOptions &options);

// Invented content, the same for the same options; the options are valid.
LibrarySpec planLibrary(const GeneratorOptions &options);

// Two MCUs, a hidden MCU on a module package, a module of an MCU and a
// radio, companions with requirements and one-of groups, documentation
// links, one memory; written in the index form, layout, packing, seed and
// overlay the options give (their counts and older forms do not apply).
LibrarySpec smallPresetLibrary(const GeneratorOptions &form = {});

// A chain of modules "<prefix>0" to "<prefix><length - 1>", each one's only
// component ("<module>/c") the next module and the last one's the part.
QList<ModuleSpec> moduleChain(const QString &prefix, int length, const QString &partNumber);

} // namespace norda::devicedbgen
