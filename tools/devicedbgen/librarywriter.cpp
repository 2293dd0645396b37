/*
 * Writes a library as a tree of files and can afterwards check that tree against XML schemas. The
 * entry function walks the families, modules and memories of the spec, fetches each file's text
 * from the document builders and passes it to one shared writer. That writer keeps the first
 * failure and ignores later writes, so the walk has no error handling until its end, where a
 * failure removes what was written. The paths and names collected on the way form the result. The
 * check reads the recorded schema files back from disk, so it needs the result of a successful
 * write.
 */
#include "tools/devicedbgen/librarywriter.h"

#include "tools/devicedbgen/partdocuments.h"
#include "queryapi/wholefilewrite.h"
#include "toolkit/datafilereader.h"
#include "toolkit/datafilewriter.h"
#include "toolkit/xmlparseexception.h"
#include "toolkit/xmlschemaset.h"

#include <QBuffer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <random>

namespace norda::devicedbgen {

namespace {

using config_toolkit::ZvResultOrError;
using config_toolkit::ZvStatus;
namespace toolkit = varentek::lvx::shared_toolkit;
namespace queryapi = varentek::lvx::lvxqueryapi;

// Shared by the version files of the UDD folder and of the overlay's supplemental folder. The
// folder names spell out their own "4.0", so a change here does not rename them.
const QString &folderVersion()
{
    static const QString version = QStringLiteral("4.0.0");
    return version;
}

// Writes the files of one library and remembers what it wrote.
class LibraryWriter
{
public:
    // Spec and library are held by reference and must outlive the writer. Seeding the dice from
    // the spec makes the same spec pack the same files on each run.
    LibraryWriter(const LibrarySpec &spec, GeneratedLibrary &library)
        : m_spec(spec)
        , m_library(library)
        , m_packDice(spec.seed)
    {}

    // Once a write has failed, this returns false without touching the disk, so callers may ignore
    // the result and look at status() at the end. Missing parent folders are created, and a path
    // enters the file list only after its content was written.
    bool write(const QString &path, const QByteArray &content)
    {
        if (!m_status.isSuccess())
            return false;
        if (!QDir().mkpath(QFileInfo(path).absolutePath())) {
            m_status = config_toolkit::failureStatus(QStringLiteral("Cannot create the folder of '%1'."), path);
            return false;
        }
        // Every write and the commit are checked: a full disk may fail a
        // buffered write only at its flush, which a plain QFile never reports.
        if (const queryapi::WholeFileResult written = queryapi::writeWholeFile(path, content); !written.ok()) {
            m_status = config_toolkit::failureStatus(written.describe(path));
            return false;
        }
        m_library.files.append(path);
        return true;
    }

    // The path is recorded only after a successful write, so the later check is not sent to a file
    // that was never made.
    void writeSchemaFile(const QString &path, const QByteArray &content)
    {
        if (write(path, content))
            m_library.schemaFiles.append(path);
    }

    // Part files are packed at the library description's share, by the seeded dice.
    void writePartFile(const QString &path, const QByteArray &document, bool packable = true)
    {
        // The draw lies in 0 to 999: a share of 0.25 packs the draws 0 to 249, a share of 0 packs
        // nothing and 1 packs everything. A file that is not packable takes no draw, so adding,
        // removing or reordering packable files shifts the choice for those after them. The plain
        // modulo gives the same result on every platform, because the standard fixes the sequence
        // of std::mt19937 but not the results of its distributions.
        const bool packed = packable && double(m_packDice() % 1000u) < m_spec.packedShare * 1000.0;
        // Packed or not, the file keeps its path and is recorded as a schema file, so the path
        // does not tell which of the two it is.
        writeSchemaFile(path, packed ? toolkit::packDataFile(document, toolkit::defaultDataFileKey()) : document);
    }

