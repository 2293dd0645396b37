#pragma once

#include "support/queryapi/manifestbuilders.h"

#include <QList>
#include <QString>

#include <memory>

namespace varentek::lvx::lvxqueryapi {
class ManifestDbMaker;
}

namespace lvxtest {

// One board of a kit manifest: the group's values, its versions and the
// availability of the pack that brings it.
struct KitBoard
{
    GroupSpec group;
    QList<ItemSpec> versions;
    int availability = 0;
};

// A version of a board kit: a generation-4 board for flow 2 unless changed.
ItemSpec kitVersion(const QString &commit, int sourceKind = 0, QList<qint32> flowVersions = {2},
                    const QString &capabilities = QStringLiteral("bsp_gen4"));

// A board with the given id, name (also the repository name) and category.
GroupSpec kitGroup(const QString &id, const QString &name, const QString &category);

// The real manifest database of the boards (added in order) and, when asked,
// two SDK groups ("sdk-one" with 1.0.0 and 1.1.0, "sdk-two" with 2.0.0).
std::shared_ptr<varentek::lvx::lvxqueryapi::ManifestDbMaker> makeKitDb(
    const QList<KitBoard> &boards, bool withSdks = false,
    const QString &toolsVersion = QStringLiteral("3.0.0"));

// The board selection's fixture: categories "Evaluation Kits" and
// "Prototyping Kits" and one board without a category; boards with equal
// chips, different chips and no radio; release, latest and unversioned tags
// of source kinds 0 and 2; a generation-3 and a flow-1 board that a default
// selection refuses; availability 1 and 2; documentation URLs and summaries.
QList<KitBoard> boardKitFixture();

// `count` boards over ten categories, three versions each, for benchmarks.
QList<KitBoard> generatedKitBoards(int count);

} // namespace lvxtest
