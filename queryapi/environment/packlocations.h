#pragma once

#include "queryapi/environment/loadflags.h"

#include <QDir>
#include <QString>

#include <memory>

namespace varentek::lvx::lvxqueryapi {

class ILumivexPackDb;
class ManifestDbMaker;
class ManifestGroup;
class QueryAPIErrorList;

// Splits a location "techpack:<id>/<path>": `packId` gets the text up to the
// first '/', `path` the rest from that '/' on. Without a '/' the whole rest
// is the id and `path` keeps what the caller had in it. False, with nothing
// changed, for a text without the (case-sensitive) prefix.
bool splitPackLocation(const QString &text, QString &packId, QString &path);

// The absolute, cleaned path of `path` inside `packDir`; empty when the path
// leaves the pack's folder once cleaned, for a manifest only describes its
// own pack.
QString packContentPath(const QDir &packDir, const QString &path);

// Points the manifest groups and items that live in a pack at the installed
// pack's folder, marks content of packs that are not installed, and removes
// what names a missing place in an installed pack (a WARNING each).
class PackLocationResolver
{
public:
    // `packDb` may be null: then no pack is installed. Everything here must
    // outlive the resolver.
    PackLocationResolver(ManifestDbMaker &db, const ILumivexPackDb *packDb, OperatingMode mode,
                         QueryAPIErrorList &errors);

    void resolve(const std::shared_ptr<ManifestGroup> &group);

private:
    ManifestDbMaker &m_db;
    const ILumivexPackDb *m_packDb;
    OperatingMode m_mode;
    QueryAPIErrorList &m_errors;
};

// Removes the group's items that point at local files, and the group itself
// once it holds no item.
void dropLocalFileItems(ManifestDbMaker &db, const std::shared_ptr<ManifestGroup> &group);

} // namespace varentek::lvx::lvxqueryapi
