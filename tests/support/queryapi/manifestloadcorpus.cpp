/*
 * Writes a small, linked set of manifest files for tests that load a whole system. Helpers build
 * the group descriptions, the XML and JSON writers turn descriptions into bytes, and
 * writeSystemLoadCorpus joins them and saves the files into one folder. The super-manifest, SDK
 * list and SDK manifests are produced here, while the item and dependency manifests come from the
 * shared XML writers. The files refer to each other by relative name and to groups by id and
 * commit, so a renamed file, id or commit has to change in each place that uses it.
 */
#include "support/queryapi/manifestloadcorpus.h"

#include "support/queryapi/manifestxml.h"
#include "support/queryapi/toolsfolder.h"

#include "queryapi/manifests/capabilitiesmanifest.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace lvxtest {

using namespace varentek::lvx::lvxqueryapi;

namespace {

// Replaces the angle brackets, ampersand and double quote, which is enough for element text and
// for attributes in double quotes, the only quotes used here.
QString escaped(const QString &text)
{
    return text.toHtmlEscaped();
}

// The kind becomes part of the element names, as in app-manifest-list. An empty list still writes
// its opening and closing element.
void appendList(QString &xml, const QString &kind, const QList<SuperManifestEntrySpec> &entries)
{
    xml += QStringLiteral("  <%1-manifest-list>\n").arg(kind);
    for (const SuperManifestEntrySpec &entry : entries) {
        xml += QStringLiteral("    <%1-manifest").arg(kind);
        if (!entry.dependencyUrl.isEmpty())
            xml += QStringLiteral(" dependency-url=\"%1\"").arg(escaped(entry.dependencyUrl));
        if (!entry.capabilityUrl.isEmpty())
            xml += QStringLiteral(" capability-url=\"%1\"").arg(escaped(entry.capabilityUrl));
        // Both values go in with one call, so a percent sequence in the address, such as %20, is
        // not replaced by the kind.
        xml += QStringLiteral("><uri>%1</uri></%2-manifest>\n").arg(escaped(entry.uri), kind);
    }
    xml += QStringLiteral("  </%1-manifest-list>\n").arg(kind);
}

// Release, latest and branch versions: 2 to 4 of them.
QList<ItemSpec> versionsFor(int count)
{
    QList<ItemSpec> versions;
    const QList<QPair<QString, QString>> all{{QStringLiteral("release-v1.0.0"), QStringLiteral("1.0.0")},
                                             {QStringLiteral("latest-v1.x"), QStringLiteral("1.x")},
                                             {QStringLiteral("release-v1.1.0"), QStringLiteral("1.1.0")},
                                             {QStringLiteral("develop"), QStringLiteral("develop")}};
    // The count indexes the table directly, so it must not exceed its four entries. A count of 3
    // gives the two releases and the latest version, without the branch.
    for (int i = 0; i < count; ++i) {
        ItemSpec version;
        version.commit = all[i].first;
        version.num = all[i].second;
        // All versions share one tools range; a test case that needs another overwrites it after
        // the group is built.
        version.toolsMin = QStringLiteral("5.0");
        version.toolsMax = QStringLiteral("5.99");
        versions.append(version);
    }
    return versions;
}

// Derives name, address and description from the id, so groups with distinct ids differ in all of
// them: "app-1" is named "APP-1".
ManifestGroupXml groupXml(const QString &id, int versions)
{
    ManifestGroupXml group;
    group.group.id = id;
    group.group.name = id.toUpper();
    group.group.uri = SystemLoadCorpus::repoUri(id);
    group.group.description = QStringLiteral("About ") + id;
    group.versions = versionsFor(versions);
    return group;
}

} // namespace

QByteArray superManifestXml(const SuperManifestSpec &spec)
{
    QString xml = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<super-manifest version=\"2.0\"");
    // Without an SDK list the attribute is left out rather than written empty.
    if (!spec.sdkListUrl.isEmpty())
        xml += QStringLiteral(" sdk_list_url=\"%1\"").arg(escaped(spec.sdkListUrl));
    xml += QStringLiteral(">\n");
    appendList(xml, QStringLiteral("app"), spec.apps);
    appendList(xml, QStringLiteral("board"), spec.boards);
    appendList(xml, QStringLiteral("middleware"), spec.middleware);
    xml += QStringLiteral("</super-manifest>\n");
    // The bytes have to match the UTF-8 named in the XML declaration.
    return xml.toUtf8();
}

QByteArray sdkListXml(const QStringList &uris)
{
    QString xml = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<sdk-manifest-list version=\"1\">\n");
    for (const QString &uri : uris)
        xml += QStringLiteral("  <sdk-manifest><uri>%1</uri></sdk-manifest>\n").arg(escaped(uri));
    xml += QStringLiteral("</sdk-manifest-list>\n");
    return xml.toUtf8();
}

QByteArray sdkManifestJson(const QList<SdkKitSpec> &kits)
{
    QJsonArray sdks;
    for (const SdkKitSpec &kit : kits) {
        // Each kit gets a versions array with exactly one entry; two versions of a kit therefore
        // need two specs or two manifests.
        QJsonArray assets;
        for (const auto &[repo, commit] : kit.assets)
            assets.append(QJsonObject{{"reponame", repo}, {"commit", commit}});
        const QJsonObject version{{"version", kit.version}, {"description", "Kit version"}, {"assets", assets}};
        sdks.append(QJsonObject{{"id", kit.id},
                                {"name", kit.id.toUpper()},
                                {"description", "About " + kit.id},
                                {"versions", QJsonArray{version}}});
    }
    return QJsonDocument(QJsonObject{{"sdks", sdks}}).toJson();
}

