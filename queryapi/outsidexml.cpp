#include "queryapi/outsidexml.h"

#include <QCoreApplication>
#include <QIODevice>
#include <QXmlStreamReader>

namespace varentek::lvx::lvxqueryapi {

namespace {

QString guardText(const char *text)
{
    return QCoreApplication::translate("OutsideXml", text);
}

// Parameter entities are missing from the reader's declaration list, so the
// subset's own text is searched as well.
bool declaresEntities(const QXmlStreamReader &reader)
{
    return !reader.entityDeclarations().isEmpty() || reader.text().contains(u"<!ENTITY");
}

OutsideXmlRefusal readWithGuard(QXmlStreamReader &reader, XmlNamespaces namespaces)
{
    reader.setNamespaceProcessing(namespaces == XmlNamespaces::Processed);
    OutsideXmlGuard guard;
    while (!reader.atEnd()) {
        reader.readNext();
        if (!guard.admit(reader)) {
            return OutsideXmlRefusal{reader.errorString(), reader.lineNumber(), reader.columnNumber()};
        }
    }
    return {};
}

} // namespace

bool OutsideXmlGuard::admit(QXmlStreamReader &reader)
{
    switch (reader.tokenType()) {
    case QXmlStreamReader::DTD:
        if (declaresEntities(reader)) {
            reader.raiseError(guardText("A document type that declares entities is not allowed."));
            return false;
        }
        return true;
    case QXmlStreamReader::StartElement:
        if (++m_depth > outsideXmlDepthLimit) {
            reader.raiseError(guardText("Elements are nested deeper than %1 levels.").arg(outsideXmlDepthLimit));
            return false;
        }
        return true;
    case QXmlStreamReader::EndElement:
        --m_depth;
        return true;
    default:
        return true;
    }
}

OutsideXmlRefusal checkOutsideXml(const QByteArray &document, XmlNamespaces namespaces,
                                  QXmlStreamEntityResolver *resolver)
{
    QXmlStreamReader reader(document);
    reader.setEntityResolver(resolver);
    return readWithGuard(reader, namespaces);
}

OutsideXmlRefusal checkOutsideXml(QIODevice &device, XmlNamespaces namespaces)
{
    device.seek(0);
    QXmlStreamReader reader(&device);
    OutsideXmlRefusal refusal = readWithGuard(reader, namespaces);
    device.seek(0);
    return refusal;
}

} // namespace varentek::lvx::lvxqueryapi
