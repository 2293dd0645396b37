#pragma once

#include "queryapi/manifestdb/imanifestwriter.h"

#include <QByteArray>
#include <QString>

namespace varentek::lvx::lvxqueryapi {

// Writes a manifest database as six files: the application, board,
// middleware, dependencies and capabilities manifests and a super-manifest
// that lists them by relative name. The super-manifest names no SDK list,
// so a written set holds no SDK definitions. Each file is written whole or
// not at all.
class ManifestWriter : public IManifestWriter
{
public:
    // Plain mode writes no version sources; source mode writes each version's
    // `source` element, as the local content storage needs them back.
    enum Mode : int { PlainMode = 1, SourceMode = 3 };

    explicit ManifestWriter(int mode = PlainMode);
    ~ManifestWriter() override;

    void writeManifests(const std::shared_ptr<const ManifestDb> &db,
                        const CapabilityDefinitions &moreDefinitions, const QDir &directory,
                        QueryAPIErrorList &errors) override;

    int mode() const { return m_mode; }

    // Replaces `path` with `bytes` only once all of them are written; on
    // failure appends an ERROR naming the file and the cause.
    static void saveFile(const QString &path, const QByteArray &bytes, QueryAPIErrorList &errors);

    // The fixed super-manifest of every written set.
    static QByteArray superManifestText();

private:
    int m_mode;
};

} // namespace varentek::lvx::lvxqueryapi
