/*
 * Converts between QString and the bytes the system uses for file names, and reads a few
 * well-known locations as such bytes. The conversions rest on toNativeBytes() and
 * fromNativeBytes(); isTextName() tests whether a name survives both. The folder functions return
 * a NativeFolder with empty bytes on failure instead of throwing, so callers check isKnown() or
 * text().
 */
#include "queryapi/nativepath.h"

#include <QFile>

#include <system_error>

namespace varentek::lvx::lvxqueryapi {

std::filesystem::path toNativePath(const QString &path)
{
    const QByteArray bytes = toNativeBytes(path);
    // A path made from its native form keeps the bytes as they are.
    return std::filesystem::path(std::string(bytes.constData(), std::size_t(bytes.size())));
}

QString fromNativePath(const std::filesystem::path &path)
{
    const std::string &native = path.native();
    return fromNativeBytes(QByteArray(native.data(), qsizetype(native.size())));
}

QByteArray toNativeBytes(const QString &path)
{
    return QFile::encodeName(path);
}

QString fromNativeBytes(const QByteArray &bytes)
{
    return QFile::decodeName(bytes);
}

bool isTextName(const QByteArray &nativeName)
{
    // A lone byte 0xFF, for example, decodes to the replacement character U+FFFD, which encodes as
    // three other bytes, so the comparison fails.
    return toNativeBytes(fromNativeBytes(nativeName)) == nativeName;
}

namespace {

// Beside CR and LF, a terminal also starts or rewrites a line on other
// controls (VT, FF, NEL, ESC sequences), and some show U+2028 and U+2029 as
// breaks. A tab stays.
bool isShownByCode(char16_t code)
{
    if (code == u'\t')
        return false;
    return code < 0x20 || (code >= 0x7f && code < 0xa0) || code == 0x2028 || code == 0x2029;
}

} // namespace

QString withLineBreaksShown(const QString &text)
{
    QString shown;
    shown.reserve(text.size());
    for (const QChar c : text) {
        const char16_t code = c.unicode();
        // CR and LF are tested first because isShownByCode() is true for them too and they would
        // come out as "\x0D" and "\x0A". A backslash already in the text is not escaped, so the
        // result is for reading, not for converting back.
        if (code == u'\r')
            shown += QLatin1String("\\r");
        else if (code == u'\n')
            shown += QLatin1String("\\n");
        else if (!isShownByCode(code))
            shown += c;
        else if (code < 0x100)
            shown += QLatin1String("\\x") + QString::number(code, 16).toUpper().rightJustified(2, QLatin1Char('0'));
        else
            shown += QLatin1String("\\u") + QString::number(code, 16).toUpper();
    }
    return shown;
}

QString shownNativeName(const QByteArray &nativeName)
{
    QString shown;
    for (qsizetype at = 0; at < nativeName.size();) {
        // The length of the letter that starts here, as its first byte says.
        const uchar first = uchar(nativeName.at(at));
        // Bytes 61 FF C3 A9 show as "a\xFFé": FF asks for four bytes but three remain, so it is
        // escaped alone, and C3 A9 is then read as one letter. Moving on by a single byte after a
        // failure keeps the letters behind a bad byte readable.
        const qsizetype length = first < 0xC0 ? 1 : first < 0xE0 ? 2 : first < 0xF0 ? 3 : 4;
        const QByteArray letter = nativeName.mid(at, length);
        if (letter.size() == length && isTextName(letter)) {
            shown += withLineBreaksShown(fromNativeBytes(letter));
            at += length;
        } else {
            shown += QStringLiteral("\\x") + QString::number(first, 16).toUpper().rightJustified(2, QLatin1Char('0'));
            ++at;
        }
    }
    return shown;
}

std::optional<QString> NativeFolder::text() const
{
    // Empty bytes would pass isTextName(), so without the isKnown() test an unknown folder would
    // come back as an empty path instead of none.
    if (!isKnown() || !isTextName(bytes))
        return std::nullopt;
    return fromNativeBytes(bytes);
}

namespace {

QByteArray bytesOf(const std::filesystem::path &path)
{
    const std::string &native = path.native();
    return QByteArray(native.data(), qsizetype(native.size()));
}

} // namespace

NativeFolder currentFolder()
{
    // With an error code, current_path() reports a removed or unreadable folder here instead of
    // throwing.
    std::error_code error;
    const std::filesystem::path folder = std::filesystem::current_path(error);
    return {error ? QByteArray() : bytesOf(folder)};
}

QString currentFolderProblem(const NativeFolder &current)
{
    if (!current.isKnown())
        return QStringLiteral("The current folder cannot be read (it may have been removed)");
    return QStringLiteral("The current folder '%1' is not named in UTF-8 text").arg(current.shown());
}

NativeFolder applicationFile()
{
    std::error_code error;
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
    return {error || !program.is_absolute() ? QByteArray() : bytesOf(program)};
}

NativeFolder applicationFolder()
{
    const NativeFolder program = applicationFile();
    // The path is built from the raw bytes, not through QString, so a folder name that is not text
    // stays exact: "/opt/x/tool" gives "/opt/x".
    return {program.isKnown() ? bytesOf(std::filesystem::path(program.bytes.toStdString()).parent_path())
                              : QByteArray()};
}

NativeFolder homeFolder()
{
    // Relative, it would be read from whatever folder is current.
    const QByteArray home = qgetenv("HOME");
    // An unset HOME reads as an empty array, which fails the same test. Whether the folder exists
    // is not checked.
    return {home.startsWith('/') ? home : QByteArray()};
}

} // namespace varentek::lvx::lvxqueryapi
