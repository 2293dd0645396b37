// An asset's props.json read as the device library search reads it: a
// capability counts as switched on only for the value true or an object
// whose "enabled" is true, whatever else the file holds.

#include "fuzz/fuzzcheck.h"
#include "queryapi/environment/devicelibrarydiscovery.h"
#include "queryapi/queryapierror.h"
#include "queryapi/tools/assetinstance.h"

#include <QFile>
#include <QJsonObject>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

using namespace varentek::lvx::lvxqueryapi;

namespace {

QString assetFolder;

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    assetFolder = lvxfuzz::scratchFolder().filePath(QStringLiteral("asset"));
    QDir().mkpath(assetFolder);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    {
        QFile file(assetFolder + QStringLiteral("/props.json"));
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            std::abort();
        file.write(lvxfuzz::bytes(data, size));
    }
    QueryAPIErrorList errors;
    const std::shared_ptr<AssetInstance> asset = makeAssetInstance(errors, QDir(assetFolder));
    if (!asset) {
        LVX_FUZZ_CHECK(errors.errorCount() > 0);
        return 0;
    }
    for (const QString &key : {QStringLiteral("devicedb"), QStringLiteral("configurator_support")}) {
        if (!assetCapabilityEnabled(*asset, key))
            continue;
        const QJsonValue value = asset->property(key);
        LVX_FUZZ_CHECK(value == QJsonValue(true)
                       || (value.isObject() && value.toObject().value(QStringLiteral("enabled")) == QJsonValue(true)));
    }
    return 0;
}
