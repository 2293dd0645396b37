// An application's make file, read for the files it includes and walked as
// the project cache's check walks it, in a folder that holds two links to
// itself and a few make files. Every included name is absolute and free of
// make variables and NUL bytes, a bounded read gives the first names of the
// whole, the scan that looks only at lines holding the word reads what a
// reading of every line reads (names, and the first include it cannot
// follow), and the walk lists each file once, only regular ones, never past
// its bound.

#include "fuzz/fuzzcheck.h"
#include "queryapi/app/appinfocache.h"
#include "queryapi/filehelpers.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QStringDecoder>

#include <algorithm>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <optional>

#include <unistd.h>

using namespace varentek::lvx::lvxqueryapi;

namespace {

QString folder;
QString makefilePath;
constexpr qsizetype walkLimit = 64;

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        std::abort();
}

bool isToolsMakefile(const QString &name)
{
    for (const char *prefix : {"$(ZV_TOOLS_DIR)/make/", "${ZV_TOOLS_DIR}/make/"}) {
        if (name.startsWith(QLatin1String(prefix)) && !name.mid(qsizetype(qstrlen(prefix))).contains(QLatin1Char('$')))
            return true;
    }
    return false;
}

// The lines of `text`, one byte-order mark before the first dropped: any
// other is a character of its line.
QStringList linesOf(const QByteArray &text)
{
    QStringDecoder decoder(QStringDecoder::Utf8,
                           QStringDecoder::Flag::ConvertInitialBom | QStringDecoder::Flag::Stateless);
    QString whole = decoder.decode(text);
    if (whole.startsWith(QChar(0xFEFF)))
        whole.remove(0, 1);
    QStringList lines = whole.split(QLatin1Char('\n'));
    if (whole.isEmpty() || whole.endsWith(QLatin1Char('\n')))
        lines.removeLast();
    for (QString &line : lines) {
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
    }
    return lines;
}

// The lines of `text` as make reads them: one that ends in an odd number of
// backslashes, a line end after it, is joined to the next by a blank.
QStringList joinedLines(const QByteArray &text)
{
    const QStringList lines = linesOf(text);
    QStringList joined;
    bool continued = false;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        QString line = lines.at(i);
        qsizetype backslashes = 0;
        while (backslashes < line.size() && line.at(line.size() - 1 - backslashes) == QLatin1Char('\\'))
            ++backslashes;
        const bool continues = backslashes % 2 == 1 && (i + 1 < lines.size() || text.endsWith('\n'));
        if (continues)
            line.chop(1);
        if (continued)
            joined.last() += QLatin1Char(' ') + line;
        else
            joined.append(line);
        continued = continues;
    }
    return joined;
}

bool hasWildcard(const QString &names)
{
    return names.contains(QLatin1Char('*')) || names.contains(QLatin1Char('?')) || names.contains(QLatin1Char('['));
}

// The names on include lines, read line by line: what the scan must match.
// Each blank-separated one before a comment but one holding a NUL byte,
// none of a line that uses make variables or wildcards; the first such line's names in `unfollowed`
// unless each is a make file of the tools.
QStringList includeNamesOfEveryLine(const QByteArray &text, QString &unfollowed)
{
    QStringList names;
    for (const QString &whole : joinedLines(text)) {
        qsizetype lead = 0;
        while (lead < whole.size() && whole.at(lead).isSpace())
            ++lead;
        const QString line = whole.mid(lead);
        for (const char *prefix : {"include", "-include", "sinclude"}) {
            if (!line.startsWith(QLatin1String(prefix)))
                continue;
            QString rest = line.mid(qsizetype(qstrlen(prefix)));
            if (const qsizetype comment = rest.indexOf(QLatin1Char('#')); comment >= 0)
                rest.truncate(comment);
            for (const char blank : {'\t', '\r', '\v', '\f'})
                rest.replace(QLatin1Char(blank), QLatin1Char(' '));
            const QStringList words = rest.split(QLatin1Char(' '), Qt::SkipEmptyParts);
            if (!rest.contains(QLatin1Char('$')) && !hasWildcard(rest)) {
                for (const QString &word : words) {
                    if (!word.contains(QChar(0)))
                        names.append(word);
                }
            }
            else if (unfollowed.isEmpty() && !std::all_of(words.cbegin(), words.cend(), isToolsMakefile))
                unfollowed = rest.simplified();
            break;
        }
    }
    return names;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    folder = lvxfuzz::scratchFolder().filePath(QStringLiteral("app"));
    makefilePath = folder + QStringLiteral("/Makefile");
    if (!QDir().mkpath(folder + QStringLiteral("/sub")))
        std::abort();
    writeFile(folder + QStringLiteral("/a.mk"), "include sub/b.mk\n-include l/a.mk\n");
    writeFile(folder + QStringLiteral("/sub/b.mk"), "include ../Makefile\ninclude ../m/sub/b.mk\n");
    for (const char *link : {"/l", "/m"}) {
        if (::symlink(".", QFile::encodeName(folder + QLatin1String(link)).constData()) != 0)
            std::abort();
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray text = lvxfuzz::bytes(data, size);
    writeFile(makefilePath, text);
    QString unfollowed;
    QString unfollowedOfEveryLine;
    LVX_FUZZ_CHECK(makefileIncludeNames(text, std::numeric_limits<qsizetype>::max(), &unfollowed)
                   == includeNamesOfEveryLine(text, unfollowedOfEveryLine));
    LVX_FUZZ_CHECK(unfollowed == unfollowedOfEveryLine);

    const std::optional<QStringList> read = makefileIncludes(makefilePath);
    LVX_FUZZ_CHECK(read.has_value());
    const QStringList includes = *read;
    for (const QString &name : includes) {
        LVX_FUZZ_CHECK(QFileInfo(name).isAbsolute());
        LVX_FUZZ_CHECK(!name.contains(QLatin1Char('$')) && !name.contains(QChar(0)));
    }
    for (const qsizetype bound : {qsizetype(0), qsizetype(1), qsizetype(3)})
        LVX_FUZZ_CHECK(makefileIncludes(makefilePath, bound) == includes.first(std::min(bound, includes.size())));

    const AppInfoDependencies walked = appInfoDependencyFiles(folder + QStringLiteral("/.lvxqueryapi"), walkLimit);
    LVX_FUZZ_CHECK(walked.files.size() <= walkLimit);
    LVX_FUZZ_CHECK(!walked.files.isEmpty() && walked.files.first() == makefilePath);
    QSet<FileIdentity> seen;
    for (const QString &name : walked.files) {
        LVX_FUZZ_CHECK(QFileInfo(name).isFile());
        const std::optional<FileIdentity> identity = fileIdentity(name);
        LVX_FUZZ_CHECK(identity && !seen.contains(*identity));
        seen.insert(*identity);
    }
    return 0;
}