void writeSystemLoadCorpus(const QString &folder)
{
    const QDir dir(folder);
    using Corpus = SystemLoadCorpus;

    QList<ManifestGroupXml> apps;
    // The version count cycles with the number: 1 gives 3 versions, 2 gives 4 and 3 gives 2, which
    // stays within the table of versionsFor.
    for (int n = 1; n <= Corpus::appGroups; ++n)
        apps.append(groupXml(Corpus::appId(n), 2 + n % 3));

    QList<ManifestGroupXml> boards;
    for (int n = 1; n <= Corpus::boardGroups; ++n) {
        ManifestGroupXml board = groupXml(Corpus::boardId(n), 2 + n % 3);
        // Each board provides the token and also carries its definition. As the definitions are
        // equal, those of the first board can serve for the capabilities file below.
        board.group.providedCapabilities = Corpus::capabilityToken();
        board.group.definitions = {{QStringLiteral("Radio"), Corpus::capabilityToken(), QStringLiteral("Connectivity"),
                                    QStringLiteral("Has a radio"), {QStringLiteral("board")}}};
        boards.append(board);
    }
    // The same commit twice: the parser keeps the first.
    boards[1].versions.append(boards[1].versions.first());

    QList<ManifestGroupXml> middleware;
    // Stops one short because the flow version 1 group, appended afterwards, completes the count:
    // seven numbered libraries and that one make eight.
    for (int n = 1; n <= Corpus::middlewareGroups - 1; ++n) {
        ManifestGroupXml library = groupXml(Corpus::middlewareId(n), 2 + n % 3);
        // Library 1 gets type code 1, libraries 2 and 3 get code 2, and the rest 0, which the XML
        // writer leaves out.
        library.group.libType = n == 1 ? 1 : (n <= 3 ? 2 : 0);
        middleware.append(library);
    }
    // Outside the supported tools range.
    middleware[3].versions[0].toolsMin = QStringLiteral("9.0");
    // Index 3 is "mw-4" and its version 0 is release-v1.0.0, the very version that the first
    // application depends on below. Its other versions keep the common range.
    middleware[3].versions[0].toolsMax = QStringLiteral("9.9");
    // Both versions have to change: one left at the default would keep the group from being
    // limited to flow version 1.
    ManifestGroupXml flow1 = groupXml(Corpus::flowVersion1OnlyId(), 2);
    for (ItemSpec &version : flow1.versions)
        version.flowVersions = {1};
    middleware.append(flow1);

    // This is the first entry of the versionsFor table, so each generated group has it and a pair
    // can name it for any of them.
    const QString release = QStringLiteral("release-v1.0.0");
    // Pairs of the same depender stand next to each other, because the XML writer merges only
    // neighbours into one depender element.
    const QList<DependencyPair> dependencies{
        {{Corpus::appId(1), release}, {Corpus::middlewareId(4), release}},
        {{Corpus::appId(1), release}, {Corpus::boardId(1), release}},
        {{Corpus::middlewareId(5), release}, {Corpus::middlewareId(1), release}},
        // Unknown depender, missing dependee, self pair.
        {{QStringLiteral("app-unknown"), release}, {Corpus::middlewareId(1), release}},
        {{Corpus::appId(2), release}, {QStringLiteral("mw-missing"), release}},
        {{Corpus::middlewareId(6), release}, {Corpus::middlewareId(6), release}},
        // The depender was left out for its flow version: not reported.
        {{Corpus::flowVersion1OnlyId(), release}, {Corpus::middlewareId(1), release}},
    };

    writeTextFile(dir.filePath("apps.xml"), appManifestXml(apps));
    writeTextFile(dir.filePath("boards.xml"), boardManifestXml(boards));
    writeTextFile(dir.filePath("middleware.xml"), middlewareManifestXml(middleware));
    writeTextFile(dir.filePath("dependencies.xml"), dependenciesManifestXml(dependencies));
    writeTextFile(dir.filePath("capabilities.json"), capabilitiesManifestToJson(boards.first().group.definitions));
    writeTextFile(dir.filePath("sdk-list.xml"), sdkListXml({QStringLiteral("sdk/kits-a.json"),
                                                            QStringLiteral("sdk/kits-b.json")}));
    // The repository names are the group ids, which repoUri also uses as the last part of each
    // address.
    const QList<QPair<QString, QString>> assets{{Corpus::middlewareId(1), release}, {Corpus::boardId(1), release}};
    writeTextFile(dir.filePath("sdk/kits-a.json"),
                  sdkManifestJson({{QStringLiteral("kit-one"), QStringLiteral("1.0"), assets},
                                   {QStringLiteral("kit-shared"), QStringLiteral("1.0"), assets}}));
    // The shared kit has version 1.0 in the first manifest and 2.0 here, so the two entries can be
    // told apart.
    writeTextFile(dir.filePath("sdk/kits-b.json"),
                  sdkManifestJson({{QStringLiteral("kit-two"), QStringLiteral("2.0"), assets},
                                   {QStringLiteral("kit-shared"), QStringLiteral("2.0"), assets}}));

    SuperManifestSpec super;
    super.sdkListUrl = QStringLiteral("sdk-list.xml");
    super.apps = {{QStringLiteral("apps.xml"), {}, {}}};
    // Only the boards entry names the dependency and capability files, though the dependencies
    // also cover applications and libraries.
    super.boards = {{QStringLiteral("boards.xml"), QStringLiteral("dependencies.xml"), QStringLiteral("capabilities.json")}};
    super.middleware = {{QStringLiteral("middleware.xml"), {}, {}}};
    writeTextFile(dir.filePath("super-manifest.xml"), superManifestXml(super));
}

} // namespace lvxtest
