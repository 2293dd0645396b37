#include "queryapi/outsidexmldoor.h"

#include <QCoreApplication>

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>

namespace varentek::lvx::lvxqueryapi {

namespace {

QString doorText(const char *text)
{
    return QCoreApplication::translate("OutsideXml", text);
}

constexpr bool isSpace(uchar c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

constexpr bool isNameStartByte(uchar c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == ':' || c >= 0x80;
}

constexpr bool isNameCharByte(uchar c)
{
    return isNameStartByte(c) || (c >= '0' && c <= '9') || c == '-' || c == '.';
}

// Looked up for every byte of every name.
template<bool (*isMember)(uchar)>
constexpr std::array<bool, 256> byteTable()
{
    std::array<bool, 256> table{};
    for (int c = 0; c < 256; ++c)
        table[c] = isMember(uchar(c));
    return table;
}

constexpr std::array<bool, 256> nameStartBytes = byteTable<isNameStartByte>();
constexpr std::array<bool, 256> nameCharBytes = byteTable<isNameCharByte>();

bool isNameStart(uchar c)
{
    return nameStartBytes[c];
}

bool isNameChar(uchar c)
{
    return nameCharBytes[c];
}

// Where the bytes from `from` to `to` leave a line and a column that stood
// at `line` and `column` before them: columns count characters, not the
// continuation bytes of UTF-8.
void advancePosition(const char *from, const char *to, qint64 &line, qint64 &column)
{
    while (from < to) {
        const void *lineFeed = std::memchr(from, '\n', to - from);
        if (!lineFeed)
            break;
        ++line;
        column = 0;
        from = static_cast<const char *>(lineFeed) + 1;
    }
    for (const char *at = from; at < to; ++at) {
        if ((uchar(*at) & 0xC0) != 0x80)
            ++column;
    }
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

// Whether an XML declaration (from "<?xml" through "?>") leaves the document
// in an admitted encoding: it names none, or one that is admitted. A stream
// reader takes the last of several names, so a declaration with more than
// one is not admitted at all.
bool declaresAdmittedEncoding(QByteArrayView declaration)
{
    const QByteArrayView keyword("encoding");
    const qsizetype key = declaration.indexOf(keyword);
    if (key < 0)
        return true;
    if (declaration.indexOf(keyword, key + 1) >= 0)
        return false;
    qsizetype at = key + keyword.size();
    while (at < declaration.size() && (isSpace(uchar(declaration[at])) || declaration[at] == '='))
        ++at;
    if (at >= declaration.size() || (declaration[at] != '"' && declaration[at] != '\''))
        return true; // malformed: the reader stops there
    const char quote = declaration[at];
    const qsizetype end = declaration.indexOf(quote, at + 1);
    return end < 0 || isAdmittedEncoding(declaration.sliced(at + 1, end - at - 1));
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
    Scanner(OutsideXmlFormat format, OutsideXmlPart part, OutsideDocumentBudget *budget)
        : m_format(format), m_part(part)
    {
        if (!budget) {
            m_ownBudget = std::make_unique<OutsideDocumentBudget>();
            budget = m_ownBudget.get();
        }
        m_budget = budget;
    }

    bool admit(QByteArrayView piece)
    {
        if (m_refusal.refused())
            return false;
        m_piece = piece;
        m_pieceOffset = m_offset;
        if (m_budget->refused())
            return refuse(m_budget->refusal());
        takeAllowance();
        const char *const bytes = piece.data();
        // Bytes up to the first NUL, which no admitted encoding holds, and
        // within what the document may still spend.
        const qsizetype affordable = qsizetype(std::min<qint64>(piece.size(), m_left[costIndex(OutsideCost::Bytes)]));
        const void *nul = affordable == 0 ? nullptr : std::memchr(bytes, 0, affordable);
        const qsizetype end = nul ? static_cast<const char *>(nul) - bytes : affordable;
        qsizetype at = 0;
        while (at < end) {
            at = skipRun(bytes, at, end);
            if (at == end)
                break;
            if (!step(uchar(bytes[at])))
                return false;
            ++at;
            ++m_offset;
        }
        if (nul)
            return refuse(encodingRefusal());
        if (end < piece.size())
            return refuseOverBudget(OutsideCost::Bytes);
        m_pending[costIndex(OutsideCost::Bytes)] = piece.size();
        if (!chargeAllowance())
            return refuse(m_budget->refusal());
        advancePosition(bytes, bytes + piece.size(), m_line, m_column);
        return true;
    }

    const OutsideXmlRefusal &refusal() const { return m_refusal; }
    OutsideXmlFormat format() const { return m_format; }
    bool atContentBoundary() const { return m_state == State::Text; }
    qint64 openTokenStart() const { return atContentBoundary() ? -1 : m_tokenStart; }
    bool pastRootElement() const { return m_part == OutsideXmlPart::Document && m_rootSeen && m_depth == 0; }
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

    // What caps the markup token being read: tags and document types the
    // markup limit alone; the others their own limit and the document's
    // total of their kind.
    enum class Token { Markup, Comment, Instruction, CData };

    static constexpr std::size_t costIndex(OutsideCost cost) { return std::size_t(cost); }

    // The costs of a document the door charges, each piece's charged to the
    // budget once the piece is admitted.
    static constexpr std::array<OutsideCost, 6> chargedCosts = {
        OutsideCost::Bytes,         OutsideCost::CommentBytes, OutsideCost::InstructionBytes,
        OutsideCost::CDataBytes,    OutsideCost::Elements,     OutsideCost::Attributes,
    };

    // The budget is read once a piece, not once a byte: what the document
    // may still spend is kept here, and what the piece spent is charged at
    // its end.
    void takeAllowance()
    {
        for (const OutsideCost cost : chargedCosts) {
            m_left[costIndex(cost)] = m_budget->limit(cost) - m_budget->spent(cost);
            m_pending[costIndex(cost)] = 0;
        }
    }

    // False when another reader of the document spent of the budget while
    // this piece was read, so that together they passed a limit.
    bool chargeAllowance()
    {
        bool charged = true;
        for (const OutsideCost cost : chargedCosts)
            charged = m_budget->charge(cost, m_pending[costIndex(cost)]) && charged;
        return charged;
    }

    qint64 allowanceLeft(OutsideCost cost) const { return m_left[costIndex(cost)] - m_pending[costIndex(cost)]; }

    Q_ALWAYS_INLINE bool spend(OutsideCost cost)
    {
        if (++m_pending[costIndex(cost)] > m_left[costIndex(cost)]) [[unlikely]]
            return refuseOverBudget(cost);
        return true;
    }

    // The budget words the refusal: it names the document and the limit.
    Q_DECL_COLD_FUNCTION bool refuseOverBudget(OutsideCost cost)
    {
        m_budget->charge(cost, m_budget->limit(cost) - m_budget->spent(cost) + 1);
        return refuse(m_budget->refusal());
    }

    static std::optional<OutsideCost> totalOf(Token token)
    {
        switch (token) {
        case Token::Markup:
            return std::nullopt;
        case Token::Comment:
            return OutsideCost::CommentBytes;
        case Token::Instruction:
            return OutsideCost::InstructionBytes;
        case Token::CData:
            return OutsideCost::CDataBytes;
        }
        return std::nullopt;
    }

    static qsizetype capOf(Token token)
    {
        switch (token) {
        case Token::Markup:
            return outsidexmllimits::markupBytes;
        case Token::Comment:
            return outsidexmllimits::commentBytes;
        case Token::Instruction:
            return outsidexmllimits::instructionBytes;
        case Token::CData:
            return outsidexmllimits::cdataBytes;
        }
        return outsidexmllimits::markupBytes;
    }

    // The token now read is of `token`'s kind: its cap is its own limit, or
    // what the document may still spend of its kind when that is less.
    void capToken(Token token)
    {
        m_token = token;
        m_markupCap = capOf(token);
        m_capIsBudget = false;
        if (const std::optional<OutsideCost> total = totalOf(token)) {
            if (const qint64 left = allowanceLeft(*total); left < m_markupCap) {
                m_markupCap = qsizetype(std::max<qint64>(left, 0));
                m_capIsBudget = true;
            }
        }
    }

    // Charges the closed token's bytes to the total of its kind.
    void endToken()
    {
        if (const std::optional<OutsideCost> total = totalOf(m_token))
            m_pending[costIndex(*total)] += m_markupBytes;
        m_state = State::Text;
    }

    bool refuse(const QString &message)
    {
        // Lines are counted once a piece is admitted; the refused byte is
        // found in the piece. Columns count from one at the refused
        // character, as the stream reader's do after a token.
        qint64 line = m_line;
        qint64 column = m_column;
        advancePosition(m_piece.data(), m_piece.data() + (m_offset - m_pieceOffset), line, column);
        m_refusal = OutsideXmlRefusal{message, line, column + 1};
        return false;
    }

    // Past the bytes from `at` that step() would only count, the longest
    // runs of a document: text up to its '<', an attribute value up to its
    // quote, a name, the attributes of a start tag. Stops before any byte
    // that would break a limit, so that step() refuses it as it would have.
    // Returns where step() goes on.
    Q_ALWAYS_INLINE qsizetype skipRun(const char *bytes, qsizetype at, qsizetype end)
    {
        // A parameterized picture's references are counted byte by byte in
        // its text and values; it is small.
        if (m_format == OutsideXmlFormat::ParameterizedSvg)
            return at;
        qsizetype to = at;
        switch (m_state) {
        case State::Text:
            // The first bytes of a document are looked at one by one.
            if (m_offset < 2 && m_part == OutsideXmlPart::Document)
                return at;
            if (const void *open = std::memchr(bytes + at, '<', end - at))
                to = static_cast<const char *>(open) - bytes;
            else
                to = end;
            m_offset += to - at;
            return to;
        case State::Value: {
            const qsizetype last = std::min(end, at + (m_markupCap - m_markupBytes));
            if (const void *quote = std::memchr(bytes + at, m_quote, last - at))
                to = static_cast<const char *>(quote) - bytes;
            else
                to = last;
            break;
        }
        case State::TagName:
        case State::AttributeName:
        case State::EndTag: {
            const qsizetype last = std::min({end, at + (m_markupCap - m_markupBytes),
                                             at + (outsidexmllimits::nameBytes - m_nameBytes)});
            while (to < last && isNameChar(uchar(bytes[to])))
                ++to;
            m_nameBytes += to - at;
            break;
        }
        case State::Tag:
            to = skipAttributes(bytes, at, std::min(end, at + (m_markupCap - m_markupBytes)));
            break;
        default:
            return at;
        }
        m_markupBytes += to - at;
        m_offset += to - at;
        return to;
    }

    // Past white space and whole attributes (name="value") inside a start
    // tag, up to `last`, while the names and the number of attributes stay
    // within their limits. Anything else is left to step().
    Q_ALWAYS_INLINE qsizetype skipAttributes(const char *bytes, qsizetype at, qsizetype last)
    {
        for (;;) {
            while (at < last && isSpace(uchar(bytes[at])))
                ++at;
            if (at == last || !isNameStart(uchar(bytes[at])) || m_attributes >= outsidexmllimits::attributesPerElement
                || allowanceLeft(OutsideCost::Attributes) <= 0)
                return at;
            qsizetype name = at + 1;
            while (name < last && name - at < outsidexmllimits::nameBytes && isNameChar(uchar(bytes[name])))
                ++name;
            if (last - name < 2 || bytes[name] != '=' || (bytes[name + 1] != '"' && bytes[name + 1] != '\''))
                return at;
            const void *quote = std::memchr(bytes + name + 2, bytes[name + 1], last - name - 2);
            if (!quote)
                return at;
            ++m_attributes;
            ++m_pending[costIndex(OutsideCost::Attributes)];
            m_nameBytes = name - at;
            at = static_cast<const char *>(quote) - bytes + 1;
        }
    }

    bool isPicture() const { return m_format != OutsideXmlFormat::Data; }

    bool startMarkup(State state)
    {
        m_state = state;
        return true;
    }

    // Counted for nearly every byte: the refusals are kept out of the way.
    Q_ALWAYS_INLINE bool countMarkup()
    {
        if (++m_markupBytes > m_markupCap) [[unlikely]]
            return refuseLongMarkup();
        return true;
    }

    Q_DECL_COLD_FUNCTION bool refuseLongMarkup()
    {
        if (m_capIsBudget)
            return refuseOverBudget(*totalOf(m_token));
        QString text;
        switch (m_token) {
        case Token::Markup:
            text = doorText("A tag or declaration is longer than %1 bytes.");
            break;
        case Token::Comment:
            text = doorText("A comment is longer than %1 bytes.");
            break;
        case Token::Instruction:
            text = doorText("A processing instruction is longer than %1 bytes.");
            break;
        case Token::CData:
            text = doorText("A character data section is longer than %1 bytes.");
            break;
        }
        return refuse(text.arg(m_markupCap));
    }

    Q_ALWAYS_INLINE bool countName()
    {
        if (++m_nameBytes > outsidexmllimits::nameBytes) [[unlikely]]
            return refuseLongName();
        return true;
    }

    Q_DECL_COLD_FUNCTION bool refuseLongName()
    {
        return refuse(doorText("A name is longer than %1 bytes.").arg(outsidexmllimits::nameBytes));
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
        m_attributesAt[m_depth] = m_attributes;
        m_attributesInScope += m_attributes;
        if (m_attributesInScope > outsidexmllimits::attributesInScope)
            return refuse(doorText("Elements open at once hold more than %1 attributes.")
                              .arg(outsidexmllimits::attributesInScope));
        return true;
    }

    void endElement()
    {
        if (m_depth == 0) // a fragment's end tag of an element it did not open
            return;
        m_attributesInScope -= m_attributesAt[m_depth];
        --m_depth;
    }

    bool startAttribute()
    {
        m_state = State::AttributeName;
        m_nameBytes = 1;
        if (++m_attributes > outsidexmllimits::attributesPerElement) [[unlikely]]
            return refuseManyAttributes();
        return spend(OutsideCost::Attributes);
    }

    Q_DECL_COLD_FUNCTION bool refuseManyAttributes()
    {
        return refuse(doorText("An element has more than %1 attributes.").arg(outsidexmllimits::attributesPerElement));
    }

    bool endProcessingInstruction()
    {
        endToken();
        if (m_piTarget != "xml")
            return true;
        if (m_piText.size() > outsidexmllimits::nameBytes * 4)
            return refuse(doorText("The XML declaration is longer than %1 bytes.").arg(outsidexmllimits::nameBytes * 4));
        if (!declaresAdmittedEncoding(m_piText))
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

    Q_ALWAYS_INLINE bool step(uchar c)
    {
        if (m_offset < 2 && m_part == OutsideXmlPart::Document && !stepFirstBytes(c))
            return false;
        switch (m_state) {
        case State::Text:
            if (!countReference(c))
                return false;
            if (c == '<') {
                m_markupBytes = 1;
                m_tokenStart = m_offset;
                capToken(Token::Markup);
                m_state = State::Open;
            }
            return true;
        case State::Open:
            if (!countMarkup())
                return false;
            if (c == '!')
                return startMarkup(State::Bang);
            if (c == '?') {
                capToken(Token::Instruction);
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
                m_state = State::TagName;
                // A picture widget reads each start tag three times over,
                // the document type once.
                if (isPicture())
                    m_markupCap = outsidexmllimits::pictureMarkupBytes;
                return spend(OutsideCost::Elements);
            }
            m_state = State::Text; // malformed
            return true;
        case State::Bang:
            if (!countMarkup())
                return false;
            m_keywordAt = 0;
            if (c == '-') {
                capToken(Token::Comment);
                return startMarkup(State::CommentOpen);
            }
            if (c == '[') {
                capToken(Token::CData);
                return startMarkup(State::CDataOpen);
            }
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
                endToken();
            m_dashes = c == '-' ? m_dashes + 1 : 0;
            return true;
        case State::CDataOpen:
            if (!countMarkup())
                return false;
            m_brackets = 0;
            return matchKeyword(c, "CDATA[", State::CData);
        case State::CData:
            if (!countMarkup())
                return false;
            if (c == '>' && m_brackets >= 2)
                endToken();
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
                endElement();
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
    // The position at the start of the piece being admitted.
    qint64 m_line = 1;
    qint64 m_column = 0;
    QByteArrayView m_piece;
    qint64 m_pieceOffset = 0;
    qint64 m_tokenStart = 0;
    qsizetype m_markupBytes = 0;
    Token m_token = Token::Markup;
    qsizetype m_markupCap = outsidexmllimits::markupBytes;
    // The cap of the token is what the document may still spend of its kind.
    bool m_capIsBudget = false;
    OutsideDocumentBudget *m_budget = nullptr;
    std::unique_ptr<OutsideDocumentBudget> m_ownBudget;
    std::array<qint64, outsideCostKinds> m_left{};
    std::array<qint64, outsideCostKinds> m_pending{};
    qsizetype m_nameBytes = 0;
    int m_attributes = 0;
    int m_depth = 0;
    int m_dashes = 0;
    int m_brackets = 0;
    int m_keywordAt = 0;
    int m_references = 0;
    // The attributes of each open element, by depth, and their sum: a
    // stream reader looks a prefix up among every namespace declared on an
    // open element.
    std::array<int, outsidexmllimits::depth + 1> m_attributesAt{};
    int m_attributesInScope = 0;
    bool m_ampersand = false;
    uchar m_quote = 0;
    bool m_maybePacked = false;
    bool m_rootSeen = false;
    QByteArray m_piTarget;
    QByteArray m_piText;
    QByteArray m_subset;
    OutsideXmlSpan m_documentType;
};

OutsideXmlDoor::OutsideXmlDoor(OutsideXmlFormat format, OutsideXmlPart part, OutsideDocumentBudget *budget)
    : m_scanner(std::make_unique<Scanner>(format, part, budget))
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

OutsideXmlRefusal admitOutsideXml(QByteArrayView document, OutsideXmlFormat format, OutsideXmlPart part,
                                  OutsideDocumentBudget *budget)
{
    OutsideXmlDoor door(format, part, budget);
    if (door.admit(document) && part == OutsideXmlPart::Fragment && !door.atContentBoundary()) {
        // The reader would go on reading the document's bytes as part of
        // the fragment's open markup, which the door read as text.
        return OutsideXmlRefusal{QCoreApplication::translate("OutsideXml", "An entity's text ends inside markup."), 1,
                                 1};
    }
    return door.refusal();
}

bool isAdmittedOutsideEncoding(QByteArrayView name)
{
    return isAdmittedEncoding(name);
}

bool OutsideXmlDoor::atContentBoundary() const
{
    return m_scanner->atContentBoundary();
}

qint64 OutsideXmlDoor::openTokenStart() const
{
    return m_scanner->openTokenStart();
}

bool OutsideXmlDoor::pastRootElement() const
{
    return m_scanner->pastRootElement();
}

} // namespace varentek::lvx::lvxqueryapi
