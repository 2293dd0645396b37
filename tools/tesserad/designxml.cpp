/*
 * Converts a design model to XML and back, and reads and writes it as a file. Reading runs from
 * readFile through parseFile and parse into DesignReader, which makes one forward pass and stops
 * at the first error. Writing runs from writeFile through serialize into writeSerialized, which
 * checks the text against the reader's own limits before the path is written. Reads report failure
 * in a Result, while the write functions return a message that is empty on success.
 */
#include "tools/tesserad/designxml.h"

#include "queryapi/outsidedocumentbudget.h"
#include "queryapi/outsidexmldoor.h"
#include "queryapi/outsidexmlreader.h"
#include "queryapi/wholefileread.h"
#include "queryapi/wholefilewrite.h"
#include "tools/tesserad/quotedtext.h"

#include <QFile>
#include <QSet>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <algorithm>
#include <utility>

namespace lvx::standin::design_xml {
namespace {

const QString kRoot = QStringLiteral("design");
const QString kFormatVersion = QStringLiteral("formatVersion");
const QString kHintPath = QStringLiteral("device_library_hint_path");

namespace queryapi = varentek::lvx::lvxqueryapi;

// What the reader of a design admits. A file's read is capped at its bytes,
// so that a larger one is never read whole only to be refused.
queryapi::OutsideDocumentLimits readerLimits()
{
    queryapi::OutsideDocumentLimits limits = queryapi::OutsideDocumentLimits::standard();
    // The smaller cap wins, so raising one of the two alone may change nothing.
    limits[queryapi::OutsideCost::Bytes] =
        std::min(queryapi::readcaps::designDocument, limits[queryapi::OutsideCost::Bytes]);
    return limits;
}

// Reads one text into m_model, one method per element level. A read method is entered with the
// stream on its element's start tag and, unless it fails, returns once the matching end tag is
// consumed; the loops rely on that to stay at the right depth.
class DesignReader
{
public:
    explicit DesignReader(const QByteArray& text) : m_xml(text, m_budget) {}

    Result<DesignModel> read()
    {
        // A document type or stray text ahead of the root has already failed inside nextChild, so
        // the general message is for the case where nothing else went wrong.
        if (nextChild())
            readDesign();
        else if (!m_xml.hasError())
            fail(QStringLiteral("the file holds no XML element"));
        if (!m_error.isEmpty() || m_xml.hasError()) {
            const QString message = m_error.isEmpty() ? m_xml.errorString() : m_error;
            return Result<DesignModel>::failure(QStringLiteral("line %1, column %2: %3")
                                                    .arg(QString::number(m_xml.lineNumber()),
                                                         QString::number(m_xml.columnNumber()), message));
        }
        return Result<DesignModel>::success(m_model);
    }

private:
    bool failed() const { return !m_error.isEmpty() || m_xml.hasError(); }

    void fail(const QString& message)
    {
        // The first message is kept, since later ones tend to follow from it. Raising the error on
        // the stream as well puts it at its end, which stops the loop in nextChild.
        if (m_error.isEmpty())
            m_error = message;
        m_xml.raiseError(message);
    }

    // Every start element goes through here; a DTD before the root is
    // refused so that no entity declared in the file is ever expanded.
    bool nextChild()
    {
        while (!m_xml.atEnd()) {
            m_xml.readNext();
            if (m_xml.isDTD()) {
                fail(QStringLiteral("document type declarations are not accepted"));
                return false;
            }
            if (m_xml.isStartElement())
                return true;
            // This end tag closes the element whose children the caller is walking, so false means
            // there are no more. False also follows a failure, and callers tell the two apart with
            // failed(). Comments match none of these tests and are passed over.
            if (m_xml.isEndElement())
                return false;
            // Whitespace has to pass, because serialize indents its output.
            if (m_xml.isCharacters() && !m_xml.isWhitespace()) {
                fail(QStringLiteral("unexpected text \"%1\"").arg(quoted(m_xml.text().trimmed())));
                return false;
            }
        }
        return false;
    }

