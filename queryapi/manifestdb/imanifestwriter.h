#pragma once

#include "queryapi/manifestdb/capabilitydefinition.h"

#include <memory>

class QDir;

namespace varentek::lvx::lvxqueryapi {

class ManifestDb;
class QueryAPIErrorList;

// Writes a manifest database back to disk as a complete manifest set. The
// environment hands out writers; the writing itself comes with the manifest
// loading.
class IManifestWriter
{
public:
    virtual ~IManifestWriter();

    // Writes the set into `directory`, the database's capability definitions
    // first and then `moreDefinitions` (first token wins). A file that cannot
    // be written adds an ERROR and the next one is still written; nothing is
    // deleted.
    virtual void writeManifests(const std::shared_ptr<const ManifestDb> &db,
                                const CapabilityDefinitions &moreDefinitions,
                                const QDir &directory, QueryAPIErrorList &errors)
        = 0;
};

} // namespace varentek::lvx::lvxqueryapi
