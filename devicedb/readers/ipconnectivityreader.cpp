/*
 * Turns IP connectivity descriptions, XML documents rooted at ArchIP, into ZvIpConnectivity
 * objects, one file at a time or a whole folder merged into a map. A file goes through size
 * checks, a read capped by a budget, a check of its root and namespace, optional schema
 * validation, and last a walk in which each element's reader calls those of its children. The
 * root's namespace selects the schema and the few rules that differ in versions 1 and 2. Bad
 * content is thrown as XmlParseException and becomes a failed result at the file level. A folder's
 * files draw on one shared budget, and the loop stops once it is spent.
 */
#include "devicedb/readers/ipconnectivityreader.h"

#include "devicedb/readers/devicedbschemas.h"
#include "devicedb/readers/partfileset.h"
#include "foundation/textutils.h"
#include "queryapi/outsidexmlreader.h"
#include "queryapi/wholefileread.h"
#include "toolkit/datafilereader.h"
#include "toolkit/logcategories.h"
#include "toolkit/xmlparseexception.h"
#include "toolkit/xmlschemaset.h"
#include "toolkit/xmlutils.h"

#include <QCoreApplication>
#include <QDirIterator>
#include <QFile>
#include <QXmlStreamReader>
#include <QtEndian>

#include <array>
#include <optional>

namespace norda::config_toolkit::devicedb {

using namespace viewstudio;

namespace {

namespace queryapi = varentek::lvx::lvxqueryapi;
namespace toolkit = varentek::lvx::shared_toolkit;
namespace xml = varentek::lvx::shared_toolkit::xml_utils;

// Gives the messages here one translation context, "devicedb", which is the context a catalogue
// must list them under.
QString trIp(const char *text)
{
    return QCoreApplication::translate("devicedb", text);
}

// Builds the set on the first call and hands the same one to later reads. The order of the two
// statics matters: the lambda behind `loaded` fills `schemas`, so `schemas` must be constructed
// first. Static initialisation runs the lambda once, which keeps the five schemas from being added
// again.
xml::XmlSchemaSet &ipConnectivitySchemas()
{
    static xml::XmlSchemaSet schemas;
    static const bool loaded = [] {
        // Asking for the path also registers the schema bundle, so that has happened by the time
        // addSchema gets it.
        for (int version = 1; version <= 5; ++version)
            schemas.addSchema(ipConnectivitySchemaPath(version));
        return true;
    }();
    Q_UNUSED(loaded);
    return schemas;
}

// Walks one ArchIP element. Errors in the content are thrown as
// XmlParseException from the stream's position.
class IpConnectivityWalker
{
public:
    // Both flags stay false for versions 3 to 5, which share one set of rules. The walker keeps a
    // reference to the reader, so the reader must outlive it.
    IpConnectivityWalker(OutsideXmlReader &reader, const QString &rootNamespace)
        : m_reader(reader)
        , m_version1(rootNamespace == deviceDbSchemaNamespace(QStringLiteral("zvipconnectivity_v1")))
        , m_version2(rootNamespace == deviceDbSchemaNamespace(QStringLiteral("zvipconnectivity_v2")))
    {}