    const ZvStatus &status() const { return m_status; }

private:
    const LibrarySpec &m_spec;
    GeneratedLibrary &m_library;
    std::mt19937 m_packDice;
    // Leaves success at most once: write() returns early after a failure, so a later error cannot
    // replace the first message.
    ZvStatus m_status = config_toolkit::successStatus();
};

// The path is relative to the library's root. A name is stored for parts only, even if one is
// passed for a folder, and an empty altname leaves the key out instead of storing an empty string.
QJsonObject indexEntry(const QString &path, bool part, const QString &name = {}, const QString &altname = {})
{
    QJsonObject entry{{QStringLiteral("path"), path}, {QStringLiteral("part"), part}};
    if (part)
        entry.insert(QStringLiteral("name"), name);
    if (!altname.isEmpty())
        entry.insert(QStringLiteral("altname"), altname);
    return entry;
}

// With an empty index the document holds just the name, without the devicedb flag and the index.
// The overlay and libraries marked by info.xml files use that form.
QByteArray descriptionDocument(const QString &name, const QJsonArray &index)
{
    QJsonObject description{{QStringLiteral("core"), QJsonObject{{QStringLiteral("name"), name}}}};
    if (!index.isEmpty()) {
        description.insert(QStringLiteral("devicedb"), true);
        description.insert(QStringLiteral("opt"), QJsonObject{{QStringLiteral("devicedb-index"), index}});
    }
    return QJsonDocument(description).toJson();
}

// Where a family's devices sit below the devices folder: the older forms put
// a die folder between the family and its devices, so that the studio view
// chain has room for the UDD forms and the parameters form.
QString familyDevicesPath(const LibrarySpec &spec, const FamilySpec &family)
{
    // Family "F1" with die "D1" gives "F1/D1" in the older forms and "F1" otherwise. The main
    // library and the overlay both build their paths from this, which keeps the two trees
    // parallel.
    return spec.olderForms ? family.name + u'/' + family.die : family.name;
}

// Writes the studio and hobto halves of one family below its absolute folder. The order of the
// part files is also the order of the packing draws. Views bypass the dice and stay plain.
void writeFamily(LibraryWriter &writer, const FamilySpec &family, const QString &folder, bool markers,
                 FormSet forms)
{
    if (markers)
        writer.write(folder + QStringLiteral("/info.xml"), infoXmlDocument(false));
    const QString studio = folder + QStringLiteral("/studio");
    writer.writeSchemaFile(studio + QStringLiteral("/view.xml"), familyStudioViewDocument(family, forms));
    for (const PartDocument &document : studioPartDocuments(family))
        writer.writePartFile(studio + u'/' + document.fileName, document.text, document.packable);
    // The folder name has to match the Connectivity location that the family's studio view gives.
    for (const PartDocument &document : ipConnectivityDocuments(family, forms))
        writer.writePartFile(studio + QStringLiteral("/connectivity/") + document.fileName, document.text);
    // Plain text without a schema, so it goes through write() and stays out of the list of schema
    // files.
    writer.write(studio + QStringLiteral("/presentation"), presentationDocument(family));
    const QString hobto = folder + QStringLiteral("/hobto");
    writer.writeSchemaFile(hobto + QStringLiteral("/view.xml"), hobtoViewDocument());
    for (const PartDocument &document : hobtoPartDocuments(family, forms))
        writer.writePartFile(hobto + u'/' + document.fileName, document.text, document.packable);
}

// The info.xml written here says true, because a device is a part, while the family and die
// folders say false. A device without links gets no link file at all.
void writeDevice(LibraryWriter &writer, const DeviceSpec &device, const QString &folder, bool markers)
{
    if (markers)
        writer.write(folder + QStringLiteral("/info.xml"), infoXmlDocument(true));
    writer.writeSchemaFile(folder + QStringLiteral("/studio/view.xml"), deviceStudioViewDocument(device));
    if (!device.links.isEmpty())
        writer.write(folder + QStringLiteral("/studio/product_links.list"), productLinksDocument(device.links));
}

// Covers just the first device of the first family. Without such a device the overlay consists of
// its description and version files.
void writeOverlay(LibraryWriter &writer, const LibrarySpec &spec, const QString &root)
{
    writer.write(root + QStringLiteral("/props.json"), descriptionDocument(spec.name + QStringLiteral("-overlay"), {}));
    writer.write(root + QStringLiteral("/version.xml"), versionXmlDocument(QStringLiteral("2.0.0")));
    const QString supplemental = root + QStringLiteral("/device-info/device-db-supplemental_4.0");
    writer.write(supplemental + QStringLiteral("/version.xml"), versionXmlDocument(folderVersion()));
    if (spec.families.isEmpty() || spec.families.first().devices.isEmpty())
        return;
    // The overlay mirrors the device's own folder below the devices folder.
    const FamilySpec &family = spec.families.first();
    const QString folder = supplemental + u'/' + familyDevicesPath(spec, family) + u'/' + family.devices.first().name;
    // Written whatever the index form of the main library is, because the overlay's description
    // carries no index that could name the device.
    writer.write(folder + QStringLiteral("/info.xml"), infoXmlDocument(true));
    writer.writeSchemaFile(folder + QStringLiteral("/studio/view.xml"),
                           supplementalStudioViewDocument(QStringLiteral("overlay of ") + spec.name));
}

// A folder a library may be written into: none yet, or an empty one, so that
// no file of an earlier library stays beside the new one.
bool isFreeFolder(const QString &path)
{
    // An existing plain file is not free either. Hidden and system entries are asked for
    // explicitly, since a folder holding nothing but a dot file would otherwise pass as empty.
    const QFileInfo info(path);
    return !info.exists()
        || (info.isDir() && QDir(path).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System));
}

// Removes what a failed write left in the folders, which were free before
// it; those that were there empty stay.
void removeWritten(const QStringList &folders, const QStringList &keptEmpty)
{
    // Deletes whole trees, so it may be given only folders that isFreeFolder() accepted before the
    // first write. The removal takes the folder itself too, hence the new mkpath() for those that
    // existed before.
    for (const QString &folder : folders) {
        QDir(folder).removeRecursively();
        if (keptEmpty.contains(folder))
            QDir().mkpath(folder);
    }
}

// Validates one document against the schema of its root's namespace. A
// document without a root element (an empty or cut-off file) throws in the
// validator; here it is a failure naming the file.
ZvStatus validateDocument(toolkit::xml_utils::XmlSchemaSet &schemas, const QByteArray &document, const QString &path)
{
    QBuffer buffer;
    buffer.setObjectName(path); // the validator's messages name the device
    buffer.setData(document);
    buffer.open(QIODevice::ReadOnly);
    try {
        const toolkit::ToolkitStatus valid = schemas.validate(buffer, path);
        if (valid.isError())
            return ZvStatus(valid.code(), valid.message());
    } catch (const toolkit::xml_utils::XmlParseException &exception) {
        // The path is put in front only if the parser's message lacks it, so that it does not
        // appear twice.
        if (exception.message().contains(path))
            return config_toolkit::failureStatus(exception.message());
        return config_toolkit::failureStatus(QStringLiteral("%1: %2"), path, exception.message());
    }
    return config_toolkit::successStatus();
}

} // namespace

