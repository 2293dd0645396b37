/*
 * Parses git configuration text held in memory into a flat map, touching no file. One cursor moves
 * forward through the bytes while the main loop takes comments, section headers and entries in
 * turn, and the last header read prefixes the keys that follow it. A malformed spot gives up the
 * whole text, including entries already read. So [submodule "Libs/A"] followed by Path = libs/a
 * yields submodule.Libs/A.path with the value libs/a.
 */
#include "queryapi/assets/gitconfigtext.h"

namespace varentek::lvx::lvxqueryapi {

namespace {

// The character tests cover ASCII alone: a byte of a multi-byte UTF-8 character makes a key or
// section name malformed, but passes unchanged into a subsection or value.
bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

bool isAlpha(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool isKeyChar(char c)
{
    return isAlpha(c) || (c >= '0' && c <= '9') || c == '-';
}

char lower(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Reads its text once: the cursor is never set back, so a second read() would find nothing.
class ConfigTextReader
{
public:
    explicit ConfigTextReader(QByteArray text)
        : m_text(std::move(text))
    {
        // Done before parsing, so it applies inside quotes too; a lone CR stays and counts as a
        // blank outside them.
        m_text.replace("\r\n", "\n");
        // With a closing line end, the last entry ends like the others, and empty text gives an
        // empty map rather than a failure.
        if (!m_text.endsWith('\n'))
            m_text.append('\n');
    }

    std::optional<QHash<QString, QString>> read()
    {
        QHash<QString, QString> entries;
        QByteArray section;
        for (;;) {
            while (!atEnd() && isSpace(peek()))
                ++m_at;
            if (atEnd())
                return entries;
            const char c = next();
            if (c == '#' || c == ';') {
                while (next() != '\n') {
                }
                continue;
            }
            if (c == '[') {
                if (!readSectionName(section))
                    return std::nullopt;
                // The rest of the header's line is parsed as usual, so "[core] bare = true" gives
                // core.bare.
                continue;
            }
            // A key must start with a letter and follow a section header.
            if (!isAlpha(c) || section.isEmpty())
                return std::nullopt;
            QByteArray key(1, lower(c));
            while (isKeyChar(peek()))
                key.append(lower(next()));
            while (peek() == ' ' || peek() == '\t')
                ++m_at;
            QByteArray value;
            // A key without "=" is kept with an empty value.
            if (peek() == '\n') {
                ++m_at;
            } else if (next() != '=' || !readValue(value)) {
                return std::nullopt;
            }
            entries.insert(QString::fromUtf8(section + '.' + key), QString::fromUtf8(value));
        }
    }

private:
    bool atEnd() const { return m_at >= m_text.size(); }
    // Past the end reads as a line end, which every caller stops at.
    char peek() const { return atEnd() ? '\n' : m_text.at(m_at); }
    char next()
    {
        // The cursor may pass the end here, which is why atEnd() compares with >=.
        const char c = peek();
        ++m_at;
        return c;
    }

    // After "[": "name]", or "name \"subsection\"]" with the subsection kept
    // as written.
    bool readSectionName(QByteArray &section)
    {
        section.clear();
        // The dotted form names a section and a subsection: neither may be empty.
        const auto named = [&section] {
            return !section.isEmpty() && !section.startsWith('.') && !section.endsWith('.');
        };
        for (;;) {
            if (atEnd())
                return false;
            const char c = next();
            if (c == ']')
                return named();
            if (c == ' ' || c == '\t')
                return named() && readSubsection(section);
            if (!isKeyChar(c) && c != '.')
                return false;
            section.append(lower(c));
        }
    }

    bool readSubsection(QByteArray &section)
    {
        while (peek() == ' ' || peek() == '\t')
            ++m_at;
        if (next() != '"')
            return false;
        section.append('.');
        for (;;) {
            char c = next();
            if (c == '\n')
                return false;
            if (c == '"')
                return next() == ']';
            // A backslash makes the next character literal, whatever it is: \" gives a quote and
            // \t a plain t, unlike in values.
            if (c == '\\') {
                c = next();
                if (c == '\n')
                    return false;
            }
            section.append(c);
        }
    }

    // After "=": to the line end, outside quotes without surrounding blanks
    // and without a "#" or ";" comment; a backslash before the line end
    // continues the value on the next line.
    bool readValue(QByteArray &value)
    {
        bool quoted = false;
        bool comment = false;
        // Blanks are counted and written only once more text follows, so trailing ones vanish: "a
        // b  # c" gives "a  b". Each inner tab becomes a space.
        qsizetype pendingSpaces = 0;
        for (;;) {
            char c = next();
            // A quote still open at the line end makes the text malformed.
            if (c == '\n')
                return !quoted;
            if (comment)
                continue;
            if (isSpace(c) && !quoted) {
                if (!value.isEmpty())
                    ++pendingSpaces;
                continue;
            }
            if (!quoted && (c == '#' || c == ';')) {
                comment = true;
                continue;
            }
            value.append(QByteArray(pendingSpaces, ' '));
            pendingSpaces = 0;
            if (c == '"') {
                quoted = !quoted;
                continue;
            }
            if (c == '\\') {
                if (atEnd())
                    return false;
                c = next();
                switch (c) {
                case '\n':
                    // Adds nothing and keeps the quote state, so "a\" continued by "b" gives "ab".
                    continue;
                case 't':
                    c = '\t';
                    break;
                case 'b':
                    c = '\b';
                    break;
                case 'n':
                    c = '\n';
                    break;
                case '"':
                case '\\':
                    break;
                default:
                    return false;
                }
            }
            value.append(c);
        }
    }

    QByteArray m_text;
    qsizetype m_at = 0;
};

} // namespace

std::optional<QHash<QString, QString>> readGitConfigText(const QByteArray &text)
{
    return ConfigTextReader(text).read();
}

} // namespace varentek::lvx::lvxqueryapi
