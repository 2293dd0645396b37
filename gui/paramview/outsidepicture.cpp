#include "gui/paramview/outsidepicture.h"

#include "queryapi/outsidexml.h"
#include "queryapi/wholefileread.h"
#include "toolkit/datafilereader.h"

#include <QObject>

#include <array>

namespace norda::config_toolkit::paramview {
namespace {

namespace queryapi = varentek::lvx::lvxqueryapi;
namespace toolkit = varentek::lvx::shared_toolkit;

bool isPacked(const QByteArray& bytes)
{
    return bytes.startsWith("\x1f\x8b");
}

struct RasterSignature
{
    const char* signature;
    const char* format;
};

// The format of a raster picture by its signature, null when it has none of
// these.
const char* rasterFormat(const QByteArray& bytes)
{
    static constexpr std::array<RasterSignature, 5> signatures = {{
        {"\x89PNG\r\n\x1a\n", "png"},
        {"\xff\xd8\xff", "jpeg"},
        {"GIF87a", "gif"},
        {"GIF89a", "gif"},
        {"BM", "bmp"},
    }};
    for (const RasterSignature& raster : signatures) {
        if (bytes.startsWith(raster.signature))
            return raster.format;
    }
    return nullptr;
}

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
        if (isPacked(inflated))
            return refused(QObject::tr("The picture is still packed after it was inflated once."));
        bytes = std::move(inflated);
    }
    if (const char* format = rasterFormat(bytes))
        return {bytes, format, {}};
    // The renderer reads without namespace processing: the check reads so too.
    const queryapi::OutsideXmlRefusal refusal = queryapi::checkOutsideXml(
        bytes, queryapi::XmlNamespaces::Ignored, nullptr, queryapi::OutsideXmlFormat::Svg, budget);
    if (refusal.refused())
        return refused(refusal.message);
    return {bytes, "svg", {}};
}

} // namespace norda::config_toolkit::paramview
