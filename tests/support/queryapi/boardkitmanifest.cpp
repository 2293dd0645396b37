/*
 * Builds board kit data for tests and turns it into a manifest database. Boards start as plain
 * specs: one helper derives a group's values from its name, another makes a version, and the
 * fixture and the generator combine them into board lists. A list then becomes groups with their
 * items, added to a new database in list order. Calls share no state, so a test can change its
 * list or database without touching another's.
 */
#include "support/queryapi/boardkitmanifest.h"

#include "queryapi/manifestdb/manifestdbmaker.h"
#include "queryapi/manifestdb/sdkdefinitions.h"
#include "queryapi/queryapierror.h"
#include "queryapi/version.h"

#include <stdexcept>

using namespace varentek::lvx::lvxqueryapi;

namespace lvxtest {

ItemSpec kitVersion(const QString &commit, int sourceKind, QList<qint32> flowVersions,
                    const QString &capabilities)
{
    ItemSpec spec = commitSpec(commit, std::move(flowVersions));
    // The commit doubles as the version number, so one string such as "release-v1.2.0" fills both.
    spec.num = commit;
    spec.providedPerVersion = capabilities;
    spec.source.kind = sourceKind;
    return spec;
}

GroupSpec kitGroup(const QString &id, const QString &name, const QString &category)
{
    // The texts made from the name are defaults: a caller chains further with... calls to replace
    // them, as KIT_ALPHA does for its summary and its empty documentation URL.
    return GroupSpec()
        .withId(id)
        .withName(name)
        .withUri(QStringLiteral("https://example.com/repos/%1.git").arg(name))
        .withCategory(category)
        .withDescription(QStringLiteral("%1 board").arg(name))
        .withSummary(QStringLiteral("%1 summary").arg(name))
        .withDocumentationUrl(QString());
}

namespace {

SdkGroupPtr kitSdkGroup(const QString &id, const QString &name, const QStringList &versions)
{
    QList<SdkItemPtr> items;
    // Each item carries the group's id and differs from the others only in its version.
    for (const QString &version : versions)
        items.append(std::make_shared<SdkItem>(id, Version(version), QString(), QList<ItemKeyPtr>(),
                                               0, SdkOrigin{}));
    return std::make_shared<SdkGroup>(id, name, QString(), items);
}

} // namespace

std::shared_ptr<ManifestDbMaker> makeKitDb(const QList<KitBoard> &boards, bool withSdks,
                                           const QString &toolsVersion)
{
    auto db = std::make_shared<ManifestDbMaker>(Version(toolsVersion));
    for (const KitBoard &board : boards) {
        const auto group = makeBspGroup(board.group);
        for (const ItemSpec &version : board.versions)
            addBspItem(group, version);
        group->setAvailability(board.availability);
        const QueryAPIErrorList errors = db->addGroup(group, 2);
        // An error while adding a board ends the build with the group's id, so that a test does
        // not go on with a partly filled database.
        if (!errors.isEmpty())
            throw std::runtime_error("board kit fixture: group " + board.group.id.toStdString()
                                     + " was not added cleanly");
    }
    if (withSdks) {
        QueryAPIErrorList errors;
        db->addSdkGroups({kitSdkGroup(QStringLiteral("sdk-one"), QStringLiteral("SDK One"),
                                      {QStringLiteral("1.0.0"), QStringLiteral("1.1.0")}),
                          kitSdkGroup(QStringLiteral("sdk-two"), QStringLiteral("SDK Two"),
                                      {QStringLiteral("2.0.0")})},
                         errors);
    }
    return db;
}

QList<KitBoard> boardKitFixture()
{
    const QString evaluation = QStringLiteral("Evaluation Kits");
    const QString prototyping = QStringLiteral("Prototyping Kits");
    KitBoard alpha{kitGroup("kit-alpha", "KIT_ALPHA", evaluation)
                       .withChips({"MCU-A", "RADIO-A"})
                       .withSummary("Low-power sensing node")
                       .withDocumentationUrl("https://example.com/docs/alpha"),
                   {kitVersion("release-v1.0.0"), kitVersion("release-v1.2.0"),
                    kitVersion("latest-v1.X")}};
    // Both chips have the same name, and the older 1.5.0 comes after 2.0.0, with source kind 2.
    KitBoard beta{kitGroup("kit-beta", "KIT_BETA", evaluation).withChips({"SOC-B", "SOC-B"}),
                  {kitVersion("release-v2.0.0"), kitVersion("release-v1.5.0", 2)}};
    KitBoard gamma{kitGroup("kit-gamma", "KIT_GAMMA", prototyping).withChips({"MCU-G", ""}),
                   {kitVersion("main"), kitVersion("latest-v1.X", 0, {1, 2})}};
    // Only the capability differs from the default here; KIT_FLOWONE is the reverse, with the
    // default capability and flow 1.
    KitBoard oldGen{kitGroup("kit-old", "KIT_OLDGEN", prototyping),
                    {kitVersion("release-v1.0.0", 0, {2}, "bsp_gen3")}};
    KitBoard flowOne{kitGroup("kit-flow1", "KIT_FLOWONE", prototyping),
                     {kitVersion("release-v1.0.0", 0, {1})}};
    // The category is empty, as for KIT_EPSILON, and so is the first chip; the trailing 1 is the
    // availability, which the boards above leave at 0.
    KitBoard delta{kitGroup("kit-delta", "KIT_DELTA", QString()).withChips({"", "RADIO-D"}),
                   {kitVersion("release-v1.0.0")},
                   1};
    KitBoard epsilon{kitGroup("kit-epsilon", "KIT_EPSILON", QString()), {kitVersion("release-v1.0.0")}, 2};
    return {alpha, beta, gamma, oldGen, flowOne, delta, epsilon};
}

QList<KitBoard> generatedKitBoards(int count)
{
    QList<KitBoard> boards;
    boards.reserve(count);
    for (int i = 0; i < count; ++i) {
        // Padding to five digits keeps names in number order when sorted as text, up to 99999:
        // board 12 is KIT_00012, while its id is kit-12.
        const QString name = QStringLiteral("KIT_%1").arg(i, 5, 10, QLatin1Char('0'));
        // Remainders spread the values: board 12 gets Category 2, MCU-5 and RADIO-2, and a pair of
        // chips comes back after 35 boards.
        boards.append({kitGroup(QStringLiteral("kit-%1").arg(i), name,
                                QStringLiteral("Category %1").arg(i % 10))
                           .withChips({QStringLiteral("MCU-%1").arg(i % 7),
                                       QStringLiteral("RADIO-%1").arg(i % 5)}),
                       {kitVersion("release-v1.0.0"), kitVersion("release-v1.1.0", 2),
                        kitVersion("latest-v1.X")}});
    }
    return boards;
}

} // namespace lvxtest
