// What a picture from outside may refer to: its own parts and embedded PNG,
// JPEG or GIF pictures. Everything else is refused as the guard reads the
// picture, with a message that quotes it; data documents are not held to it.
#include "queryapi/outsidexml.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QString>

using namespace varentek::lvx::lvxqueryapi;

namespace {

QByteArray picture(const QByteArray &body)
{
    return "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" "
           "xmlns:ink=\"urn:ink\">"
           + body + "</svg>";
}

// The reference goes in as it is, without escaping, so that a case can write it with character
// references such as &#47; and see the guard judge the decoded value.
QByteArray image(const QByteArray &href)
{
    return "<image width=\"4\" height=\"4\" xlink:href=\"" + href + "\"/>";
}

// The header is chosen apart from the content, so that a case can claim one format and carry
// another. Only the content is encoded; the header stays readable in the expected message.
QByteArray embedded(const QByteArray &header, const QByteArray &content)
{
    return header + content.toBase64();
}

// The headers of small pictures: an embedded picture is admitted by the
// size its header declares.
const QByteArray png("\x89PNG\r\n\x1a\n\x00\x00\x00\x0dIHDR\x00\x00\x00\x04\x00\x00\x00\x04\x08\x02\x00\x00\x00", 29);
// The length is given because the bytes hold zeros, at which a plain string literal would end.
const QByteArray jpeg("\xff\xd8\xff\xc0\x00\x0b\x08\x00\x04\x00\x04\x01\x01\x11\x00\xff\xd9", 17);
const QByteArray gif("GIF89a\x04\x00\x04\x00\x00\x00\x00"
                     "\x2c\x00\x00\x00\x00\x04\x00\x04\x00\x00\x02\x02\x44\x01\x00\x3b",
                     29);
// Bytes that begin none of the three admitted formats, used behind a header that claims PNG.
const QByteArray packed = "\x1f\x8b\x08";
const QByteArray svg = "<svg/>";

// The refusal for a reference on an element other than an image, such as use or a link. A fragment
// is admitted there, while on an image even a fragment is refused with the message of shown().
QString outside(const QString &reference)
{
    return QStringLiteral("A picture may refer only to its own parts and to embedded PNG, JPEG or GIF pictures, "
                          "not to \"%1\".")
        .arg(reference);
}

// The refusal for what an image names when it does not begin as an embedded PNG, JPEG or GIF in
// base64. The reference is quoted without the white space around it: " pin.png " is expected as
// "pin.png".
QString shown(const QString &reference)
{
    return QStringLiteral("An image in a picture may show only an embedded PNG, JPEG or GIF picture, not \"%1\".")
        .arg(reference);
}

// The refusal for a reference whose header is admitted but whose decoded content is of another
// kind. The header alone is therefore not enough to pass.
QString notWhatItClaims(const QString &reference)
{
    return QStringLiteral("An embedded picture is not the PNG, JPEG or GIF picture it claims to be: \"%1\".")
        .arg(reference);
}

// The reference is quoted as the guard reads it, not as it was written: the function name in small
// letters, and the white space and quote after the bracket dropped. From "URL( '/x' )" the message
// shows "url(/x' )", since what follows the path is left as it stands.
QString styleReference(const QString &reference)
{
    return QStringLiteral("A picture's style may refer only to the picture's own parts, not to \"%1\".").arg(reference);
}

} // namespace

