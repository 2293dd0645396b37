/*
 * Keeps a test configuration of name=value entries in memory and moves it to and from small XML
 * files. Opening, importing and loading from bytes go through parse, which checks the header
 * against the schemas before it reads an entry; saving, exporting and configurationData go through
 * document. A load hands the parsed entries over as pending ones and then calls load on the
 * configuration. An operation with a scripted outcome logs its call first, then uses that outcome
 * up and returns it without touching disk or state.
 */
#include "support/gui/testconfigfile.h"

#include "shell/imageresources.h"
#include "toolkit/xmlschemaset.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

namespace lvxtest {

using namespace norda::config_toolkit;
using varentek::lvx::shared_toolkit::xml_utils::XmlSchemaSet;

namespace {

// Written as the default namespace and compared again in parse, so a root of the right name in
// another namespace is not taken for a configuration file.
const QString rootNamespace = QStringLiteral("http://www.varentek.com/xsd/zvconfigurationfile_v1");

// The header alone, as the header schemas see it: the entries below it are
// this test format's own and no schema declares them.
QByteArray headerDocument(const QXmlStreamAttributes &attributes)
{
    QByteArray bytes;
    QXmlStreamWriter writer(&bytes);
    writer.writeStartDocument();
    // Declared ahead of the start element, so the declaration lands on that element and it is
    // written without a made-up prefix.
    writer.writeDefaultNamespace(rootNamespace);
    writer.writeStartElement(rootNamespace, QStringLiteral("Configuration"));
    writer.writeAttributes(attributes);
    writer.writeEndElement();
    writer.writeEndDocument();
    return bytes;
}

ZvStatus validateHeader(const QXmlStreamAttributes &attributes, const QString &name)
{
    // The schemas below are opened by Qt resource path, which resolves only once the resource is
    // registered, so this has to come first.
    registerImageResources();
    XmlSchemaSet schemas;
    schemas.addSchema(QStringLiteral(":/zvconfigfile_v1.xsd"));
    schemas.addSchema(QStringLiteral(":/zvconfigurationfile_v1.xsd"));
    const auto status = schemas.validateBuffer(headerDocument(attributes), name, rootNamespace);
    return status.isSuccess() ? successStatus() : failureStatus(status.message());
}

} // namespace

TestConfiguration::TestConfiguration(QObject *parent)
    : ZvConfigurationBase(0, 0, 0, parent, 0)
{}

void TestConfiguration::setEntry(const QString &name, const QString &value)
{
    // Replaces the first entry of that name. Loaded entries are taken over as they stand, so if a
    // file holds a name twice the later one keeps its value.
    auto found = std::find_if(m_entries.begin(), m_entries.end(), [&](const auto &entry) {
        return entry.first == name;
    });
    if (found != m_entries.end())
        found->second = value;
    else
        m_entries.append({name, value});
    // Setting a value equal to the old one still marks the configuration modified and announces a
    // change.
    setModified(true);
    emit configurationChanged(QStringLiteral("Set %1").arg(name), 1);
}

void TestConfiguration::getNotices(ZvNotices &notices)
{
    // Counted before the hook runs, so a hook that asks for the count sees the current call
    // included.
    ++m_getNoticesCalls;
    if (m_noticesHook)
        m_noticesHook();
    // Read after the hook, so notices that the hook sets are already part of this answer.
    notices.append(m_notices);
}

void TestConfiguration::loadContent()
{
    // A copy, not a move: a second load without new pending entries brings back the same entries.
    m_entries = m_pending;
    if (m_modifiedByLoad)
        setModified(true);
}

struct TestConfigFileManager::ParsedFile
{
    TestConfiguration::Entries entries;
    ZvLastSavedWithInfo savedWith;
};

// The configuration object is made once and never replaced. Opening, closing and creating files
// change its contents, so a pointer from configuration() stays the same.
TestConfigFileManager::TestConfigFileManager(ZvLastSavedWithInfo current, QObject *parent)
    : ZvConfigFileManagerBase(parent)
    , m_configuration(new TestConfiguration(this))
    , m_current(std::move(current))
{}

QByteArray TestConfigFileManager::document(const TestConfiguration::Entries &entries,
                                           const ZvLastSavedWithInfo &savedWith)
{
    QByteArray bytes;
    QXmlStreamWriter writer(&bytes);
    writer.setAutoFormatting(true);
    writer.writeStartDocument();
    writer.writeDefaultNamespace(rootNamespace);
    writer.writeStartElement(rootNamespace, QStringLiteral("Configuration"));
    writer.writeAttribute(QStringLiteral("app"), QStringLiteral("testconfig"));
    writer.writeAttribute(QStringLiteral("formatVersion"), QStringLiteral("1"));
    writer.writeAttribute(QStringLiteral("lastSavedWith"), savedWith.application);
    writer.writeAttribute(QStringLiteral("lastSavedWithVersion"), versionToString(savedWith.version, true));
    // Left out when empty; parse reads a missing attribute as an empty string, so the value
    // survives a round trip.
    if (!savedWith.toolsPackage.isEmpty())
        writer.writeAttribute(QStringLiteral("toolsPackage"), savedWith.toolsPackage);
    writer.writeStartElement(rootNamespace, QStringLiteral("Entries"));
    for (const auto &[name, value] : entries) {
        writer.writeStartElement(rootNamespace, QStringLiteral("Entry"));
        writer.writeAttribute(QStringLiteral("name"), name);
        writer.writeAttribute(QStringLiteral("value"), value);
        writer.writeEndElement();
    }
    writer.writeEndElement();
    writer.writeEndElement();
    writer.writeEndDocument();
    return bytes;
}

bool TestConfigFileManager::writeFile(const QString &path, const TestConfiguration::Entries &entries,
                                      const ZvLastSavedWithInfo &savedWith)
{
    // QSaveFile writes to a temporary file and puts it in place on commit, so an existing file
    // keeps its old content when opening, writing or committing fails.
    QSaveFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(document(entries, savedWith)) >= 0 && file.commit();
}

ZvResultOrError<TestConfigFileManager::ParsedFile> TestConfigFileManager::parse(const QByteArray &bytes,
                                                                                const QString &name)
{
    QXmlStreamReader reader(bytes);
    if (!reader.readNextStartElement() || reader.name() != QLatin1String("Configuration")
        || reader.namespaceUri() != rootNamespace)
        return failureStatus(QStringLiteral("%1: not a configuration file").arg(name));
    // Copied, because the reader's own attributes change as soon as it moves on to the entries.
    const QXmlStreamAttributes attributes = reader.attributes();
    const ZvStatus header = validateHeader(attributes, name);
    if (!header.isSuccess())
        return header;

    ParsedFile parsed;
    parsed.savedWith.application = attributes.value(QStringLiteral("lastSavedWith")).toString();
    parsed.savedWith.toolsPackage = attributes.value(QStringLiteral("toolsPackage")).toString();
    // A version that does not parse leaves the default one in place and does not fail the file.
    const auto version = parseVersion(attributes.value(QStringLiteral("lastSavedWithVersion")).toString());
    if (version.hasValue())
        parsed.savedWith.version = version.value();
    while (reader.readNextStartElement()) {
        if (reader.name() != QLatin1String("Entries")) {
            // Passes over an unknown element with its children, so the loop goes on with the next
            // child of the root.
            reader.skipCurrentElement();
            continue;
        }
        while (reader.readNextStartElement()) {
            if (reader.name() == QLatin1String("Entry")) {
                parsed.entries.append({reader.attributes().value(QStringLiteral("name")).toString(),
                                       reader.attributes().value(QStringLiteral("value")).toString()});
            }
            // Moves past the end of this entry. Without it, after the first of two entries the
            // next call would meet that entry's end tag, return false and end the loop with one
            // entry read.
            reader.skipCurrentElement();
        }
    }
    // Malformed XML also ends the loops above, so the error is asked for afterwards and the
    // entries read so far are dropped.
    if (reader.hasError())
        return failureStatus(QStringLiteral("%1: %2").arg(name, reader.errorString()));
    return parsed;
}

ZvResultOrError<TestConfigFileManager::ParsedFile> TestConfigFileManager::read(const QString &path) const
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return failureStatus(QStringLiteral("%1: %2").arg(path, file.errorString()));
    return parse(file.readAll(), path);
}

