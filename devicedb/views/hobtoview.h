#pragma once

#include "devicedb/views/modulepinpackagestore.h"
#include "devicedb/views/partslot.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

#include "devicedb/readers/outsidexmlreaderfwd.h"

namespace varentek::lvx::shared_toolkit::xml_utils {
class XmlSchemaSet;
}

namespace norda::config_toolkit::devicedb {

class ZvPinPackage;
class ZvModulePinPackage;

namespace viewstudio {
struct ZvHwModulePinPackage;
}

namespace viewhobto {

struct ZvHwAmuxBus;
struct ZvHwClocks;
struct ZvHwFeatures;
struct ZvHwInterrupts;
struct ZvHwIpBlocks;
struct ZvHwPins;
struct ZvHwTriggers;
struct ZvHwUdbArray;

namespace memory {
class ZvHwMemories;
struct ZvHwMpcs;
} // namespace memory

// One Core element of a hobto view.xml.
struct ZvHobtoCore
{
    QString type;
    int count = 0;
    QString displayName;
    QString define;
    std::optional<int> defaultIndex;

    friend bool operator==(const ZvHobtoCore &, const ZvHobtoCore &) = default;
};

// What a hobto view.xml gives; each member absent until it names it.
struct ZvHobtoViewFiles
{
    std::optional<QString> clocksFile;
    std::optional<QString> dsisFile;
    std::optional<QString> interruptsFile;
    std::optional<QString> ipsFile;
    std::optional<QString> memoriesFile;
    std::optional<QString> pinsFile;
    // Module package name -> module package file.
    std::optional<QMap<QString, QString>> moduleFiles;
    std::optional<QString> triggersFile;
    std::optional<QString> amuxBusFile;
    std::optional<QString> featuresFile;
    std::optional<QList<ZvHobtoCore>> cores;
    std::optional<QString> mpcFile;
    std::optional<QStringList> customDataFiles;
};

// The define of a core type that names none: "CM0P" for "CortexM0p..." and
// so on (prefixes ignoring case, longer ones first); the type itself when no
// prefix fits.
QString defaultCoreDefine(const QString &type);

// ":/dtd/zvhobtoviewdie_v<version>.xsd" (1 to 3) and ":/dtd/zvhobtoview_v1.xsd".
QString hobtoViewDieSchemaPath(int version);
const QString &hobtoViewSchemaPath();
// The three die schemas and the view schema; main thread only.
varentek::lvx::shared_toolkit::xml_utils::XmlSchemaSet &hobtoViewSchemaSet();

// The hardware description of one hobto view folder: its cores and the part
// files its view.xml names, each loaded on first request. view.xml is read
// once, on the first request of anything it gives; a view.xml with no start
// element makes that first request throw XmlParseException, and the view
// stays read with every member absent.
class ZvHobtoView
{
public:
    ZvHobtoView(QString viewFolder, ZvHobtoView *parent, bool validate);
    // A view whose contents are given: it never reads a view.xml.
    ZvHobtoView(QString viewFolder, ZvHobtoView *parent, bool validate, ZvHobtoViewFiles files);
    ZvHobtoView(const ZvHobtoView &) = delete;
    ZvHobtoView &operator=(const ZvHobtoView &) = delete;
    ~ZvHobtoView();

    const QString &viewFolder() const { return m_viewFolder; }
    ZvHobtoView *parentView() const { return m_parent; }

    const std::optional<QString> &clocksFile();
    const std::optional<QString> &dsisFile();
    const std::optional<QString> &interruptsFile();
    const std::optional<QString> &ipsFile();
    const std::optional<QString> &memoriesFile();
    const std::optional<QString> &mpcFile();
    const std::optional<QString> &pinsFile();
    const std::optional<QString> &triggersFile();
    const std::optional<QString> &amuxBusFile();
    const std::optional<QString> &featuresFile();
    const std::optional<QMap<QString, QString>> &moduleFiles();
    const std::optional<QList<ZvHobtoCore>> &cores();
    const std::optional<QStringList> &customDataFiles();

    ZvPartFileState<ZvHwClocks> clocks();
    ZvPartFileState<ZvHwUdbArray> udbArray();
    ZvPartFileState<ZvHwInterrupts> interrupts();
    ZvPartFileState<ZvHwIpBlocks> ipBlocks();
    ZvPartFileState<memory::ZvHwMemories> memories();
    ZvPartFileState<memory::ZvHwMpcs> mpcs();
    ZvPartFileState<ZvHwPins> pins();
    ZvPartFileState<ZvHwTriggers> triggers();
    ZvPartFileState<ZvHwAmuxBus> amuxBus();
    ZvPartFileState<ZvHwFeatures> features();

    // The IP blocks read anew, for a caller that changes them; the slot is
    // left alone. The read's failure, or no value when no file is named.
    ZvPartFileResult<ZvHwIpBlocks> freshIpBlocks();

    // The pin package of that name: of the Pins part's packages, or with
    // isModule of the module package file a Module element names. Kept once
    // made; a module package file that fails is answered with its failure.
    ZvPartFileState<ZvPinPackage> pinPackages(bool isModule, const QString &packageName);

private:
    void load();
    void readFiles(OutsideXmlReader &reader);
    ZvPartFileState<ZvPinPackage> plainPinPackage(const QString &packageName);
    ZvPartFileState<ZvPinPackage> modulePinPackage(const QString &packageName);
    template<typename Model>
    ZvPartFileState<Model> requestViewXml(ZvPartSlot<Model> &slot, const std::optional<QString> &path)
    {
        return requestViewXmlSlot(slot, [this] { load(); }, path, m_validate);
    }

    QString m_viewFolder;
    ZvHobtoView *m_parent;
    bool m_validate;
    bool m_loaded = false;

    ZvHobtoViewFiles m_files;

    ZvPartSlot<ZvHwClocks> m_clocks;
    ZvPartSlot<ZvHwUdbArray> m_udbArray;
    ZvPartSlot<ZvHwInterrupts> m_interrupts;
    ZvPartSlot<ZvHwIpBlocks> m_ipBlocks;
    ZvPartSlot<memory::ZvHwMemories> m_memories;
    ZvPartSlot<memory::ZvHwMpcs> m_mpcs;
    ZvPartSlot<ZvHwPins> m_pins;
    ZvModulePinPackageStore m_modulePinPackages;
    QMap<QString, std::shared_ptr<ZvPinPackage>> m_plainPinPackages;
    ZvPartSlot<ZvHwTriggers> m_triggers;
    ZvPartSlot<ZvHwAmuxBus> m_amuxBus;
    ZvPartSlot<ZvHwFeatures> m_features;
};

// The part's hobto view (the newest "hobto" or "hobto_<version>" folder up
// to version 4 that holds a view.xml), or null.
std::unique_ptr<ZvHobtoView> makeHobtoView(const QString &partFolder, ZvHobtoView *parent, bool validate);

} // namespace viewhobto

} // namespace norda::config_toolkit::devicedb
