#pragma once

#include <QString>
#include <QStringView>

#include <optional>

namespace varentek::lvx::shared_toolkit {

// Text as Qt's HTML import reads it in an attribute value written between
// double quotes: a character reference Qt knows (a name of its table, case
// and all, or a number, at most eight letters before the ';') is its
// character; any other '&' is an '&'. Nothing when a number names no
// character (0, a surrogate half, past U+10FFFF), which Qt reads as other
// text than it names.
std::optional<QString> resolvedHtmlReferences(QStringView raw);

} // namespace varentek::lvx::shared_toolkit