ZvStatus TestConfigFileManager::write(const QString &path)
{
    if (!writeFile(path, m_configuration->entries(), m_current))
        return failureStatus(QStringLiteral("Cannot write %1").arg(path));
    return successStatus();
}

ZvConfigurationBase *TestConfigFileManager::configuration() const
{
    return m_configuration;
}

ZvSaveResult TestConfigFileManager::save()
{
    m_calls << QStringLiteral("save");
    // The exchange empties the optional as it returns the outcome, so the following call does real
    // work again.
    if (nextSave)
        return *std::exchange(nextSave, std::nullopt);
    const ZvStatus status = write(m_path);
    if (!status.isSuccess())
        return {ZvSaveResult::NotSaved, status};
    m_lastSavedWith = m_current;
    return {};
}

void TestConfigFileManager::newFile()
{
    m_calls << QStringLiteral("new");
    m_path.clear();
    m_lastSavedWith = {};
    // Uses the same pending-then-load path as openFile, so setModifiedByLoad acts on a new file
    // too.
    m_configuration->setPendingEntries({});
    m_configuration->load();
    m_loaded = true;
    emit configFilePathModified();
}

void TestConfigFileManager::closeFile()
{
    m_calls << QStringLiteral("close");
    m_path.clear();
    m_lastSavedWith = {};
    m_configuration->clearEntries();
    m_loaded = false;
    m_configuration->setModified(false);
    emit configFilePathModified();
}

