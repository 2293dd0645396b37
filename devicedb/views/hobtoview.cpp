/*
 * Gives the hardware description of one view folder piece by piece, on demand. load parses
 * view.xml and leaves file paths, cores and custom data in m_files; each part accessor then pairs
 * one of those paths with a slot that was given its reader function in the constructor. Plain pin
 * packages are built from the parsed pins, module ones from the files that Module elements name.
 * Whatever needs m_files has to go through load first, either by a file accessor or by
 * requestViewXml.
 */
#include "devicedb/views/hobtoview.h"
#include "devicedb/views/viewxmlfile.h"

#include "devicedb/catalog/modulepinpackage.h"
#include "devicedb/catalog/pinpackage.h"
#include "devicedb/readers/amuxbusreader.h"
#include "devicedb/readers/clocklayoutreader.h"
#include "devicedb/readers/dsilayoutreader.h"
#include "devicedb/readers/featuresreader.h"
#include "devicedb/readers/interruptsreader.h"
#include "devicedb/readers/ipblocksreader.h"
#include "devicedb/readers/memoryprotectionreader.h"
#include "devicedb/readers/pinsreader.h"
#include "devicedb/readers/triggerlayoutreader.h"
#include "devicedb/readers/viewfolder.h"
#include "devicedb/views/memories.h"
#include "devicedb/views/viewkinds.h"
#include "queryapi/outsidexmlreader.h"
#include "toolkit/logcategories.h"
#include "toolkit/xmlschemaset.h"
#include "toolkit/xmlutils.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QXmlStreamReader>

#include <utility>

