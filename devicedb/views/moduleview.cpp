/*
 * Turns a module's view.xml into components that each carry the module-wide settings and a pin
 * package of their own. The accessors made by the macro at the end call load first, which passes
 * each section to its reader in document order. A component copies the parameters, device
 * components, defines and capabilities read so far, and a later section hands its updated map to
 * the components already there. Pins get no such update, so inside a Module the pin declarations
 * have to come before the components that use them.
 */
#include "devicedb/views/moduleview.h"
#include "devicedb/views/viewxmlfile.h"

#include "devicedb/catalog/modulepinpackage.h"
#include "devicedb/catalog/modulepinpackagerecords.h"
#include "devicedb/readers/partfilereading.h"
#include "devicedb/readers/pinsreader.h"
#include "devicedb/readers/viewfolder.h"
#include "devicedb/views/studioviewfile.h"
#include "devicedb/views/viewkinds.h"
#include "queryapi/outsidexmlreader.h"
#include "toolkit/logcategories.h"
#include "toolkit/xmlparseexception.h"
#include "toolkit/xmlschemaset.h"
#include "toolkit/xmlutils.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QXmlStreamReader>

#include <utility>

namespace norda::config_toolkit::devicedb::viewmodule {

namespace {

namespace toolkit = varentek::lvx::shared_toolkit;
namespace queryapi = varentek::lvx::lvxqueryapi;

QString trModule(const char *text)
{
    return QCoreApplication::translate("devicedb", text);
}

// With the category disabled, qCDebug does not evaluate what is streamed into it, so nothing with
// a needed side effect belongs in such a statement.
#define LVX_MODULE_DEBUG() qCDebug(toolkit::loggingCategoryDevelopment()).noquote()

// Inner pins of one component by the external position or internal net they
// are wired to, in document order.
struct ComponentWiring
{
    QMap<QString, QStringList> byExternal;
    QMap<QString, QStringList> byInternal;
};

// Reads up to the end of the current Component element, which leaves the reader where the caller's
// loop can go on to the next sibling.
ComponentWiring readInnerPins(OutsideXmlReader &reader)
{
    ComponentWiring wiring;
    while (reader.readNextStartElement()) {
        if (reader.name() == u"InnerPin") {
            const QXmlStreamAttributes attributes = reader.attributes();
            const QString position = attributes.value(QLatin1String("position")).toString();
            // A pin with both targets counts only as external.
            if (attributes.hasAttribute(QLatin1String("external")))
                wiring.byExternal[attributes.value(QLatin1String("external")).toString()].append(position);
            else if (attributes.hasAttribute(QLatin1String("internal")))
                wiring.byInternal[attributes.value(QLatin1String("internal")).toString()].append(position);
        }
        reader.skipCurrentElement();
    }
    return wiring;
}

} // namespace

void ZvModuleComponent::setParameters(const QMap<QString, QString> &values)
{
    parameters = ZvDcParameters();
    // QMap gives its keys in case-sensitive order and emplace does not overwrite, so of "Size" and
    // "SIZE" the value of "SIZE" stays, as capitals sort first.
    for (auto value = values.cbegin(); value != values.cend(); ++value)
        parameters.values.emplace(value.key(), value.value());
}

const QString &moduleViewSchemaPath()
{
    static const QString path = QStringLiteral(":/dtd/zvmoduleview_v1.xsd");
    return path;
}

toolkit::xml_utils::XmlSchemaSet &moduleViewSchemaSet()
{
    toolkit::xml_utils::XmlSchemaSet &set = partFileSchemaSet({moduleViewSchemaPath()});
    // The same limits go to the budget in load, so schema validation and the reading of sections
    // work under equal bounds.
    set.setDocumentLimits(queryapi::OutsideDocumentLimits::deviceView());
    return set;
}

ZvModuleView::ZvModuleView(QString viewFolder, ZvModuleView *parent, bool validate)
    : m_viewFolder(std::move(viewFolder))
    , m_parent(parent)
    , m_validate(validate)
{}

ZvModuleView::~ZvModuleView() = default;

void ZvModuleView::load()
{
    if (m_loaded)
        return;
    // Before anything can fail: view.xml is read once, whatever comes of it.
    m_loaded = true;

    // Without a file the names and maps stay empty, and because m_loaded is already set, later
    // accessors do not look for it again.
    const std::unique_ptr<QFile> file = openViewXmlFile(m_viewFolder, QStringLiteral("module"), moduleViewSchemaSet(), m_validate);
    if (!file)
        return;
    const QString path = file->fileName();

    queryapi::OutsideDocumentBudget budget(path, queryapi::OutsideDocumentLimits::deviceView());
    OutsideXmlReader reader(file.get(), budget);
    if (reader.readNextStartElement()) {
        if (reader.name() == u"View")
            readSections(reader);
        else
            raiseUnrecognizedElement(reader);
    }
    // A stream error makes readNextStartElement return false at every level, so the nested loops
    // all end and the error is reported once, here. Components read before it are kept.
    if (reader.hasError())
        LVX_MODULE_DEBUG() << partFileStreamFailure(path, reader).message();
}

// Each branch has to consume its section up to the end tag. The loop stops at the first end tag it
// meets itself, which must be that of View.
void ZvModuleView::readSections(OutsideXmlReader &reader)
{
    while (reader.readNextStartElement()) {
        const QStringView name = reader.name();
        if (name == u"Module") {
            readModule(reader);
        } else if (name == u"Parameters") {
            readParameters(reader);
        } else if (name == u"DeviceComponents") {
            readTypedNames(reader, u"DevComp", m_deviceComponents);
            // Components read earlier hold their own copy of the map, so they are given the new
            // one. The map is not cleared between sections: a second DeviceComponents adds to the
            // first, and the components receive both.
            for (ZvModuleComponent &component : m_components)
                component.setDeviceComponents(m_deviceComponents);
        } else if (name == u"DeviceDefines") {
            readDeviceDefines(reader);
        } else if (name == u"DeviceCapabilities") {
            readTypedNames(reader, u"DevCap", m_deviceCapabilities);
            for (ZvModuleComponent &component : m_components)
                component.setDeviceCapabilities(m_deviceCapabilities);
        } else if (name == u"DeviceFeatures") {
            readTypedNames(reader, u"Feature", m_deviceFeatures);
            for (ZvModuleComponent &component : m_components)
                component.setDeviceFeatures(m_deviceFeatures);
        } else {
            reader.skipCurrentElement();
        }
    }
}

void ZvModuleView::readModule(OutsideXmlReader &reader)
{
    // The components of an earlier Module go; its pins stay.
    m_components.clear();
    const QXmlStreamAttributes attributes = reader.attributes();
    m_moduleName = attributes.value(QLatin1String("name")).toString();
    m_packageName = attributes.value(QLatin1String("package")).toString();
    // A missing or non-numeric coordinate becomes 0, without a message.
    m_x = attributes.value(QLatin1String("x")).toInt(nullptr, 10);
    m_y = attributes.value(QLatin1String("y")).toInt(nullptr, 10);
    const QString layoutText = attributes.value(QLatin1String("layout")).toString();
    // The name, package and coordinates are already stored and the old components gone when this
    // throws. The exception leaves load, and later accessors return that partial state instead of
    // throwing again.
    const std::optional<viewhobto::ZvHwPinPackage::LayoutType> layout = toLayoutType(layoutText);
    if (!layout)
        throw toolkit::xml_utils::XmlParseException(reader, trModule("Unrecognized layout type %1").arg(layoutText));
    // Held as a plain integer, which readComponent casts back to the layout type.
    m_layout = static_cast<qint32>(*layout);

    while (reader.readNextStartElement()) {
        const QStringView name = reader.name();
        const QXmlStreamAttributes childAttributes = reader.attributes();
        if (name == u"ExternalPin") {
            ZvModuleExternalPin pin{childAttributes.value(QLatin1String("name")).toString(),
                                    childAttributes.value(QLatin1String("position")).toString(),
                                    childAttributes.value(QLatin1String("displayPosition")).toString(),
                                    childAttributes.value(QLatin1String("moduleConnection")).toString()};
            // The first pin at a position stays.
            if (!m_externalPins.contains(pin.position))
                m_externalPins.insert(pin.position, pin);
        } else if (name == u"InternalPin") {
            // A set, so a net declared twice counts once.
            m_internalPins.insert(childAttributes.value(QLatin1String("name")).toString());
        } else if (name == u"Component") {
            readComponent(reader);
            // readComponent has already passed the end of its element. Skipping now would act on
            // the Module itself and lose the pins and components that follow.
            continue;
        }
        // Moves past the end tag of the pin or unknown element; otherwise the next
        // readNextStartElement would stop at that tag and end the loop early.
        reader.skipCurrentElement();
    }
}

void ZvModuleView::readComponent(OutsideXmlReader &reader)
{
    const QXmlStreamAttributes attributes = reader.attributes();
    ZvModuleComponent component;
    component.name = attributes.value(QLatin1String("name")).toString();
    component.partNumber = attributes.value(QLatin1String("partNumber")).toString();
    // This moves the reader on, so the component's own attributes have to be taken before it.
    const ComponentWiring wiring = readInnerPins(reader);

    // Each component gets a package of its own: the outer pins are the same for all components of
    // a Module, but the inner positions behind them differ.
    auto package = std::make_shared<viewstudio::ZvHwModulePinPackage>();
    package->name = m_packageName;
    package->layout = static_cast<viewhobto::ZvHwPinPackage::LayoutType>(m_layout);
    package->x = m_x;
    package->y = m_y;
    // Only declared nets and pins are taken, each possibly with no inner pin.
    for (const QString &net : m_internalPins)
        package->internalPins.insert(net, wiring.byInternal.value(net));
    // With an external pin declared at "A1" and inner pins "5" and "7" both wired to external
    // "A1", the entry for "A1" gets the inner positions "5", "7". Wiring to a position that is not
    // declared is dropped.
    for (const ZvModuleExternalPin &external : m_externalPins) {
        viewstudio::ZvHwModuleExternalPin pin;
        // Position goes first here, while ZvModuleExternalPin starts with the name; both are
        // strings, so the compiler would not notice a swap.
        pin.pin = {external.position, external.name, {}, external.displayPosition};
        pin.innerPositions = wiring.byExternal.value(external.position);
        // A missing attribute reads as empty text, so a missing and an empty moduleConnection both
        // mean no connection.
        pin.hasModuleConnection = !external.moduleConnection.isEmpty();
        pin.moduleConnection = external.moduleConnection;
        package->externalPins.insert(external.position, pin);
    }

    component.moduleName = m_moduleName;
    component.setParameters(m_parameters);
    component.deviceComponents = m_deviceComponents;
    component.deviceDefines = m_deviceDefines;
    component.deviceCapabilities = m_deviceCapabilities;
    component.modulePackage = std::move(package);
    m_components.append(std::move(component));
}

// The arguments count only on the first call; later calls return the same package even for another
// inner package or other pins. Copies of the component taken after that call share it. The bare
// pointer to modulePackage stays valid because the component holds a share in that object.
const ZvModulePinPackage &ZvModuleComponent::modulePinPackage(const viewhobto::ZvHwPinPackage &innerPackage,
                                                             const viewhobto::ZvHwPins &pins) const
{
    if (!m_modulePinPackage)
        m_modulePinPackage = std::make_shared<ZvModulePinPackage>(&innerPackage, pins.pads, modulePackage.get());
    return *m_modulePinPackage;
}

// Parameters add up over several sections, and a name from an earlier section also wins over a
// later one. This is the reverse of readTypedNames and readDeviceDefines, where insert replaces
// the older value.
void ZvModuleView::readParameters(OutsideXmlReader &reader)
{
    while (reader.readNextStartElement()) {
        if (reader.name() == u"Param") {
            const QXmlStreamAttributes attributes = reader.attributes();
            const QString name = attributes.value(QLatin1String("name")).toString();
            // The first Param of a name stays.
            if (!m_parameters.contains(name))
                m_parameters.insert(name, attributes.value(QLatin1String("value")).toString());
        }
        reader.skipCurrentElement();
    }
    // The whole map is passed, not just this section's entries, because setParameters starts from
    // an empty set.
    for (ZvModuleComponent &component : m_components)
        component.setParameters(m_parameters);
}

// Fills only the view's map; passing it on to the components is left to readSections, which knows
// which of their members it belongs to.
void ZvModuleView::readTypedNames(OutsideXmlReader &reader, QStringView childName, ZvTypesMap &member)
{
    while (reader.readNextStartElement()) {
        if (reader.name() == childName) {
            auto [name, types] = viewstudio::readTypedName(reader.attributes());
            member.insert(name, types);
        }
        reader.skipCurrentElement();
    }
}

// Unlike readTypedNames, this updates the components itself once the section has been read.
void ZvModuleView::readDeviceDefines(OutsideXmlReader &reader)
{
    while (reader.readNextStartElement()) {
        if (reader.name() == u"DevDef") {
            auto [name, define] = viewstudio::readDeviceDefine(reader.attributes());
            m_deviceDefines.insert(name, define);
        }
        reader.skipCurrentElement();
    }
    for (ZvModuleComponent &component : m_components)
        component.setDeviceDefines(m_deviceDefines);
}

// Each accessor loads before it returns, so whichever is called first reads the whole file. The
// returned reference points into the view and must not outlive it.
#define LVX_MODULE_MEMBER(type, accessor, member)                                                                     \
    const type &ZvModuleView::accessor()                                                                               \
    {                                                                                                                  \
        load();                                                                                                        \
        return member;                                                                                                 \
    }

LVX_MODULE_MEMBER(QString, moduleName, m_moduleName)
LVX_MODULE_MEMBER(QList<ZvModuleComponent>, components, m_components)
LVX_MODULE_MEMBER(ZvTextMap, parameters, m_parameters)
LVX_MODULE_MEMBER(ZvTypesMap, deviceComponents, m_deviceComponents)
LVX_MODULE_MEMBER(ZvDefinesMap, deviceDefines, m_deviceDefines)
LVX_MODULE_MEMBER(ZvTypesMap, deviceCapabilities, m_deviceCapabilities)
LVX_MODULE_MEMBER(ZvTypesMap, deviceFeatures, m_deviceFeatures)

#undef LVX_MODULE_MEMBER

std::unique_ptr<ZvModuleView> makeModuleView(const QString &partFolder, ZvModuleView *parent, bool validate)
{
    // Only the folder is looked up here. The constructor just stores its arguments, so problems in
    // view.xml show up at the first accessor call, not now.
    const std::optional<QString> folder = findKindViewFolder(partFolder, ZvViewKind::Module);
    if (!folder)
        return nullptr;
    return std::make_unique<ZvModuleView>(*folder, parent, validate);
}

} // namespace norda::config_toolkit::devicedb::viewmodule

#undef LVX_MODULE_DEBUG
