/*
 * Turns raw bytes into the text of a C string literal and back. The writer escapes quotes,
 * backslashes, question marks and bytes outside 0x20 to 0x7e; the reader undoes these escapes and
 * answers nullopt for malformed text.
 */
#include "tools/tesserad/cstringliteral.h"

namespace lvx::standin {
namespace {

bool isOctalDigit(char c)
{
    return c >= '0' && c <= '7';
}

} // namespace

QString cStringLiteral(QByteArrayView bytes)
{
    QString literal = QStringLiteral("\"");
    for (const char byte : bytes) {
        // Unsigned, so that bytes from 0x80 up do not go negative where char is signed. The octal
        // form is padded to three digits so that a following digit cannot join it: byte 1 before
        // '2' becomes \0012.
        const auto code = static_cast<unsigned char>(byte);
        if (byte == '"' || byte == '\\' || byte == '?') {
            literal += QLatin1Char('\\');
            literal += QLatin1Char(byte);
        } else if (code < 0x20 || code >= 0x7f)
            literal += QStringLiteral("\\%1").arg(code, 3, 8, QLatin1Char('0'));
        else
            literal += QLatin1Char(byte);
    }
    return literal + QLatin1Char('"');
}

std::optional<QByteArray> cStringLiteralValue(QByteArrayView literal)
{
    // The size check stops a lone quote, which both starts and ends with one.
    if (literal.size() < 2 || !literal.startsWith('"') || !literal.endsWith('"'))
        return std::nullopt;
    const QByteArrayView inside = literal.sliced(1, literal.size() - 2);
    QByteArray value;
    for (qsizetype at = 0; at < inside.size(); ++at) {
        const char c = inside[at];
        const auto code = static_cast<unsigned char>(c);
        if (code < 0x20 || code >= 0x7f || c == '"')
            return std::nullopt;
        if (c != '\\') {
            value += c;
            continue;
        }
        if (at + 1 < inside.size() && (inside[at + 1] == '"' || inside[at + 1] == '\\' || inside[at + 1] == '?')) {
            value += inside[++at];
            continue;
        }
        // Three octal digits, as written above; a value above a byte is no byte.
        if (at + 3 >= inside.size() || !isOctalDigit(inside[at + 1]) || !isOctalDigit(inside[at + 2])
            || !isOctalDigit(inside[at + 3]))
            return std::nullopt;
        // \303 gives 3 * 64 + 0 * 8 + 3 = 195; \777 would give 511, hence the check.
        const int byte = (inside[at + 1] - '0') * 64 + (inside[at + 2] - '0') * 8 + (inside[at + 3] - '0');
        if (byte > 0xff)
            return std::nullopt;
        value += char(byte);
        at += 3;
    }
    return value;
}

} // namespace lvx::standin
