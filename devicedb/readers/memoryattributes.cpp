/*
 * Reads attributes of the stream's current element as text or as unsigned integers with C-style
 * prefixes. Trouble with a required attribute is raised on the stream, not thrown, and the caller
 * receives an empty string or 0, so it must check the stream before using the value. The parsing
 * functions leave the stream alone and return nullopt.
 */
#include "devicedb/readers/memoryattributes.h"
#include "queryapi/outsidexmlreader.h"

#include <QCoreApplication>
#include <QXmlStreamReader>

#include <limits>

namespace norda::config_toolkit::devicedb::viewhobto::memory {

QString requiredAttribute(OutsideXmlReader &reader, QStringView name)
{
    const QXmlStreamAttributes attributes = reader.attributes();
    if (!attributes.hasAttribute(name.toString())) {
        reader.raiseError(QCoreApplication::translate("devicedb", "%1 missing required attribute %2")
                              .arg(reader.name(), name));
        return {};
    }
    return attributes.value(name.toString()).toString();
}

quint64 requiredUnsignedAttribute(OutsideXmlReader &reader, QStringView name)
{
    const QString text = requiredAttribute(reader, name);
    const std::optional<quint64> value = parsePrefixedUnsigned(text);
    if (!value) {
        raiseConversionError(reader, text);
        return 0;
    }
    return *value;
}

// The default replaces only an absent attribute; an empty one is returned as it is.
QString attributeOr(OutsideXmlReader &reader, QStringView name, const QString &defaultText)
{
    const QXmlStreamAttributes attributes = reader.attributes();
    if (!attributes.hasAttribute(name.toString()))
        return defaultText;
    return attributes.value(name.toString()).toString();
}

// "0x1F" gives 31, "017" gives 15, and "08" or a bare "0x" gives nothing.
std::optional<quint64> parsePrefixedUnsigned(QStringView text)
{
    int base = 10;
    QStringView digits = text;
    if (text.startsWith(u"0x") || text.startsWith(u"0X")) {
        base = 16;
        digits = text.mid(2);
    } else if (text.size() > 1 && text.startsWith(u'0')) {
        // The length test keeps a lone "0" decimal; as octal it would have no digits left and be
        // rejected.
        base = 8;
        digits = text.mid(1);
    }
    if (digits.isEmpty())
        return std::nullopt;
    // Qt's conversion also takes blanks and a sign, which are not numbers here.
    for (const QChar c : digits) {
        const int digit = c.isDigit() ? c.digitValue() : (c.isLetter() ? c.toLower().unicode() - 'a' + 10 : -1);
        // The limit of 127 excludes digits of other scripts, which isDigit() accepts.
        if (c.unicode() > 127 || digit < 0 || digit >= base)
            return std::nullopt;
    }
    bool ok = false;
    const quint64 value = digits.toULongLong(&ok, base);
    if (!ok)
        return std::nullopt;
    return value;
}

std::optional<quint32> parsePrefixedUnsigned32(QStringView text)
{
    const std::optional<quint64> value = parsePrefixedUnsigned(text);
    // Rejects instead of truncating: 0xFFFFFFFF passes, 0x100000000 does not.
    if (!value || *value > std::numeric_limits<quint32>::max())
        return std::nullopt;
    return quint32(*value);
}

void raiseConversionError(OutsideXmlReader &reader, const QString &text)
{
    reader.raiseError(QCoreApplication::translate("devicedb", "Unable to convert \"%1\" to an integer").arg(text));
}

} // namespace norda::config_toolkit::devicedb::viewhobto::memory
