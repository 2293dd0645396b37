#include "queryapi/outsidesvgreferences.h"

#include "queryapi/outsiderasterpicture.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QXmlStreamReader>

#include <array>

namespace varentek::lvx::lvxqueryapi {

namespace {

constexpr qsizetype excerptLength = 200;

QString referenceText(const char *text)
{
    return QCoreApplication::translate("OutsideXml", text);
}

// What a refusal quotes: a whole path, but not a whole embedded picture.
QString excerpt(QStringView text)
{
    if (text.size() <= excerptLength)
        return text.toString();
    return text.first(excerptLength).toString() + QChar(0x2026);
}

// The rest of a style up to and with `end`, to quote.
QString excerptUpTo(QStringView rest, QChar end)
{
    const qsizetype at = rest.indexOf(end);
    return excerpt(at < 0 ? rest : rest.first(at + 1));
}

QStringView localName(QStringView qualifiedName)
{
    return qualifiedName.sliced(qualifiedName.lastIndexOf(u':') + 1);
}

QString outsideReference(QStringView value, bool onImage)
{
    if (onImage)
        return referenceText("An image in a picture may show only an embedded PNG, JPEG or GIF picture, not \"%1\".")
            .arg(excerpt(value));
    return referenceText("A picture may refer only to its own parts and to embedded PNG, JPEG or GIF pictures, "
                         "not to \"%1\".")
        .arg(excerpt(value));
}

} // namespace

namespace {

// A backslash, what opens a rule or a declaration, and the first letter of
// url( or @import in either case.
bool mayStartWhatStyleScannerCounts(char16_t c)
{
    return c == u'\\' || c == u'{' || c == u':' || c == u'u' || c == u'U' || c == u'@';
}

} // namespace

QString OutsideSvgReferences::StyleScanner::feed(QStringView text)
{
    static constexpr QStringView url = u"url(";
    static constexpr QStringView import = u"@import";
    const char16_t *const characters = text.utf16();
    for (qsizetype at = 0; at < text.size(); ++at) {
        // Most of a value is path data or numbers: between matches, only
        // these characters can change what the scanner knows.
        if (m_state == State::Plain && m_urlMatched == 0 && m_importMatched == 0) {
            while (at < text.size() && !mayStartWhatStyleScannerCounts(characters[at]))
                ++at;
            if (at == text.size())
                break;
        }
        const QChar c = text[at];
        if (c == u'\\')
            return referenceText("A backslash (an escape) is not allowed in a picture's style: \"%1\".")
                .arg(excerpt(text.sliced(at)));
        if (m_state == State::UrlOpened) {
            if (c.isSpace() || c == u'"' || c == u'\'')
                continue;
            if (c != u'#')
                return referenceText("A picture's style may refer only to the picture's own parts, not to \"%1\".")
                    .arg(QStringLiteral("url(") + excerptUpTo(text.sliced(at), u')'));
            m_state = State::Plain;
            continue;
        }
        if (c == u'{')
            ++m_rules;
        else if (c == u':')
            ++m_declarations;
        const QChar lower = c.toLower();
        m_urlMatched = lower == url[m_urlMatched] ? m_urlMatched + 1 : (lower == url[0] ? 1 : 0);
        if (m_urlMatched == url.size()) {
            m_urlMatched = 0;
            m_state = State::UrlOpened;
        }
        m_importMatched = lower == import[m_importMatched] ? m_importMatched + 1 : (lower == import[0] ? 1 : 0);
        if (m_importMatched == import.size())
            return referenceText("A picture's style may not import a style sheet: \"%1\".")
                .arg(import.toString() + excerptUpTo(text.sliced(at + 1), u';'));
    }
    return {};
}

// The renderer reads an embedded picture from the last "base64," on and
// lets the image plugins guess its kind: a picture of any other kind than
// the three (an SVG, a packed SVG) would be read by a nested reader.
QString OutsideSvgReferences::embeddedPictureRefusal(QStringView value, bool onImage)
{
    const qsizetype comma = value.indexOf(u',');
    if (comma < 0)
        return outsideReference(value, onImage);
    const QStringView header = value.first(comma);
    static constexpr std::array<QStringView, 3> types = {u"data:image/png", u"data:image/jpeg", u"data:image/gif"};
    bool knownType = false;
    for (const QStringView type : types) {
        if (header.startsWith(type, Qt::CaseInsensitive) && header.size() > type.size()
            && header[type.size()] == u';')
            knownType = true;
    }
    if (!knownType || !header.endsWith(u";base64"))
        return outsideReference(value, onImage);
    const QStringView payload = value.sliced(value.lastIndexOf(u"base64,") + 7);
    const QByteArray picture = QByteArray::fromBase64(payload.toLatin1());
    const char *format = outsideRasterFormat(picture);
    if (!format || qstrcmp(format, "bmp") == 0)
        return referenceText("An embedded picture is not the PNG, JPEG or GIF picture it claims to be: \"%1\".")
            .arg(excerpt(value));
    // The renderer decodes it in full, at whatever size its header declares.
    return admitOutsideRasterPicture(picture, format, budget());
}

// A fragment of the document, or an embedded picture. The renderer takes a
// value that does not start with "data" right away as a file name, so the
// embedded form is taken only as it stands; on an image, a fragment is a
// file name too.
QString OutsideSvgReferences::hrefRefusal(QStringView value, bool onImage)
{
    if (!onImage && value.trimmed().startsWith(u'#'))
        return {};
    if (value.startsWith(u"data:"))
        return embeddedPictureRefusal(value, onImage);
    return outsideReference(value.trimmed(), onImage);
}

QString OutsideSvgReferences::refusal(const QXmlStreamReader &reader)
{
    switch (reader.tokenType()) {
    case QXmlStreamReader::StartElement:
        if (localName(reader.qualifiedName()) == u"style" && m_styleDepth++ == 0)
            m_styleSheet = {};
        if (QString refused = chargeElement(); !refused.isEmpty())
            return refused;
        return startElementRefusal(reader);
    case QXmlStreamReader::EndElement:
        if (m_styleDepth > 0 && localName(reader.qualifiedName()) == u"style")
            --m_styleDepth;
        return {};
    case QXmlStreamReader::Characters: {
        if (m_styleDepth == 0)
            return {};
        const qint64 rulesBefore = m_styleSheet.rules();
        const qint64 declarationsBefore = m_styleSheet.declarations();
        if (QString refused = m_styleSheet.feed(reader.text()); !refused.isEmpty())
            return refused;
        return chargeStyleSheet(reader.text().size(), m_styleSheet.rules() - rulesBefore,
                                m_styleSheet.declarations() - declarationsBefore);
    }
    default:
        return {};
    }
}

QString OutsideSvgReferences::chargeStyleSheet(qint64 characters, qint64 rules, qint64 declarations)
{
    // The renderer matches each selector against an element, a few
    // nanoseconds a character, and adds each declaration of a rule that
    // matches to the element's attributes, which allocates: some thirty
    // times as much.
    constexpr qint64 declarationWeight = 32;
    const qint64 weight = characters + declarationWeight * declarations;
    m_styleWeight += weight;
    OutsideDocumentBudget &spent = budget();
    if (!spent.charge(OutsideCost::StyleBytes, characters) || !spent.charge(OutsideCost::StyleRules, rules)
        || !spent.charge(OutsideCost::StyleMatches, weight * m_elements))
        return spent.refusal();
    return {};
}

QString OutsideSvgReferences::chargeElement()
{
    ++m_elements;
    OutsideDocumentBudget &spent = budget();
    if (!spent.charge(OutsideCost::StyleMatches, m_styleWeight))
        return spent.refusal();
    return {};
}

QString OutsideSvgReferences::startElementRefusal(const QXmlStreamReader &reader)
{
    const bool image = localName(reader.qualifiedName()) == u"image";
    for (const QXmlStreamAttribute &attribute : reader.attributes()) {
        const QStringView name = attribute.qualifiedName();
        if (localName(name) == u"href") {
            if (QString refused = hrefRefusal(attribute.value(), image); !refused.isEmpty())
                return refused;
            continue;
        }
        // The renderer reads presentation attributes and styles by their
        // names without a prefix only.
        if (name.contains(u':'))
            continue;
        if (QString refused = StyleScanner().feed(attribute.value()); !refused.isEmpty())
            return refused;
    }
    return {};
}

} // namespace varentek::lvx::lvxqueryapi
