/*
 * Opens a part file, validates it on request, unpacks it when the frame asks for that, and hands
 * an XML stream to a walk supplied by the caller. readPartFile drives the sequence: walkRootOf
 * settles the root element, the walk fills the caller's model, and an error left on the stream
 * becomes the returned status. Walks therefore report problems by raising them on the reader, not
 * by returning them. The small attribute and version helpers serve those walks, and the schema
 * sets are cached for the whole process.
 */
#include "devicedb/readers/partfilereading.h"

#include "devicedb/readers/devicedbschemas.h"
#include "queryapi/outsidexmlreader.h"
#include "queryapi/wholefileread.h"
#include "toolkit/datafilereader.h"
#include "toolkit/xmlparseexception.h"
#include "toolkit/xmlschemaset.h"
#include "toolkit/xmlutils.h"

#include <QCoreApplication>
#include <QFile>
#include <QXmlStreamReader>

#include <algorithm>
#include <map>
#include <memory>

namespace norda::config_toolkit::devicedb {

namespace {

namespace queryapi = varentek::lvx::lvxqueryapi;
namespace toolkit = varentek::lvx::shared_toolkit;
namespace xml = varentek::lvx::shared_toolkit::xml_utils;

QString trFrame(const char *text)
{
    return QCoreApplication::translate("devicedb", text);
}

// Calls the walk at most once, and only after the root check the frame chose has passed.
// NamespaceInSet needs a frame with a schemaSet; Name looks at rootName alone and ignores the
// namespace. Failures are left on the reader, where readPartFile looks for them, except for the
// exception that NamespaceInSet lets through.
void walkRootOf(OutsideXmlReader &reader, const ZvPartFileFrame &frame, const ZvPartFileWalk &walkRoot)
{
    if (frame.rootCheck == ZvPartFileRootCheck::Walk) {
        walkRoot(reader);
        return;
    }
    if (frame.rootCheck == ZvPartFileRootCheck::NamespaceInSet) {
        // Throws for a missing or misnamed root: the caller sees the
        // exception. A document refused before its root fails like any
        // other the stream ends.
        QString rootNamespace;
        try {
            // Yields the root's namespace, which stands for the format version in this mode.
            rootNamespace = xml::expectStartElement(reader, frame.rootName);
        } catch (const xml::XmlParseException &) {
            if (reader.refused())
                return;
            throw;
        }
        if (!frame.schemaSet->hasSchema(rootNamespace)) {
            reader.raiseError(trFrame("Unsupported version %1").arg(rootNamespace));
            return;
        }
        walkRoot(reader);
        return;
    }
    if (!reader.readNextStartElement())
        return;
    if (reader.name() != frame.rootName) {
        raiseUnrecognizedElement(reader);
        return;
    }
    walkRoot(reader);
}

} // namespace

ZvStatus toZvStatus(const toolkit::ToolkitStatus &status)
{
    return ZvStatus(status.code(), status.message());
}

ZvStatus partFileFailure(const QString &path, const QString &reason)
{
    return failureStatus(trFrame("%1: %2"), path, reason);
}

ZvStatus partFileStreamFailure(const QString &path, const OutsideXmlReader &reader)
{
    // One pass, so that a path or message holding "%2" stays as it is.
    return failureStatus(trFrame("%1(%2,%3): %4")
                             .arg(path, QString::number(reader.lineNumber()), QString::number(reader.columnNumber()),
                                  reader.errorString()));
}

ZvResultOrError<QByteArray> readPartFileBytes(const QString &path)
{
    queryapi::RegularFile file(path);
    if (const queryapi::WholeFileRead opened = queryapi::openRegularFile(file); !opened.ok())
        return partFileFailure(path, opened.cause);
    return readPartFileBytes(file, path);
}

ZvResultOrError<QByteArray> readPartFileBytes(QFile &file, const QString &path, qint64 mostBytes, bool *tooLarge)
{
    // Inflated no further than a part file may hold: the door would refuse
    // the rest, after inflating it had cost seconds and the whole of it.
    const qint64 partFileBytes = queryapi::OutsideDocumentLimits::partFile()[queryapi::OutsideCost::Bytes];
    // A negative mostBytes selects the part-file limit, and a larger one is cut down to it, so a
    // caller can tighten the limit but not raise it. With a limit of 100, passing -1 or 500 gives
    // 100 and passing 40 gives 40.
    toolkit::ToolkitResult<QByteArray> bytes =
        toolkit::readDataFile(file, toolkit::dataFileKey(), mostBytes < 0 ? partFileBytes : std::min(mostBytes, partFileBytes),
                              tooLarge);
    if (!bytes.hasValue())
        return partFileFailure(path, bytes.status().message());
    return bytes.takeValue();
}

xml::XmlSchemaSet &partFileSchemaSet(const QStringList &schemaPaths)
{
    // The list of paths is the key, so the same paths in another order build a second set. Entries
    // are not erased, which keeps the returned reference valid for later calls and lets a frame
    // hold a pointer to it.
    static std::map<QStringList, std::unique_ptr<xml::XmlSchemaSet>> sets;
    // Indexing creates a null pointer for a new key; that null marks the first use, when the
    // schemas still have to be loaded.
    std::unique_ptr<xml::XmlSchemaSet> &set = sets[schemaPaths];
    if (!set) {
        // Comes before addSchema, whose paths refer to the schemas registered here.
        registerDeviceDbSchemas();
        set = std::make_unique<xml::XmlSchemaSet>();
        for (const QString &schemaPath : schemaPaths)
            set->addSchema(schemaPath);
    }
    return *set;
}

queryapi::OutsideDocumentBudget partFileBudget(const QString &path)
{
    return queryapi::OutsideDocumentBudget(path, queryapi::OutsideDocumentLimits::partFile());
}

QString attributeText(const OutsideXmlReader &reader, QLatin1String name)
{
    return reader.attributes().value(name).toString();
}

// Base 10 is fixed: "007" gives 7, while "0x10" and the too large "3000000000" give 0. An absent
// attribute looks the same as a written 0, so a caller that must tell them apart has to parse the
// value itself.
qint32 attributeNumber(const OutsideXmlReader &reader, QLatin1String name)
{
    return reader.attributes().value(name).toInt(nullptr, 10);
}

void raiseUnrecognizedElement(OutsideXmlReader &reader)
{
    reader.raiseError(trFrame("Unrecognized element %1").arg(reader.name()));
}

bool checkXmlVersion(OutsideXmlReader &reader, int highest, int lowest)
{
    const QString text = reader.attributes().value(QLatin1String("xml_version")).toString();
    // A failed toInt returns 0, which lies inside the default range whenever highest is 0 or more.
    // Without this flag a missing xml_version would be accepted as version 0.
    bool ok = false;
    const int version = text.toInt(&ok, 10);
    if (ok && version <= highest && version >= lowest)
        return true;
    reader.raiseError(trFrame("Unsupported version %1").arg(text));
    return false;
}

ZvStatus readPartFile(const QString &path, bool validate, const ZvPartFileFrame &frame,
                      const ZvPartFileWalk &walkRoot)
{
    ZvStatus status = successStatus();
    // Shared by both ways of reading below. The status stays a success unless the reader holds an
    // error after the walk, and it is built here while the reader still exists to give its
    // position.
    const auto walk = [&](OutsideXmlReader &reader) {
        walkRootOf(reader, frame, walkRoot);
        if (reader.hasError())
            status = partFileStreamFailure(path, reader);
    };
    // Opened before validation as well: the validator must never open a
    // named pipe or a device by name.
    queryapi::RegularFile file(path);
    if (const queryapi::WholeFileRead opened = queryapi::openRegularFile(file); !opened.ok())
        return partFileFailure(path, opened.cause);
    if (validate) {
        registerDeviceDbSchemas();
        // A schemaSet takes precedence; schemaPath is used only when the frame has none, as a
        // cached set of one.
        xml::XmlSchemaSet &schemas = frame.schemaSet ? *frame.schemaSet : partFileSchemaSet({frame.schemaPath});
        // As stored: a packed file does not validate. Rewinds the file, so
        // that it is read from its start below. Finding the document's
        // namespace throws for content that is no XML: a failed validation,
        // not an escape.
        toolkit::ToolkitStatus validation = toolkit::toolkitSuccessStatus();
        try {
            validation = schemas.validate(file, path);
        } catch (const xml::XmlParseException &exception) {
            validation = xml::statusFromException(exception);
        }
        // A document that fails validation is not walked, so the caller's model stays untouched.
        if (validation.isError())
            return toZvStatus(validation);
    }
    queryapi::OutsideDocumentBudget budget = partFileBudget(path);
    if (!frame.unpack) {
        // Streams from the file object opened above, so the path is not opened a second time.
        OutsideXmlReader reader(&file, budget);
        walk(reader);
        return status;
    }
    const ZvResultOrError<QByteArray> bytes = readPartFileBytes(file, path);
    if (!bytes.hasValue())
        return bytes.status();
    // The reader works on the unpacked bytes in memory, so the line and column in an error refer
    // to the unpacked document.
    OutsideXmlReader reader(bytes.value(), budget);
    walk(reader);
    return status;
}

toolkit::ToolkitStatus makeStatus(int code, const QString &message)
{
    return toolkit::ToolkitStatus(code, message);
}

// The category itself is not kept: equal values from two categories give equal codes and differ
// only in their message.
toolkit::ToolkitStatus statusFromErrorValue(const std::error_code &error)
{
    return toolkit::ToolkitStatus(error.value(), QString::fromStdString(error.message()));
}

} // namespace norda::config_toolkit::devicedb