TEST(OutsideSvgReferences, APictureRefersOnlyToItselfAndEmbeddedRasterPictures)
{
    // One embedded SVG serves two cases, because the same reference is refused with a different
    // message on an image and on a use element.
    const QByteArray svgData = embedded("data:image/svg+xml;base64,", svg);
    const QByteArray packedAsPng = embedded("data:image/png;base64,", packed);
    // The renderer decodes from the last "base64," on.
    const QByteArray svgAfterPng = embedded("data:image/png;base64,", png) + embedded("base64,", svg);
    // The path is 241 characters long, a slash and 240 letters. The message is expected to quote
    // the first 200 and then an ellipsis, so a huge reference cannot fill it.
    const QString longPath = QStringLiteral("/") + QString(240, u'a');
    struct Case
    {
        const char *name;
        QByteArray body;
        QString refusal; // empty: admitted
    } cases[] = {
        {"a fragment on use", "<rect id=\"a\"/><use xlink:href=\"#a\"/>", {}},
        {"a fragment after white space", "<use href=\" \t#a\"/>", {}},
        {"an embedded PNG", image(embedded("data:image/png;base64,", png)), {}},
        {"an embedded PNG with a parameter", image(embedded("data:image/png;name=x;base64,", png)), {}},
        {"an embedded JPEG", image(embedded("data:image/jpeg;base64,", jpeg)), {}},
        {"an embedded GIF", image(embedded("data:IMAGE/GIF;base64,", gif)), {}},
        {"a fill from a gradient of its own", "<rect fill=\"url(#g)\" style=\"stroke: URL( '#g' )\"/>", {}},
        {"a style element of its own parts", "<style><![CDATA[.a { fill: url(#g) }]]></style>", {}},
        {"words in text are no style", "<text>url(/x) @import \\75</text>", {}},
        {"a backslash in a foreign attribute", "<g ink:file=\"C:\\x.png\"/>", {}},

        {"a device", image("/dev/stdin"), shown("/dev/stdin")},
        {"a device in character references", image("&#47;dev&#x2F;stdin"), shown("/dev/stdin")},
        {"without a prefix", "<image href=\"/dev/stdin\"/>", shown("/dev/stdin")},
        {"with another prefix", "<image ink:href=\" pin.png \"/>", shown("pin.png")},
        {"a file URL on use", "<use xlink:href=\"file:///etc/x.svg#a\"/>", outside("file:///etc/x.svg#a")},
        {"a path on a link", "<a href=\"/dev/stdin\"><g/></a>", outside("/dev/stdin")},
        {"an empty reference", image(""), shown("")},
        {"a fragment on an image is a file name", image("#a"), shown("#a")},
        {"a long path, quoted in part", image(longPath.toLatin1()), shown(longPath.left(200) + QChar(0x2026))},
        {"white space before an embedded picture makes a file name",
         image(" " + embedded("data:image/png;base64,", png)), shown(embedded("data:image/png;base64,", png))},
        {"data in capitals is a file name", image(embedded("DATA:image/png;base64,", png)),
         shown(embedded("DATA:image/png;base64,", png))},
        {"an embedded SVG", image(svgData), shown(svgData)},
        {"an embedded SVG on use", "<use xlink:href=\"" + svgData + "\"/>", outside(svgData)},
        {"an embedded picture not in base64", image("data:image/png,abc"), shown("data:image/png,abc")},
        {"a packed picture named PNG", image(packedAsPng), notWhatItClaims(packedAsPng)},
        {"an SVG after the last base64", image(svgAfterPng), notWhatItClaims(svgAfterPng)},

        {"url() in a presentation attribute", "<rect fill=\"url(/x)\"/>", styleReference("url(/x)")},
        {"URL() with white space and quotes", "<rect style=\"fill: URL( '/x' )\"/>", styleReference("url(/x' )")},
        {"url() in a style element", "<style>.a { fill: url(/x) }</style>", styleReference("url(/x)")},
        {"url() split by a character data section", "<style>.a { fill: ur<![CDATA[l( /x)]]></style>",
         styleReference("url(/x)")},
        {"url() in a style element's child", "<style><g>.a { fill: url(/x) }</g></style>", styleReference("url(/x)")},
        {"an import", "<style>@IMPORT \"/x.css\"; .a {}</style>",
         QStringLiteral("A picture's style may not import a style sheet: \"@import \"/x.css\";\".")},
        {"an escape", "<style>.a { fill: \\75rl(/x) }</style>",
         QStringLiteral("A backslash (an escape) is not allowed in a picture's style: \"\\75rl(/x) }\".")},
        {"an escape in an attribute", "<rect fill=\"\\75rl(/x)\"/>",
         QStringLiteral("A backslash (an escape) is not allowed in a picture's style: \"\\75rl(/x)\".")},
        {"a style sheet by instruction", "<?xml-stylesheet href=\"/x.css\"?><g/>",
         QStringLiteral("A processing instruction is not allowed in a picture.")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray document = picture(c.body);
        // Both picture formats are held to the same rules, so each case expects the same message
        // from either.
        for (const OutsideXmlFormat format : {OutsideXmlFormat::Svg, OutsideXmlFormat::ParameterizedSvg}) {
            const OutsideXmlRefusal refusal = checkOutsideXml(document, XmlNamespaces::Ignored, nullptr, format);
            // The whole message is compared, so a case also fails when the right picture is
            // refused for the wrong reason. For an admitted picture the message must be empty.
            EXPECT_EQ(refusal.message, c.refusal);
            if (refusal.refused()) {
                EXPECT_EQ(refusal.line, 1);
            }
        }
        // Without a picture format the same bytes are read as data, and even the cases refused
        // above must pass. This keeps the picture rules from spreading to documents that may hold
        // any path or backslash.
        EXPECT_FALSE(checkOutsideXml(document, XmlNamespaces::Ignored).refused()) << "refused as data";
    }
}

// An entity resolver's answers are read as part of the picture.
TEST(OutsideSvgReferences, AnAnswerToAnEntityReferenceIsHeldToTheRules)
{
    // Gives the same text for any undeclared entity, whatever its name.
    struct Answer : QXmlStreamEntityResolver
    {
        QString resolveUndeclaredEntity(const QString &) override { return QStringLiteral("(/x)"); }
    } answer;
    // Neither "url" nor the answer "(/x)" is a reference by itself; only the joined value
    // "url(/x)" is. The case fails if the guard checks the attribute before the entity is
    // replaced, or checks the answer alone.
    const OutsideXmlRefusal refusal = checkOutsideXml(picture("<rect fill=\"url&p;\"/>"), XmlNamespaces::Ignored,
                                                      &answer, OutsideXmlFormat::Svg);
    EXPECT_EQ(refusal.message, styleReference("url(/x)"));
}
