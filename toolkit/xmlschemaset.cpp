#include "toolkit/xmlschemaset.h"

#include "queryapi/outsidexml.h"
#include "queryapi/wholefileread.h"
#include "toolkit/iodevicesource.h"
#include "toolkit/logcategories.h"
#include "toolkit/xmlparseexception.h"
#include "toolkit/xmlutils.h"

#include <QCoreApplication>
#include <QFile>
#include <QRegularExpression>
#include <QStringList>

#include <xercesc/framework/MemBufInputSource.hpp>
#include <xercesc/sax/SAXParseException.hpp>
#include <xercesc/sax2/DefaultHandler.hpp>
#include <xercesc/sax2/SAX2XMLReader.hpp>
#include <xercesc/sax2/XMLReaderFactory.hpp>
#include <xercesc/util/OutOfMemoryException.hpp>
#include <xercesc/util/PlatformUtils.hpp>
#include <xercesc/util/SecurityManager.hpp>
#include <xercesc/util/XMLException.hpp>
#include <xercesc/util/XMLUni.hpp>
#include <xercesc/validators/common/Grammar.hpp>

namespace varentek::lvx::shared_toolkit::xml_utils {

namespace {

QString tr(const char *text)
{
    return QCoreApplication::translate("shared_toolkit", text);
}

XmlParseException exceptionFrom(const xercesc::SAXParseException &exception)
{
    return XmlParseException(fromXmlText(exception.getSystemId()), int(exception.getLineNumber()),
                             int(exception.getColumnNumber()), fromXmlText(exception.getMessage()));
}

XmlParseException exceptionFrom(const xercesc::XMLException &exception)
{
    return XmlParseException(QString::fromUtf8(exception.getSrcFile()), int(exception.getSrcLine()), 0,
                             fromXmlText(exception.getMessage()));
}

// Keeps the XML library initialised for as long as a schema lives; the
// library counts initialisations.
class XercesPlatform
{
public:
    XercesPlatform()
    {
        try {
            xercesc::XMLPlatformUtils::Initialize("en_US");
        } catch (const xercesc::XMLException &exception) {
            throw exceptionFrom(exception);
        }
    }
    ~XercesPlatform() { xercesc::XMLPlatformUtils::Terminate(); }
    XercesPlatform(const XercesPlatform &) = delete;
    XercesPlatform &operator=(const XercesPlatform &) = delete;
};

bool isBareResourceName(const QString &systemId)
{
    static const QRegularExpression bareName(QRegularExpression::anchoredPattern(QStringLiteral("[-A-Za-z0-9_.]+")));
    return bareName.match(systemId).hasMatch();
}

// Gives the library a document's bytes only as far as the door admits them:
// at a refused piece the library sees the end of its input, and the parse
// reports the door's refusal instead of what the library made of the end.
class AdmittedDeviceStream : public IoDeviceStream
{
public:
    AdmittedDeviceStream(QIODevice &device, lvxqueryapi::OutsideXmlDoor &door) : IoDeviceStream(device), m_door(door)
    {
    }

    XMLSize_t readBytes(XMLByte *toFill, XMLSize_t maxToRead) override
    {
        if (m_door.refused())
            return 0;
        const XMLSize_t count = IoDeviceStream::readBytes(toFill, maxToRead);
        if (!m_door.admit(QByteArrayView(reinterpret_cast<const char *>(toFill), qsizetype(count))))
            return 0;
        return count;
    }

private:
    lvxqueryapi::OutsideXmlDoor &m_door;
};

class AdmittedDeviceSource : public xercesc::InputSource
{
public:
    AdmittedDeviceSource(QIODevice &device, const QString &systemId, lvxqueryapi::OutsideXmlDoor &door)
        : m_device(device), m_door(door)
    {
        setSystemId(toXmlText(systemId).c_str());
    }

