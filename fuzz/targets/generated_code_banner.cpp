// The banner of a file in a generated-code folder, which names the design
// whose code the folder holds. A banner that names a design names a
// non-empty one, and the banner written for it names it again; the banner
// written for any bytes names exactly those bytes.
#include "fuzz/fuzzcheck.h"
#include "tools/tesserad/generatedcodeowner.h"

#include <cstddef>
#include <cstdint>

namespace generated_code = lvx::standin::generated_code;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray input = lvxfuzz::bytes(data, size);
    if (const auto named = generated_code::designNamedBy(input)) {
        LVX_FUZZ_CHECK(!named->isEmpty());
        LVX_FUZZ_CHECK(generated_code::designNamedBy(generated_code::bannerText(*named).toLatin1()) == named);
    }
    if (!input.isEmpty())
        LVX_FUZZ_CHECK(generated_code::designNamedBy(generated_code::bannerText(input).toLatin1()) == input);
    return 0;
}
