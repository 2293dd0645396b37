#pragma once

#include "queryapi/logginglevels.h"

#include <QString>
#include <QStringList>

#include <exception>

namespace varentek::lvx::lvxqueryapi {
class QueryAPIErrorList;
}

namespace varentek::lvx::shared_toolkit {

// Rich text as console text: paragraphs and breaks become line feeds, list
// items "- " lines, links their target in brackets followed by their text
// (styled when the terminal takes ANSI escapes); runs of blank lines
// collapse into one line feed.
QString htmlToText(const QString &richText);
QString htmlToText(const QString &richText, bool ansiLinks);
// The text in bold, underlined bright white.
QString ansiLinkStyle(const QString &text);

// "NONE" .. "FATAL", "INVALID" outside the scale.
using lvxqueryapi::levelName;
// The level of an exact level name; 0 (NONE) for any other text.
int levelFromName(const QString &name);

// Error lists between processes: a JSON array of {"type": level name,
// "what": message}. Reading replaces `errors` and is false, leaving it as it
// was, when the text is not JSON.
bool errorsFromJson(const QString &json, lvxqueryapi::QueryAPIErrorList &errors);
QString errorsToJson(const lvxqueryapi::QueryAPIErrorList &errors);
// Every line of every error, each followed by a line feed.
QString errorsText(const lvxqueryapi::QueryAPIErrorList &errors);
// The non-blank lines of the exception's text.
QStringList exceptionLines(const std::exception &exception);

// A local file URL for the file's canonical path in the letter case stored
// on disk (empty when the file does not exist); any other URL unchanged.
QString canonicalUrl(const QString &url);
// The absolute path in the letter case stored on disk, matching each
// component ignoring case (the exact spelling wins among several); empty
// when a component does not exist.
QString exactCasePath(const QString &path);
// Local files compare by path as this platform's names do; anything else
// exactly.
bool sameLocation(const QString &first, const QString &second);

} // namespace varentek::lvx::shared_toolkit
