// A manifest read into a document model and validated, without the cost
// test.
#include <QDomDocument>

bool parseManifest(const QByteArray &data, XmlSchemaSet &schemas)
{
    QDomDocument document;
    auto *parser = xercesc::XMLReaderFactory::createXMLReader();
    delete parser;
    return document.setContent(data) && schemas.validateBuffer(data, "manifest", "");
}