    bool checkAttributes(const QStringList& allowed)
    {
        // Compares the qualified name, prefix included, so a prefixed "x:id" does not pass as
        // "id".
        for (const QXmlStreamAttribute& attribute : m_xml.attributes()) {
            if (!allowed.contains(attribute.qualifiedName().toString())) {
                fail(QStringLiteral("unexpected attribute \"%1\" on <%2>")
                         .arg(quoted(attribute.qualifiedName()), quoted(m_xml.name())));
                return false;
            }
        }
        return true;
    }

    // A missing attribute and an empty one are refused alike. The value is returned even then, so
    // callers check failed() before using it.
    QString requiredAttribute(const QString& name)
    {
        const QString value = m_xml.attributes().value(name).toString();
        if (value.isEmpty())
            fail(QStringLiteral("<%1> needs a non-empty \"%2\" attribute").arg(quoted(m_xml.name()), name));
        return value;
    }

    void unexpectedElement() { fail(QStringLiteral("unexpected element <%1>").arg(quoted(m_xml.name()))); }

    void readDesign()
    {
        if (m_xml.name() != kRoot) {
            fail(QStringLiteral("the root element is <%1>, not <%2>").arg(quoted(m_xml.name()), kRoot));
            return;
        }
        if (!checkAttributes({kFormatVersion, kHintPath}))
            return;
        bool isNumber = false;
        const QString versionText = requiredAttribute(kFormatVersion);
        if (failed())
            return;
        // toInt rejects trailing characters, so "1x" leaves isNumber false.
        m_model.formatVersion = versionText.toInt(&isNumber);
        if (!isNumber || m_model.formatVersion < kOldestDesignFormatVersion) {
            fail(QStringLiteral("\"%1\" is not a format version").arg(quoted(versionText)));
            return;
        }
        // Checked before the child elements are read, so a newer file is refused for its version
        // and not for some element this reader does not know.
        if (m_model.formatVersion > kCurrentDesignFormatVersion) {
            fail(QStringLiteral("format version %1 is newer than the newest this server reads (%2)")
                     .arg(QString::number(m_model.formatVersion), QString::number(kCurrentDesignFormatVersion)));
            return;
        }
        m_model.deviceLibraryHintPath = m_xml.attributes().value(kHintPath).toString();

        bool seenDevices = false;
        bool seenPersonalities = false;
        while (!failed() && nextChild()) {
            // Either section may be absent, but a second one of the same name falls through to the
            // refusal below. Order matters too: personalities are checked against the devices read
            // so far, so a file that lists a personality before its devices is refused.
            if (m_xml.name() == u"devices" && !seenDevices) {
                seenDevices = true;
                readDevices();
            } else if (m_xml.name() == u"personalities" && !seenPersonalities) {
                seenPersonalities = true;
                readPersonalities();
            } else {
                unexpectedElement();
            }
        }
        // Reads on past the root's end tag, so that content after it fails the read and is not
        // silently dropped.
        if (!failed() && nextChild())
            unexpectedElement();
    }

    void readDevices()
    {
        if (!checkAttributes({}))
            return;
        QSet<QString> ids;
        while (!failed() && nextChild()) {
            // Two causes meet here. A wrong attribute has already recorded its own message, while
            // a wrong element name has not, hence the failed() test before reporting the element.
            if (m_xml.name() != u"device" || !checkAttributes({"id", "mpn", "category"})) {
                if (!failed())
                    unexpectedElement();
                return;
            }
            // Braced initializers run left to right, so a device lacking both id and mpn is
            // reported for its id. The category is optional and stays empty when absent.
            DesignDevice device{requiredAttribute("id"), requiredAttribute("mpn"),
                                m_xml.attributes().value("category").toString()};
            if (failed())
                return;
            // Personalities refer to devices by id, so a repeated id would make those references
            // ambiguous.
            if (ids.contains(device.id)) {
                fail(QStringLiteral("the device id \"%1\" is used twice").arg(quoted(device.id)));
                return;
            }
            ids.insert(device.id);
            m_model.devices.append(device);
            // Consumes the device's end tag. Without this call the loop's own nextChild would meet
            // that tag, return false and end the list after the first device.
            if (nextChild())
                unexpectedElement();
        }
    }

