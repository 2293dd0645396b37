/*
 * Parses capability expressions into a set of entries and checks whether one side's requirements
 * are met by the other. Consumer and provider share the parsing and differ in the set they expose:
 * the consumer shows its entries as required, the provider as provided, and the opposite set is a
 * shared empty one. Both matches() overrides feed isSatisfied() in the order required, provided,
 * whichever side the call starts from.
 */
#include "queryapi/manifestdb/capabilities.h"

#include "queryapi/manifestdb/capabilityexpression.h"
#include "queryapi/uniquelist.h"

#include <QCoreApplication>
#include <QRegularExpression>

#include <algorithm>

namespace varentek::lvx::lvxqueryapi {

namespace {

const QSet<QString> &emptyCapabilitySet()
{
    static const QSet<QString> set;
    return set;
}

QStringList sortedEntries(const QSet<QString> &entries)
{
    // QSet has no fixed order, so sorting keeps the text the same from run to run.
    QStringList sorted(entries.cbegin(), entries.cend());
    std::sort(sorted.begin(), sorted.end());
    return sorted;
}

// Without types, every alternative takes part. With types, an alternative that has no definition
// does not.
bool takesPart(const QString &alternative, const QStringList &types,
               const CapabilityDefinitions &definitions)
{
    if (types.isEmpty())
        return true;
    // Searching from the back lets a later definition override an earlier one with the same token;
    // the first hit settles it, even if its types do not fit.
    for (auto it = definitions.crbegin(); it != definitions.crend(); ++it) {
        if (it->token == alternative) {
            return std::any_of(it->types.cbegin(), it->types.cend(),
                               [&](const QString &type) { return types.contains(type); });
        }
    }
    return false;
}

} // namespace

Capabilities::~Capabilities() = default;

Capabilities::Capabilities(const QStringList &expressions)
{
    // The expressions feed one set, so an entry that occurs in several of them counts once.
    for (const QString &expression : expressions)
        parseCapabilityExpression(expression, m_entries, m_invalidNames);
}

bool Capabilities::sameCapabilities(const Capabilities &other) const
{
    // Entries compare as text, so "a,b" and "b,a" differ.
    return provided() == other.provided() && required() == other.required();
}

bool Capabilities::isSatisfied(const QSet<QString> &required, const QSet<QString> &provided,
                               const QStringList &types, const CapabilityDefinitions &definitions)
{
    // A non-empty requirement set fails against an empty provider, even when the type filter
    // leaves none of its alternatives in play.
    const bool result = required.isEmpty() || !provided.isEmpty();
    for (const QString &entry : required) {
        bool anyTakesPart = false;
        bool anyProvided = false;
        for (const QString &alternative : entry.split(QLatin1Char(','))) {
            if (!takesPart(alternative, types, definitions))
                continue;
            anyTakesPart = true;
            if (provided.contains(alternative)) {
                anyProvided = true;
                break;
            }
        }
        // An entry whose alternatives are all filtered out is passed over. Take "a,b" and "c"
        // without types, against a provided "b": b meets the first entry, nothing meets the
        // second, and the check fails.
        if (anyTakesPart && !anyProvided)
            return false;
    }
    return result;
}

QList<int> Capabilities::entryBspGenVersions() const
{
    // The anchors tie the pattern to the whole name, so "bsp_gen2x" does not count.
    static const QRegularExpression pattern(QStringLiteral("\\Absp_gen([0-9]+)\\z"));
    UniqueList<int> numbers;
    for (QString entry : m_entries) {
        if (entry.startsWith(QLatin1Char('[')))
            entry.remove(0, 1);
        if (entry.endsWith(QLatin1Char(']')))
            entry.chop(1);
        for (const QString &part : entry.split(QLatin1Char(','))) {
            const QRegularExpressionMatch match = pattern.match(part);
            if (!match.hasMatch())
                continue;
            bool ok = false;
            const int number = match.captured(1).toInt(&ok);
            // A number too large for int is recorded as 0 rather than dropped.
            numbers.append(ok ? number : 0);
        }
    }
    QList<int> sorted = numbers.values();
    std::sort(sorted.begin(), sorted.end());
    return sorted;
}

CapabilitiesConsumer::CapabilitiesConsumer(const QStringList &expressions)
    : Capabilities(expressions)
{
}

bool CapabilitiesConsumer::matches(const Capabilities &other, const QStringList &types,
                                   const CapabilityDefinitions &definitions) const
{
    return isSatisfied(required(), other.provided(), types, definitions);
}

const QSet<QString> &CapabilitiesConsumer::provided() const
{
    return emptyCapabilitySet();
}

QString CapabilitiesConsumer::toString() const
{
    QStringList bracketed;
    for (const QString &entry : sortedEntries(entries()))
        bracketed.append(QLatin1Char('[') + entry + QLatin1Char(']'));
    return QCoreApplication::translate("", "Required capabilities: %1")
        .arg(bracketed.join(QLatin1Char(',')));
}

const CapabilitiesConsumer &CapabilitiesConsumer::empty()
{
    static const CapabilitiesConsumer consumer;
    return consumer;
}

CapabilitiesProvider::CapabilitiesProvider(const QStringList &expressions)
    : Capabilities(expressions)
{
}

bool CapabilitiesProvider::matches(const Capabilities &other, const QStringList &types,
                                   const CapabilityDefinitions &definitions) const
{
    return isSatisfied(other.required(), provided(), types, definitions);
}

const QSet<QString> &CapabilitiesProvider::required() const
{
    return emptyCapabilitySet();
}

QString CapabilitiesProvider::toString() const
{
    return QCoreApplication::translate("", "Provided capabilities: %1")
        .arg(sortedEntries(entries()).join(QLatin1Char(',')));
}

const CapabilitiesProvider &CapabilitiesProvider::empty()
{
    static const CapabilitiesProvider provider;
    return provider;
}

} // namespace varentek::lvx::lvxqueryapi
