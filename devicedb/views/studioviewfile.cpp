/*
 * Streams a studio view.xml into ZvStudioViewData. readStudioViewFile opens the file, checks its
 * root and schema, and lets StudioViewFileReader walk the document; readSections picks a handler
 * by element name, and each handler consumes its element whole, so that the loop above it finds
 * the next sibling. An error on the stream ends these loops, and readStudioViewFile then decides
 * whether the data read so far is kept. Smaller functions turn attributes into joined paths, typed
 * names and defines, and the presentation file is read on its own as plain lines.
 */
#include "devicedb/views/studioviewfile.h"

#include "devicedb/readers/partfilereading.h"
#include "devicedb/readers/viewfolder.h"
#include "foundation/naturalcompare.h"
#include "foundation/textutils.h"
#include "queryapi/outsidexmlreader.h"
#include "queryapi/wholefileread.h"
#include "toolkit/logcategories.h"
#include "toolkit/xmlparseexception.h"
#include "toolkit/xmlschemaset.h"
#include "toolkit/xmlutils.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QMetaEnum>
#include <QXmlStreamReader>

namespace norda::config_toolkit::devicedb::viewstudio {

namespace {

namespace toolkit = varentek::lvx::shared_toolkit;

QString trStudio(const char *text)
{
    return QCoreApplication::translate("devicedb", text);
}

// As a macro it keeps the short cut of qCDebug: the streamed text is not built while the category
// is off.
#define LVX_STUDIO_DEBUG() qCDebug(toolkit::loggingCategoryDevelopment()).noquote()

// A decimal 32-bit integer; 0 when the text is none or does not fit.
qint32 decimalValue(QStringView text)
{
    return text.toInt(nullptr, 10);
}

// Inserts unless the key is there: the first entry of a name wins.
template<typename Map, typename Value>
void insertFirst(std::optional<Map> &map, const QString &key, Value &&value)
{
    // The map appears with its first entry, so a section without entries leaves the member unset.
    // QMap::insert would overwrite, hence the contains test; a second Parameters section adds to
    // the same map, and its duplicates lose to the earlier ones.
    if (!map)
        map.emplace();
    if (!map->contains(key))
        map->insert(key, std::forward<Value>(value));
}

// This list and the branches of readValueElement belong together: a name added here without a
// branch there is consumed and dropped, and a branch without the name is not reached.
bool isValueElement(QStringView name)
{
    static const char16_t *const names[] = {
        u"HasUserControllableMcu", u"PclkPerPeriGroup", u"HsiomPerPin",          u"PadsPerPort",
        u"PinResourceType",        u"PortResourceType", u"TrigMuxConnectTemplate", u"TrigMuxSelectTemplate",
        u"CodeGenPrefix",
    };
    for (const char16_t *known : names) {
        if (name == QStringView(known))
            return true;
    }
    return false;
}

// Reads one studio view.xml; each section reader starts on its element's
// start and returns on its end, or with the stream in its error state.
class StudioViewFileReader
{
public:
    // Keeps references, so the reader, both folder strings and the data must outlive this object.
    StudioViewFileReader(OutsideXmlReader &reader, const QString &viewFolder, const QString &baseFolder,
                         ZvStudioViewData &data)
        : m_reader(reader)
        , m_folder(viewFolder)
        , m_baseFolder(baseFolder)
        , m_data(data)
    {}

    void readSections();
    void readParameters();

private:
    // Calls read for every child of that name, skipping the others.
    template<typename Read>
    void forEachChild(QStringView childName, Read read)
    {
        // read gets the attributes and must not move the stream, since the element is skipped here
        // afterwards.
        while (m_reader.readNextStartElement()) {
            if (m_reader.name() == childName)
                read(m_reader.attributes());
            m_reader.skipCurrentElement();
        }
    }

