/*
 * Decides whether the bytes of an outside picture may go to the image plugins, and as which
 * format. Packed bytes are inflated first; then a known raster format takes the raster check, and
 * everything else must pass as SVG. Each check either ends in a refusal with its reason or lets
 * the bytes go on, and an admitted picture is returned unpacked.
 */
#include "gui/paramview/outsidepicture.h"

#include "queryapi/outsidedocumentbudget.h"
#include "queryapi/outsiderasterpicture.h"
#include "queryapi/outsidexml.h"
#include "queryapi/wholefileread.h"
#include "toolkit/datafilereader.h"

#include <QObject>

namespace norda::config_toolkit::paramview {
namespace {

namespace queryapi = varentek::lvx::lvxqueryapi;
namespace toolkit = varentek::lvx::shared_toolkit;

bool isPacked(const QByteArray& bytes)
{
    // Two bytes must match, so empty or one-byte input counts as not packed.
    return bytes.startsWith("\x1f\x8b");
}

// The reason must not be empty, as drawable() takes an empty refusal for consent.
LvxOutsidePicture refused(const QString& reason)
{
    return {{}, {}, reason};
}

} // namespace

LvxOutsidePicture admitOutsidePicture(QByteArray bytes, queryapi::OutsideDocumentBudget* budget)
{
    if (isPacked(bytes)) {
        QByteArray inflated;
        if (!toolkit::inflateData(std::move(bytes), inflated, queryapi::readcaps::parameterImage))
            return refused(QObject::tr("The packed picture cannot be inflated within %1 bytes.")
                               .arg(queryapi::readcaps::parameterImage));
        // A picture packed twice ends here: one layer is taken off, the second is refused.
        if (isPacked(inflated))
            return refused(QObject::tr("The picture is still packed after it was inflated once."));
        // bytes was moved from above and gets a value again before the checks below read it.
        bytes = std::move(inflated);
    }
    // One budget for the file: an SVG's embedded pictures count against it.
    queryapi::OutsideDocumentBudget own({}, queryapi::OutsideDocumentLimits::picture());
    // The local budget counts only when the caller gave none.
    queryapi::OutsideDocumentBudget& used = budget ? *budget : own;
    if (const char* format = queryapi::outsideRasterFormat(bytes)) {
        // The plugins would decode whatever size the header declares.
        if (const QString refusal = queryapi::admitOutsideRasterPicture(bytes, format, used); !refusal.isEmpty())
            return refused(refusal);
        return {bytes, format, {}};
    }
    // The renderer reads without namespace processing: the check reads so too.
    const queryapi::OutsideXmlRefusal refusal = queryapi::checkOutsideXml(
        bytes, queryapi::XmlNamespaces::Ignored, nullptr, queryapi::OutsideXmlFormat::Svg, &used);
    if (refusal.refused())
        return refused(refusal.message);
    return {bytes, "svg", {}};
}

} // namespace norda::config_toolkit::paramview