    xercesc::BinInputStream *makeStream() const override { return new AdmittedDeviceStream(m_device, m_door); }

private:
    QIODevice &m_device;
    lvxqueryapi::OutsideXmlDoor &m_door;
};

ToolkitStatus doorRefusal(const QString &documentId, const lvxqueryapi::OutsideXmlRefusal &refusal)
{
    return ToolkitStatus::failure(tr("%1(%2,%3): %4")
                                      .arg(documentId, QString::number(refusal.line), QString::number(refusal.column),
                                           refusal.message));
}

} // namespace

class XmlSchemaSet::impl : public xercesc::DefaultHandler
{
public:
    explicit impl(const QString &schemaPath) : m_schemaPath(schemaPath)
    {
        QFile schema(schemaPath);
        if (schema.open(QIODevice::ReadOnly))
            m_namespace = ownSchemaNamespace(schema);
    }
    ~impl() override = default;
    impl(const impl &) = delete;
    impl &operator=(const impl &) = delete;

    const QString &targetNamespace() const { return m_namespace; }

    ToolkitStatus parseDevice(QIODevice &device, const QString &systemId,
                              const lvxqueryapi::OutsideDocumentLimits &limits)
    {
        lvxqueryapi::OutsideDocumentBudget budget({}, limits);
        lvxqueryapi::OutsideXmlDoor door(lvxqueryapi::OutsideXmlFormat::Data, lvxqueryapi::OutsideXmlPart::Document,
                                         &budget);
        const AdmittedDeviceSource source(device, systemId, door);
        const ToolkitStatus status = parse(source);
        return door.refused() ? doorRefusal(systemId, door.refusal()) : status;
    }

    ToolkitStatus parseBuffer(const QByteArray &bytes, const QString &bufferId)
    {
        if (const lvxqueryapi::OutsideXmlRefusal refusal = lvxqueryapi::admitOutsideXml(bytes); refusal.refused())
            return doorRefusal(bufferId, refusal);
        const std::u16string id = toXmlText(bufferId);
        const xercesc::MemBufInputSource source(reinterpret_cast<const XMLByte *>(bytes.constData()),
                                                XMLSize_t(bytes.size()), id.c_str(), false);
        return parse(source);
    }

    xercesc::InputSource *resolveEntity(const XMLCh *const publicId, const XMLCh *const systemId) override;
    void startDTD(const XMLCh *const name, const XMLCh *const publicId, const XMLCh *const systemId) override;
    void startElement(const XMLCh *const uri, const XMLCh *const localName, const XMLCh *const qualifiedName,
                      const xercesc::Attributes &attributes) override;
    void endElement(const XMLCh *const, const XMLCh *const, const XMLCh *const) override { --m_depth; }
    void warning(const xercesc::SAXParseException &exception) override { collect(exception); }
    void error(const xercesc::SAXParseException &exception) override
    {
        ++m_errorCount;
        collect(exception);
    }
    void fatalError(const xercesc::SAXParseException &exception) override
    {
        ++m_errorCount;
        collect(exception);
    }
    void resetErrors() override
    {
        m_errors.clear();
        m_errorCount = 0;
    }

private:
    ToolkitStatus parse(const xercesc::InputSource &source);
    xercesc::SAX2XMLReader *validatingReader();
    void collect(const xercesc::SAXParseException &exception) { m_errors.append(exceptionFrom(exception).message()); }

