// A debug probe's bulk id, as the connection watcher reports it, turned into
// the serial and the display name of its board row. The display name shows
// the first six bytes of the serial, cut by bytes, after the reported name.

#include "fuzz/fuzzcheck.h"
#include "toolkit/widgets/boardselectionwidget.h"

#include <cstddef>
#include <cstdint>

namespace toolkit = varentek::lvx::shared_toolkit;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString bulkId = QString::fromUtf8(lvxfuzz::bytes(data, size));
    const QString serial = toolkit::BoardSelectionWidget::deviceSerial(bulkId);
    const QString shown = toolkit::BoardSelectionWidget::deviceDisplayName(bulkId, QStringLiteral("KIT"));
    LVX_FUZZ_CHECK(serial.toUtf8().size() <= bulkId.toUtf8().size());
    LVX_FUZZ_CHECK(shown == QStringLiteral("KIT (%1)").arg(QString::fromUtf8(serial.toUtf8().left(6))));
    if (!bulkId.contains(QLatin1Char('-')))
        LVX_FUZZ_CHECK(serial == bulkId);
    return 0;
}