// All refusals come before the first write, so a refused call changes nothing on disk. After that
// the tree is written in one pass, and the writer's status decides at the end between the filled
// result and a cleanup.
ZvResultOrError<GeneratedLibrary> writeLibrary(const LibrarySpec &spec, const QString &folder)
{
    // The name is resolved below the folder: "out" and "lib" give the absolute path of "out/lib",
    // and the overlay becomes its sibling "out/lib-overlay".
    const QString root = QDir(folder).absoluteFilePath(spec.name);
    const QString overlay = root + QStringLiteral("-overlay");
    const QStringList roots = spec.supplemental ? QStringList{root, overlay} : QStringList{root};
    // A folder that does not exist yet is accepted, because the writer creates parent folders as
    // it goes.
    if (const QFileInfo info(folder); info.exists() && !info.isDir())
        return config_toolkit::failureStatus(QStringLiteral("'%1' is not a folder."), folder);
    QStringList emptyBefore;
    // Both roots are examined before either is written, so an occupied overlay folder does not
    // leave a half-made library beside it.
    for (const QString &path : roots) {
        if (!isFreeFolder(path)) {
            return config_toolkit::failureStatus(
                QStringLiteral("'%1' already holds files: a library is written into a folder of its own."), path);
        }
        if (QFileInfo(path).isDir())
            emptyBefore.append(path);
    }
    GeneratedLibrary library;
    LibraryWriter writer(spec, library);
    // Folders are announced in one of two ways: by an info.xml in each of them, or by the index in
    // props.json. The index is collected in both cases and dropped at the end when the markers are
    // used.
    const bool markers = spec.indexForm == IndexForm::InfoXml;
    QString devices = QStringLiteral("devices");
    QString modules = QStringLiteral("modules");
    if (spec.layout == FolderLayout::Udd) {
        // Devices and modules share one folder in this layout, so the names of families, memories
        // and modules must differ from each other here.
        devices = modules = QStringLiteral("udd_4.0/devices");
        writer.write(root + QStringLiteral("/udd_4.0/version.xml"), versionXmlDocument(folderVersion()));
    }
    QJsonArray index;

    for (qsizetype f = 0; f < spec.families.size(); ++f) {
        const FamilySpec &family = spec.families.at(f);
        const QString familyPath = devices + u'/' + family.name;
        // The position picks the form, so families 0, 3 and 6 share one. It takes at least three
        // families to see all three forms in a library.
        const FormSet forms = spec.olderForms ? FormSet(f % 3) : FormSet::Newest;
        writeFamily(writer, family, root + u'/' + familyPath, markers, forms);
        index.append(indexEntry(familyPath, false));
        const QString devicesPath = devices + u'/' + familyDevicesPath(spec, family);
        // The paths differ only when a die folder sits between the family and its devices. That
        // folder then needs views, a marker and an index entry of its own.
        if (devicesPath != familyPath) {
            const QString die = root + u'/' + devicesPath;
            if (markers)
                writer.write(die + QStringLiteral("/info.xml"), infoXmlDocument(false));
            writer.writeSchemaFile(die + QStringLiteral("/studio/view.xml"), dieStudioViewDocument(family, forms));
            writer.writeSchemaFile(die + QStringLiteral("/hobto/view.xml"), dieHobtoViewDocument(forms));
            index.append(indexEntry(devicesPath, false));
        }
        for (const DeviceSpec &device : family.devices) {
            const QString devicePath = devicesPath + u'/' + device.name;
            // The writer gets the absolute path, while the index gets the one relative to the
            // root.
            writeDevice(writer, device, root + u'/' + devicePath, markers);
            index.append(indexEntry(devicePath, true, device.name));
            library.deviceNames.append(device.name);
        }
    }
    for (const ModuleSpec &module : spec.modules) {
        const QString modulePath = modules + u'/' + module.name;
        if (markers)
            writer.write(root + u'/' + modulePath + QStringLiteral("/info.xml"), infoXmlDocument(true));
        writer.writeSchemaFile(root + u'/' + modulePath + QStringLiteral("/module/view.xml"), moduleViewDocument(module));
        index.append(indexEntry(modulePath, true, module.name));
        library.moduleNames.append(module.name);
        // A later entry replaces an earlier one of the same name, so a component used by two
        // modules keeps the part number of the last.
        for (const auto &[component, partNumber] : module.components)
            library.componentPartNumbers.insert(component, partNumber);
    }
    // The position decides the version: in the older forms memories 0 and 2 get version 2 and
    // memories 1 and 3 get version 1. Otherwise all get version 2.
    for (qsizetype m = 0; m < spec.memories.size(); ++m) {
        const MemorySpec &memory = spec.memories.at(m);
        const QString memoryPath = devices + u'/' + memory.name;
        if (markers)
            writer.write(root + u'/' + memoryPath + QStringLiteral("/info.xml"), infoXmlDocument(true));
        // The older forms give every other memory the first version.
        const int version = spec.olderForms && m % 2 == 1 ? 1 : 2;
        writer.writeSchemaFile(root + u'/' + memoryPath + QStringLiteral("/qspi/view.xml"),
                               qspiViewDocument(memory, version));
        // Only an index can give an altname.
        index.append(indexEntry(memoryPath, true, memory.name, memory.altname));
        // With markers the altname reaches no file, so an empty one is recorded and the result
        // agrees with what can be read from disk.
        library.memoryAltnames.insert(memory.name, markers ? QString() : memory.altname);
    }

    library.descriptionPaths.append(root + QStringLiteral("/props.json"));
    writer.write(library.descriptionPaths.last(), descriptionDocument(spec.name, markers ? QJsonArray() : index));
    writer.write(root + QStringLiteral("/version.xml"), versionXmlDocument(QStringLiteral("2.0.0")));
    if (spec.supplemental) {
        writeOverlay(writer, spec, overlay);
        library.descriptionPaths.append(overlay + QStringLiteral("/props.json"));
    }
    // The one place where write errors are looked at. Everything after the first failure was
    // skipped, so the status still holds the original cause.
    if (!writer.status().isSuccess()) {
        removeWritten(roots, emptyBefore);
        return writer.status();
    }
    return library;
}

