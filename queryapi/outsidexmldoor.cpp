#include "queryapi/outsidexmldoor.h"

#include <QCoreApplication>

#include <array>

namespace varentek::lvx::lvxqueryapi {

namespace {

QString doorText(const char *text)
{
    return QCoreApplication::translate("OutsideXml", text);
}

bool isSpace(uchar c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

bool isNameStart(uchar c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == ':' || c >= 0x80;
}

bool isNameChar(uchar c)
{
    return isNameStart(c) || (c >= '0' && c <= '9') || c == '-' || c == '.';
}

bool isAdmittedEncoding(QByteArrayView name)
{
    static constexpr std::array<const char *, 6> names = {"utf-8", "utf8", "us-ascii", "ascii", "iso-8859-1", "latin1"};
    for (const char *admitted : names) {
        if (name.compare(QByteArrayView(admitted), Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

// The value of the encoding pseudo-attribute of an XML declaration (from
// "<?xml" through "?>"), empty when it names none.
QByteArrayView declaredEncoding(QByteArrayView declaration)
{
    const qsizetype key = declaration.indexOf(QByteArrayView("encoding"));
    if (key < 0)
        return {};
    qsizetype at = key + 8;
    while (at < declaration.size() && (isSpace(uchar(declaration[at])) || declaration[at] == '='))
        ++at;
    if (at >= declaration.size() || (declaration[at] != '"' && declaration[at] != '\''))
        return {};
    const char quote = declaration[at];
    const qsizetype end = declaration.indexOf(quote, at + 1);
    return end < 0 ? QByteArrayView() : declaration.sliced(at + 1, end - at - 1);
}

// Reads the internal subset of a parameterized picture's document type:
// general entities with literal values, comments and white space, nothing
// else. Returns why it is refused, empty when it is not.
class SubsetReader
{
public:
    explicit SubsetReader(QByteArrayView subset) : m_text(subset) {}

    QString refusal()
    {
        int entities = 0;
        while (skipSpace(), m_at < m_text.size()) {
            if (take("<!--")) {
                const qsizetype end = m_text.indexOf(QByteArrayView("--"), m_at);
                if (end < 0 || end + 2 >= m_text.size() || m_text[end + 2] != '>')
                    return onlyEntities();
                m_at = end + 3;
                continue;
            }
            if (!take("<!ENTITY") || !skipSpace() || !takeName() || !skipSpace())
                return onlyEntities();
            const QString value = takeValue();
            if (!value.isEmpty())
                return value;
            skipSpace();
            if (!take(">"))
                return onlyEntities();
            if (++entities > outsidexmllimits::entityDeclarations)
                return doorText("A document type declares more than %1 entities.")
                    .arg(outsidexmllimits::entityDeclarations);
        }
        return {};
    }

private:
    static QString onlyEntities()
    {
        return doorText("A document type may declare only entities with plain values.");
    }

    bool take(const char *literal)
    {
        const QByteArrayView expected(literal);
        if (!m_text.sliced(m_at).startsWith(expected))
            return false;
        m_at += expected.size();
        return true;
    }

    bool skipSpace()
    {
        const qsizetype from = m_at;
        while (m_at < m_text.size() && isSpace(uchar(m_text[m_at])))
            ++m_at;
        return m_at > from;
    }

    bool takeName()
    {
        if (m_at >= m_text.size() || !isNameStart(uchar(m_text[m_at])))
            return false;
        const qsizetype from = m_at;
        while (m_at < m_text.size() && isNameChar(uchar(m_text[m_at])))
            ++m_at;
        return m_at - from <= outsidexmllimits::nameBytes;
    }

    // A quoted value without references or markup; the refusal when it is
    // not one.
    QString takeValue()
    {
        if (m_at >= m_text.size() || (m_text[m_at] != '"' && m_text[m_at] != '\''))
            return onlyEntities();
        const char quote = m_text[m_at++];
        const qsizetype from = m_at;
        while (m_at < m_text.size() && m_text[m_at] != quote) {
            const char c = m_text[m_at];
            if (c == '&' || c == '%' || c == '<')
                return onlyEntities();
            ++m_at;
        }
        if (m_at >= m_text.size())
            return onlyEntities();
        if (m_at - from > outsidexmllimits::entityValueBytes)
            return doorText("An entity's value is longer than %1 bytes.").arg(outsidexmllimits::entityValueBytes);
        ++m_at;
        return {};
    }

    QByteArrayView m_text;
    qsizetype m_at = 0;
};

} // namespace

// A state machine over bytes that follows the document's lexical structure
// just far enough to count what the rules limit: where each markup token
// starts and ends, the names and attributes of tags, and nesting.
class OutsideXmlDoor::Scanner
{
public:
    Scanner(OutsideXmlFormat format, OutsideXmlPart part) : m_format(format), m_part(part) {}

    bool admit(QByteArrayView piece)
    {
        if (m_refusal.refused())
            return false;
        for (const char byte : piece) {
            if (!step(uchar(byte)))
                return false;
            ++m_offset;
            if (byte == '\n') {
                ++m_line;
                m_column = 0;
            } else if ((uchar(byte) & 0xC0) != 0x80) {
                ++m_column;
            }
        }
        return true;
    }

    const OutsideXmlRefusal &refusal() const { return m_refusal; }
    OutsideXmlFormat format() const { return m_format; }
    OutsideXmlSpan documentTypeSpan() const { return m_documentType; }

private:
    enum class State {
        Text,
        Open,
        Bang,
        CommentOpen,
        Comment,
        CDataOpen,
        CData,
        DoctypeOpen,
        Doctype,
        DoctypeQuote,
        Subset,
        SubsetQuote,
        SubsetComment,
        AfterSubset,
        PiTarget,
        Pi,
        EndTag,
        TagName,
        Tag,
        AttributeName,
        AfterAttributeName,
        BeforeValue,
        Value,
        EmptyTagEnd,
    };

    bool refuse(const QString &message)
    {
        // Columns count from one at the refused character, as the stream
        // reader's do after a token.
        m_refusal = OutsideXmlRefusal{message, m_line, m_column + 1};
        return false;
    }

    bool isPicture() const { return m_format != OutsideXmlFormat::Data; }

    bool startMarkup(State state)
    {
        m_state = state;
        return true;
    }

    bool countMarkup()
    {
        if (++m_markupBytes > outsidexmllimits::markupBytes)
            return refuse(doorText("A tag, comment or declaration is longer than %1 bytes.")
                              .arg(outsidexmllimits::markupBytes));
        return true;
    }

    bool countName()
    {
        if (++m_nameBytes > outsidexmllimits::nameBytes)
            return refuse(doorText("A name is longer than %1 bytes.").arg(outsidexmllimits::nameBytes));
        return true;
    }

    bool matchKeyword(uchar c, const char *keyword, State whenDone)
    {
        if (c != uchar(keyword[m_keywordAt])) {
            m_state = State::Text; // malformed: the parser stops here
            return true;
        }
        if (keyword[++m_keywordAt] == '\0')
            m_state = whenDone;
        return true;
    }

    bool endStartTag(bool empty)
    {
        m_state = State::Text;
        m_rootSeen = true;
        if (empty)
            return true;
        if (++m_depth > outsidexmllimits::depth)
            return refuse(doorText("Elements are nested deeper than %1 levels.").arg(outsidexmllimits::depth));
        return true;
    }

    bool startAttribute()
    {
        m_state = State::AttributeName;
        m_nameBytes = 1;
        if (++m_attributes > outsidexmllimits::attributesPerElement)
            return refuse(doorText("An element has more than %1 attributes.")
                              .arg(outsidexmllimits::attributesPerElement));
        return true;
    }

    bool endProcessingInstruction()
    {
        m_state = State::Text;
        if (m_piTarget != "xml")
            return true;
        if (m_piText.size() > outsidexmllimits::nameBytes * 4)
            return refuse(doorText("The XML declaration is longer than %1 bytes.").arg(outsidexmllimits::nameBytes * 4));
        const QByteArrayView encoding = declaredEncoding(m_piText);
        if (!encoding.isEmpty() && !isAdmittedEncoding(encoding))
            return refuse(encodingRefusal());
        return true;
    }

    bool endPiTarget()
    {
        if (isPicture() && m_piTarget != "xml")
            return refuse(doorText("A processing instruction is not allowed in a picture."));
        m_state = State::Pi;
        return true;
    }

    bool endDocumentType()
    {
        m_state = State::Text;
        m_documentType.end = m_offset + 1;
        if (m_format == OutsideXmlFormat::ParameterizedSvg && !m_subset.isEmpty()) {
            if (const QString refusal = SubsetReader(m_subset).refusal(); !refusal.isEmpty())
                return refuse(refusal);
        }
        m_subset.clear();
        return true;
    }

    bool startSubset()
    {
        if (m_format != OutsideXmlFormat::ParameterizedSvg)
            return refuse(doorText("A document type with declarations of its own is not allowed."));
        m_state = State::Subset;
        return true;
    }

    static QString encodingRefusal()
    {
        return doorText("Only documents in UTF-8, US-ASCII or ISO-8859-1 are read.");
    }

    bool stepFirstBytes(uchar c)
    {
        // Another encoding's byte order mark, or packed data where a
        // document should start.
        if (m_offset == 0 && (c == 0xFE || c == 0xFF))
            return refuse(encodingRefusal());
        if (m_offset == 0 && c == 0x1F)
            m_maybePacked = true;
        else if (m_offset == 1 && m_maybePacked && c == 0x8B)
            return refuse(doorText("The document is still packed after it was inflated once."));
        return true;
    }

    // Counts the references a parameterized picture's declared entities
    // would expand at: an ampersand and a name.
    bool countReference(uchar c)
    {
        const bool referenceStarts = m_ampersand && isNameStart(c);
        m_ampersand = c == '&';
        if (!referenceStarts || m_format != OutsideXmlFormat::ParameterizedSvg)
            return true;
        if (++m_references > outsidexmllimits::entityReferences)
            return refuse(doorText("A picture refers to its entities more than %1 times.")
                              .arg(outsidexmllimits::entityReferences));
        return true;
    }

    bool step(uchar c)
    {
        if (c == 0)
            return refuse(encodingRefusal());
        if (m_offset < 2 && m_part == OutsideXmlPart::Document && !stepFirstBytes(c))
            return false;
        switch (m_state) {
        case State::Text:
            if (!countReference(c))
                return false;
            if (c == '<') {
                m_markupBytes = 1;
                m_tokenStart = m_offset;
                m_state = State::Open;
            }
            return true;
        case State::Open:
            if (!countMarkup())
                return false;
            if (c == '!')
                return startMarkup(State::Bang);
            if (c == '?') {
                m_piTarget.clear();
                m_piText = "<?";
                m_nameBytes = 0;
                return startMarkup(State::PiTarget);
            }
            if (c == '/') {
                m_nameBytes = 0;
                return startMarkup(State::EndTag);
            }
            if (isNameStart(c)) {
                m_nameBytes = 1;
                m_attributes = 0;
                return startMarkup(State::TagName);
            }
            m_state = State::Text; // malformed
            return true;
        case State::Bang:
            if (!countMarkup())
                return false;
            m_keywordAt = 0;
            if (c == '-')
                return startMarkup(State::CommentOpen);
            if (c == '[')
                return startMarkup(State::CDataOpen);
            if (c == 'D') {
                m_keywordAt = 1;
                return startMarkup(State::DoctypeOpen);
            }
            m_state = State::Text; // malformed
            return true;
        case State::CommentOpen:
            if (!countMarkup())
                return false;
            m_dashes = 0;
            m_state = c == '-' ? State::Comment : State::Text;
            return true;
        case State::Comment:
            if (!countMarkup())
                return false;
            if (c == '>' && m_dashes >= 2)
                m_state = State::Text;
            m_dashes = c == '-' ? m_dashes + 1 : 0;
            return true;
        case State::CDataOpen:
            m_brackets = 0;
            return matchKeyword(c, "CDATA[", State::CData);
        case State::CData:
            if (c == '>' && m_brackets >= 2)
                m_state = State::Text;
            m_brackets = c == ']' ? m_brackets + 1 : 0;
            return true;
        case State::DoctypeOpen:
            if (!countMarkup())
                return false;
            if (m_documentType.begin >= 0 || m_rootSeen)
                return refuse(doorText("A second document type declaration is not allowed."));
            if (!matchKeyword(c, "DOCTYPE", State::Doctype))
                return false;
            if (m_state == State::Doctype)
                m_documentType.begin = m_tokenStart;
            return true;
        case State::Doctype:
            if (!countMarkup())
                return false;
            if (c == '"' || c == '\'') {
                m_quote = c;
                m_state = State::DoctypeQuote;
            } else if (c == '[') {
                return startSubset();
            } else if (c == '>') {
                return endDocumentType();
            }
            return true;
        case State::DoctypeQuote:
            if (!countMarkup())
                return false;
            if (c == m_quote)
                m_state = State::Doctype;
            return true;
        case State::Subset:
            if (!countMarkup())
                return false;
            if (c == ']') {
                m_state = State::AfterSubset;
                return true;
            }
            m_subset += char(c);
            if (c == '"' || c == '\'') {
                m_quote = c;
                m_state = State::SubsetQuote;
            } else if (m_subset.endsWith("<!--")) {
                m_dashes = 0;
                m_state = State::SubsetComment;
            }
            return true;
        case State::SubsetQuote:
            if (!countMarkup())
                return false;
            m_subset += char(c);
            if (c == m_quote)
                m_state = State::Subset;
            return true;
        case State::SubsetComment:
            if (!countMarkup())
                return false;
            m_subset += char(c);
            if (c == '>' && m_dashes >= 2)
                m_state = State::Subset;
            m_dashes = c == '-' ? m_dashes + 1 : 0;
            return true;
        case State::AfterSubset:
            if (!countMarkup())
                return false;
            if (c == '>')
                return endDocumentType();
            if (!isSpace(c))
                m_state = State::Text; // malformed
            return true;
        case State::PiTarget:
            if (!countMarkup())
                return false;
            if (m_piText.size() <= outsidexmllimits::nameBytes * 4)
                m_piText += char(c);
            if (isNameChar(c)) {
                m_piTarget += char(c);
                return countName();
            }
            if (!endPiTarget())
                return false;
            if (c == '?')
                m_dashes = 1; // a question mark waiting for its '>'
            else
                m_dashes = 0;
            return true;
        case State::Pi:
            if (!countMarkup())
                return false;
            if (m_piTarget == "xml" && m_piText.size() <= outsidexmllimits::nameBytes * 4)
                m_piText += char(c);
            if (c == '>' && m_dashes == 1)
                return endProcessingInstruction();
            m_dashes = c == '?' ? 1 : 0;
            return true;
        case State::EndTag:
            if (!countMarkup())
                return false;
            if (c == '>') {
                m_state = State::Text;
                if (m_depth > 0)
                    --m_depth;
                return true;
            }
            return isNameChar(c) ? countName() : true;
        case State::TagName:
            if (!countMarkup())
                return false;
            if (isNameChar(c))
                return countName();
            if (c == '>')
                return endStartTag(false);
            m_state = c == '/' ? State::EmptyTagEnd : State::Tag;
            return true;
        case State::Tag:
            if (!countMarkup())
                return false;
            if (c == '>')
                return endStartTag(false);
            if (c == '/')
                m_state = State::EmptyTagEnd;
            else if (isNameStart(c))
                return startAttribute();
            return true;
        case State::AttributeName:
            if (!countMarkup())
                return false;
            if (isNameChar(c))
                return countName();
            if (c == '=')
                m_state = State::BeforeValue;
            else
                m_state = isSpace(c) ? State::AfterAttributeName : State::Tag;
            return true;
        case State::AfterAttributeName:
            if (!countMarkup())
                return false;
            if (c == '=')
                m_state = State::BeforeValue;
            else if (!isSpace(c))
                m_state = State::Tag; // malformed
            return true;
        case State::BeforeValue:
            if (!countMarkup())
                return false;
            if (c == '"' || c == '\'') {
                m_quote = c;
                m_state = State::Value;
            } else if (!isSpace(c)) {
                m_state = State::Tag; // malformed
            }
            return true;
        case State::Value:
            if (!countMarkup() || !countReference(c))
                return false;
            if (c == m_quote)
                m_state = State::Tag;
            return true;
        case State::EmptyTagEnd:
            if (!countMarkup())
                return false;
            if (c == '>')
                return endStartTag(true);
            m_state = State::Tag; // malformed
            return true;
        }
        return true;
    }

    const OutsideXmlFormat m_format;
    const OutsideXmlPart m_part;
    State m_state = State::Text;
    OutsideXmlRefusal m_refusal;
    qint64 m_offset = 0;
    qint64 m_line = 1;
    qint64 m_column = 0;
    qint64 m_tokenStart = 0;
    qsizetype m_markupBytes = 0;
    qsizetype m_nameBytes = 0;
    int m_attributes = 0;
    int m_depth = 0;
    int m_dashes = 0;
    int m_brackets = 0;
    int m_keywordAt = 0;
    int m_references = 0;
    bool m_ampersand = false;
    uchar m_quote = 0;
    bool m_maybePacked = false;
    bool m_rootSeen = false;
    QByteArray m_piTarget;
    QByteArray m_piText;
    QByteArray m_subset;
    OutsideXmlSpan m_documentType;
};

OutsideXmlDoor::OutsideXmlDoor(OutsideXmlFormat format, OutsideXmlPart part)
    : m_scanner(std::make_unique<Scanner>(format, part))
{
}

OutsideXmlDoor::~OutsideXmlDoor() = default;
OutsideXmlDoor::OutsideXmlDoor(OutsideXmlDoor &&) noexcept = default;
OutsideXmlDoor &OutsideXmlDoor::operator=(OutsideXmlDoor &&) noexcept = default;

bool OutsideXmlDoor::admit(QByteArrayView piece)
{
    return m_scanner->admit(piece);
}

const OutsideXmlRefusal &OutsideXmlDoor::refusal() const
{
    return m_scanner->refusal();
}

OutsideXmlFormat OutsideXmlDoor::format() const
{
    return m_scanner->format();
}

OutsideXmlSpan OutsideXmlDoor::documentTypeSpan() const
{
    return m_scanner->documentTypeSpan();
}

OutsideXmlRefusal admitOutsideXml(QByteArrayView document, OutsideXmlFormat format, OutsideXmlPart part)
{
    OutsideXmlDoor door(format, part);
    door.admit(document);
    return door.refusal();
}

} // namespace varentek::lvx::lvxqueryapi
