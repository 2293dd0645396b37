#pragma once

#include "foundation/resultorerror.h"
#include "foundation/version.h"
#include "queryapi/nativepath.h"
#include "toolkit/texthelpers.h"

#include <QLatin1StringView>
#include <QString>
#include <QStringList>

#include <set>
#include <utility>
#include <vector>

namespace norda::config_toolkit {

// The shared "true" / "false" text.
inline const QString &boolToString(bool value) { return varentek::lvx::shared_toolkit::boolToText(value); }
// True exactly for "true" in any case; every other text is false.
inline bool stringToBool(const QString &text) { return varentek::lvx::shared_toolkit::isTrueText(text); }

// Comma-separated parts, each trimmed, empty ones kept.
QStringList splitTextList(const QString &text);

// A personality identifier: name, a dash, version.
struct ZvNameAndVersion
{
    QString name;
    ZvVersion version;
};

QString joinWithDash(const QString &first, const QString &second);
// Splits at the last dash; the version parser's failure passes through.
ZvResultOrError<ZvNameAndVersion> splitNameAndVersion(const QString &text);

// The proposed name when it is free; otherwise its numeric "_N" suffix is
// counted up (or "_1" appended) until a free name turns up.
QString makeUniqueName(const std::set<QString> &used, const QString &name);

// Drops every line that the pattern matches at its start.
QString removeMatchingLines(const QString &text, const QString &pattern);
// Drops every line whose first non-blank character is '#'.
QString removeCommentLines(const QString &text);

// Replaces every "${ZvMark<name>}" in the text by the value.
void replaceMarker(QLatin1StringView name, const QString &value, QString &text);
// In list order, so a value may hold a marker that a later pair replaces.
void replaceMarkers(const std::vector<std::pair<QLatin1StringView, QString>> &markers, QString &text);

// "*" and every character above U+007F become "&#xHEX;" references, one
// per character even outside the basic plane.
inline void escapeToCharacterReferences(QString &text) { varentek::lvx::shared_toolkit::escapeNonAscii(text); }

// The whole file as UTF-8 text (a byte-order mark picks another encoding),
// or an empty text when it cannot be read.
using varentek::lvx::shared_toolkit::readTextFile;

// Outside text for a message line, its controls shown by code.
using varentek::lvx::lvxqueryapi::withLineBreaksShown;

// Splits at single separators; a doubled separator stands for one literal.
QStringList splitWithEscapedSeparator(const QString &text, QChar separator);

// Keeps only the characters below code 127, control characters included.
QString stripNonPrintable(const QString &text);

} // namespace norda::config_toolkit
