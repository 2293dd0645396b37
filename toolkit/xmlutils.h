#pragma once

#include <QAnyStringView>
#include <QString>
#include <QStringView>

class QIODevice;
class QXmlStreamAttributes;
class QXmlStreamReader;

namespace varentek::lvx::lvxqueryapi {
class OutsideXmlReader;
struct OutsideXmlRefusal;
}

namespace varentek::lvx::shared_toolkit::xml_utils {

// The default namespace declared on the device's root element (empty when
// none), read from outside through the door. The device is rewound before
// and after. Throws XmlParseException when there is no root element or, with
// an expected name, another one, and when the door refuses the document,
// unless a refusal is asked for: then it is filled in and nothing is thrown.
QString checkRootElement(QIODevice &device, const QString &expectedName = {},
                         lvxqueryapi::OutsideXmlRefusal *refusal = nullptr);

// The same for one of the program's own schemas, which may declare a
// document type of its own.
QString ownSchemaNamespace(QIODevice &device);

// Reads up to the next start element and returns its default namespace.
// Throws XmlParseException like checkRootElement, and when the reader's
// guard refused the document before it.
QString expectStartElement(lvxqueryapi::OutsideXmlReader &reader, const QString &expectedName = {});

// The reader's error code; a premature end is returned, any other error
// thrown as XmlParseException.
int checkReaderError(const QXmlStreamReader &reader);

// A base-10 32-bit attribute value; 0 when absent or not an integer.
int intAttribute(const QXmlStreamAttributes &attributes, QAnyStringView name);

// "true" in any case or exactly "1".
bool toBool(QStringView text);
// "false" in any case or exactly "0".
bool isFalse(QStringView text);

} // namespace varentek::lvx::shared_toolkit::xml_utils
