#pragma once

#include <QString>
#include <QStringView>

namespace lvx::standin {

// The most letters of outside text (a design's content, a client's name) a
// message or the log quotes: enough to find it by, and a message stays a
// line whatever a file holds.
inline constexpr qsizetype kMostQuotedLetters = 200;

// `text` as a message quotes it: whole within kMostQuotedLetters letters,
// else its first ones and "…".
QString quoted(QStringView text);

} // namespace lvx::standin
