#pragma once

#include "queryapi/outsidetree.h"
#include "queryapi/writetree.h"

#include <QByteArray>
#include <QString>

#include <optional>

namespace varentek::lvx::lvxqueryapi {

// A change to one of a board's own files (bsp.mk, props.json) made from
// what the model read earlier. The board folder stays locked from the moment
// the file is read again until it is replaced, so that two of our writers
// never interleave; an edit saved by another program meanwhile is in
// `current`, for the writer to build on or to refuse to overwrite.
class BoardFileUpdate
{
public:
    // Opens the board folder `folder` through its application's tree, locks
    // it and reads `fileName` whole, refused past `readCap` (its reader's
    // cap). `failure()` says why when any of it did not work.
    static BoardFileUpdate begin(const QString &folder, const QString &fileName, qint64 readCap);

    bool ok() const { return m_failure.isEmpty(); }
    // Whether the board folder could be opened at all.
    bool opened() const { return m_board.isOpen(); }
    const QString &failure() const { return m_failure; }
    const QString &path() const { return m_path; }
    // What the file holds now; nothing when there is no file.
    const std::optional<QByteArray> &current() const { return m_current; }

    // Why `bytes` may not replace the file: more than `readCap`, what its
    // reader takes. Empty when they fit.
    QString capRefusal(const QByteArray &bytes, qint64 readCap) const;
    // Replaces the file by `bytes` whole; a failure keeps the old one.
    TreeResult replace(const QByteArray &bytes) const;

private:
    WriteTree m_board;
    TreeFile m_lock;
    QByteArray m_name;
    QString m_path;
    std::optional<QByteArray> m_current;
    QString m_failure;
};

// "<path> was changed outside since it was read ...; the change was not
// written." with `detail` saying how.
QString boardFileEditedOutsideText(const QString &path, const QString &detail);

} // namespace varentek::lvx::lvxqueryapi
