// A capability expression of a manifest, parsed into its terms, and the
// comma lists its values are split into. The parse fails exactly when it
// names an invalid token; every part of a term made of tokens is a valid
// token (an expression of brackets alone is taken word by word as it
// stands), and no more tokens are kept than the count charged for the
// expression before it is parsed. A split list holds trimmed parts, without
// empty ones or repeats when told.

#include "fuzz/fuzzcheck.h"
#include "queryapi/manifestdb/capabilityexpression.h"

#include <QRegularExpression>
#include <QSet>

#include <cstddef>
#include <cstdint>

using namespace varentek::lvx::lvxqueryapi;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = QString::fromUtf8(lvxfuzz::bytes(data, size));
    QSet<QString> terms;
    QStringList invalidTokens;
    const bool parsed = parseCapabilityExpression(text, terms, invalidTokens);
    LVX_FUZZ_CHECK(parsed == invalidTokens.isEmpty());
    const QRegularExpression &identifier = capabilityIdentifierPattern();
    qsizetype tokens = invalidTokens.size();
    for (const QString &term : std::as_const(terms)) {
        if (term.contains(QLatin1Char('[')) || term.contains(QLatin1Char(']')))
            continue;
        for (const QString &token : term.split(QLatin1Char(','))) {
            const QRegularExpressionMatch match = identifier.match(token);
            LVX_FUZZ_CHECK(match.hasMatch() && match.capturedLength() == token.size());
            ++tokens;
        }
    }
    // What a reader charges before parsing bounds what the parse keeps.
    LVX_FUZZ_CHECK(tokens <= capabilityTokenCount(text));

    for (const QString &part : splitCommaList(text, false, false))
        LVX_FUZZ_CHECK(part == part.trimmed());
    const QStringList kept = splitCommaList(text, true, true);
    LVX_FUZZ_CHECK(QSet<QString>(kept.begin(), kept.end()).size() == kept.size());
    for (const QString &part : kept)
        LVX_FUZZ_CHECK(!part.isEmpty() && part == part.trimmed());
    return 0;
}
