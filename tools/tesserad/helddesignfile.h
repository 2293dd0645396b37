#pragma once

#include "tools/tesserad/designfilestamp.h"
#include "tools/tesserad/designmodel.h"
#include "tools/tesserad/result.h"

#include <QString>

#include <functional>
#include <optional>

namespace lvx::standin {

// The design file that a server holds, read and written only through here.
// Each read and each write stamps the file, so that whatever happened to it
// on disk since (an edit, a checkout, the file replaced or deleted, a link
// re-pointed) is seen before the server trusts its copy or writes over it.
class HeldDesignFile
{
public:
    explicit HeldDesignFile(QString path) : m_path(std::move(path)) {}

    const QString& path() const { return m_path; }

    // Reads the design now and holds what was read. When it cannot be read,
    // nothing is held, so that any file found there later counts as changed.
    Result<DesignModel> read();
    // The design as the file holds it now, leaving what is held alone.
    Result<DesignModel> readWithoutHolding() const;
    // The design as the file holds it now, read and held anew, when the file
    // is not the one held; none when it is.
    std::optional<Result<DesignModel>> readIfChanged();
    // Empty while the file holds the bytes last read or written; otherwise
    // a sentence, naming the file, that says what became of it.
    QString changeOnDisk() const;
    // Writes `model` whole (a temporary file renamed over the design) and
    // holds what was written. Returns an empty text on success, otherwise
    // what went wrong. `beforeCommit` as design_xml::writeFile.
    QString write(const DesignModel& model, const std::function<void()>& beforeCommit = {});

private:
    Result<DesignModel> hold(const DesignFileReading& reading);
    Result<DesignModel> parse(const DesignFileReading& reading) const;

    QString m_path;
    std::optional<DesignFileStamp> m_held;
};

} // namespace lvx::standin