    void readTypedNames(QStringView childName, std::optional<QMap<QString, QStringList>> &member);
    void readFiles();
    void readValueElement(QStringView name);
    void readLocationElement(std::optional<QString> &member);
    void readPadFunctionTypes();
    void readPadTypes();
    void readCategories(QStringView name);
    void readOneOf(ZvDcCategories &categories);
    std::optional<QString> *textMember(QStringView name);
    void readTextElement(std::optional<QString> &member);

    OutsideXmlReader &m_reader;
    const QString &m_folder;
    const QString &m_baseFolder;
    ZvStudioViewData &m_data;
};

void StudioViewFileReader::readSections()
{
    while (m_reader.readNextStartElement()) {
        // A view and not a copy: the branches compare it before they advance the stream, after
        // which the text may be gone.
        const QStringView name = m_reader.name();
        if (name == u"Parameters") {
            readParameters();
        } else if (name == u"ExposedParameterKeys") {
            forEachChild(u"ExposedParamKey", [&](const QXmlStreamAttributes &attributes) {
                insertFirst(m_data.exposedParameterKeys, attributes.value(QLatin1String("id")).toString(),
                            attributes.value(QLatin1String("param_name")).toString());
            });
        } else if (name == u"DeviceComponents") {
            readTypedNames(u"DevComp", m_data.deviceComponents);
        } else if (name == u"DeviceCapabilities") {
            readTypedNames(u"DevCap", m_data.deviceCapabilities);
        } else if (name == u"DeviceFeatures") {
            readTypedNames(u"Feature", m_data.deviceFeatures);
        } else if (name == u"DeviceDefines") {
            forEachChild(u"DevDef", [&](const QXmlStreamAttributes &attributes) {
                auto [defineName, define] = readDeviceDefine(attributes);
                insertFirst(m_data.deviceDefines, defineName, std::move(define));
            });
        } else if (name == u"ToolIDs") {
            // Each ToolIDs replaces the whole map.
            std::optional<QMap<QString, QStringList>> toolIds{QMap<QString, QStringList>()};
            // Starts from a present map, so a ToolIDs without children gives an empty map and not
            // an unset member.
            readTypedNames(u"ToolID", toolIds);
            m_data.toolIds = std::move(toolIds);
        } else if (name == u"CustomData") {
            const QString location = m_reader.attributes().value(QLatin1String("location")).toString();
            // An empty location is passed over. The others are appended in file order, duplicates
            // included, as absolute paths.
            if (!location.isEmpty()) {
                if (!m_data.customDataFiles)
                    m_data.customDataFiles.emplace();
                m_data.customDataFiles->append(QDir(m_folder).absoluteFilePath(location));
            }
            m_reader.skipCurrentElement();
        } else if (name == u"Files") {
            readFiles();
        } else if (name == u"Connectivity") {
            readLocationElement(m_data.connectivityPath);
        } else if (name == u"Wounding") {
            readLocationElement(m_data.woundingPath);
        } else if (name == u"MpcLocations") {
            readLocationElement(m_data.mpcLocationsPath);
        } else if (name == u"PadFunctionTypes") {
            readPadFunctionTypes();
        } else if (name == u"PadTypes") {
            readPadTypes();
        } else if (name == u"Profiles") {
            readStudioProfiles(m_reader, m_data.profiles);
        } else if (name == u"types" || name == u"provides" || name == u"requires") {
            readCategories(name);
        } else if (name == u"MigrationTargets") {
            // Built apart and assigned at the end: a second MigrationTargets replaces the first,
            // and an empty one gives a present, empty list.
            QStringList targets;
            while (m_reader.readNextStartElement()) {
                if (m_reader.name() == u"MigrationTarget")
                    targets.append(m_reader.readElementText());
                else
                    m_reader.skipCurrentElement();
            }
            m_data.migrationTargets = std::move(targets);
        } else if (std::optional<QString> *member = textMember(name)) {
            // textMember gave the place to store the text; null would have passed the name on to
            // the value elements.
            readTextElement(*member);
        } else if (isValueElement(name)) {
            readValueElement(name);
        } else {
            m_reader.skipCurrentElement();
        }
    }
}

// Serves the Parameters section of a View and also a document whose root is Parameters, which
// fills this member alone.
void StudioViewFileReader::readParameters()
{
    forEachChild(u"Param", [&](const QXmlStreamAttributes &attributes) {
        insertFirst(m_data.parametersSection, attributes.value(QLatin1String("name")).toString(),
                    attributes.value(QLatin1String("value")).toString());
    });
}

void StudioViewFileReader::readTypedNames(QStringView childName, std::optional<QMap<QString, QStringList>> &member)
{
    forEachChild(childName, [&](const QXmlStreamAttributes &attributes) {
        auto [name, types] = readTypedName(attributes);
        insertFirst(member, name, std::move(types));
    });
}

void StudioViewFileReader::readFiles()
{
    const QDir folder(m_folder);
    while (m_reader.readNextStartElement()) {
        const QStringView name = m_reader.name();
        const QXmlStreamAttributes attributes = m_reader.attributes();
        if (name == u"Clocks" || name == u"Analog" || name == u"Diagram") {
            // Clocks and Analog are stored under "CLOCKS" and "ANALOG", a Diagram under its id,
            // all in one map; a Diagram with the id "CLOCKS" would therefore compete with a Clocks
            // element, and the first one stays.
            const QString key = name == u"Diagram" ? attributes.value(QLatin1String("id")).toString()
                                                   : name.toString().toUpper();
            insertFirst(m_data.schematicFiles, key, readSchematicPaths(m_folder, attributes));
        } else if (name == u"Module") {
            insertFirst(m_data.moduleFiles, attributes.value(QLatin1String("name")).toString(),
                        folder.filePath(attributes.value(QLatin1String("path")).toString()));
        } else if (name == u"Svd") {
            // With base folder "/db", view folder "/db/p/studio" and path "m.svd" this stores
            // "p/studio/m.svd". A later Svd replaces it.
            m_data.svdPath = QDir(m_baseFolder).relativeFilePath(
                m_folder + u'/' + attributes.value(QLatin1String("path")).toString());
        }
        m_reader.skipCurrentElement();
    }
}

void StudioViewFileReader::readValueElement(QStringView name)
{
    // An absent attribute reads as empty text: the counts then become 0 and the resource types an
    // empty string, both present, and a repeated element overwrites them.
    const QString value = readValueAttribute(m_reader.attributes());
    if (name == u"HasUserControllableMcu") {
        m_data.hasUserControllableMcu = stringToBool(value);
    } else if (name == u"PclkPerPeriGroup") {
        m_data.pclkPerPeriGroup = decimalValue(value);
    } else if (name == u"HsiomPerPin") {
        m_data.hsiomPerPin = decimalValue(value);
    } else if (name == u"PadsPerPort") {
        m_data.padsPerPort = decimalValue(value);
    } else if (name == u"PinResourceType") {
        // Each "$d" is taken out, not just the first: "a[$d].b[$d]" becomes "a[].b[]".
        m_data.pinResourceType = QString(value).remove(QLatin1String("$d"));
    } else if (name == u"PortResourceType") {
        m_data.portResourceType = QString(value).remove(QLatin1String("$d"));
    } else if (!value.isEmpty()) {
        // The templates and the prefix keep an earlier value over an empty one.
        if (name == u"TrigMuxConnectTemplate")
            m_data.trigMuxConnectTemplate = value;
        else if (name == u"TrigMuxSelectTemplate")
            m_data.trigMuxSelectTemplate = value;
        else if (name == u"CodeGenPrefix")
            m_data.codeGenPrefix = value;
    }
    m_reader.skipCurrentElement();
}

void StudioViewFileReader::readLocationElement(std::optional<QString> &member)
{
    // Assigns without a test, so the last element of a name wins.
    member = readLocationAttribute(m_folder, m_reader.attributes());
    m_reader.skipCurrentElement();
}

void StudioViewFileReader::readPadFunctionTypes()
{
    // Taken before the children are read, because the reader then holds their attributes.
    const QXmlStreamAttributes typesAttributes = m_reader.attributes();
    if (typesAttributes.hasAttribute(QLatin1String("ipBlock")))
        m_data.padFunctionTypesIpBlock = typesAttributes.value(QLatin1String("ipBlock")).toString();
    // A second PadFunctionTypes starts from an empty map here, yet keeps the earlier ipBlock if it
    // names none.
    m_data.padFunctionTypes.emplace();
    forEachChild(u"PadFunctionType", [&](const QXmlStreamAttributes &attributes) {
        ZvPadFunctionType type;
        type.name = attributes.value(QLatin1String("name")).toString();
        // Text that is no unsigned number, such as "-1", gives 0.
        type.connectionsPerPin = attributes.value(QLatin1String("connectionsPerPin")).toUInt(nullptr, 10);
        type.port = attributes.value(QLatin1String("port")).toString();
        type.inputPort = attributes.value(QLatin1String("inputPort")).toString();
        type.outputPort = attributes.value(QLatin1String("outputPort")).toString();
        type.definePostfix = attributes.value(QLatin1String("definePostfix")).toString();
        if (type.definePostfix.isEmpty())
            type.definePostfix = type.name;
        // emplace leaves an existing key alone, so of names that ZvNaturalLess ranks equal the
        // first stays.
        m_data.padFunctionTypes->emplace(type.name, type);
    });
}

void StudioViewFileReader::readPadTypes()
{
    // The keys come from Q_ENUM, so a category added to the enum is accepted here without further
    // change.
    static const QMetaEnum categories = QMetaEnum::fromType<ZvPadType::PadDisplayCategory>();
    m_data.padTypes.emplace();
    qint32 order = 0;
    while (m_reader.readNextStartElement()) {
        if (m_reader.name() != u"PadType") {
            m_reader.skipCurrentElement();
            continue;
        }
        const QXmlStreamAttributes attributes = m_reader.attributes();
        ZvPadType padType;
        padType.value = attributes.value(QLatin1String("value")).toString();
        // Counts before the duplicate test: the values A, A, B get the orders 0, 1, 2, and the map
        // keeps A with 0 and B with 2.
        padType.order = order++;
        const QString category = attributes.value(QLatin1String("category")).toString();
        // Keys compare exactly; the meta-object's own lookup would take more.
        int categoryValue = -1;
        // "SENSEIO" gives 2, while "senseio" leaves -1 and so ends the read below.
        for (int index = 0; index < categories.keyCount(); ++index) {
            if (category == QLatin1String(categories.key(index)))
                categoryValue = categories.value(index);
        }
        padType.category = static_cast<ZvPadType::PadDisplayCategory>(categoryValue);
        // Happens before the category is judged, so an entry with an unrecognized one is kept with
        // category -1.
        if (!m_data.padTypes->contains(padType.value))
            m_data.padTypes->insert(padType.value, padType);
        if (categoryValue < 0) {
            // The raised error makes the enclosing loops stop too, so sections after this one are
            // not read.
            m_reader.raiseError(trStudio("Unrecognized pad type category %1").arg(category));
            return;
        }
        m_reader.skipCurrentElement();
    }
}

void StudioViewFileReader::readCategories(QStringView name)
{
    // types, provides and requires fill one object; whichever comes first creates it, and repeated
    // sections add to its sets.
    if (!m_data.categories)
        m_data.categories.emplace();
    ZvDcCategories &categories = *m_data.categories;
    const auto addKey = [](std::set<QString> &keys, const QXmlStreamAttributes &attributes, QLatin1String attribute) {
        const QString key = attributes.value(attribute).toString();
        // The set drops repeated keys; an absent or empty one is ignored.
        if (!key.isEmpty())
            keys.insert(key);
    };
    if (name == u"types") {
        forEachChild(u"type", [&](const QXmlStreamAttributes &attributes) {
            addKey(categories.types, attributes, QLatin1String("name"));
        });
    } else if (name == u"provides") {
        forEachChild(u"provide", [&](const QXmlStreamAttributes &attributes) {
            addKey(categories.provides, attributes, QLatin1String("key"));
        });
    } else {
        // Only requires gets here, as readSections passes three names. Plain require keys go to
        // one set, while each one-of forms a group of its own.
        while (m_reader.readNextStartElement()) {
            if (m_reader.name() == u"require") {
                addKey(categories.requiredKeys, m_reader.attributes(), QLatin1String("key"));
                m_reader.skipCurrentElement();
            } else if (m_reader.name() == u"one-of") {
                readOneOf(categories);
            } else {
                m_reader.skipCurrentElement();
            }
        }
    }
}

void StudioViewFileReader::readOneOf(ZvDcCategories &categories)
{
    std::set<QString> group;
    forEachChild(u"require", [&](const QXmlStreamAttributes &attributes) {
        const QString key = attributes.value(QLatin1String("key")).toString();
        if (!key.isEmpty())
            group.insert(key);
    });
    // Keys "a", "b" and an empty one give the group {a, b}; a one-of without a usable key adds
    // none.
    if (!group.empty())
        categories.oneOfGroups.append(std::move(group));
}

// Returns where the text of such an element belongs, or null for another name. A new text element
// needs just a line here, besides its member.
std::optional<QString> *StudioViewFileReader::textMember(QStringView name)
{
    if (name == u"DeviceCategory")
        return &m_data.deviceCategory;
    if (name == u"TemplateAssetTag")
        return &m_data.templateAssetTag;
    if (name == u"TemplateAssetId")
        return &m_data.templateAssetId;
    if (name == u"MigrationGroup")
        return &m_data.migrationGroup;
    return nullptr;
}

// readElementText already moves to the element's end, so no skip follows.
void StudioViewFileReader::readTextElement(std::optional<QString> &member)
{
    // A child element raises the stream's error and leaves the member alone.
    QString text = m_reader.readElementText();
    if (!m_reader.hasError())
        member = std::move(text);
}

} // namespace

bool ZvNaturalLess::operator()(const QString &a, const QString &b) const
{
    // "gpio2" and "GPIO02" are one pad function type.
    return naturalCompareByValue(a, b) < 0;
}

QString studioViewSchemaPath(int version)
{
    // Version 1 has its own schema; another number, whatever it is, gives the version 2 path.
    return version == 1 ? QStringLiteral(":/dtd/zvstudioview_v1.xsd") : QStringLiteral(":/dtd/zvstudioview_v2.xsd");
}

const QString &studioUddViewArchSchemaPath()
{
    static const QString path = QStringLiteral(":/dtd/zvstudiouddviewarch_v1.xsd");
    return path;
}

const QString &studioUddViewDieSchemaPath()
{
    static const QString path = QStringLiteral(":/dtd/zvstudiouddviewdie_v1.xsd");
    return path;
}

const QString &studioWoundingsSchemaPath()
{
    static const QString path = QStringLiteral(":/dtd/zvdatawoundings_v1.xsd");
    return path;
}

toolkit::xml_utils::XmlSchemaSet &studioViewSchemaSet()
{
    toolkit::xml_utils::XmlSchemaSet &set =
        partFileSchemaSet({studioUddViewArchSchemaPath(), studioUddViewDieSchemaPath(), studioWoundingsSchemaPath(),
                           studioViewSchemaPath(1), studioViewSchemaPath(2)});
    // The same limits as the budget in readStudioViewFile; both need changing together to stay
    // alike.
    set.setDocumentLimits(varentek::lvx::lvxqueryapi::OutsideDocumentLimits::deviceView());
    return set;
}

QString readLocationAttribute(const QString &viewFolder, const QXmlStreamAttributes &attributes)
{
    // filePath returns an absolute location unchanged and, for an empty one, the view folder
    // itself, so the result is not empty for a missing attribute.
    return QDir(viewFolder).filePath(attributes.value(QLatin1String("location")).toString());
}

QString readValueAttribute(const QXmlStreamAttributes &attributes)
{
    return attributes.value(QLatin1String("value")).toString();
}

ZvSchematicPaths readSchematicPaths(const QString &viewFolder, const QXmlStreamAttributes &attributes)
{
    const QDir folder(viewFolder);
    // An absent attribute gives the view folder's path here, not an empty string.
    return {folder.filePath(attributes.value(QLatin1String("visPath")).toString()),
            folder.filePath(attributes.value(QLatin1String("semPath")).toString()),
            folder.filePath(attributes.value(QLatin1String("ipPath")).toString())};
}

std::pair<QString, QStringList> readTypedName(const QXmlStreamAttributes &attributes)
{
    // Without the types attribute the list stays empty and the name is still returned.
    QStringList types;
    if (attributes.hasAttribute(QLatin1String("types")))
        types = splitTextList(attributes.value(QLatin1String("types")).toString());
    return {attributes.value(QLatin1String("name")).toString(), types};
}

std::pair<QString, ZvDeviceDefine> readDeviceDefine(const QXmlStreamAttributes &attributes)
{
    auto [name, types] = readTypedName(attributes);
    return {name, ZvDeviceDefine{attributes.value(QLatin1String("value")).toString(), types}};
}

void readStudioViewFile(const QString &viewFolder, const QString &baseFolder, ZvStudioViewData &data)
{
    const QString path = QDir(viewFolder).absoluteFilePath(viewXmlFileName());
    namespace queryapi = varentek::lvx::lvxqueryapi;
    queryapi::RegularFile file(path);
    // A failure to open is just logged at this point, for its cause; the root check below deals
    // with it.
    if (const queryapi::WholeFileRead opened = queryapi::openRegularFile(file); !opened.ok())
        LVX_STUDIO_DEBUG() << trStudio("%1: %2").arg(path, opened.cause);
    // Throws for a file that does not open or holds no start element.
    const QString rootNamespace = toolkit::xml_utils::checkRootElement(file);
    // An unknown namespace is noted and the document is read all the same.
    if (!studioViewSchemaSet().hasSchema(rootNamespace)) {
        LVX_STUDIO_DEBUG() << trStudio("Unsupported studio view.xml schema version (xmlns) '%1'. %2")
                                  .arg(rootNamespace, path);
    }

    queryapi::OutsideDocumentBudget budget(path, queryapi::OutsideDocumentLimits::deviceView());
    OutsideXmlReader reader(&file, budget);
    StudioViewFileReader sections(reader, viewFolder, baseFolder, data);
    if (reader.readNextStartElement()) {
        if (reader.name() == u"View")
            sections.readSections();
        else if (reader.name() == u"Parameters")
            sections.readParameters();
        else
            raiseUnrecognizedElement(reader);
    }
    // A document refused as outside input gives nothing, like one without a
    // root; what came before any other error is kept.
    if (reader.refused()) {
        // The sections wrote directly into the caller's object, so it has to be emptied before the
        // throw.
        data = {};
        throw toolkit::xml_utils::XmlParseException(reader, QString());
    }
    // Other errors do not reach the caller as an exception; they show in the debug log alone.
    if (reader.hasError())
        LVX_STUDIO_DEBUG() << partFileStreamFailure(path, reader).message();
}

std::optional<QStringList> readPresentationFile(const QString &viewFolder)
{
    const QString path = QDir(viewFolder).absoluteFilePath(QStringLiteral("presentation"));
    namespace queryapi = varentek::lvx::lvxqueryapi;
    const queryapi::WholeFileRead read = queryapi::readWholeFile(path, queryapi::readcaps::listText);
    // A file that cannot be read gives no value, whereas an empty one goes through textLines.
    if (!read.ok()) {
        LVX_STUDIO_DEBUG() << trStudio("%1: %2").arg(path, read.cause);
        return std::nullopt;
    }
    return queryapi::textLines(read.bytes);
}

} // namespace norda::config_toolkit::devicedb::viewstudio

#undef LVX_STUDIO_DEBUG
