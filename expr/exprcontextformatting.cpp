#include "expr/exprcontextformatting.h"

#include "toolkit/texthelpers.h"
#include "foundation/chiplocation.h"
#include "expr/detail/nametable.h"
#include "expr/exprbudget.h"
#include "expr/exprexception.h"
#include "expr/exprnumberformat.h"
#include "expr/exproperators.h"
#include "expr/exprtypemgr.h"

#include <QCoreApplication>
#include <QRegularExpression>

#include <stdexcept>

namespace norda::config_toolkit::expressions {

namespace {

enum class FormattingFunction {
    ToLower,
    ToUpper,
    PadLeft,
    PadRight,
    FormatSiMultiple,
    FormatFrequency,
    EscapeRegexMetaChars,
    GetOrDefault,
    HasMatch,
    ConvertToCIdentifier,
    SplitSeparator,
    SplitJoin,
    SplitAt,
    SplitSetAt,
    SplitRemoveAt,
    SplitCount,
    SplitFind,
    CreateWireList,
};

const detail::NameTable<FormattingFunction, 18>& functionTable()
{
    static const detail::NameTable<FormattingFunction, 18> table({{
        {u"toLower", FormattingFunction::ToLower},
        {u"toUpper", FormattingFunction::ToUpper},
        {u"padLeft", FormattingFunction::PadLeft},
        {u"padRight", FormattingFunction::PadRight},
        {u"formatSiMultiple", FormattingFunction::FormatSiMultiple},
        {u"formatFrequency", FormattingFunction::FormatFrequency},
        {u"escapeRegexMetaChars", FormattingFunction::EscapeRegexMetaChars},
        {u"getOrDefault", FormattingFunction::GetOrDefault},
        {u"hasMatch", FormattingFunction::HasMatch},
        {u"convertToCIdentifier", FormattingFunction::ConvertToCIdentifier},
        {u"splitSeparator", FormattingFunction::SplitSeparator},
        {u"splitJoin", FormattingFunction::SplitJoin},
        {u"splitAt", FormattingFunction::SplitAt},
        {u"splitSetAt", FormattingFunction::SplitSetAt},
        {u"splitRemoveAt", FormattingFunction::SplitRemoveAt},
        {u"splitCount", FormattingFunction::SplitCount},
        {u"splitFind", FormattingFunction::SplitFind},
        {u"createWireList", FormattingFunction::CreateWireList},
    }});
    return table;
}

QString defaultSplitSeparator()
{
    return QStringLiteral(";");
}

// The converted arguments of one call, read by position with defaults for the
// optional trailing ones.
class Arguments
{
public:
    Arguments(const QString& name, const std::vector<ZvExprValue>& given,
              std::initializer_list<const ZvExprType*> expected, std::size_t minimum)
        : m_values(convertFunctionArguments(name, given, expected, minimum))
    {
    }

    QString text(std::size_t i, const QString& fallback = QString()) const
    {
        return i < m_values.size() ? m_values[i].text() : fallback;
    }
    int integer(std::size_t i) const { return m_values[i].value().toInt(); }
    int width(const QString& function, std::size_t i) const { return functionWidthArgument(function, m_values[i]); }
    uint unsignedInteger(std::size_t i) const { return m_values[i].value().toUInt(); }

private:
    std::vector<ZvExprValue> m_values;
};

qint64 totalLength(const QStringList& parts)
{
    qint64 length = 0;
    for (const QString& part : parts)
        length += part.size();
    return length;
}

// A list text split at its separator, empty parts skipped.
class SeparatedList
{
public:
    // The parts are names the evaluation expands, each a copy of its text.
    SeparatedList(QString text, QString separator)
        : m_text(std::move(text))
        , m_separator(std::move(separator))
        , m_parts(m_text.split(m_separator, Qt::SkipEmptyParts, Qt::CaseSensitive))
    {
        chargeExprNames(m_parts.size());
        chargeExprCharacters(totalLength(m_parts));
    }

    QStringList& parts() { return m_parts; }
    QString joined() const { return joinedWith(m_separator); }
    // Charges the joined text before it is made: parts joined with a long
    // joiner can be far longer than the list.
    QString joinedWith(const QString& joiner) const
    {
        const qint64 joiners = m_parts.isEmpty() ? 0 : qint64(joiner.size()) * (m_parts.size() - 1);
        chargeExprCharacters(joiners + totalLength(m_parts));
        return m_parts.join(joiner);
    }

