// A manifest location text as the environment resolves it against the
// installed packs, for a group and for each of its versions. Whatever the
// text, a group or version that ends up pointing at a local folder points
// inside the pack that the text names, and that folder exists.

#include "fuzz/fuzzcheck.h"
#include "queryapi/environment/packlocations.h"
#include "queryapi/manifestdb/manifestdbmaker.h"
#include "queryapi/queryapierror.h"
#include "queryapi/tools/lumivexpackdb.h"
#include "queryapi/version.h"
#include "support/queryapi/manifestbuilders.h"

#include <QDir>
#include <QFileInfo>
#include <QUrl>

#include <cstddef>
#include <cstdint>

using namespace varentek::lvx::lvxqueryapi;

namespace {

QString packFolder;
std::shared_ptr<LumivexPackDb> packs;

bool insidePack(const QUrl &uri)
{
    const QString path = uri.toLocalFile();
    return (path == packFolder || path.startsWith(packFolder + QLatin1Char('/'))) && QFileInfo::exists(path);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    const QDir scratch(lvxfuzz::scratchFolder().path());
    packFolder = QDir::cleanPath(scratch.filePath(QStringLiteral("packs/tp")));
    QDir().mkpath(packFolder + QStringLiteral("/content/lib"));
    // A sibling that a path leaving the pack could reach.
    QDir().mkpath(scratch.filePath(QStringLiteral("packs/tp-other/x")));
    packs = std::make_shared<LumivexPackDb>();
    packs->addPack(LumivexPack(QStringLiteral("guid"), QStringLiteral("tp"), QStringLiteral("Pack"), QDir(packFolder),
                               Version(u"1.0.0"), 1, {}, {}, {}, {}, {}, {}, {}, {}, false, {}));
    packs->addIgnoredEarlyAccessPack(QStringLiteral("guid-off"), scratch.filePath(QStringLiteral("packs/off")),
                                     QStringLiteral("Off"), QStringLiteral("off"));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = QString::fromUtf8(lvxfuzz::bytes(data, size));
    QString packId;
    QString path;
    if (splitPackLocation(text, packId, path)) {
        const QString place = packContentPath(QDir(packFolder), path);
        LVX_FUZZ_CHECK(place.isEmpty() || place == packFolder || place.startsWith(packFolder + QLatin1Char('/')));
    }

    ManifestDbMaker db(Version(u"5.50.0"));
    const auto group = lvxtest::makeLibGroup(lvxtest::GroupSpec().withId(QStringLiteral("g")).withUri(text));
    const auto first = lvxtest::addLibItem(group, lvxtest::commitSpec(QStringLiteral("release-v1.0.0")));
    const auto second = lvxtest::addLibItem(group, lvxtest::commitSpec(QStringLiteral("release-v2.0.0")));
    // The second version names the pack without a path of its own.
    second->setUri(QUrl(QStringLiteral("techpack:tp")));
    db.addGroup(group, 2);
    const ManifestGroupPtr stored = db.rawGroup(QStringLiteral("g"));
    if (!stored)
        return 0;
    QueryAPIErrorList errors;
    for (OperatingMode mode : {onlineMode, OperatingMode(3)}) {
        PackLocationResolver(db, packs.get(), mode, errors).resolve(stored);
        if (stored->uri().isLocalFile() && stored->uri() != QUrl(text))
            LVX_FUZZ_CHECK(insidePack(stored->uri()));
        for (const ManifestItemPtr &item : stored->items()) {
            if (item->uri().isLocalFile() && !item->packId().isEmpty())
                LVX_FUZZ_CHECK(insidePack(item->uri()));
        }
    }
    return 0;
}
