#include "queryapi/outsidexmlreader.h"

#include <QCoreApplication>
#include <QIODevice>

#include <atomic>

namespace varentek::lvx::lvxqueryapi {

namespace {

// Small enough that the stream reader never holds much more than the door
// has seen; large enough that feeding costs nothing beside reading.
constexpr qsizetype defaultPieceBytes = 64 * 1024;
std::atomic<qsizetype> pieceBytes = defaultPieceBytes;

} // namespace

qsizetype outsideXmlPieceBytes()
{
    return pieceBytes.load(std::memory_order_relaxed);
}

void setOutsideXmlPieceBytes(qsizetype bytes)
{
    pieceBytes.store(bytes > 0 ? bytes : defaultPieceBytes, std::memory_order_relaxed);
}

// Passes a resolver's answers through the door as fragments of content: the
// stream reader reads them as markup, where the door would not see them.
class AdmittedEntityAnswers : public QXmlStreamEntityResolver
{
public:
    AdmittedEntityAnswers(QXmlStreamEntityResolver *resolver, OutsideXmlFormat format)
        : m_resolver(resolver), m_format(format)
    {
    }

    QString resolveEntity(const QString &, const QString &) override { return {}; }

    QString resolveUndeclaredEntity(const QString &name) override
    {
        if (m_refusal.refused())
            return {};
        QString answer = m_resolver->resolveUndeclaredEntity(name);
        m_refusal = admitOutsideXml(answer.toUtf8(), m_format, OutsideXmlPart::Fragment);
        return m_refusal.refused() ? QString() : answer;
    }

    const OutsideXmlRefusal &refusal() const { return m_refusal; }

private:
    QXmlStreamEntityResolver *m_resolver;
    OutsideXmlFormat m_format;
    OutsideXmlRefusal m_refusal;
};

OutsideXmlReader::OutsideXmlReader(OutsideXmlFormat format) : m_door(format), m_guard(format) {}

OutsideXmlReader::OutsideXmlReader(QIODevice *device, OutsideXmlFormat format)
    : m_device(device), m_door(format), m_guard(format)
{
}

OutsideXmlReader::OutsideXmlReader(const QByteArray &data, OutsideXmlFormat format)
    : m_data(data), m_door(format), m_guard(format)
{
}

OutsideXmlReader::OutsideXmlReader(const char *data, OutsideXmlFormat format)
    : OutsideXmlReader(QByteArray(data), format)
{
}

OutsideXmlReader::~OutsideXmlReader() = default;

void OutsideXmlReader::reset(const QByteArray &data)
{
    clear();
    const OutsideXmlFormat format = m_door.format();
    m_device = nullptr;
    m_data = data;
    m_dataFed = 0;
    m_door = OutsideXmlDoor(format);
    m_guard = OutsideXmlGuard(format);
    m_guard.setBudget(m_budget);
    m_doorRefusal = {};
    m_refused = false;
    m_unexpectedElement = false;
}

void OutsideXmlReader::setEntityResolver(QXmlStreamEntityResolver *resolver)
{
    if (!resolver) {
        m_answers.reset();
        QXmlStreamReader::setEntityResolver(nullptr);
        return;
    }
    m_answers = std::make_unique<AdmittedEntityAnswers>(resolver, m_door.format());
    QXmlStreamReader::setEntityResolver(m_answers.get());
}

void OutsideXmlReader::setBudget(OutsideDocumentBudget *budget)
{
    m_budget = budget;
    m_guard.setBudget(budget);
}

bool OutsideXmlReader::feedNextPiece()
{
    QByteArray piece;
    if (m_device) {
        piece = m_device->read(outsideXmlPieceBytes());
    } else if (m_dataFed < m_data.size()) {
        piece = m_data.sliced(m_dataFed, std::min(outsideXmlPieceBytes(), m_data.size() - m_dataFed));
        m_dataFed += piece.size();
    }
    if (piece.isEmpty())
        return false;
    if (!m_door.admit(piece)) {
        m_doorRefusal = m_door.refusal();
        return false;
    }
    addData(piece);
    return true;
}

void OutsideXmlReader::refuse(const OutsideXmlRefusal &refusal)
{
    // Over the stream reader's own complaint about what it was not given.
    m_refused = true;
    raiseError(refusal.message);
}

QXmlStreamReader::TokenType OutsideXmlReader::readNext()
{
    if (m_refused)
        return Invalid;
    for (;;) {
        const TokenType token = QXmlStreamReader::readNext();
        if (token == Invalid && error() == PrematureEndOfDocumentError) {
            if (feedNextPiece())
                continue;
            if (m_doorRefusal.refused()) {
                // Replaces the stream reader's wait for more: the rest is
                // never given to it.
                clear();
                refuse(m_doorRefusal);
                return Invalid;
            }
        }
        if (m_answers && m_answers->refusal().refused()) {
            refuse(m_answers->refusal());
            return Invalid;
        }
        if (!m_guard.admit(*this)) {
            m_refused = true;
            return Invalid;
        }
        return token;
    }
}

QXmlStreamReader::Error OutsideXmlReader::error() const
{
    return m_unexpectedElement ? UnexpectedElementError : QXmlStreamReader::error();
}

qint64 OutsideXmlReader::lineNumber() const
{
    return m_doorRefusal.refused() ? m_doorRefusal.line : QXmlStreamReader::lineNumber();
}

qint64 OutsideXmlReader::columnNumber() const
{
    return m_doorRefusal.refused() ? m_doorRefusal.column : QXmlStreamReader::columnNumber();
}

bool OutsideXmlReader::readNextStartElement()
{
    // As the stream reader's own: past the end of the document it reads on
    // into a premature end.
    while (readNext() != Invalid) {
        if (isEndElement())
            return false;
        if (isStartElement())
            return true;
    }
    return false;
}

void OutsideXmlReader::skipCurrentElement()
{
    int depth = 1;
    while (depth && readNext() != Invalid) {
        if (isEndElement())
            --depth;
        else if (isStartElement())
            ++depth;
    }
}

QString OutsideXmlReader::readElementText(ReadElementTextBehaviour behaviour)
{
    if (!isStartElement())
        return {};
    QString result;
    for (;;) {
        switch (readNext()) {
        case Characters:
        case EntityReference:
            result += text();
            break;
        case EndElement:
            return result;
        case ProcessingInstruction:
        case Comment:
            break;
        case StartElement:
            if (behaviour == SkipChildElements) {
                skipCurrentElement();
                break;
            }
            if (behaviour == IncludeChildElements) {
                result += readElementText(behaviour);
                break;
            }
            Q_FALLTHROUGH();
        default:
            if (hasError() || behaviour == ErrorOnUnexpectedElement) {
                // The stream reader's own text and code for it.
                if (!hasError()) {
                    raiseError(QCoreApplication::translate("QXmlStream", "Expected character data."));
                    m_unexpectedElement = true;
                }
                return result;
            }
        }
    }
}

} // namespace varentek::lvx::lvxqueryapi
