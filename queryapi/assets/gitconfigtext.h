#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>

#include <optional>

namespace varentek::lvx::lvxqueryapi {

// The entries of a git configuration text that came from a repository, such
// as a .gitmodules blob, keyed "section.subsection.key" with the section and
// the key in lower case; a later value replaces an earlier one. Nothing else
// is read: "include.path" and "includeIf" stay plain entries, so the text can
// never name a local file to read. Empty when the text is malformed.
std::optional<QHash<QString, QString>> readGitConfigText(const QByteArray &text);

} // namespace varentek::lvx::lvxqueryapi