// Works on the files as they lie on disk, so packing and writing are checked together with the
// content. An empty list of schema files succeeds.
ZvStatus checkGeneratedLibrary(const GeneratedLibrary &library)
{
    // Every version of every format, so that a file is checked against the
    // version its namespace names.
    static const char *const schemaNames[] = {
        "zv_qspi_configurator_device_v1", "zv_qspi_configurator_device_v2", "zvchipresourcewoundings_v1",
        "zvdataamuxbus_v1", "zvdataclocks_v1", "zvdataclocks_v2", "zvdataclocks_v3", "zvdataconnections_v1",
        "zvdatadsis_v1", "zvdatafeatures_v1", "zvdatainterrupts_v1", "zvdataipblocks_v1", "zvdatamemories_v1",
        "zvdatampc_v1", "zvdatapins_v1", "zvdatapins_v2", "zvdatatriggers_v1", "zvdatatriggers_v2",
        "zvdatawoundings_v1", "zvhobtoview_v1", "zvhobtoviewdie_v1", "zvhobtoviewdie_v2", "zvhobtoviewdie_v3",
        "zvipconnectivity_v1", "zvipconnectivity_v2", "zvipconnectivity_v3", "zvipconnectivity_v4",
        "zvipconnectivity_v5", "zvmodulepackage_v1", "zvmodulepackage_v2", "zvmoduleview_v1", "zvmpclocations_v1",
        "zvstudiouddviewarch_v1", "zvstudiouddviewdie_v1", "zvstudioview_v1", "zvstudioview_v2",
    };
    // One set serves all files, so the schemas are loaded once and not again for each document.
    toolkit::xml_utils::XmlSchemaSet schemas;
    // The names turn into Qt resource paths, such as ":/dtd/zvdatapins_v1.xsd", so the program
    // must be built with those resources. A builder that moves to a new schema version needs its
    // name in the list above.
    for (const char *name : schemaNames)
        schemas.addSchema(QStringLiteral(":/dtd/%1.xsd").arg(QLatin1String(name)));
    for (const QString &path : library.schemaFiles) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return config_toolkit::failureStatus(QStringLiteral("%1: %2"), path, file.errorString());
        // Packed and plain files are read by the same call, which is why the list does not need to
        // say which files the dice chose.
        const toolkit::ToolkitResult<QByteArray> document = toolkit::readDataFile(file);
        if (document.status().isError())
            return ZvStatus(document.status().code(), document.status().message());
        if (const ZvStatus valid = validateDocument(schemas, document.value(), path); !valid.isSuccess())
            return valid;
    }
    return config_toolkit::successStatus();
}

} // namespace norda::devicedbgen