    std::shared_ptr<ZvIpConnectivity> readArchIp();

private:
    // Every reader of an element starts here, before the element's children
    // move the stream on.
    void enterElement() { m_attributes = m_reader.attributes(); }
    // An absent attribute and an empty one both come back as an empty string; use has() where the
    // difference matters.
    QString text(QLatin1String name) const { return m_attributes.value(name).toString(); }
    bool has(QLatin1String name) const { return m_attributes.hasAttribute(name); }
    // The fallback replaces only an absent attribute: count="" stays empty here, while nonEmptyOr
    // would replace it as well.
    QString textOr(QLatin1String name, const QString &fallback) const
    {
        return has(name) ? text(name) : fallback;
    }
    QString nonEmptyOr(QLatin1String name, const QString &fallback) const
    {
        const QString value = text(name);
        return value.isEmpty() ? fallback : value;
    }
    bool flag(QLatin1String name, bool fallback) const
    {
        return has(name) ? xml::toBool(m_attributes.value(name)) : fallback;
    }
    // Absent or malformed text gives 0 and no error. The base is fixed, so "010" is 10 and "0x10"
    // is 0.
    qint32 decimal(QLatin1String name) const { return text(name).toInt(nullptr, 10); }
    // Empty or absent: the default; not a number: 0.
    quint32 cost(quint32 fallback) const
    {
        const QString value = text(QLatin1String("cost"));
        return value.isEmpty() ? fallback : value.toUInt(nullptr, 10);
    }
    ZvDcSignalType signalType() const;
    ZvDcDirection direction() const;
    // The position reported is where the stream stands at the call: the start tag while attributes
    // are being read, but past the children if called after a child loop.
    [[noreturn]] void fail(const QString &message) const { throw xml::XmlParseException(m_reader, message); }

    ZvIpConnectivityRegister readRegister();
    ZvIpConnectivityPort readPort();
    ZvIpConnectivityWire readWire();
    ZvIpConnectivityMux readMux();
    ZvIpConnectivityMuxTerminal readArm();
    ZvIpConnectivityDefine readDefine();
    ZvIpConnectivitySwitch readSwitch();
    ZvIpConnectivitySwitchRegister readSwitchRegister(bool &firmwareControl);
    ZvIpConnectivitySwitchControl readControl();
    ZvIpConnectivityBlock readBlock();
    ZvIpConnectivityTerm readTerm();
    ZvIpConnectivityInclude readInclude();
    ZvIpConnectivityVariable readVariable();
    QString readDependentBlock();

