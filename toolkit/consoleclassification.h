#pragma once

#include "queryapi/logginglevels.h"

#include <QString>

#include <optional>

namespace varentek::lvx::shared_toolkit {

// The level label ("ERROR", "FATAL", "WARNING", "INFO" and a colon, any case)
// at the start of a line of tool output, after an optional Git job prefix.
// FATAL counts as ERROR. The text after the label goes to textWithoutPrefix
// (the whole text when there is no label).
std::optional<lvxqueryapi::LoggingLevels> prefixLevel(const QString &text, QString *textWithoutPrefix = nullptr);
bool hasErrorPrefix(const QString &text);
bool hasWarningPrefix(const QString &text);
bool hasInfoPrefix(const QString &text);

// The prefix level when it is WARNING or ERROR, else an ERROR or WARNING label
// inside the text (after white space or one of . , : ;).
std::optional<lvxqueryapi::LoggingLevels> textLevel(const QString &text, QString *textWithoutPrefix = nullptr);

// Classification of a line by its words, for the status console.
bool isErrorText(const QString &text);
bool isWarningText(const QString &text);
bool isSuccessText(const QString &text);

// The text without quoted parts, paths and links, so that a file named after
// an error does not make a line an error. For classification only.
QString stripNoise(const QString &text);

// Moves the " (Git#N)" job marker at the end of each line to the front as
// "Git#N>"; several lines are joined with single line feeds. True when a
// line was rewritten.
bool gitPrefix(QString &text);
// Removes the job marker at the end of one line and gives its number.
bool takeGitJobSuffix(QString &line, int &jobNumber);

} // namespace varentek::lvx::shared_toolkit
