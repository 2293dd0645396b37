/*
 * Turns a Connections document into a flat list of signal groups, writing out each repeated
 * Connection as that many consecutive groups. readConnectionsFile supplies a callback that runs a
 * ConnectionsWalker over the children of the root. For each Connection the walker collects the
 * target attributes as plain text, checks them against three budgets that run over the whole file,
 * and only then fills in the repetition index and parses the numbers.
 */
#include "devicedb/readers/connectionsreader.h"

#include "devicedb/readers/devicedbschemas.h"
#include "queryapi/outsidexmlreader.h"
#include "toolkit/xmlschemaset.h"

#include <QCoreApplication>
#include <QXmlStreamReader>

namespace norda::config_toolkit::devicedb {

using namespace viewhobto;

namespace {

namespace xml = varentek::lvx::shared_toolkit::xml_utils;

// The set is built on the first call and then shared by every later read. Registration has to come
// before addSchema, because the path points into the resource bundle.
xml::XmlSchemaSet &connectionsSchemas()
{
    static xml::XmlSchemaSet schemas;
    static const bool loaded = [] {
        registerDeviceDbSchemas();
        static const QString path = QStringLiteral(":/dtd/zvdataconnections_v1.xsd");
        schemas.addSchema(path);
        return true;
    }();
    Q_UNUSED(loaded);
    return schemas;
}

// The index goes in before the numbers are parsed, so numeric attributes may hold the token too:
// with index 3, an inst of "1$idx" becomes "13" and then 13. Text that is still not a number gives
// 0 without an error.
ZvHwSignal instanceSignal(const ZvHwSignalTexts &target, int index)
{
    const QString token = QLatin1String(connectionIndexToken);
    const auto number = [&](const QString &text) { return replaceIndexToken(text, index, token).toInt(nullptr, 10); };
    return ZvHwSignal{replaceIndexToken(target.block, index, token), number(target.inst),
                      replaceIndexToken(target.signal, index, token), number(target.wire),
                      number(target.connectionIndex)};
}

// Use one walker per file: its counters add up over all connections read. It keeps only
// references, so the reader and the model must outlive it.
class ConnectionsWalker
{
public:
    ConnectionsWalker(OutsideXmlReader &reader, ZvHwConnections &model)
        : m_reader(reader)
        , m_model(model)
    {}

    void readConnections()
    {
        while (m_reader.readNextStartElement()) {
            if (m_reader.name() == u"Connection")
                readConnection();
            else
                m_reader.skipCurrentElement();
        }
    }

private:
    void readConnection()
    {
        const QXmlStreamAttributes attributes = m_reader.attributes();
        const QLatin1String repeatCountName("repeatCount");
        // The count is read before the loop moves the stream on to the targets. A missing
        // attribute means one instance; text that is not an integer gives 0, so the connection
        // adds nothing.
        const int repeatCount = attributes.hasAttribute(repeatCountName)
            ? attributes.value(repeatCountName).toInt(nullptr, 10)
            : 1;

        std::vector<ZvHwSignalTexts> targets;
        while (m_reader.readNextStartElement()) {
            if (m_reader.name() == u"Target")
                targets.push_back(readSignalAttributeTexts(m_reader.attributes()));
            // Runs for targets as well, so that the next step finds a sibling and not a child.
            m_reader.skipCurrentElement();
        }
        // After a stream error the target list may be incomplete, so nothing is added. From here
        // on the count is positive, which keeps the products below from going negative.
        if (m_reader.hasError() || repeatCount <= 0)
            return;
        // Compares with what is left of the budget: after 999990 instances a count of 10 passes
        // and 11 fails. A connection without targets makes empty groups, which only this limit
        // bounds.
        if (repeatCount > connectionInstanceLimit - m_instanceCount) {
            m_reader.raiseError(QCoreApplication::translate("devicedb",
                                                            "Too many connections: a file may give at most %1 connection instances.")
                                    .arg(connectionInstanceLimit));
            return;
        }
        // Every instance copies every target: the signals made are the
        // product, so that is what is bounded, before any copy is made.
        const qsizetype signalsWanted = qsizetype(repeatCount) * qsizetype(targets.size());
        // Three targets repeated 40000 times pass the instance limit but want 120000 signals, so
        // they stop here.
        if (signalsWanted > connectionSignalLimit - m_signalCount) {
            m_reader.raiseError(QCoreApplication::translate("devicedb",
                                                            "Too many connection signals: a file may make at most %1 "
                                                            "signals, and a connection of %2 targets repeated %3 times "
                                                            "goes past that.")
                                    .arg(QString::number(connectionSignalLimit), QString::number(targets.size()),
                                         QString::number(repeatCount)));
            return;
        }
        // Each copy also rewrites its targets' texts, however long they are.
        qsizetype targetText = 0;
        for (const ZvHwSignalTexts &target : targets)
            targetText += target.block.size() + target.inst.size() + target.signal.size() + target.wire.size()
                + target.connectionIndex.size();
        const qsizetype textWanted = qsizetype(repeatCount) * targetText;
        // One target of 50 characters repeated 100000 times just meets the signal limit in an
        // otherwise empty model, yet wants 5000000 characters against 4194304. Lengths are those
        // of the text as written, with the token counted as four characters.
        if (textWanted > connectionTextLimit - m_textCount) {
            m_reader.raiseError(QCoreApplication::translate("devicedb",
                                                            "Too much connection text: a file may make at most %1 "
                                                            "characters of signal text, and a connection with %2 "
                                                            "characters of targets repeated %3 times goes past that.")
                                    .arg(QString::number(connectionTextLimit), QString::number(targetText),
                                         QString::number(repeatCount)));
            return;
        }
        // The counters grow only once all three checks have passed, so the remaining budgets never
        // drop below zero.
        m_instanceCount += repeatCount;
        m_signalCount += signalsWanted;
        m_textCount += textWanted;
        for (int index = 0; index < repeatCount; ++index) {
            std::vector<ZvHwSignal> instance;
            instance.reserve(targets.size());
            for (const ZvHwSignalTexts &target : targets)
                instance.push_back(instanceSignal(target, index));
            m_model.connections.push_back(std::move(instance));
        }
    }

    OutsideXmlReader &m_reader;
    ZvHwConnections &m_model;
    qsizetype m_instanceCount = 0;
    qsizetype m_signalCount = 0;
    qsizetype m_textCount = 0;
};

} // namespace

QString replaceIndexToken(const QString &text, int index, const QString &token)
{
    // Replacing an empty string would make Qt insert the index around every character.
    if (token.isEmpty())
        return text;
    QString result = text;
    return result.replace(token, QString::number(index), Qt::CaseSensitive);
}

ZvPartFileResult<ZvHwConnections> readConnectionsFile(const QString &path, bool validate)
{
    ZvPartFileFrame frame;
    frame.rootName = QStringLiteral("Connections");
    frame.rootCheck = ZvPartFileRootCheck::NamespaceInSet;
    frame.schemaSet = &connectionsSchemas();
    auto model = std::make_shared<ZvHwConnections>();
    const ZvStatus status = readPartFile(path, validate, frame, [&](OutsideXmlReader &reader) {
        ConnectionsWalker(reader, *model).readConnections();
    });
    // On failure only the status goes back, and a partly filled model is dropped.
    if (!status.isSuccess())
        return status;
    return model;
}

} // namespace norda::config_toolkit::devicedb
