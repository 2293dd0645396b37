#include "toolkit/xmlutils.h"

#include "queryapi/outsidexmlreader.h"
#include "toolkit/logcategories.h"
#include "toolkit/xmlparseexception.h"

#include <QCoreApplication>
#include <QIODevice>
#include <QXmlStreamReader>

namespace varentek::lvx::shared_toolkit::xml_utils {

namespace {

template<typename Reader>
QString expectRoot(Reader &reader, const QString &expectedName)
{
    if (!reader.readNextStartElement())
        throw XmlParseException(reader, QString());
    if (!expectedName.isEmpty() && reader.name() != expectedName) {
        throw XmlParseException(
            reader, QCoreApplication::translate("shared_toolkit", "Expected '%1' element.").arg(expectedName));
    }
    const QXmlStreamNamespaceDeclarations declarations = reader.namespaceDeclarations();
    for (const QXmlStreamNamespaceDeclaration &declaration : declarations) {
        if (declaration.prefix().isEmpty())
            return declaration.namespaceUri().toString();
    }
    return {};
}

} // namespace

namespace {

// Rewinds the device when the root is found or refused: callers read it again.
class Rewind
{
public:
    explicit Rewind(QIODevice &device) : m_device(device) { m_device.seek(0); }
    ~Rewind() { m_device.seek(0); }
    Rewind(const Rewind &) = delete;
    Rewind &operator=(const Rewind &) = delete;

private:
    QIODevice &m_device;
};

} // namespace

QString checkRootElement(QIODevice &device, const QString &expectedName, lvxqueryapi::OutsideXmlRefusal *refusal)
{
    const Rewind rewind(device);
    lvxqueryapi::OutsideXmlReader reader(&device);
    try {
        return expectRoot(reader, expectedName);
    } catch (const XmlParseException &) {
        if (!refusal || !reader.refused())
            throw;
        *refusal = lvxqueryapi::OutsideXmlRefusal{reader.errorString(), reader.lineNumber(), reader.columnNumber()};
        return {};
    }
}

QString ownSchemaNamespace(QIODevice &device)
{
    const Rewind rewind(device);
    QXmlStreamReader reader(&device);
    return expectRoot(reader, QString());
}

QString expectStartElement(lvxqueryapi::OutsideXmlReader &reader, const QString &expectedName)
{
    return expectRoot(reader, expectedName);
}

int checkReaderError(const QXmlStreamReader &reader)
{
    const QXmlStreamReader::Error error = reader.error();
    if (error == QXmlStreamReader::NoError || error == QXmlStreamReader::PrematureEndOfDocumentError)
        return int(error);
    throw XmlParseException(reader,
                            QCoreApplication::translate("shared_toolkit", "Error encountered during parsing."));
}

int intAttribute(const QXmlStreamAttributes &attributes, QAnyStringView name)
{
    const QString attributeName = name.toString();
    if (!attributes.hasAttribute(attributeName))
        return 0;
    const QStringView value = attributes.value(attributeName);
    bool ok = false;
    const int number = value.toInt(&ok, 10);
    if (ok)
        return number;
    qCDebug(loggingCategoryDevelopment()).noquote().nospace()
        << "After replacing constants, " << attributeName << " evaluated to \"" << value
        << "\" which is not an integer.";
    return 0;
}

bool toBool(QStringView text)
{
    return text.compare(u"true", Qt::CaseInsensitive) == 0 || text == u"1";
}

bool isFalse(QStringView text)
{
    return text.compare(u"false", Qt::CaseInsensitive) == 0 || text == u"0";
}

} // namespace varentek::lvx::shared_toolkit::xml_utils
