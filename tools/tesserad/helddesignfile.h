#pragma once

#include "queryapi/outsidetree.h"
#include "tools/tesserad/designfilestamp.h"
#include "tools/tesserad/designmodel.h"
#include "tools/tesserad/result.h"

#include <QString>

#include <cstdint>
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
    // `note` receives lines for the server's log.
    explicit HeldDesignFile(QString path, std::function<void(const QString&)> note = {})
        : m_path(std::move(path)), m_note(std::move(note))
    {
    }

    const QString& path() const { return m_path; }

    // Where nothing stands at the design's name and a save that did not
    // finish left the design beside it, taken off its name: the design put
    // back (`from`: where it stood, quoted), or why it could not be, naming
    // what stands hidden. Both empty when nothing was missing.
    struct PutBack
    {
        QString from;
        QString refusal;
    };
    PutBack putBackWhatAKilledSaveLeft() const;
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
    // Empty while saving would keep every name of the file; otherwise a
    // sentence, naming the file, that says why it would not.
    QString refusalToReplace() const;
    // "<change>; it was not saved."
    static QString notSavedText(const QString& change);
    // Writes `model` whole and holds what was written. A held design is
    // replaced only while it is still the file held: the new file trades
    // places with it in one step and the one that came out is looked at,
    // so a change that lands after the last look is put back, never lost.
    // Where files cannot trade places, the held file is first taken off its
    // name and looked at, and the new one takes the name only where nothing
    // stands; the mode the design has at the last is kept either way.
    // A design not held yet is new and written where nothing stands.
    // Returns an empty text on success, otherwise what went wrong.
    // `beforeCommit` runs once the whole new content sits beside the design.
    QString write(const DesignModel& model, const std::function<void()>& beforeCommit = {});

private:
    Result<DesignModel> hold(const DesignFileReading& reading);
    Result<DesignModel> parse(const DesignFileReading& reading) const;
    // What became of the held file, judged by a reading of it at `now`.
    QString changeSince(const DesignFileReading& now) const;
    // refusalToReplace for a file of `names` names, named as the design.
    QString refusalForNames(std::uint64_t names) const;
    // Empty while the file `name` of `folder`, looked at there and never
    // through a link, is the held file with no other name, and the design's
    // path still reaches it; otherwise why it may not be replaced.
    QString refusalToReplaceIn(const varentek::lvx::lvxqueryapi::OutsideTree& folder, const QByteArray& name) const;
    // The new content, complete, under a hidden name beside `target`.
    struct Beside
    {
        varentek::lvx::lvxqueryapi::OutsideTree folder;
        QByteArray name;
        QByteArray aside;
    };
    std::optional<Beside> writeBeside(const QString& target, const QByteArray& text, QString* error) const;
    QString writeNew(const QByteArray& text, const std::function<void()>& beforeCommit);
    QString replaceHeld(const QByteArray& text, const std::function<void()>& beforeCommit);
    // For a file system that cannot trade two files: the design taken off
    // its name, looked at, and the new file given the name where nothing
    // stands; `written` is the new file.
    QString replaceAfterLastLook(const Beside& beside, const varentek::lvx::lvxqueryapi::TreeFile& written);
    // Gives the file `taken` of `folder` the name `name` again, where nothing
    // stands there: empty when it is back, else the clause that names where
    // the two files are.
    QString giveNameBack(const varentek::lvx::lvxqueryapi::OutsideTree& folder, const QByteArray& taken,
                         const QByteArray& name) const;
    void note(const QString& line) const;

    QString m_path;
    std::function<void(const QString&)> m_note;
    std::optional<DesignFileStamp> m_held;
};

} // namespace lvx::standin