    // Throws ZvExprException when the index names no part.
    void checkIndex(const QString& function, int index) const
    {
        if (index >= 0 && index < m_parts.size())
            return;
        const QString legalRange = m_parts.isEmpty()
            ? QCoreApplication::translate("ZvExprContextFormatting", "<empty>")
            : QStringLiteral("0-%1").arg(m_parts.size() - 1);
        throw ZvExprException(
            QStringLiteral("Index out of range. %1 called with an index (%2) not within the legal range (%3). "
                           "Note: the split process skips empty parts. Value: '%4' SplitSeparator: '%5'")
                .arg(function, QString::number(index), legalRange, m_text, m_separator));
    }

private:
    QString m_text;
    QString m_separator;
    QStringList m_parts;
};

QString padded(QString text, int width, const QString& pad, bool atFront)
{
    if (pad.isEmpty())
        return text; // no pad character: nothing to pad with
    const QChar fill = pad.front();
    chargeExprCharacters(std::max<qint64>(width, text.size()));
    if (width > text.size())
        text = atFront ? QString(width - text.size(), fill) + text : text + QString(width - text.size(), fill);
    return text;
}

QString createWireList(const QString& name, uint segment, const QString& segmentWidths, const QString& wireText)
{
    std::vector<uint> widths;
    for (const QStringView part : QStringView(segmentWidths).split(QLatin1Char(','))) {
        bool ok = false;
        widths.push_back(part.toUInt(&ok, 10));
        if (!ok) {
            throw ZvExprException(
                QStringLiteral("Invalid actualSegmentWidths value: %1. Comma separated list of integers expected.")
                    .arg(segmentWidths));
        }
    }
    const std::vector<QString> wires = fitter::fitlib::expandIndexRanges(wireText);
    chargeExprNames(qint64(wires.size()));
    if (segment >= widths.size()) {
        throw std::out_of_range(QStringLiteral("%1: segment %2 is beyond the %3 segment widths given")
                                    .arg(name, QString::number(segment), QString::number(widths.size()))
                                    .toStdString());
    }
    quint64 offset = 0;
    for (uint i = 0; i < segment; ++i)
        offset += widths[i];
    const quint64 end = offset + widths[segment];
    // A segment of width 0 picks no wire, so its offset is never out of range.
    if (end > offset && end > wires.size()) {
        throw std::out_of_range(QStringLiteral("%1: wires %2 to %3 are beyond the %4 wires given")
                                    .arg(name, QString::number(offset), QString::number(end - 1),
                                         QString::number(wires.size()))
                                    .toStdString());
    }
    qint64 length = end > offset ? qint64(end - offset - 1) : 0;
    for (quint64 i = offset; i < end; ++i)
        length += wires[i].size();
    chargeExprCharacters(length);
    QString picked;
    picked.reserve(length);
    for (quint64 i = offset; i < end; ++i) {
        if (i > offset)
            picked += QLatin1Char(',');
        picked += wires[i];
    }
    return picked;
}

// A regular expression match costs far more than its text: the engine reads
// the text from every start, and again at each step it backtracks, so that a
// pattern of twenty bytes can take minutes over a text of a few thousand
// characters. One match is held to a text of at most maxMatchedLength
// characters and to maxMatchSteps steps of the engine (past them it finds
// nothing, as an invalid pattern does), tens of milliseconds at those caps;
// it is charged to the evaluation as matchReadings readings of its text, so
// that the matches of one evaluation take a fraction of a second in all.
constexpr qsizetype maxMatchedLength = 1024;
constexpr int maxMatchSteps = 1000;
constexpr qint64 matchReadings = 256;

bool hasPatternMatch(const QString& function, const QString& text, const QString& pattern)
{
    if (text.size() > maxMatchedLength) {
        throw ZvExprException(QStringLiteral("Illegal text length %1 for %2. Expected length <= %3.")
                                  .arg(QString::number(text.size()), function, QString::number(maxMatchedLength)));
    }
    chargeExprCharacters(matchReadings * text.size() + pattern.size());
    // The step limit is set at the pattern's start. Of two settings the last
    // holds, so a pattern with one of its own matches nothing.
    static const QString stepLimit = QStringLiteral("(*LIMIT_MATCH=");
    if (pattern.contains(stepLimit))
        return false;
    const QRegularExpression regex(stepLimit + QString::number(maxMatchSteps) + QLatin1Char(')') + pattern);
    return regex.isValid() && regex.match(text).hasMatch();
}

} // namespace

std::optional<ZvExprValue> ZvExprContextFormatting::lookupIdentifier(const ZvExprTypeMgr&, const QString&)
{
    return std::nullopt;
}

std::optional<ZvExprValue> ZvExprContextFormatting::callFunction(const ZvExprTypeMgr& types, const QString& name,
                                                                 const std::vector<ZvExprValue>& arguments)
{
    const std::optional<FormattingFunction> found = functionTable().find(name);
    if (!found)
        return std::nullopt;

    const ZvExprType* string = types.stringType();
    const ZvExprType* int64 = types.int64Type();
    // A text no longer than its arguments is charged once made; those that
    // can be far longer (padding, joins, wire lists) before they are made.
    const auto text = [&](const QString& result) { return ZvExprValue(string, result); };
    const auto made = [&](const QString& result) {
        chargeExprCharacters(result.size());
        return text(result);
    };
    const auto number = [&](qlonglong result) { return ZvExprValue(int64, result); };

    switch (*found) {
    case FormattingFunction::ToLower:
        return made(Arguments(name, arguments, {string}, 1).text(0).toLower());
    case FormattingFunction::ToUpper:
        return made(Arguments(name, arguments, {string}, 1).text(0).toUpper());
    case FormattingFunction::PadLeft:
    case FormattingFunction::PadRight: {
        const Arguments args(name, arguments, {string, int64, string}, 3);
        return text(padded(args.text(0), args.width(name, 1), args.text(2),
                           *found == FormattingFunction::PadLeft));
    }
    case FormattingFunction::FormatSiMultiple:
        return formatSiMultiple(types, name, arguments);
    case FormattingFunction::FormatFrequency:
        return formatFrequency(types, name, arguments);
    case FormattingFunction::EscapeRegexMetaChars:
        return made(QRegularExpression::escape(Arguments(name, arguments, {string}, 1).text(0)));
    case FormattingFunction::GetOrDefault:
        if (arguments.size() != 2) {
            throw ZvExprException(
                QStringLiteral("Expected 2 arguments for %1 but got %2").arg(name, QString::number(arguments.size())));
        }
        return arguments[0].isError() ? arguments[1] : arguments[0];
    case FormattingFunction::HasMatch: {
        const Arguments args(name, arguments, {string, string}, 2);
        return ZvExprValue(types.boolType(), hasPatternMatch(name, args.text(0), args.text(1)));
    }
    case FormattingFunction::ConvertToCIdentifier:
        return made(varentek::lvx::shared_toolkit::toIdentifier(Arguments(name, arguments, {string}, 1).text(0)));
    case FormattingFunction::SplitSeparator:
        convertFunctionArguments(name, arguments, {}, 0);
        return text(defaultSplitSeparator());
    case FormattingFunction::SplitJoin: {
        const Arguments args(name, arguments, {string, string, string}, 2);
        SeparatedList list(args.text(0), args.text(2, defaultSplitSeparator()));
        return text(list.joinedWith(args.text(1)));
    }
    case FormattingFunction::SplitAt: {
        const Arguments args(name, arguments, {string, int64, string}, 2);
        SeparatedList list(args.text(0), args.text(2, defaultSplitSeparator()));
        list.checkIndex(name, args.integer(1));
        return text(list.parts().at(args.integer(1)));
    }
    case FormattingFunction::SplitSetAt: {
        const Arguments args(name, arguments, {string, int64, string, string}, 3);
        SeparatedList list(args.text(0), args.text(3, defaultSplitSeparator()));
        list.checkIndex(name, args.integer(1));
        list.parts()[args.integer(1)] = args.text(2);
        return text(list.joined());
    }
    case FormattingFunction::SplitRemoveAt: {
        const Arguments args(name, arguments, {string, int64, string}, 2);
        SeparatedList list(args.text(0), args.text(2, defaultSplitSeparator()));
        list.checkIndex(name, args.integer(1));
        list.parts().removeAt(args.integer(1));
        return text(list.joined());
    }
    case FormattingFunction::SplitCount: {
        const Arguments args(name, arguments, {string, string}, 1);
        SeparatedList list(args.text(0), args.text(1, defaultSplitSeparator()));
        return number(list.parts().size());
    }
    case FormattingFunction::SplitFind: {
        const Arguments args(name, arguments, {string, string, string}, 2);
        SeparatedList list(args.text(0), args.text(2, defaultSplitSeparator()));
        return number(list.parts().indexOf(args.text(1)));
    }
    case FormattingFunction::CreateWireList: {
        const Arguments args(name, arguments, {types.uint64Type(), string, string}, 3);
        return text(createWireList(name, args.unsignedInteger(0), args.text(1), args.text(2)));
    }
    }
    return std::nullopt;
}

} // namespace norda::config_toolkit::expressions
