#pragma once

#include "devicedb/readers/hwsignal.h"
#include "devicedb/readers/partfilereading.h"

#include <QString>

#include <vector>

namespace norda::config_toolkit::devicedb {

namespace viewhobto {

// Groups of signals joined together, in file order; a connection repeated N
// times gives N consecutive instances.
struct ZvHwConnections
{
    std::vector<std::vector<ZvHwSignal>> connections;
};

} // namespace viewhobto

// The token that a repeated connection's targets use for the repetition's
// index.
inline constexpr char connectionIndexToken[] = "$idx";

// The most connection instances one file may give: a repeat count in a
// library must not make the reader allocate without bound.
inline constexpr qsizetype connectionInstanceLimit = 1000000;

// The most signals one file may make, over all its connection instances:
// each instance copies all of its connection's targets, so a few targets
// with a repeat count under the instance limit could still make millions.
// Real libraries make a few thousand; the limit keeps a file's signals
// within a few tens of megabytes.
inline constexpr qsizetype connectionSignalLimit = 100000;
// The most characters of target text (all attributes of a target, summed
// over every copy) one file may make: a long target repeated within the
// signal limit would still make gigabytes. A few megabytes is far beyond
// what real libraries make.
inline constexpr qsizetype connectionTextLimit = 4 * 1024 * 1024;

// Every occurrence of the token (case-sensitive) replaced by the index in
// decimal.
QString replaceIndexToken(const QString &text, int index, const QString &token);

// A connections file (root Connections). A document without a root, or with
// a root of another name, throws XmlParseException.
ZvPartFileResult<viewhobto::ZvHwConnections> readConnectionsFile(const QString &path, bool validate);

} // namespace norda::config_toolkit::devicedb