    // First, so that the library outlives the reader below.
    XercesPlatform m_platform;
    // Before the reader, which uses it.
    xercesc::SecurityManager m_securityManager;
    QString m_schemaPath;
    QString m_namespace;
    QStringList m_errors;
    // Errors and fatal errors among m_errors: warnings alone still load a grammar.
    int m_errorCount = 0;
    // The system identifier of the document being parsed.
    QString m_documentId;
    // Elements open in the document being parsed.
    int m_depth = 0;
    std::unique_ptr<xercesc::SAX2XMLReader> m_reader;
};

xercesc::InputSource *XmlSchemaSet::impl::resolveEntity(const XMLCh *const, const XMLCh *const systemId)
{
    const QString name = fromXmlText(systemId);
    // Nothing named, nothing to fetch: an import by namespace alone is the
    // library's to settle from the grammars it already holds.
    if (name.isEmpty())
        return nullptr;
    if (isBareResourceName(name)) {
        auto resource = std::make_unique<QFile>(QStringLiteral(":/") + name);
        if (resource->open(QIODevice::ReadOnly))
            return new IoDeviceSource(resource.release(), name, true);
    }
    // Outside input must not make us read other files or the network, and
    // the library must not resolve it on its own: the parse ends here.
    const QString refusal =
        tr("Refused external entity \"%1\": only the program's own resources can be used.").arg(name);
    throw xercesc::SAXException(toXmlText(refusal).c_str());
}

void XmlSchemaSet::impl::startDTD(const XMLCh *const, const XMLCh *const, const XMLCh *const)
{
    // Our documents never declare a document type. Refused before its
    // internal subset is read, so that no entity it declares is ever
    // expanded: a count limit alone lets a few large entities grow a small
    // document without bound. (The library reports only declarations with
    // a subset; one without declares nothing.)
    throw xercesc::SAXException(
        toXmlText(tr("%1: a document type declaration (DOCTYPE) is not allowed.").arg(m_documentId)).c_str());
}

void XmlSchemaSet::impl::startElement(const XMLCh *const, const XMLCh *const, const XMLCh *const,
                                      const xercesc::Attributes &)
{
    // The same bound as the stream readers that read the document after
    // validation: no document of ours nests deeper, and past it a hostile
    // one only grows the library's element stack and error list.
    if (++m_depth > lvxqueryapi::outsideXmlDepthLimit) {
        throw xercesc::SAXException(toXmlText(tr("%1: elements are nested deeper than %2 levels.")
                                                  .arg(m_documentId, QString::number(lvxqueryapi::outsideXmlDepthLimit)))
                                        .c_str());
    }
}

xercesc::SAX2XMLReader *XmlSchemaSet::impl::validatingReader()
{
    if (m_reader)
        return m_reader.get();

    std::unique_ptr<xercesc::SAX2XMLReader> reader(xercesc::XMLReaderFactory::createXMLReader());
    reader->setEntityResolver(this);
    reader->setErrorHandler(this);
    reader->setFeature(xercesc::XMLUni::fgSAX2CoreNameSpaces, true);
    reader->setFeature(xercesc::XMLUni::fgSAX2CoreValidation, true);
    reader->setFeature(xercesc::XMLUni::fgXercesSchema, true);
    reader->setFeature(xercesc::XMLUni::fgXercesUseCachedGrammarInParse, true);
    reader->setFeature(xercesc::XMLUni::fgXercesDisableDefaultEntityResolution, true);
    // A second line of defence: documents may not declare entities at all.
    reader->setProperty(xercesc::XMLUni::fgXercesSecurityManager, &m_securityManager);

    QFile schema(m_schemaPath);
    if (!schema.open(QIODevice::ReadOnly)) {
        qCDebug(loggingCategoryLocal()).noquote() << QStringLiteral("%1: %2").arg(m_schemaPath, schema.errorString());
        return nullptr;
    }
    try {
        resetErrors();
        const IoDeviceSource source(schema);
        const xercesc::Grammar *grammar = reader->loadGrammar(source, xercesc::Grammar::SchemaGrammarType, true);
        for (const QString &problem : std::as_const(m_errors))
            qCDebug(loggingCategoryLocal()).noquote() << problem;
        // The library reports a schema's errors instead of throwing them and
        // keeps what it could read: a type it could not resolve then accepts
        // anything. Such a grammar validates nothing.
        if (!grammar || m_errorCount > 0)
            return nullptr;
    } catch (const xercesc::SAXException &exception) {
        qCDebug(loggingCategoryLocal()).noquote() << fromXmlText(exception.getMessage());
        return nullptr;
    } catch (const xercesc::XMLException &exception) {
        qCDebug(loggingCategoryLocal()).noquote() << fromXmlText(exception.getMessage());
        return nullptr;
    }
    // Documents only: the grammar above is loaded without them.
    reader->setLexicalHandler(this);
    reader->setContentHandler(this);
    m_reader = std::move(reader);
    return m_reader.get();
}

ToolkitStatus XmlSchemaSet::impl::parse(const xercesc::InputSource &source)
{
    xercesc::SAX2XMLReader *reader = validatingReader();
    if (!reader)
        return ToolkitStatus::failure(tr("Failed to load XML schema %1").arg(m_schemaPath));

    resetErrors();
    m_depth = 0;
    m_documentId = fromXmlText(source.getSystemId());
    try {
        reader->parse(source);
    } catch (const xercesc::SAXParseException &exception) {
        return statusFromException(exceptionFrom(exception));
    } catch (const xercesc::SAXException &exception) {
        return ToolkitStatus::failure(fromXmlText(exception.getMessage()));
    } catch (const xercesc::XMLException &exception) {
        return statusFromException(exceptionFrom(exception));
    } catch (const xercesc::OutOfMemoryException &) {
        return ToolkitStatus::failure(tr("Out of memory while validating XML."));
    }
    if (!m_errors.isEmpty())
        return ToolkitStatus::failure(tr("schema validation failed: \n%1").arg(m_errors.join(u'\n')));
    return toolkitSuccessStatus();
}

XmlSchemaSet::XmlSchemaSet() = default;
XmlSchemaSet::~XmlSchemaSet() = default;

void XmlSchemaSet::addSchema(const QString &schemaPath)
{
    auto schema = std::make_unique<impl>(schemaPath);
    const QString key = schema->targetNamespace();
    if (m_schemas.count(key))
        qCDebug(loggingCategoryLocal()).noquote() << "Schema already exists in set:" << key;
    m_schemas[key] = std::move(schema);
}

bool XmlSchemaSet::hasSchema(const QString &namespaceKey) const
{
    return m_schemas.count(namespaceKey) != 0;
}

bool XmlSchemaSet::isEmpty() const
{
    return m_schemas.empty();
}

ToolkitStatus XmlSchemaSet::validate(QIODevice &device, const QString &name, const QString &namespaceKey)
{
    if (!device.isOpen())
        return ToolkitStatus::failure(tr("%1: file is not open").arg(name));
    lvxqueryapi::OutsideXmlRefusal refusal;
    const QString key = namespaceKey.isEmpty() ? checkRootElement(device, {}, &refusal) : namespaceKey;
    if (refusal.refused())
        return doorRefusal(name, refusal);
    const auto schema = m_schemas.find(key);
    if (schema == m_schemas.end())
        return ToolkitStatus::failure(tr("Cannot find schema file for xmlns=%1.").arg(key));
    ToolkitStatus status = schema->second->parseDevice(device, name, m_documentLimits);
    device.seek(0);
    return status;
}

ToolkitStatus XmlSchemaSet::validateBuffer(const QByteArray &bytes, const QString &name, const QString &namespaceKey)
{
    const auto schema = m_schemas.find(namespaceKey);
    if (schema == m_schemas.end())
        return ToolkitStatus::failure(tr("Cannot find schema file for xmlns=%1.").arg(namespaceKey));
    return schema->second->parseBuffer(bytes, name);
}

ToolkitStatus XmlSchemaSet::validateFile(const QString &path)
{
    lvxqueryapi::RegularFile file(path);
    if (const lvxqueryapi::WholeFileRead opened = lvxqueryapi::openRegularFile(file); !opened.ok())
        return ToolkitStatus::failure(opened.cause);
    try {
        return validate(file, path);
    } catch (const XmlParseException &exception) {
        return statusFromException(exception);
    }
}

ToolkitStatus validateXmlWithSchema(QFile &file, const QString &schemaPath)
{
    try {
        XmlSchemaSet schemaSet;
        schemaSet.addSchema(schemaPath);
        return schemaSet.validate(file, file.fileName());
    } catch (const XmlParseException &exception) {
        return statusFromException(exception);
    }
}

namespace {

// Only a regular file: a named pipe or a device would block the library or
// feed it without end.
ToolkitStatus openForValidation(lvxqueryapi::RegularFile &file)
{
    const lvxqueryapi::WholeFileRead opened = lvxqueryapi::openRegularFile(file);
    if (opened.ok())
        return toolkitSuccessStatus();
    return ToolkitStatus::failure(tr("%1: %2").arg(file.fileName(), opened.cause));
}

} // namespace

ToolkitStatus validateXmlFileWithSchema(const QString &path, const QString &schemaPath)
{
    lvxqueryapi::RegularFile file(path);
    if (const ToolkitStatus opened = openForValidation(file); opened.isError())
        return opened;
    return validateXmlWithSchema(file, schemaPath);
}

ToolkitStatus validateXmlFileWithSchemaSet(const QString &path, XmlSchemaSet &schemaSet)
{
    lvxqueryapi::RegularFile file(path);
    if (const ToolkitStatus opened = openForValidation(file); opened.isError())
        return opened;
    try {
        return schemaSet.validate(file, path);
    } catch (const XmlParseException &exception) {
        return statusFromException(exception);
    }
}

} // namespace varentek::lvx::shared_toolkit::xml_utils