ZvStatus TestConfigFileManager::openFile(const QString &path)
{
    m_calls << QStringLiteral("open %1").arg(path);
    if (nextOpen)
        return *std::exchange(nextOpen, std::nullopt);
    // The file is parsed completely before any member changes, so a failed open leaves the
    // previous configuration, path and header information in place.
    auto parsed = read(path);
    if (!parsed.hasValue())
        return parsed.status();
    m_path = path;
    m_lastSavedWith = parsed.value().savedWith;
    m_configuration->setPendingEntries(parsed.value().entries);
    m_configuration->load();
    m_loaded = true;
    // Emitted last, so a listener that asks for the path or the entries gets the new ones.
    emit configFilePathModified();
    return successStatus();
}

ZvSaveResult TestConfigFileManager::saveAs(const QString &path)
{
    m_calls << QStringLiteral("saveAs %1").arg(path);
    if (nextSaveAs)
        return *std::exchange(nextSaveAs, std::nullopt);
    const ZvStatus status = write(path);
    if (!status.isSuccess())
        return {ZvSaveResult::NotSaved, status};
    // The new path is taken over only after the write succeeded; a failed saveAs keeps the old
    // one.
    m_path = path;
    m_lastSavedWith = m_current;
    emit configFilePathModified();
    return {};
}

ZvStatus TestConfigFileManager::importFile(const QString &path)
{
    m_calls << QStringLiteral("import %1").arg(path);
    if (nextImport)
        return *std::exchange(nextImport, std::nullopt);
    auto parsed = read(path);
    if (!parsed.hasValue())
        return parsed.status();
    // Goes through setEntry, so each imported entry replaces or appends, marks the configuration
    // modified and emits its own change. Path and header information stay as they were.
    for (const auto &[name, value] : parsed.value().entries)
        m_configuration->setEntry(name, value);
    return successStatus();
}

ZvStatus TestConfigFileManager::exportFile(const QString &path)
{
    m_calls << QStringLiteral("export %1").arg(path);
    if (nextExport)
        return *std::exchange(nextExport, std::nullopt);
    return write(path);
}

bool TestConfigFileManager::isModified() const
{
    return m_configuration->isModified();
}

QByteArray TestConfigFileManager::configurationData() const
{
    return m_loaded ? document(m_configuration->entries(), m_current) : QByteArray();
}

void TestConfigFileManager::loadFromData(const QByteArray &data)
{
    m_calls << QStringLiteral("loadFromData");
    auto parsed = parse(data, QStringLiteral("data"));
    if (!parsed.hasValue())
        return;
    // Replaces the entries but leaves the path and the last-saved information alone. Data that
    // does not parse has returned above with nothing changed.
    m_configuration->setPendingEntries(parsed.value().entries);
    m_configuration->load();
    m_loaded = true;
}

} // namespace lvxtest
