#pragma once

#include "queryapi/outsidedocumentbudget.h"

#include <QString>

#include <optional>

namespace norda::config_toolkit::devicedb {

// What the files of one set (a folder of IP connectivity, the custom data
// files of a view) spend together: they may hold what one part file may,
// so that reading a set at its limits costs what reading the largest part
// file at its limits does (a fraction of a second in a release build),
// however many files share them; and they are at most `mostFiles` files.
class ZvPartFileSetBudget
{
public:
    explicit ZvPartFileSetBudget(qsizetype mostFiles) : m_mostFiles(mostFiles) {}

    // What the next file may spend: the part file's limits, or what the set
    // has left of them, named after the file.
    varentek::lvx::lvxqueryapi::OutsideDocumentBudget fileBudget(const QString &path) const;
    // A file read (or tried) with `file`, whose document held
    // `documentBytes` once inflated (0 when it did not open, past the
    // budget's bytes when it held more).
    void add(const varentek::lvx::lvxqueryapi::OutsideDocumentBudget &file, qint64 documentBytes);

    qsizetype mostFiles() const { return m_mostFiles; }
    // Whether the set holds as many files as it may.
    bool filesSpent() const { return m_files >= m_mostFiles; }
    // The limit the files together reached, and its size; none while they
    // are within all of them.
    std::optional<varentek::lvx::lvxqueryapi::OutsideCost> spentCost() const;
    qint64 limit(varentek::lvx::lvxqueryapi::OutsideCost cost) const { return m_limits[cost]; }

private:
    const varentek::lvx::lvxqueryapi::OutsideDocumentLimits m_limits =
        varentek::lvx::lvxqueryapi::OutsideDocumentLimits::partFile();
    varentek::lvx::lvxqueryapi::OutsideDocumentLimits m_spent;
    qsizetype m_mostFiles;
    qsizetype m_files = 0;
};

} // namespace norda::config_toolkit::devicedb
