#pragma once

namespace varentek::lvx::lvxqueryapi {

// Writes a manifest database back to disk as a complete manifest set. The
// environment hands out writers; the writing itself comes with the manifest
// loading.
class IManifestWriter
{
public:
    virtual ~IManifestWriter();
};

} // namespace varentek::lvx::lvxqueryapi
