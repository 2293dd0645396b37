/*
 * Tells whether a document's first start element is named marker; the packed form takes the bytes
 * from a device and checks them before parsing.
 */
#include "reader/unregistered.h"

#include <QXmlStreamReader>

bool readMarker(const QByteArray &document)
{
    QXmlStreamReader reader(document);
    while (!reader.atEnd()) {
        if (reader.readNext() == QXmlStreamReader::StartElement)
            return reader.name() == u"marker";
    }
    return false;
}

bool readPackedMarker(QIODevice &device)
{
    const auto bytes = readDataFile(device);
    // The order matters: value() is reached only once hasValue() is true.
    return bytes.hasValue() && !checkOutsideXml(bytes.value(), XmlNamespaces::Processed).refused()
        && readMarker(bytes.value());
}