    OutsideXmlReader &m_reader;
    // One snapshot serves the whole walk and each nested enterElement() overwrites it. After a
    // child has been read, text() answers for that child, so a reader must take all of its own
    // attributes before its child loop.
    QXmlStreamAttributes m_attributes;
    const bool m_version1;
    const bool m_version2;
};

// There is no default: a key that toDcSignalType does not accept ends the walk of the whole file,
// not just of this element. The key is kept as text so that the message can quote it.
ZvDcSignalType IpConnectivityWalker::signalType() const
{
    const QString key = text(QLatin1String("type"));
    bool ok = false;
    const int value = toDcSignalType(key, &ok);
    if (!ok)
        fail(trIp("Unrecognized signal type %1").arg(key));
    return ZvDcSignalType(value);
}

// Works like signalType() on the direction attribute, and fails the file in the same way.
ZvDcDirection IpConnectivityWalker::direction() const
{
    const QString key = text(QLatin1String("direction"));
    bool ok = false;
    const int value = toDcDirection(key, &ok);
    if (!ok)
        fail(trIp("Unrecognized direction %1").arg(key));
    return ZvDcDirection(value);
}

// Expects the stream on the ArchIP start tag. Each child reader has to consume its element up to
// the end tag; one that returned early would leave this loop taking grandchildren for children of
// ArchIP. An object is returned even when the stream broke off midway, so the caller must check
// the reader's error before using it.
std::shared_ptr<ZvIpConnectivity> IpConnectivityWalker::readArchIp()
{
    enterElement();
    const QString type = text(QLatin1String("type"));
    const QString displayName = text(QLatin1String("display_name"));
    const QString displayPath = text(QLatin1String("display_path"));
    const QString sasName = text(QLatin1String("sas_name"));
    const qint32 sasVersion = decimal(QLatin1String("sas_version"));
    const QString requiredState = textOr(QLatin1String("requiredState"), QStringLiteral("NONE"));

    std::vector<ZvIpConnectivityRegister> registers;
    std::vector<ZvIpConnectivityPort> ports;
    std::vector<ZvIpConnectivityWire> wires;
    std::vector<ZvIpConnectivityMux> muxes;
    std::vector<ZvIpConnectivitySwitch> switches;
    std::vector<ZvIpConnectivityBlock> blocks;
    std::vector<ZvIpConnectivityInclude> includes;
    std::vector<ZvIpConnectivityVariable> variables;
    QStringList dependentBlocks;
    // Returns false at the end tag of ArchIP and also on a stream error, so leaving the loop does
    // not by itself mean the element was complete.
    while (m_reader.readNextStartElement()) {
        // The name is a view into the reader's current token. It is compared before any child
        // reader runs and must not be used after one has moved the stream.
        const QStringView name = m_reader.name();
        if (name == u"Register")
            registers.push_back(readRegister());
        else if (name == u"Port")
            ports.push_back(readPort());
        else if (name == u"Wire")
            wires.push_back(readWire());
        else if (name == u"Mux")
            muxes.push_back(readMux());
        else if (name == u"Switch")
            switches.push_back(readSwitch());
        else if (name == u"Block")
            blocks.push_back(readBlock());
        else if (name == u"Include")
            includes.push_back(readInclude());
        else if (name == u"Variable")
            variables.push_back(readVariable());
        else if (name == u"DependentBlock")
            dependentBlocks.append(readDependentBlock());
        else
            m_reader.skipCurrentElement();
    }
    return std::make_shared<ZvIpConnectivity>(
        type, displayName, displayPath, sasName, sasVersion, std::move(registers), std::move(ports), std::move(wires),
        std::move(muxes), std::move(switches), std::move(blocks), std::move(includes), requiredState,
        std::move(variables), std::move(dependentBlocks), 0);
}

ZvIpConnectivityRegister IpConnectivityWalker::readRegister()
{
    enterElement();
    ZvIpConnectivityRegister item;
    item.name = text(QLatin1String("name"));
    item.mask = text(QLatin1String("mask"));
    // Version 1 keeps the register's kind in the control attribute, later versions in type.
    // Reading the wrong one would yield an empty string and silently clear routeEnable.
    const QString kind = text(m_version1 ? QLatin1String("control") : QLatin1String("type"));
    // Any other kind, or none, means false and is not reported.
    item.routeEnable = kind == u"ROUTE_ENABLE";
    // Consumes everything up to this element's end tag, so the parent's loop continues with the
    // next sibling.
    m_reader.skipCurrentElement();
    return item;
}

ZvIpConnectivityPort IpConnectivityWalker::readPort()
{
    enterElement();
    ZvIpConnectivityPort item;
    item.name = text(QLatin1String("name"));
    // Relies on item.name having been set just above, since the name stands in for a missing or
    // empty display name.
    item.displayName = nonEmptyOr(QLatin1String("display_name"), item.name);
    item.width = text(QLatin1String("width"));
    item.signalType = signalType();
    item.direction = direction();
    item.routable = flag(QLatin1String("routable"), false);
    item.inputWire = text(QLatin1String("inputWire"));
    item.outputWire = text(QLatin1String("outputWire"));
    item.cost = cost(50);
    item.usageGroup = text(QLatin1String("usageGroup"));
    m_reader.skipCurrentElement();
    return item;
}

ZvIpConnectivityWire IpConnectivityWalker::readWire()
{
    enterElement();
    ZvIpConnectivityWire item;
    item.name = text(QLatin1String("name"));
    item.width = text(QLatin1String("width"));
    // A wire costs 1 by default, whereas ports, muxes and switches cost 50. Only empty text takes
    // the default, so cost="0" stays 0.
    item.cost = cost(1);
    m_reader.skipCurrentElement();
    return item;
}

// The attributes are all copied before the loop because readArm() replaces the snapshot. Inputs
// and outputs go to separate lists, each in document order.
ZvIpConnectivityMux IpConnectivityWalker::readMux()
{
    enterElement();
    ZvIpConnectivityMux item;
    item.name = text(QLatin1String("name"));
    item.count = text(QLatin1String("count"));
    item.capacity = text(QLatin1String("capacity"));
    item.signalType = signalType();
    item.bidirectional = flag(QLatin1String("bidirectional"), false);
    // Defaults to true, unlike the other flags read here, so a mux has to say explicitly that it
    // is not physical.
    item.physical = flag(QLatin1String("physical"), true);
    item.cost = cost(50);
    item.usageGroup = text(QLatin1String("usageGroup"));
    while (m_reader.readNextStartElement()) {
        if (m_reader.name() == u"Input")
            item.inputs.push_back(readArm());
        else if (m_reader.name() == u"Output")
            item.outputs.push_back(readArm());
        else
            m_reader.skipCurrentElement();
    }
    return item;
}

// Serves both Input and Output of a Mux; the two differ only in the list the caller appends to and
// in the element name shown in an error.
ZvIpConnectivityMuxTerminal IpConnectivityWalker::readArm()
{
    enterElement();
    ZvIpConnectivityMuxTerminal item;
    // Copied into a string because the error below is raised after the children have been read,
    // when the reader's name no longer belongs to this element.
    const QString element = m_reader.name().toString();
    item.name = text(QLatin1String("name"));
    // Assigned only when present, so that an arm without the attribute keeps the count its type
    // starts with.
    if (has(QLatin1String("count")))
        item.count = text(QLatin1String("count"));
    item.value = text(QLatin1String("value"));
    item.wire = text(QLatin1String("wire"));
    item.registerName = text(QLatin1String("register"));
    item.shift = text(QLatin1String("shift"));
    item.mask = text(QLatin1String("mask"));
    item.define = text(QLatin1String("define"));
    // Read before the children move the stream on.
    const QString generateCode = nonEmptyOr(QLatin1String("generateCode"), boolToString(true));
    while (m_reader.readNextStartElement()) {
        if (m_reader.name() == u"Define")
            item.defines.push_back(readDefine());
        else
            m_reader.skipCurrentElement();
    }
    // A fixed value excludes a register, a define attribute and Define children. The test has to
    // follow the loop, since only then are the children known: value="1" alone passes, but
    // value="1" with a single Define child fails the file.
    if (!item.value.isEmpty() && (!item.registerName.isEmpty() || !item.define.isEmpty() || !item.defines.empty())) {
        fail(trIp("'%1' element of '%2' can't have both '%3' and register/define.")
                 .arg(element, QStringLiteral("Mux"), QStringLiteral("value")));
    }
    item.generateCode = generateCode;
    return item;
}

// Used for the Define children of mux arms and of switches. An absent generateCode stays empty
// here, where readArm() would turn it into true.
ZvIpConnectivityDefine IpConnectivityWalker::readDefine()
{
    enterElement();
    ZvIpConnectivityDefine item;
    item.name = text(QLatin1String("name"));
    item.value = text(QLatin1String("value"));
    item.generateCode = text(QLatin1String("generateCode"));
    item.count = textOr(QLatin1String("count"), QStringLiteral("1"));
    m_reader.skipCurrentElement();
    return item;
}

// Combines three kinds of children, and a Register may add an entry to the controls as well as to
// the registers. As in readMux(), the switch's own attributes are taken first.
ZvIpConnectivitySwitch IpConnectivityWalker::readSwitch()
{
    enterElement();
    ZvIpConnectivitySwitch item;
    item.name = text(QLatin1String("name"));
    item.count = textOr(QLatin1String("count"), QStringLiteral("1"));
    item.signalType = signalType();
    item.inputWire = text(QLatin1String("inputWire"));
    item.outputWire = text(QLatin1String("outputWire"));
    item.cost = cost(50);
    while (m_reader.readNextStartElement()) {
        const QStringView name = m_reader.name();
        if (name == u"Control") {
            item.controls.push_back(readControl());
        } else if (name == u"Register") {
            // Must start as false for each register, because readSwitchRegister() writes it only
            // for versions 1 and 2.
            bool firmwareControl = false;
            item.registers.push_back(readSwitchRegister(firmwareControl));
            // Early versions say in the register that firmware drives the
            // switch; later ones say it with a control of their own.
            if (firmwareControl) {
                // Stands for a Control element with type FIRMWARE, no signal, valid true, count
                // "1" and no roles. It is appended where the register occurs, so it keeps document
                // order among real controls, and two such registers add two controls.
                item.controls.push_back(ZvIpConnectivitySwitchControl{
                    QStringLiteral("FIRMWARE"), QString(), boolToString(true), QStringLiteral("1"), {}});
            }
        } else if (name == u"Define") {
            item.defines.push_back(readDefine());
        } else {
            m_reader.skipCurrentElement();
        }
    }
    return item;
}

// Sets `firmwareControl` only for versions 1 and 2; for later ones the caller's value is left
// untouched.
ZvIpConnectivitySwitchRegister IpConnectivityWalker::readSwitchRegister(bool &firmwareControl)
{
    enterElement();
    ZvIpConnectivitySwitchRegister item;
    item.name = text(QLatin1String("name"));
    item.mask = text(QLatin1String("mask"));
    // In these versions the count is fixed at "1" and any generateCode or count attribute is
    // ignored. generateCode becomes true only under firmware control and otherwise keeps its
    // initial value.
    if (m_version1 || m_version2) {
        firmwareControl = text(QLatin1String("control")) == u"FIRMWARE";
        if (firmwareControl)
            item.generateCode = boolToString(true);
        item.count = QStringLiteral("1");
    } else {
        item.generateCode = text(QLatin1String("generateCode"));
        item.count = textOr(QLatin1String("count"), QStringLiteral("1"));
    }
    m_reader.skipCurrentElement();
    return item;
}

// The control's attributes are copied before the loop, since entering a Role replaces the
// snapshot.
ZvIpConnectivitySwitchControl IpConnectivityWalker::readControl()
{
    enterElement();
    ZvIpConnectivitySwitchControl item;
    item.type = text(QLatin1String("type"));
    item.signal = text(QLatin1String("signal"));
    item.valid = text(QLatin1String("valid"));
    item.count = textOr(QLatin1String("count"), QStringLiteral("1"));
    while (m_reader.readNextStartElement()) {
        if (m_reader.name() == u"Role") {
            enterElement();
            item.roles.push_back({text(QLatin1String("name")), text(QLatin1String("valid"))});
        }
        // Runs for a Role as well as for unknown children: the Role's attributes have been taken
        // by then, but its end tag still has to be consumed.
        m_reader.skipCurrentElement();
    }
    return item;
}

// A block's Variable and DependentBlock children use the same readers as those directly under
// ArchIP, but land in the block's own lists.
ZvIpConnectivityBlock IpConnectivityWalker::readBlock()
{
    enterElement();
    ZvIpConnectivityBlock item;
    item.type = text(QLatin1String("type"));
    item.displayName = text(QLatin1String("display_name"));
    item.displayPath = text(QLatin1String("display_path"));
    item.count = text(QLatin1String("count"));
    item.requiredState = textOr(QLatin1String("requiredState"), QStringLiteral("NONE"));
    // An absent or empty valid means true, so a block counts as valid unless it says otherwise.
    item.valid = nonEmptyOr(QLatin1String("valid"), boolToString(true));
    while (m_reader.readNextStartElement()) {
        const QStringView name = m_reader.name();
        if (name == u"Term")
            item.terms.push_back(readTerm());
        else if (name == u"DependentBlock")
            item.dependentBlocks.append(readDependentBlock());
        else if (name == u"Variable")
            item.variables.push_back(readVariable());
        else
            m_reader.skipCurrentElement();
    }
    return item;
}

ZvIpConnectivityTerm IpConnectivityWalker::readTerm()
{
    enterElement();
    ZvIpConnectivityTerm item;
    item.name = text(QLatin1String("name"));
    item.displayName = nonEmptyOr(QLatin1String("display_name"), item.name);
    item.wire = text(QLatin1String("wire"));
    // Direction is checked before signal type, so a term with both wrong is reported for its
    // direction; readPort() checks them the other way round.
    item.direction = direction();
    item.signalType = signalType();
    item.valid = nonEmptyOr(QLatin1String("valid"), boolToString(true));
    m_reader.skipCurrentElement();
    return item;
}

ZvIpConnectivityInclude IpConnectivityWalker::readInclude()
{
    enterElement();
    ZvIpConnectivityInclude item;
    item.refName = text(QLatin1String("refName"));
    // A missing or non-numeric refVer becomes 0 and is not reported.
    item.refVer = decimal(QLatin1String("refVer"));
    item.count = text(QLatin1String("count"));
    item.subBlock = flag(QLatin1String("subBlock"), false);
    while (m_reader.readNextStartElement()) {
        const QStringView name = m_reader.name();
        if (name == u"Connection") {
            // Replaces the snapshot with the Connection's attributes, which is why those of the
            // Include are read before the loop. The connection is keyed by its wire attribute and
            // holds the referenced port with its validity text.
            enterElement();
            item.connections.insert(text(QLatin1String("wire")),
                                    {text(QLatin1String("ref_port")),
                                     nonEmptyOr(QLatin1String("valid"), boolToString(true))});
            m_reader.skipCurrentElement();
        } else if (name == u"Variable") {
            item.variables.push_back(readVariable());
        } else {
            m_reader.skipCurrentElement();
        }
    }
    return item;
}

// Shared by ArchIP, Block and Include. The value is kept as text and not evaluated here.
ZvIpConnectivityVariable IpConnectivityWalker::readVariable()
{
    enterElement();
    ZvIpConnectivityVariable item;
    item.name = text(QLatin1String("name"));
    item.value = text(QLatin1String("value"));
    item.exportToLookup = flag(QLatin1String("exportToLookup"), false);
    m_reader.skipCurrentElement();
    return item;
}

// The type is copied out before the skip. A missing one gives an empty string, which the callers
// still append.
QString IpConnectivityWalker::readDependentBlock()
{
    enterElement();
    const QString type = text(QLatin1String("type"));
    m_reader.skipCurrentElement();
    return type;
}

} // namespace

// The returned reference points into a static array, so it stays valid for the rest of the
// program.
const QString &ipConnectivitySchemaPath(int version)
{
    registerDeviceDbSchemas();
    static const std::array<QString, 5> paths = {
        QStringLiteral(":/dtd/zvipconnectivity_v1.xsd"), QStringLiteral(":/dtd/zvipconnectivity_v2.xsd"),
        QStringLiteral(":/dtd/zvipconnectivity_v3.xsd"), QStringLiteral(":/dtd/zvipconnectivity_v4.xsd"),
        QStringLiteral(":/dtd/zvipconnectivity_v5.xsd"),
    };
    // The range is tested before the cast, so 0 or a negative number never turns into a huge
    // index. Version 3 picks paths[2], while 0 and 6 both pick paths[4].
    return version >= 1 && version <= 5 ? paths[size_t(version - 1)] : paths[4];
}

namespace {

// The size a packed file's gzip trailer gives its document; nothing for a
// plain file. Leaves the file at its start.
std::optional<qint64> packedDocumentSize(QFile &file)
{
    // A file shorter than the marker gives a shorter array, which cannot compare equal, so it is
    // taken for a plain file.
    const QByteArray head = file.read(toolkit::dataFileMarkerSize);
    std::optional<qint64> size;
    // The extra 4 bytes ensure that the trailer does not overlap the marker in a very short file.
    if (head == QByteArrayView(toolkit::dataFileMarker, toolkit::dataFileMarkerSize) && file.size() >= head.size() + 4
        && file.seek(file.size() - 4)) {
        const QByteArray trailer = file.read(4);
        // A gzip stream ends with its uncompressed length as a little-endian 32-bit number: bytes
        // 00 00 10 00 mean 1048576. Going through quint32 into qint64 keeps sizes of 2 GiB and
        // more positive.
        if (trailer.size() == 4)
            size = qFromLittleEndian<quint32>(trailer.constData());
    }
    // The caller goes on to read the document through the same file object, so the position has to
    // be put back whichever way the checks went.
    file.seek(0);
    return size;
}

// Reads one file within `budget`; `documentBytes` gets the size of its
// document once inflated (0 when it did not open, past the budget's bytes
// when it held more). `inFolder`: one of a folder's files.
ZvPartFileResult<ZvIpConnectivity> readIpConnectivityWithin(const QString &path, bool validate,
                                                            queryapi::OutsideDocumentBudget &budget,
                                                            qint64 &documentBytes, bool inFolder)
{
    xml::XmlSchemaSet &schemas = ipConnectivitySchemas();
    try {
        queryapi::RegularFile file(path);
        if (const queryapi::WholeFileRead opened = queryapi::openRegularFile(file); !opened.ok())
            throw xml::XmlParseException::unopened(path, opened.cause);
        // Larger than any part file may be, plain or packed: refused by its
        // size, unread, so that it spends nothing a folder's descriptions
        // beside it need (a stray archive or datasheet).
        const qint64 partFileBytes = queryapi::OutsideDocumentLimits::partFile()[queryapi::OutsideCost::Bytes];
        // The comparison leaves room for the marker's length on top of the limit. Returning here
        // leaves `documentBytes` at the 0 the callers pass in, so no document bytes are charged to
        // a folder.
        if (file.size() > partFileBytes + toolkit::dataFileMarkerSize) {
            return partFileFailure(path, trIp("It is larger than %1 bytes, the most a part file may hold; it was not "
                                              "read.")
                                             .arg(partFileBytes));
        }
        // In a folder, a packed file whose end says it inflates to more
        // (modulo 4 GiB) is refused unread alike: it would spend what the
        // descriptions after it need. One that says less and holds more
        // spends what it inflated.
        if (const std::optional<qint64> inflated = inFolder ? packedDocumentSize(file) : std::nullopt;
            inflated && *inflated > partFileBytes) {
            return partFileFailure(path, trIp("Its packing says it inflates to %1 bytes, more than the %2 bytes a part "
                                              "file may hold; it was not read.")
                                             .arg(QString::number(*inflated), QString::number(partFileBytes)));
        }
        // The cap is the limit of the budget passed in and not partFileBytes, so a caller can
        // impose its own.
        const qint64 mostBytes = budget.limit(queryapi::OutsideCost::Bytes);
        bool tooLarge = false;
        const ZvResultOrError<QByteArray> bytes = readPartFileBytes(file, path, mostBytes, &tooLarge);
        if (!bytes.hasValue()) {
            // One byte over the limit is enough to record an overrun: with a limit of 1000 the
            // caller is told 1001. Other read failures report 0.
            documentBytes = tooLarge ? mostBytes + 1 : 0;
            return bytes.status();
        }
        documentBytes = bytes.value().size();

        // Parsing is charged to the same budget, which the folder loop adds to its total
        // afterwards.
        OutsideXmlReader reader(bytes.value(), budget);
        QString rootNamespace;
        try {
            rootNamespace = xml::expectStartElement(reader, QStringLiteral("ArchIP"));
        } catch (const xml::XmlParseException &) {
            // The stream reads bytes, so only a refusal names the file.
            if (!reader.refused())
                throw;
            throw xml::XmlParseException(path, int(reader.lineNumber()), int(reader.columnNumber()),
                                         reader.errorString());
        }
        // Checked even without validation, because the walker treats any namespace other than
        // those of versions 1 and 2 as a later version and would accept an unknown one.
        if (!schemas.hasSchema(rootNamespace))
            throw xml::XmlParseException(reader, trIp("Unsupported ip connectivity schema version: %1").arg(rootNamespace));
        if (validate) {
            // Validation works on the buffer, not on `reader`, so the stream is still on the root
            // element when the walk begins.
            const toolkit::ToolkitStatus validation = schemas.validateBuffer(bytes.value(), path, rootNamespace);
            if (validation.isError())
                throw xml::XmlParseException(validation.message());
        }

        std::shared_ptr<ZvIpConnectivity> description = IpConnectivityWalker(reader, rootNamespace).readArchIp();
        // A syntax error ends every loop of the walk early; what was read
        // before it is not the file's description.
        if (reader.hasError()) {
            throw xml::XmlParseException(path, int(reader.lineNumber()), int(reader.columnNumber()),
                                         reader.errorString());
        }
        return description;
    } catch (const xml::XmlParseException &exception) {
        // XmlParseExceptions thrown above, including those from the walker and from a failed open,
        // end here as a failed status, so one bad file does not break off a folder read.
        return toZvStatus(xml::statusFromException(exception));
    }
}

// Why `path` and the files after it in `folder` are not read; empty while
// they may be. A folder's files describe the IP blocks of one device, a few
// KB each: 20 packed files each just within a part file's limits took 20 s
// before they shared one.
QString folderExhaustion(const ZvPartFileSetBudget &budget, const QString &path, const QString &folder)
{
    // The file count is tested first, so a folder that is over both limits is reported for its
    // number of files.
    if (budget.filesSpent())
        return trIp("%1 and the files after it were not read: %2 holds more than %3 files, the most one folder "
                    "of IP connectivity may.")
            .arg(path, folder, QString::number(budget.mostFiles()));
    if (const std::optional<queryapi::OutsideCost> cost = budget.spentCost())
        return trIp("%1 and the files after it were not read: the files of %2 together hold more than %3 "
                    "%4, the most one folder of IP connectivity may.")
            .arg(path, folder, QString::number(budget.limit(*cost)), queryapi::outsideCostName(*cost));
    return {};
}

} // namespace

// A single file gets a budget to itself. The document size is of no interest here, and passing
// false leaves out the check of the packed size, so the budget alone limits inflation.
ZvPartFileResult<ZvIpConnectivity> readIpConnectivityFile(const QString &path, bool validate)
{
    queryapi::OutsideDocumentBudget budget = partFileBudget(path);
    qint64 documentBytes = 0;
    return readIpConnectivityWithin(path, validate, budget, documentBytes, false);
}

ZvPartFileResult<ZvIpConnectivityMap> readIpConnectivityFolder(const QString &folder, bool validate)
{
    auto map = std::make_shared<ZvIpConnectivityMap>();
    ZvPartFileSetBudget folderBudget(mostIpConnectivityFiles);
    // Hidden files are included, and linked directories are not followed. The iterator promises no
    // order, so which of two descriptions with the same name and version comes first can differ
    // between systems.
    QDirIterator files(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString path = files.next();
        // Asked before the file is opened, so the message names the first file left unread. It
        // also catches a budget used up by a file that was itself read successfully.
        if (const QString exhaustion = folderExhaustion(folderBudget, path, folder); !exhaustion.isEmpty()) {
            qCDebug(toolkit::loggingCategoryDevelopment()).noquote() << exhaustion;
            break;
        }
        queryapi::OutsideDocumentBudget budget = folderBudget.fileBudget(path);
        qint64 documentBytes = 0;
        ZvPartFileResult<ZvIpConnectivity> description = readIpConnectivityWithin(path, validate, budget, documentBytes, true);
        // Added before the result is examined, so files that fail are charged for what they
        // consumed too. Otherwise a folder of broken files could run on without limit.
        folderBudget.add(budget, documentBytes);
        if (!description.hasValue()) {
            // Refused for what the folder had left: the folder says why.
            const QString exhaustion = folderExhaustion(folderBudget, path, folder);
            qCDebug(toolkit::loggingCategoryDevelopment()).noquote()
                << (exhaustion.isEmpty() ? description.status().message() : exhaustion);
            // A spent budget ends the loop, while an ordinary failure costs only the file
            // concerned and the next one is tried.
            if (!exhaustion.isEmpty())
                break;
            continue;
        }
        map->insertIfAbsent(std::move(description).value());
    }
    return map;
}

} // namespace norda::config_toolkit::devicedb
