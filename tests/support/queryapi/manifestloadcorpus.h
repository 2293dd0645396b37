#pragma once

#include "support/queryapi/manifestcorpus.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

namespace lvxtest {

// One entry of a super-manifest list; URLs as written, empty ones left out.
struct SuperManifestEntrySpec
{
    QString uri;
    QString dependencyUrl;
    QString capabilityUrl;
};

struct SuperManifestSpec
{
    QList<SuperManifestEntrySpec> apps;
    QList<SuperManifestEntrySpec> boards;
    QList<SuperManifestEntrySpec> middleware;
    QString sdkListUrl;
};

QByteArray superManifestXml(const SuperManifestSpec &spec);
QByteArray sdkListXml(const QStringList &uris);

// One kit of an SDK manifest with one version of the given assets.
struct SdkKitSpec
{
    QString id;
    QString version = QStringLiteral("1.0");
    QList<QPair<QString, QString>> assets; // repository name, commit
};
QByteArray sdkManifestJson(const QList<SdkKitSpec> &kits);

// The system content of the manifest-load tests, written into a folder by
// writeSystemLoadCorpus: "super-manifest.xml" names an SDK list of two SDK
// manifests that share a kit id, then applications (3 groups), boards (5,
// with "capabilities.json" and "dependencies.xml") and middleware (8: one
// device_data and two device_support libraries), each group with 2 to 4
// versions (release, latest, branch). Among them: a middleware group that
// supports flow version 1 only, a version with an incompatible tools range,
// a board that lists one commit twice. The dependencies hold an unknown
// depender, a missing dependee and a self pair beside good pairs.
struct SystemLoadCorpus
{
    static constexpr int appGroups = 3;
    static constexpr int boardGroups = 5;
    static constexpr int middlewareGroups = 8;
    // Ids of the notable groups.
    static QString flowVersion1OnlyId() { return QStringLiteral("mw-flow1"); }
    static QString boardId(int n) { return QStringLiteral("board-%1").arg(n); }
    static QString middlewareId(int n) { return QStringLiteral("mw-%1").arg(n); }
    static QString appId(int n) { return QStringLiteral("app-%1").arg(n); }
    static QString capabilityToken() { return QStringLiteral("cap_radio"); }
    // The repository URI of a group id.
    static QString repoUri(const QString &id) { return QStringLiteral("https://example.com/repos/%1.git").arg(id); }
};
void writeSystemLoadCorpus(const QString &folder);

} // namespace lvxtest
