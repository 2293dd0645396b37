#pragma once

#include "queryapi/manifestdb/capabilitydefinition.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QString>

namespace varentek::lvx::lvxqueryapi {

class QueryAPIErrorList;

// The capabilities manifest: {"capabilities": [{name, token, category,
// description, types}, ...]}. Values are taken as they stand (no trimming);
// the first definition of a token wins. Readers never throw: each finding is
// appended to `errors` (duplicates dropped) and costs only its element.

// The definitions of the document, in file order; `fileName` names the file
// in every finding.
CapabilityDefinitions parseCapabilitiesManifest(const QByteArray &bytes, const QString &fileName,
                                                QueryAPIErrorList &errors);

// The definitions of one array whose path is `basePath`.
CapabilityDefinitions parseCapabilityDefinitions(const QJsonArray &array, const QString &fileName,
                                                 const QString &basePath,
                                                 QueryAPIErrorList &errors);

// One definition, or the empty record when a check failed.
CapabilityDefinition parseCapabilityDefinition(const QJsonObject &object, const QString &fileName,
                                               const QString &path, QueryAPIErrorList &errors);

QJsonObject capabilityDefinitionToJson(const CapabilityDefinition &definition);
// The objects ordered by token (case-sensitive, stable).
QJsonArray capabilityDefinitionsToJson(const CapabilityDefinitions &definitions);
// The document as indented JSON.
QByteArray capabilitiesManifestToJson(const CapabilityDefinitions &definitions);

} // namespace varentek::lvx::lvxqueryapi
