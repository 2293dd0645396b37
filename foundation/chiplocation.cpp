/*
 * Reads, builds and orders dotted locations such as "A[1].B[2]", and expands comma-separated lists
 * with index ranges. A location holds its text beside two parallel lists, one name and one index
 * per level, which the constructors, parse() and parent() have to keep at equal length. parse()
 * reports bad text as a status; the text constructor turns that into an exception, and fromText()
 * adds a cache on top. Range expansion is separate and shares only makeIndexedName().
 */
#include "foundation/chiplocation.h"

#include <QHash>

#include <algorithm>
#include <charconv>
#include <iterator>
#include <optional>

namespace norda::config_toolkit::fitter::fitlib {

ZvFitChipLocationParseException::ZvFitChipLocationParseException(const QString &message)
    : std::runtime_error(message.toStdString())
{}

ZvFitChipLocation::ZvFitChipLocation(const QString &text)
{
    ZvResultOrError<ZvFitChipLocation> parsed = parse(text);
    if (!parsed.hasValue())
        throw ZvFitChipLocationParseException(parsed.status().message());
    *this = std::move(parsed).value();
}

ZvFitChipLocation::ZvFitChipLocation(const QString &name, int index)
    : m_text(makeIndexedName(name, index))
    , m_names{name}
    , m_indices{index}
{}

ZvFitChipLocation::ZvFitChipLocation(const QString &name, int index, const ZvFitChipLocation &parent)
    : m_names(parent.m_names)
    , m_indices(parent.m_indices)
{
    // A parent without levels contributes no dot, so the result is "B[2]" and not ".B[2]".
    m_text = parent.levelCount() > 0 ? parent.m_text + QLatin1Char('.') + makeIndexedName(name, index)
                                     : makeIndexedName(name, index);
    m_names.append(name);
    m_indices.append(index);
}

ZvResultOrError<ZvFitChipLocation> ZvFitChipLocation::parse(const QString &text)
{
    ZvFitChipLocation location;
    // Empty text is a valid location with no levels, not a failure.
    if (text.isEmpty())
        return location;

    // Empty parts are kept by this split, so a doubled or trailing dot fails on the missing
    // bracket.
    for (const QString &part : text.split(QLatin1Char('.'))) {
        // The last bracket counts, so "A[1][2]" has the name "A[1]" and index 2. For "X[12]" the
        // index text has length 5 - 1 - 2 = 2; for "X[" the length of -1 is raised to 0 and the
        // empty text then fails as a number.
        const qsizetype bracket = part.lastIndexOf(QLatin1Char('['));
        if (bracket < 0) {
            return failureStatus(tr("Failed to parse location '%1'. symbol '[' is expected but was not found."),
                                 text);
        }
        // The closing bracket is taken for granted, not checked.
        const QString indexText = part.mid(bracket + 1, std::max<qsizetype>(part.size() - bracket - 2, 0));
        bool ok = false;
        const int index = indexText.toInt(&ok, 10);
        if (!ok)
            return failureStatus(tr("Failed to parse location '%1'. Cannot parse '%2' as integer"), text, indexText);
        location.m_names.append(part.left(bracket));
        location.m_indices.append(index);
    }
    // The text is kept as written, so "A[01]" has index 1 but still prints with the zero.
    location.m_text = text;
    return location;
}

ZvFitChipLocation ZvFitChipLocation::fromText(const QString &text)
{
    static QHash<QString, ZvFitChipLocation> cache;
    if (const auto cached = cache.constFind(text); cached != cache.cend())
        return *cached;
    // Throws on text that does not parse, before the insert, so only valid locations enter the
    // cache. Entries are not removed for the life of the program.
    ZvFitChipLocation location(text);
    cache.insert(text, location);
    return location;
}

ZvFitChipLocation ZvFitChipLocation::parent() const
{
    ZvFitChipLocation parent;
    // Cuts the text and the lists by one level each: "A[1].B[2]" becomes "A[1]". A single level
    // has no dot and gives an empty location.
    const qsizetype lastDot = m_text.lastIndexOf(QLatin1Char('.'));
    if (lastDot > 0)
        parent.m_text = m_text.left(lastDot);
    if (levelCount() > 1) {
        parent.m_names = m_names.first(levelCount() - 1);
        parent.m_indices = m_indices.first(levelCount() - 1);
    }
    return parent;
}

const QString &ZvFitChipLocation::nameAt(int level) const
{
    // Static because a reference is returned and has to outlive the call.
    static const QString empty;
    return level >= 0 && level < levelCount() ? m_names.at(level) : empty;
}

int ZvFitChipLocation::indexAt(int level) const
{
    // The 0 for a level out of range looks the same as a real index 0; callers that care must
    // check levelCount().
    return level >= 0 && level < levelCount() ? m_indices.at(level) : 0;
}

QString ZvFitChipLocation::namePath() const
{
    return m_names.join(QLatin1Char('.'));
}

bool operator<(const ZvFitChipLocation &a, const ZvFitChipLocation &b)
{
    // Each level compares by name, then by index as a number, so A[2] sorts before A[10]. If all
    // shared levels match, the shorter location comes first.
    const qsizetype shared = std::min(a.levelCount(), b.levelCount());
    for (qsizetype level = 0; level < shared; ++level) {
        if (a.m_names.at(level) != b.m_names.at(level))
            return a.m_names.at(level) < b.m_names.at(level);
        if (a.m_indices.at(level) != b.m_indices.at(level))
            return a.m_indices.at(level) < b.m_indices.at(level);
    }
    return a.levelCount() < b.levelCount();
}

QString makeIndexedName(const QString &name, int index)
{
    // Built in one allocation: wire lists expand into many of these.
    char digits[16];
    // The longest 32-bit int, -2147483648, takes 11 characters, so the buffer suffices and the
    // error code is not read. to_chars adds no terminator, hence the explicit length.
    const auto digitsEnd = std::to_chars(std::begin(digits), std::end(digits), index).ptr;
    const QLatin1StringView number(digits, digitsEnd - digits);
    QString text;
    text.reserve(name.size() + number.size() + 2);
    text.append(name).append(QLatin1Char('[')).append(number).append(QLatin1Char(']'));
    return text;
}

namespace {

// QChar::isDigit() would also accept digits of other scripts.
bool isAsciiDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

bool isRangeNameChar(QChar c)
{
    return isAsciiDigit(c) || (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || c == u'_';
}

// "name[first:second]" with a name of ASCII letters, digits and underscores and
// two decimal bounds, read without a regular expression engine: wire lists are
// expanded at every evaluation of a template.
struct IndexRangeText {
    // The views point into the caller's text and are valid only while it lives, so names are
    // copied before they are stored.
    QStringView name;
    QStringView first;
    QStringView second;
};

std::optional<IndexRangeText> readIndexRange(QStringView part)
{
    const qsizetype open = part.indexOf(u'[');
    // An index of 0 means an empty name and -1 means no bracket; neither is a range.
    if (open <= 0 || !part.endsWith(u']'))
        return std::nullopt;
    const QStringView name = part.first(open);
    // For "d[3:0]" this takes 6 - 1 - 2 = 3 characters from position 2, "3:0".
    const QStringView bounds = part.sliced(open + 1, part.size() - open - 2);
    const qsizetype colon = bounds.indexOf(u':');
    if (colon < 0)
        return std::nullopt;
    const QStringView first = bounds.first(colon);
    // A second colon stays in this part and fails the digit test, so "d[1:2:3]" is not a range.
    // Signs fail too, so bounds are not negative.
    const QStringView second = bounds.sliced(colon + 1);
    const auto allOf = [](QStringView text, bool (*test)(QChar)) {
        return !text.isEmpty() && std::all_of(text.begin(), text.end(), test);
    };
    if (!allOf(name, &isRangeNameChar) || !allOf(first, &isAsciiDigit) || !allOf(second, &isAsciiDigit))
        return std::nullopt;
    return IndexRangeText {name, first, second};
}

} // namespace

std::vector<QString> expandIndexRanges(const QString &text)
{
    std::vector<QString> expanded;
    // One budget for the whole call, shared by all ranges in the list.
    qint64 indicesLeft = kMaxExpandedRangeSize;
    for (const QStringView rawPart : QStringView(text).split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const QStringView part = rawPart.trimmed();
        const std::optional<IndexRangeText> range = readIndexRange(part);
        // These stay false when the part is no range, which sends it down the same path as a bound
        // that overflows.
        bool firstOk = false;
        bool secondOk = false;
        const int first = range ? range->first.toInt(&firstOk, 10) : 0;
        const int second = range ? range->second.toInt(&secondOk, 10) : 0;
        // Counted in 64 bits so that a bound of 2147483647 still ends; a
        // bound beyond 32 bits, or a range that would take the call past
        // the cap, is left as written.
        const qint64 low = std::min(first, second);
        // Ordering the bounds makes "d[3:1]" expand upwards to d[1], d[2], d[3], which takes 3 - 1
        // + 1 = 3 from the budget.
        const qint64 high = std::max(first, second);
        if (!firstOk || !secondOk || high - low + 1 > indicesLeft) {
            expanded.push_back(part.toString());
            continue;
        }
        indicesLeft -= high - low + 1;
        const QString name = range->name.toString();
        expanded.reserve(expanded.size() + std::size_t(high - low + 1));
        for (qint64 index = low; index <= high; ++index)
            expanded.push_back(makeIndexedName(name, int(index)));
    }
    return expanded;
}

} // namespace norda::config_toolkit::fitter::fitlib
