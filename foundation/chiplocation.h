#pragma once

#include "foundation/resultorerror.h"

#include <QCoreApplication>
#include <QList>
#include <QString>
#include <QStringList>

#include <stdexcept>
#include <vector>

namespace norda::config_toolkit::fitter::fitlib {

// Thrown where a location text must parse and does not.
class ZvFitChipLocationParseException : public std::runtime_error
{
public:
    explicit ZvFitChipLocationParseException(const QString &message);
};

// A place in a device's resource hierarchy: a dotted path of indexed
// components such as "block[0].unit[3]", outermost first. Names are not
// validated.
class ZvFitChipLocation
{
    Q_DECLARE_TR_FUNCTIONS(ZvFitChipLocation)

public:
    ZvFitChipLocation() = default;
    // Throws ZvFitChipLocationParseException when the text does not parse.
    explicit ZvFitChipLocation(const QString &text);
    ZvFitChipLocation(const QString &name, int index);
    ZvFitChipLocation(const QString &name, int index, const ZvFitChipLocation &parent);

    static ZvResultOrError<ZvFitChipLocation> parse(const QString &text);
    // Parses through a process-wide cache. The cache is not locked: call it
    // from one thread at a time.
    static ZvFitChipLocation fromText(const QString &text);

    const QString &text() const { return m_text; }
    const QStringList &names() const { return m_names; }
    const QList<int> &indices() const { return m_indices; }
    qsizetype levelCount() const { return m_names.size(); }

    // The location without its last component; its text is cut from this
    // location's text.
    ZvFitChipLocation parent() const;
    // Out-of-range levels give an empty name and index 0.
    const QString &nameAt(int level) const;
    int indexAt(int level) const;
    // The names joined with ".", indices left out.
    QString namePath() const;

    // By name, then index, level by level from the outermost; a prefix
    // orders first. The texts play no part.
    friend bool operator<(const ZvFitChipLocation &a, const ZvFitChipLocation &b);

private:
    QString m_text;
    QStringList m_names;
    QList<int> m_indices;
};

// "name[index]".
QString makeIndexedName(const QString &name, int index);

// Ranges above this many indices stay as written rather than being expanded.
inline constexpr qint64 kMaxExpandedRangeSize = 65536;

// Splits a comma list and writes out "name[a:b]" ranges in ascending order
// ("p[0:2], q" gives p[0], p[1], p[2], q). Other parts pass through trimmed.
std::vector<QString> expandIndexRanges(const QString &text);

} // namespace norda::config_toolkit::fitter::fitlib
