/*
 * Reads XML from outside to its end and keeps only the verdict: empty, or a message with line and
 * column. Both checks set up an OutsideXmlReader and drain it through readThroughTheDoor. The
 * guard judges one token at a time and carries its depth from token to token, so a guard belongs
 * to one document and needs its tokens in order.
 */
#include "queryapi/outsidexml.h"

#include "queryapi/outsidexmlreader.h"

#include <QCoreApplication>
#include <QIODevice>
#include <QXmlStreamReader>

namespace varentek::lvx::lvxqueryapi {

namespace {

QString guardText(const char *text)
{
    return QCoreApplication::translate("OutsideXml", text);
}

OutsideXmlRefusal readThroughTheDoor(OutsideXmlReader &reader, XmlNamespaces namespaces)
{
    reader.setNamespaceProcessing(namespaces == XmlNamespaces::Processed);
    while (!reader.atEnd())
        reader.readNext();
    // An error ends the loop too, so the reader is asked whether it was a refusal.
    if (!reader.refused())
        return {};
    return OutsideXmlRefusal{reader.errorString(), reader.lineNumber(), reader.columnNumber()};
}

} // namespace

bool OutsideXmlGuard::admit(QXmlStreamReader &reader)
{
    switch (reader.tokenType()) {
    case QXmlStreamReader::StartDocument:
        // What the reader decodes with, whatever the declaration's bytes
        // looked like to the door.
        if (const QStringView encoding = reader.documentEncoding();
            !encoding.isEmpty() && !isAdmittedOutsideEncoding(encoding.toLatin1())) {
            reader.raiseError(guardText("Only documents in UTF-8, US-ASCII or ISO-8859-1 are read."));
            return false;
        }
        return true;
    case QXmlStreamReader::StartElement:
        // Counted before the comparison: an element at exactly the limit passes, the next one
        // inside it is refused.
        if (++m_depth > outsideXmlDepthLimit) {
            reader.raiseError(guardText("Elements are nested deeper than %1 levels.").arg(outsideXmlDepthLimit));
            return false;
        }
        break;
    case QXmlStreamReader::EndElement:
        --m_depth;
        break;
    default:
        break;
    }
    // Encoding and depth are checked for every format; pictures go on to have their references
    // judged, at end tags too.
    if (m_format == OutsideXmlFormat::Data)
        return true;
    if (const QString refusal = m_references.refusal(reader); !refusal.isEmpty()) {
        reader.raiseError(refusal);
        return false;
    }
    return true;
}

OutsideXmlRefusal checkOutsideXml(const QByteArray &document, XmlNamespaces namespaces,
                                  QXmlStreamEntityResolver *resolver, OutsideXmlFormat format,
                                  OutsideDocumentBudget *budget)
{
    OutsideXmlReader reader(document, format);
    reader.setBudget(budget);
    reader.setEntityResolver(resolver);
    return readThroughTheDoor(reader, namespaces);
}

OutsideXmlRefusal checkOutsideXml(QIODevice &device, XmlNamespaces namespaces, OutsideXmlFormat format)
{
    device.seek(0);
    OutsideXmlReader reader(&device, format);
    OutsideXmlRefusal refusal = readThroughTheDoor(reader, namespaces);
    // Rewound after a refusal as well, which is why the verdict is held in a local first.
    device.seek(0);
    return refusal;
}

} // namespace varentek::lvx::lvxqueryapi