    void readPersonalities()
    {
        if (!checkAttributes({}))
            return;
        while (!failed() && nextChild()) {
            if (m_xml.name() != u"personality" || !checkAttributes({"device", "location", "template"})) {
                if (!failed())
                    unexpectedElement();
                return;
            }
            DesignPersonality personality{requiredAttribute("device"), requiredAttribute("location"),
                                          requiredAttribute("template"), {}};
            if (failed())
                return;
            if (!m_model.findDevice(personality.deviceId)) {
                fail(QStringLiteral("the personality at \"%1\" names the unknown device \"%2\"")
                         .arg(quoted(personality.locationId), quoted(personality.deviceId)));
                return;
            }
            // Location ids need to be unique within a device, not across the design: ("d1", "L0")
            // and ("d2", "L0") can both be held, but a second ("d1", "L0") is refused.
            const std::pair<QString, QString> location{personality.deviceId, personality.locationId};
            if (m_heldLocations.contains(location)) {
                fail(QStringLiteral("the location \"%1\" of device \"%2\" holds two personalities")
                         .arg(quoted(personality.locationId), quoted(personality.deviceId)));
                return;
            }
            m_heldLocations.insert(location);
            // Reads up to the personality's end tag. If it fails, the half-filled personality is
            // still appended, but read() then returns the error and not the model.
            readParameters(personality);
            m_model.personalities.append(personality);
        }
    }

    void readParameters(DesignPersonality& personality)
    {
        while (!failed() && nextChild()) {
            if (m_xml.name() != u"param" || !checkAttributes({"id", "value"})) {
                if (!failed())
                    unexpectedElement();
                return;
            }
            const QString id = requiredAttribute("id");
            if (failed())
                return;
            // Tested before the insert, which would otherwise replace the earlier value without a
            // word.
            if (personality.parameters.contains(id)) {
                fail(QStringLiteral("the parameter \"%1\" is set twice").arg(quoted(id)));
                return;
            }
            // Unlike the id, the value may be empty or missing; both are stored as an empty
            // string, which serialize writes back as value="".
            personality.parameters.insert(id, m_xml.attributes().value("value").toString());
            if (nextChild())
                unexpectedElement();
        }
    }

