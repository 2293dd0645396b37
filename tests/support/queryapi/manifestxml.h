#pragma once

#include "support/queryapi/manifestbuilders.h"
#include "support/queryapi/manifestcorpus.h"

#include <QByteArray>
#include <QList>
#include <QString>

namespace lvxtest {

// One group of an item manifest with its versions, in the values of the
// group and item builders, so that a written manifest can be compared with
// groups built directly.
struct ManifestGroupXml
{
    GroupSpec group;
    QList<ItemSpec> versions;
};

// Item manifests as the parser reads them: every field of the builder values that
// the kind has, codes written as their words, version texts and attribute
// texts written only when not empty. Indented, one element per line.
QByteArray appManifestXml(const QList<ManifestGroupXml> &groups,
                          const QString &rootVersion = QStringLiteral("2.0"));
QByteArray boardManifestXml(const QList<ManifestGroupXml> &groups,
                            const QString &rootVersion = QStringLiteral("2.0"));
QByteArray middlewareManifestXml(const QList<ManifestGroupXml> &groups,
                                 const QString &rootVersion = QStringLiteral("2.0"));

// A dependencies manifest of the pairs: consecutive pairs of one depender
// (id, commit) share its version element, consecutive versions of one id
// share its depender element.
QByteArray dependenciesManifestXml(const QList<DependencyPair> &pairs);

// A middleware manifest of `groups` libraries of `versions` versions each
// (flow version 2, capabilities and tools versions set), for sizing runs.
QByteArray generatedMiddlewareManifestXml(int groups, int versions);

} // namespace lvxtest
