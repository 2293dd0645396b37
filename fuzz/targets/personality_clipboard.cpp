// A copied personality as the paste reads it from the clipboard: the first
// byte picks the version-1 (even) or version-2 (odd) format, the rest is its
// payload. The read either fails with the one clipboard message or gives
// the template id of the format name; a version-2 read written again reads
// back the same.

#include "design/clipboardpersonality.h"
#include "fuzz/fuzzcheck.h"

#include <QMimeData>

#include <cstddef>
#include <cstdint>

using namespace norda::config_toolkit;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, std::size_t size)
{
    if (size == 0)
        return 0;
    const bool version2 = (data[0] & 1) != 0;
    const QByteArray payload = lvxfuzz::bytes(data + 1, size - 1);
    QMimeData mimeData;
    mimeData.setData(QString::fromLatin1(version2 ? personalityFormatV2 : personalityFormatV1) + "uart-1.2", payload);

    const ZvResultOrError<ZvClipboardPersonality> read = parseClipboardData(mimeData);
    if (!read.hasValue()) {
        LVX_FUZZ_CHECK(read.status().message() == "Unrecognized clipboard data format");
        return 0;
    }
    LVX_FUZZ_CHECK(read.value().templateId == "uart-1.2");
    if (version2) {
        ZvClipboardParameters parameters;
        for (const auto &[id, value] : read.value().parameters)
            parameters.insert(QString::fromStdString(id), QString::fromStdString(value));
        QMimeData again;
        again.setData(QString::fromLatin1(personalityFormatV2) + "uart-1.2",
                      clipboardPayloadV2(read.value().instanceId, parameters));
        const ZvResultOrError<ZvClipboardPersonality> reread = parseClipboardData(again);
        LVX_FUZZ_CHECK(reread.hasValue());
        LVX_FUZZ_CHECK(reread.value().instanceId == read.value().instanceId);
    }
    return 0;
}