    // The design file is the user's: read through the door.
    queryapi::OutsideDocumentBudget m_budget{QString(), readerLimits()};
    // Must stay declared after m_budget: members are constructed in declaration order, and the
    // constructor hands the budget to this reader.
    queryapi::OutsideXmlReader m_xml;
    DesignModel m_model;
    // The device and location of each personality read so far.
    QSet<std::pair<QString, QString>> m_heldLocations;
    QString m_error;
};

} // namespace

Result<DesignModel> parse(const QByteArray& text)
{
    return DesignReader(text).read();
}

// Snapshot parsing compares its bytes with this output, so the same model has to give the same
// text. A change of layout here makes older snapshots miss that comparison and go through the
// reader.
QByteArray serialize(const DesignModel& model)
{
    QByteArray text;
    QXmlStreamWriter xml(&text);
    xml.setAutoFormatting(true);
    xml.setAutoFormattingIndent(2);
    xml.writeStartDocument();
    xml.writeStartElement(kRoot);
    xml.writeAttribute(kFormatVersion, QString::number(model.formatVersion));
    // Left out when empty, which reads back as the same empty string.
    if (!model.deviceLibraryHintPath.isEmpty())
        xml.writeAttribute(kHintPath, model.deviceLibraryHintPath);
    xml.writeStartElement("devices");
    for (const DesignDevice& device : model.devices) {
        // The writer keeps an empty element's tag open until the next write that is not an
        // attribute, so the attributes below still belong to it.
        xml.writeEmptyElement("device");
        xml.writeAttribute("id", device.id);
        xml.writeAttribute("mpn", device.mpn);
        if (!device.category.isEmpty())
            xml.writeAttribute("category", device.category);
    }
    xml.writeEndElement();
    xml.writeStartElement("personalities");
    for (const DesignPersonality& personality : model.personalities) {
        xml.writeStartElement("personality");
        xml.writeAttribute("device", personality.deviceId);
        xml.writeAttribute("location", personality.locationId);
        xml.writeAttribute("template", personality.templateId);
        for (auto it = personality.parameters.cbegin(); it != personality.parameters.cend(); ++it) {
            xml.writeEmptyElement("param");
            xml.writeAttribute("id", it.key());
            xml.writeAttribute("value", it.value());
        }
        xml.writeEndElement();
    }
    xml.writeEndElement();
    xml.writeEndElement();
    xml.writeEndDocument();
    return text;
}

// Returns an empty string when the text is admitted. The rules of DesignReader, such as unique
// device ids, are not checked here.
QString refusalByReader(const QByteArray& text)
{
    // The door the reader stands behind, with the reader's limits: one
    // linear pass, without building anything.
    queryapi::OutsideDocumentBudget budget(QString(), readerLimits());
    return queryapi::admitOutsideXml(text, queryapi::OutsideXmlFormat::Data, queryapi::OutsideXmlPart::Document,
                                     &budget)
        .message;
}

QString tooLargeToSaveText(const QString& path, const QString& refusal)
{
    // Both values go in with a single arg call, so a path that contains "%2" is kept as it is;
    // with chained calls the second would substitute into it.
    return QStringLiteral("The design file \"%1\" was not saved: written out, it would be more than the server reads "
                          "back. %2")
        .arg(path, refusal);
}

Result<DesignModel> readFile(const QString& path)
{
    // No more than the reader admits: a larger file would be read whole only
    // to be refused.
    const queryapi::WholeFileRead read = queryapi::readWholeFile(path, readerLimits()[queryapi::OutsideCost::Bytes]);
    if (!read.ok())
        return Result<DesignModel>::failure(unreadableText(path, read.cause));
    return parseFile(path, read.bytes);
}

// The path serves the message alone; the bytes come from the caller and nothing is read from disk
// here.
Result<DesignModel> parseFile(const QString& path, const QByteArray& bytes)
{
    const Result<DesignModel> parsed = parse(bytes);
    if (!parsed.ok())
        return Result<DesignModel>::failure(
            QStringLiteral("The design file \"%1\" is not a valid design: %2").arg(path, parsed.error()));
    return parsed;
}

QString unreadableText(const QString& path, const QString& cause)
{
    return QStringLiteral("The design file \"%1\" cannot be opened: %2").arg(path, cause);
}

QString writeFile(const QString& path, const DesignModel& model, const std::function<void()>& beforeCommit)
{
    return writeSerialized(path, serialize(model), beforeCommit);
}

QString writeSerialized(const QString& path, const QByteArray& text, const std::function<void()>& beforeCommit)
{
    // Refused before writeWholeFile is called, so a design too large to read back leaves the
    // existing file as it was, and beforeCommit does not run.
    if (const QString refusal = refusalByReader(text); !refusal.isEmpty())
        return tooLargeToSaveText(path, refusal);
    queryapi::WholeFileOptions options;
    options.beforeCommit = beforeCommit;
    const queryapi::WholeFileResult result = queryapi::writeWholeFile(path, text, options);
    if (!result.ok())
        return unwritableText(path, result.cause);
    return {};
}

QString unwritableText(const QString& path, const QString& cause)
{
    return QStringLiteral("The design file \"%1\" cannot be written: %2").arg(path, cause);
}

} // namespace lvx::standin::design_xml
