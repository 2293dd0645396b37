#pragma once

#include "queryapi/outsidedocumentbudget.h"
#include "toolkit/toolkitstatus.h"

#include <QByteArray>
#include <QString>

#include <map>
#include <memory>

class QFile;
class QIODevice;

namespace varentek::lvx::shared_toolkit::xml_utils {

// XML schemas keyed by the default namespace declared on each schema's root
// element. A document is validated against the schema of its own root's
// default namespace unless the caller names one. A document whose document
// type declaration (DOCTYPE) has a subset, and so could declare entities, is
// refused, and so is one nested deeper than the outside-input guard allows
// (queryapi/outsidexml.h). Files are validated only when they are regular
// files. Included and imported schemas are only
// taken from the program's resources, by bare file name (":/<name>");
// anything else is refused. A schema the library reports errors for is not
// used: documents of its namespace fail with "Failed to load XML schema".
// Not thread-safe: one thread at a time adds to or validates through a set.
class XmlSchemaSet
{
public:
    XmlSchemaSet();
    virtual ~XmlSchemaSet();
    XmlSchemaSet(const XmlSchemaSet &) = delete;
    XmlSchemaSet &operator=(const XmlSchemaSet &) = delete;

    // A schema with the same key replaces the one held. Throws
    // XmlParseException when the schema's root element cannot be read.
    void addSchema(const QString &schemaPath);
    bool hasSchema(const QString &namespaceKey) const;
    bool isEmpty() const;

    // What a document validated through the set may spend: the limits of
    // its kind (standard ones unless set), so that validation reads no more
    // of it than its reader would.
    void setDocumentLimits(const lvxqueryapi::OutsideDocumentLimits &limits) { m_documentLimits = limits; }

    // The device is read from its current position and rewound afterwards.
    // With an empty namespace it is detected from the root element, which
    // throws XmlParseException when there is none.
    ToolkitStatus validate(QIODevice &device, const QString &name, const QString &namespaceKey = {});
    // The bytes are not copied.
    ToolkitStatus validateBuffer(const QByteArray &bytes, const QString &name, const QString &namespaceKey);
    // Never throws: a file without root element is a failure.
    ToolkitStatus validateFile(const QString &path);

    class impl;

private:
    std::map<QString, std::unique_ptr<impl>> m_schemas;
    lvxqueryapi::OutsideDocumentLimits m_documentLimits = lvxqueryapi::OutsideDocumentLimits::standard();
};

// Validate against one schema, or a set. These never throw.
ToolkitStatus validateXmlWithSchema(QFile &file, const QString &schemaPath);
ToolkitStatus validateXmlFileWithSchema(const QString &path, const QString &schemaPath);
ToolkitStatus validateXmlFileWithSchemaSet(const QString &path, XmlSchemaSet &schemaSet);

} // namespace varentek::lvx::shared_toolkit::xml_utils
