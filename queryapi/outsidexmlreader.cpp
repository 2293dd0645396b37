#include "queryapi/outsidexmlreader.h"

#include <QCoreApplication>
#include <QFileDevice>
#include <QIODevice>

#include <atomic>
#include <utility>

namespace varentek::lvx::lvxqueryapi {

namespace {

// Small enough that the stream reader never holds much more than the door
// has seen; large enough that feeding costs nothing beside reading.
constexpr qsizetype defaultPieceBytes = 64 * 1024;
// The stream reader ends a document whose root element closed where its
// bytes ran out, and never reads what it is given after. The epilogue (a
// line end, a comment) is held back for it until the source ends, up to
// this many bytes; it reads a longer one only in part.
constexpr qsizetype heldEpilogueBytes = 64 * 1024;
std::atomic<qsizetype> pieceBytes = defaultPieceBytes;
std::atomic<OutsideXmlFeedWatcher> feedWatcher = nullptr;

QString documentNameOf(const QIODevice *device)
{
    const auto *file = qobject_cast<const QFileDevice *>(device);
    return file ? file->fileName() : QString();
}

} // namespace

qsizetype outsideXmlPieceBytes()
{
    return pieceBytes.load(std::memory_order_relaxed);
}

void setOutsideXmlPieceBytes(qsizetype bytes)
{
    pieceBytes.store(bytes > 0 ? bytes : defaultPieceBytes, std::memory_order_relaxed);
}

void setOutsideXmlFeedWatcher(OutsideXmlFeedWatcher watcher)
{
    feedWatcher.store(watcher);
}

// Passes a resolver's answers through the door as fragments of content: the
// stream reader reads them as markup, where the door would not see them.
class AdmittedEntityAnswers : public QXmlStreamEntityResolver
{
public:
    AdmittedEntityAnswers(QXmlStreamEntityResolver *resolver, OutsideXmlFormat format, OutsideDocumentBudget &budget)
        : m_resolver(resolver), m_format(format), m_budget(&budget)
    {
    }

    void setBudget(OutsideDocumentBudget &budget) { m_budget = &budget; }

    QString resolveEntity(const QString &, const QString &) override { return {}; }

    QString resolveUndeclaredEntity(const QString &name) override
    {
        if (m_refusal.refused())
            return {};
        QString answer = m_resolver->resolveUndeclaredEntity(name);
        m_refusal = admitOutsideXml(answer.toUtf8(), m_format, OutsideXmlPart::Fragment, m_budget);
        return m_refusal.refused() ? QString() : answer;
    }

    const OutsideXmlRefusal &refusal() const { return m_refusal; }

private:
    QXmlStreamEntityResolver *m_resolver;
    OutsideXmlFormat m_format;
    // An answer is part of the document: it spends the document's budget.
    OutsideDocumentBudget *m_budget;
    OutsideXmlRefusal m_refusal;
};

OutsideXmlReader::OutsideXmlReader(QIODevice *device, const QByteArray &data, OutsideDocumentBudget *budget,
                                   OutsideXmlFormat format)
    : m_device(device),
      m_data(data),
      m_ownBudget(budget ? nullptr : std::make_unique<OutsideDocumentBudget>(documentNameOf(device))),
      m_budget(budget ? budget : m_ownBudget.get()),
      m_door(format, OutsideXmlPart::Document, m_budget),
      m_guard(format)
{
    // A picture's embedded pictures and style sheets spend the same budget.
    m_guard.setBudget(m_budget);
}

OutsideXmlReader::OutsideXmlReader(OutsideXmlFormat format) : OutsideXmlReader(nullptr, {}, nullptr, format) {}

OutsideXmlReader::OutsideXmlReader(QIODevice *device, OutsideXmlFormat format)
    : OutsideXmlReader(device, {}, nullptr, format)
{
}

OutsideXmlReader::OutsideXmlReader(const QByteArray &data, OutsideXmlFormat format)
    : OutsideXmlReader(nullptr, data, nullptr, format)
{
}

OutsideXmlReader::OutsideXmlReader(QIODevice *device, OutsideDocumentBudget &budget, OutsideXmlFormat format)
    : OutsideXmlReader(device, {}, &budget, format)
{
}

OutsideXmlReader::OutsideXmlReader(const QByteArray &data, OutsideDocumentBudget &budget, OutsideXmlFormat format)
    : OutsideXmlReader(nullptr, data, &budget, format)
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
    m_ownBudget = std::make_unique<OutsideDocumentBudget>();
    m_budget = m_ownBudget.get();
    m_door = OutsideXmlDoor(format, OutsideXmlPart::Document, m_budget);
    m_held.clear();
    m_heldSize = 0;
    m_given = 0;
    if (m_answers)
        m_answers->setBudget(*m_budget);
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
    m_answers = std::make_unique<AdmittedEntityAnswers>(resolver, m_door.format(), *m_budget);
    QXmlStreamReader::setEntityResolver(m_answers.get());
}

QByteArray OutsideXmlReader::takeNextPiece()
{
    if (m_device)
        return m_device->read(outsideXmlPieceBytes());
    if (m_dataFed >= m_data.size())
        return {};
    QByteArray piece = m_data.sliced(m_dataFed, std::min(outsideXmlPieceBytes(), m_data.size() - m_dataFed));
    m_dataFed += piece.size();
    return piece;
}

void OutsideXmlReader::hold(const QByteArray &piece)
{
    if (m_device)
        m_held += piece;
    m_heldSize += piece.size();
}

QByteArray OutsideXmlReader::takeHeld(qsizetype bytes)
{
    m_heldSize -= bytes;
    if (!m_device)
        return m_data.sliced(m_given, bytes);
    if (bytes == m_held.size())
        return std::exchange(m_held, {});
    QByteArray taken = m_held.first(bytes);
    m_held.remove(0, bytes);
    return taken;
}

void OutsideXmlReader::give(const QByteArray &bytes)
{
    if (const OutsideXmlFeedWatcher watcher = feedWatcher.load())
        watcher(bytes);
    addData(bytes);
    m_given += bytes.size();
}

bool OutsideXmlReader::feedNextPiece()
{
    // The stream reader reads a token it was given only part of again from
    // its start each time it is given more: a token that spans pieces would
    // cost the square of its length. So a token goes to it whole, once the
    // door saw it close (the door caps how long it may be); text goes as it
    // comes.
    for (;;) {
        QByteArray piece = takeNextPiece();
        if (piece.isEmpty()) {
            // The end of the document: a token left open goes as it is, for
            // the stream reader to say what is wrong with it.
            if (m_heldSize == 0)
                return false;
            give(takeHeld(m_heldSize));
            return true;
        }
        if (!m_door.admit(piece)) {
            m_doorRefusal = m_door.refusal();
            m_held.clear();
            m_heldSize = 0;
            return false;
        }
        const qint64 admitted = m_given + m_heldSize + piece.size();
        const qint64 openToken = m_door.openTokenStart();
        const bool holdEpilogue = m_door.pastRootElement() && admitted - m_given <= heldEpilogueBytes;
        const qsizetype ready = holdEpilogue ? 0 : qsizetype((openToken < 0 ? admitted : openToken) - m_given);
        if (m_heldSize == 0 && ready == piece.size()) {
            give(piece);
            return true;
        }
        hold(piece);
        if (ready == 0)
            continue;
        give(takeHeld(ready));
        return true;
    }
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