namespace norda::config_toolkit::devicedb::viewhobto {

namespace {

namespace toolkit = varentek::lvx::shared_toolkit;
namespace queryapi = varentek::lvx::lvxqueryapi;

#define LVX_HOBTO_DEBUG() qCDebug(toolkit::loggingCategoryDevelopment()).noquote()

// The cores of one Cores element, in document order.
QList<ZvHobtoCore> readHobtoCores(OutsideXmlReader &reader)
{
    QList<ZvHobtoCore> cores;
    while (reader.readNextStartElement()) {
        if (reader.name() != u"Core") {
            reader.skipCurrentElement();
            continue;
        }
        const QXmlStreamAttributes attributes = reader.attributes();
        ZvHobtoCore core;
        core.type = attributes.value(QLatin1String("type")).toString();
        // A missing or non-numeric count gives 0.
        core.count = attributes.value(QLatin1String("count")).toInt(nullptr, 10);
        // The type stands in when the attribute is missing; one that is present but empty stays
        // empty. The define below follows the same rule.
        core.displayName = attributes.hasAttribute(QLatin1String("displayName"))
            ? attributes.value(QLatin1String("displayName")).toString()
            : core.type;
        core.define = attributes.hasAttribute(QLatin1String("define"))
            ? attributes.value(QLatin1String("define")).toString()
            : defaultCoreDefine(core.type);
        // Left unset without the attribute, so that no default index can be told from index 0.
        if (attributes.hasAttribute(QLatin1String("default-index")))
            core.defaultIndex = attributes.value(QLatin1String("default-index")).toInt(nullptr, 10);
        cores.append(core);
        reader.skipCurrentElement();
    }
    return cores;
}

// The member a file element of that name sets, or null.
std::optional<QString> *fileMember(ZvHobtoViewFiles &files, QStringView element)
{
    // Pairs element names with pointers to members, so one lookup serves all the elements that
    // name a single file. Cores, Module and CustomData are not in the table because readFiles
    // collects them into containers.
    const std::pair<const char16_t *, std::optional<QString> ZvHobtoViewFiles::*> fileElements[] = {
        {u"Clocks", &ZvHobtoViewFiles::clocksFile},     {u"DSIs", &ZvHobtoViewFiles::dsisFile},
        {u"Interrupts", &ZvHobtoViewFiles::interruptsFile}, {u"IPs", &ZvHobtoViewFiles::ipsFile},
        {u"Memories", &ZvHobtoViewFiles::memoriesFile}, {u"Pins", &ZvHobtoViewFiles::pinsFile},
        {u"Triggers", &ZvHobtoViewFiles::triggersFile}, {u"AmuxBus", &ZvHobtoViewFiles::amuxBusFile},
        {u"Features", &ZvHobtoViewFiles::featuresFile}, {u"Mpc", &ZvHobtoViewFiles::mpcFile},
    };
    for (const auto &[name, member] : fileElements) {
        if (element == QStringView(name))
            return &(files.*member);
    }
    // Null sends readFiles on to its Module and CustomData branches.
    return nullptr;
}

} // namespace

QString defaultCoreDefine(const QString &type)
{
    // In this order: a longer prefix before the shorter one it starts with.
    static const std::pair<const char *, const char *> prefixes[] = {
        {"CortexM0p", "CM0P"}, {"CortexM0", "CM0"}, {"CortexM23", "CM23"}, {"CortexM33", "CM33"},
        {"CortexM3", "CM3"},   {"CortexM55", "CM55"}, {"CortexM4", "CM4"}, {"CortexM7", "CM7"},
    };
    // The first match wins. "CortexM33" passes the M0p, M0 and M23 entries and gives "CM33"; were
    // "CortexM3" tried earlier, it would give "CM3". In the same way "cortexm0plus" gives "CM0P"
    // and not "CM0".
    for (const auto &[prefix, define] : prefixes) {
        if (type.startsWith(QLatin1String(prefix), Qt::CaseInsensitive))
            return QString::fromLatin1(define);
    }
    return type;
}

QString hobtoViewDieSchemaPath(int version)
{
    // The number goes in unchecked; hobtoViewSchemaSet asks for 1, 2 and 3.
    return QStringLiteral(":/dtd/zvhobtoviewdie_v%1.xsd").arg(version);
}

const QString &hobtoViewSchemaPath()
{
    static const QString path = QStringLiteral(":/dtd/zvhobtoview_v1.xsd");
    return path;
}

toolkit::xml_utils::XmlSchemaSet &hobtoViewSchemaSet()
{
    toolkit::xml_utils::XmlSchemaSet &set = partFileSchemaSet(
        {hobtoViewDieSchemaPath(1), hobtoViewDieSchemaPath(2), hobtoViewDieSchemaPath(3), hobtoViewSchemaPath()});
    // The same limits that load gives its own budget, so a change here should be matched there.
    set.setDocumentLimits(queryapi::OutsideDocumentLimits::deviceView());
    return set;
}

// Ties each slot to the function that reads its part. view.xml is not read here but waits for the
// first request.
ZvHobtoView::ZvHobtoView(QString viewFolder, ZvHobtoView *parent, bool validate)
    : m_viewFolder(std::move(viewFolder))
    , m_parent(parent)
    , m_validate(validate)
    , m_clocks(readClockLayoutFile)
    , m_udbArray(readDsiLayoutFile)
    , m_interrupts(readInterruptLayoutFile)
    , m_ipBlocks(readIpBlocksFile)
    , m_memories(memory::readMemoriesFile)
    , m_mpcs(readMemoryProtectionFile)
    , m_pins(readPinsFile)
    , m_triggers(readTriggerLayoutFile)
    , m_amuxBus(readAmuxBusFile)
    , m_features(readDeviceFeaturesFile)
{}

ZvHobtoView::ZvHobtoView(QString viewFolder, ZvHobtoView *parent, bool validate, ZvHobtoViewFiles files)
    : ZvHobtoView(std::move(viewFolder), parent, validate)
{
    m_files = std::move(files);
    // Makes load return at once, so the given files are not mixed with those of a view.xml in the
    // folder.
    m_loaded = true;
}

// Defaulted here and not in the header, which only forward-declares the models that the slots
// hold.
ZvHobtoView::~ZvHobtoView() = default;

void ZvHobtoView::load()
{
    if (m_loaded)
        return;
    // Before anything can fail: view.xml is read once, whatever comes of it.
    m_loaded = true;

    const std::unique_ptr<QFile> file = openViewXmlFile(m_viewFolder, QStringLiteral("hobto"), hobtoViewSchemaSet(), m_validate);
    // Without a file, m_files stays as constructed, with each member absent.
    if (!file)
        return;
    const QString path = file->fileName();

    // The budget and the file are declared before the reader that uses them, so they are destroyed
    // after it.
    queryapi::OutsideDocumentBudget budget(path, queryapi::OutsideDocumentLimits::deviceView());
    OutsideXmlReader reader(file.get(), budget);
    if (reader.readNextStartElement()) {
        // Either root name is accepted, and its children are read in the same way.
        if (reader.name() == u"View" || reader.name() == u"Files")
            readFiles(reader);
        else
            raiseUnrecognizedElement(reader);
    }
    // A document refused as outside input gives nothing; what came before
    // any other error is kept.
    if (reader.refused())
        m_files = {};
    // The failure goes no further than the debug log: load returns nothing, so callers see just
    // the members that were or were not set.
    if (reader.hasError())
        LVX_HOBTO_DEBUG() << partFileStreamFailure(path, reader).message();
}

void ZvHobtoView::readFiles(OutsideXmlReader &reader)
{
    const QDir folder(m_viewFolder);
    while (reader.readNextStartElement()) {
        const QStringView name = reader.name();
        const QXmlStreamAttributes attributes = reader.attributes();
        if (name == u"Cores") {
            // A second Cores element replaces the list of the first.
            m_files.cores = readHobtoCores(reader);
            // The cores reader has already consumed this element to its end. Going on to the skip
            // at the bottom would skip the rest of the parent and lose the elements that follow.
            continue;
        }
        // With the folder /p/hobto, file="pins" becomes /p/hobto/pins.zvdata. A repeated element
        // overwrites the earlier path, the opposite of the rule for Module.
        if (std::optional<QString> *member = fileMember(m_files, name)) {
            *member = folder.filePath(attributes.value(QLatin1String("file")).toString() + QLatin1String(".zvdata"));
        } else if (name == u"Module") {
            // Created on the first Module, so a view.xml without one leaves the map absent and not
            // empty.
            if (!m_files.moduleFiles)
                m_files.moduleFiles.emplace();
            // The first Module of a name stays.
            const QString moduleName = attributes.value(QLatin1String("name")).toString();
            if (!m_files.moduleFiles->contains(moduleName)) {
                // The file name is used whole here, with no extension added.
                m_files.moduleFiles->insert(moduleName,
                                            folder.filePath(attributes.value(QLatin1String("file")).toString()));
            }
        } else if (name == u"CustomData") {
            const QString location = attributes.value(QLatin1String("location")).toString();
            // An element without a location adds nothing and does not create the list.
            if (!location.isEmpty()) {
                if (!m_files.customDataFiles)
                    m_files.customDataFiles.emplace();
                // Locations are kept in document order, repeats included, and made absolute even
                // when the view folder is relative.
                m_files.customDataFiles->append(folder.absoluteFilePath(location));
            }
        }
        reader.skipCurrentElement();
    }
}

// decltype takes the return type from the struct member, so one macro serves strings, maps and
// lists. The reference points into m_files, which nothing changes once load has run, so it holds
// as long as the view does.
#define LVX_HOBTO_MEMBER(accessor, member)                                                                             \
    const decltype(ZvHobtoViewFiles::member) &ZvHobtoView::accessor()                                                  \
    {                                                                                                                  \
        load();                                                                                                        \
        return m_files.member;                                                                                         \
    }

LVX_HOBTO_MEMBER(clocksFile, clocksFile)
LVX_HOBTO_MEMBER(dsisFile, dsisFile)
LVX_HOBTO_MEMBER(interruptsFile, interruptsFile)
LVX_HOBTO_MEMBER(ipsFile, ipsFile)
LVX_HOBTO_MEMBER(memoriesFile, memoriesFile)
LVX_HOBTO_MEMBER(mpcFile, mpcFile)
LVX_HOBTO_MEMBER(pinsFile, pinsFile)
LVX_HOBTO_MEMBER(triggersFile, triggersFile)
LVX_HOBTO_MEMBER(amuxBusFile, amuxBusFile)
LVX_HOBTO_MEMBER(featuresFile, featuresFile)
LVX_HOBTO_MEMBER(moduleFiles, moduleFiles)
LVX_HOBTO_MEMBER(cores, cores)
LVX_HOBTO_MEMBER(customDataFiles, customDataFiles)

#undef LVX_HOBTO_MEMBER

ZvPartFileState<ZvHwClocks> ZvHobtoView::clocks()
{
    // The path is passed as a reference to the member, since it may still be unset at this point:
    // load goes along as a callback, and a copy taken now would miss what it fills in. The other
    // part accessors below work the same way.
    return requestViewXml(m_clocks, m_files.clocksFile);
}

ZvPartFileState<ZvHwUdbArray> ZvHobtoView::udbArray()
{
    // This part comes from the file that the DSIs element names.
    return requestViewXml(m_udbArray, m_files.dsisFile);
}

ZvPartFileState<ZvHwInterrupts> ZvHobtoView::interrupts()
{
    return requestViewXml(m_interrupts, m_files.interruptsFile);
}

ZvPartFileState<ZvHwIpBlocks> ZvHobtoView::ipBlocks()
{
    return requestViewXml(m_ipBlocks, m_files.ipsFile);
}

ZvPartFileState<memory::ZvHwMemories> ZvHobtoView::memories()
{
    return requestViewXml(m_memories, m_files.memoriesFile);
}

ZvPartFileState<memory::ZvHwMpcs> ZvHobtoView::mpcs()
{
    return requestViewXml(m_mpcs, m_files.mpcFile);
}

ZvPartFileState<ZvHwPins> ZvHobtoView::pins()
{
    return requestViewXml(m_pins, m_files.pinsFile);
}

ZvPartFileState<ZvHwTriggers> ZvHobtoView::triggers()
{
    return requestViewXml(m_triggers, m_files.triggersFile);
}

ZvPartFileState<ZvHwAmuxBus> ZvHobtoView::amuxBus()
{
    return requestViewXml(m_amuxBus, m_files.amuxBusFile);
}

ZvPartFileState<ZvHwFeatures> ZvHobtoView::features()
{
    return requestViewXml(m_features, m_files.featuresFile);
}

ZvPartFileResult<ZvHwIpBlocks> ZvHobtoView::freshIpBlocks()
{
    // This call goes round requestViewXml, so the path is taken from ipsFile(), which runs load
    // first; m_files.ipsFile could still be unset.
    return m_ipBlocks.reload(ipsFile(), m_validate);
}

ZvPartFileState<ZvPinPackage> ZvHobtoView::pinPackages(bool isModule, const QString &packageName)
{
    // Plain and module packages are kept in separate stores, so one name can stand for a package
    // of each kind.
    return isModule ? modulePinPackage(packageName) : plainPinPackage(packageName);
}

ZvPartFileState<ZvPinPackage> ZvHobtoView::plainPinPackage(const QString &packageName)
{
    // Just the packages that were found are stored; an unknown name is looked up again on each
    // call.
    if (!m_plainPinPackages.contains(packageName)) {
        const ZvPartFileState<ZvHwPins> pinsState = pins();
        // When the pins are not named, failed to read or have no value, the package ends up as not
        // listed, and the status of the pins is not passed on.
        if (pinsState.listed && pinsState.status.isSuccess() && pinsState.value) {
            const auto package = pinsState.value->packages.constFind(packageName);
            // The package is given the address of the entry inside the pins model, not a copy, so
            // code that replaces or edits that model has to consider the packages already made
            // from it.
            if (package != pinsState.value->packages.cend())
                m_plainPinPackages.insert(packageName,
                                          std::make_shared<ZvPinPackage>(&package.value(), pinsState.value->pads));
        }
    }
    ZvPartFileState<ZvPinPackage> state;
    const auto stored = m_plainPinPackages.constFind(packageName);
    state.listed = stored != m_plainPinPackages.cend();
    // The caller gets a plain pointer. The map keeps ownership and drops no entry, so the pointer
    // is good for the life of the view.
    if (state.listed)
        state.value = stored.value().get();
    return state;
}

ZvPartFileState<ZvPinPackage> ZvHobtoView::modulePinPackage(const QString &packageName)
{
    // moduleFiles() runs load before the store sees the map. The pins go in as a callback, so they
    // are requested when the store calls it and not before.
    const ZvPartFileState<ZvModulePinPackage> state =
        m_modulePinPackages.request(packageName, moduleFiles(), [this]() -> const ZvHwPins * {
            const ZvPartFileState<ZvHwPins> pinsState = pins();
            return pinsState.listed ? pinsState.value : nullptr;
        });
    // Built field by field because the two states are different types; the value converts from a
    // module package pointer to one of its base class.
    return {state.listed, state.status, state.value};
}

std::unique_ptr<ZvHobtoView> makeHobtoView(const QString &partFolder, ZvHobtoView *parent, bool validate)
{
    const std::optional<QString> folder = findKindViewFolder(partFolder, ZvViewKind::Hobto);
    if (!folder)
        return nullptr;
    // The caller owns the new view. The parent is held as a plain pointer that the view does not
    // delete, so it must live as long as parentView() is used.
    return std::make_unique<ZvHobtoView>(*folder, parent, validate);
}

} // namespace norda::config_toolkit::devicedb::viewhobto

#undef LVX_HOBTO_DEBUG
