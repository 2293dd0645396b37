// Capabilities manifests as the loader reads them. Checks what the reader
// promises (every definition named, its token an identifier and unique) and
// that the writer's document reads back as the same definitions without a
// finding.

#include "fuzz/fuzzcheck.h"
#include "queryapi/manifestdb/capabilityexpression.h"
#include "queryapi/manifests/capabilitiesmanifest.h"
#include "queryapi/queryapierror.h"

#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <cstddef>
#include <cstdint>

using namespace varentek::lvx::lvxqueryapi;

namespace {

CapabilityDefinitions byToken(CapabilityDefinitions definitions)
{
    std::stable_sort(definitions.begin(), definitions.end(),
                     [](const auto &a, const auto &b) { return a.token < b.token; });
    return definitions;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString file = QStringLiteral("capabilities.json");
    QueryAPIErrorList errors;
    const CapabilityDefinitions definitions
        = parseCapabilitiesManifest(lvxfuzz::bytes(data, size), file, errors);
    QSet<QString> tokens;
    for (const CapabilityDefinition &definition : definitions) {
        LVX_FUZZ_CHECK(!definition.name.isEmpty());
        LVX_FUZZ_CHECK(capabilityIdentifierPattern().match(definition.token).hasMatch());
        LVX_FUZZ_CHECK(!tokens.contains(definition.token));
        tokens.insert(definition.token);
    }

    QueryAPIErrorList rereadErrors;
    const CapabilityDefinitions reread
        = parseCapabilitiesManifest(capabilitiesManifestToJson(definitions), file, rereadErrors);
    LVX_FUZZ_CHECK(rereadErrors.isEmpty());
    LVX_FUZZ_CHECK(reread == byToken(definitions));
    return 0;
}
