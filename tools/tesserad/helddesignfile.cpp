#include "tools/tesserad/helddesignfile.h"

#include "queryapi/outsidetree.h"
#include "queryapi/wholefileread.h"
#include "server_client/designsavenames.h"
#include "tools/tesserad/designxml.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>

#include <sys/stat.h>

namespace lvx::standin {
namespace {

namespace queryapi = varentek::lvx::lvxqueryapi;
namespace client = ::norda::config_hw::client;

// The hidden name beside the design where a save writes its new content;
// the next save clears it.
QByteArray asideNameFor(const QByteArray& name)
{
    return QByteArray::fromStdString(client::designAsideName(name.toStdString()));
}

// The start of the hidden names beside the design where a save puts the
// design while it is off its name. Never cleared by a later save: a save
// killed while the design is off its name leaves it the only copy, which
// the next open puts back.
QByteArray takenOffStemFor(const QByteArray& name)
{
    return QByteArray::fromStdString(client::designTakenOffStem(name.toStdString()));
}

// A hidden name beside the design where nothing stands, for the design
// taken off its name during a save; empty when every name tried stands.
QByteArray unusedNameBeside(const queryapi::OutsideTree& folder, const QByteArray& name)
{
    const QByteArray stem = takenOffStemFor(name);
    for (int attempt = 0; attempt < 16; ++attempt) {
        QByteArray candidate = stem + QByteArray::number(QRandomGenerator::system()->generate64(), 36);
        if (folder.status(candidate).type == queryapi::TreeEntryType::Missing)
            return candidate;
    }
    return {};
}

// The files that saves left beside the design `name` while it was off its
// name, in the order of their names.
QList<QByteArray> takenOffFilesIn(const queryapi::OutsideTree& folder, const QByteArray& name)
{
    QList<QByteArray> found;
    for (const queryapi::TreeEntry& entry : folder.list({})) {
        if (entry.type == queryapi::TreeEntryType::File
            && client::isDesignTakenOffName(entry.name.toStdString(), name.toStdString()))
            found.append(entry.name);
    }
    return found;
}

// Whether the file `name` of `folder` holds exactly `bytes`.
bool holdsExactly(const queryapi::OutsideTree& folder, const QByteArray& name, const QByteArray& bytes)
{
    QByteArray held;
    return folder.readWhole(name, queryapi::readcaps::designDocument, held).ok() && held == bytes;
}

// Gives the new file `mode`, the one the replaced design had at the last:
// a change of mode made while the save waited stays with the design.
void keepMode(mode_t mode, const queryapi::TreeFile& written)
{
    struct stat status {};
    if (written.isOpen() && ::fstat(written.descriptor(), &status) == 0 && (status.st_mode & 07777) != mode)
        ::fchmod(written.descriptor(), mode);
}

} // namespace

Result<DesignModel> HeldDesignFile::read()
{
    return hold(DesignFileStamp::takeNow(m_path));
}

std::optional<Result<DesignModel>> HeldDesignFile::readIfChanged()
{
    const DesignFileReading reading = DesignFileStamp::takeNow(m_path);
    if (reading.outcome == DesignFileReading::Outcome::Read && reading.stamp == m_held)
        return std::nullopt;
    return hold(reading);
}

Result<DesignModel> HeldDesignFile::readWithoutHolding() const
{
    return parse(DesignFileStamp::takeNow(m_path));
}

Result<DesignModel> HeldDesignFile::hold(const DesignFileReading& reading)
{
    m_held.reset();
    Result<DesignModel> design = parse(reading);
    if (design.ok()) {
        m_held = reading.stamp;
        if (const QString refusal = refusalToReplace(); !refusal.isEmpty())
            note(QStringLiteral("Saves will be refused: %1").arg(refusal));
    }
    return design;
}

Result<DesignModel> HeldDesignFile::parse(const DesignFileReading& reading) const
{
    if (reading.outcome != DesignFileReading::Outcome::Read)
        return Result<DesignModel>::failure(design_xml::unreadableText(m_path, reading.cause));
    return design_xml::parseFile(m_path, reading.bytes);
}

QString HeldDesignFile::changeOnDisk() const
{
    return changeSince(DesignFileStamp::takeNow(m_path));
}

QString HeldDesignFile::changeSince(const DesignFileReading& now) const
{
    if (now.outcome == DesignFileReading::Outcome::Missing)
        return QStringLiteral("'%1' was deleted since it was read").arg(m_path);
    if (now.outcome != DesignFileReading::Outcome::Read || !m_held || !now.stamp.sameBytesAs(*m_held))
        return QStringLiteral("'%1' changed on disk since it was read").arg(m_path);
    return {};
}

QString HeldDesignFile::refusalToReplace() const
{
    return refusalForNames(DesignFileStamp::nameCountOf(m_path));
}

QString HeldDesignFile::refusalForNames(std::uint64_t names) const
{
    // A save puts a new file in place of the old: the file's other names
    // would keep the old content, and the two would part silently.
    if (names <= 1)
        return {};
    return QStringLiteral("'%1' is one of %2 names (hard links) of one file; saving would give this name a new file "
                          "and leave the others with the old content")
        .arg(m_path, QString::number(names));
}

QString HeldDesignFile::notSavedText(const QString& change)
{
    return QStringLiteral("%1; it was not saved.").arg(change);
}

QString HeldDesignFile::write(const DesignModel& model, const std::function<void()>& beforeCommit)
{
    const QByteArray text = design_xml::serialize(model);
    // Never a file its own reader refuses: the old one stays.
    if (const QString refusal = design_xml::refusalByReader(text); !refusal.isEmpty())
        return design_xml::tooLargeToSaveText(m_path, refusal);
    const QString error = m_held ? replaceHeld(text, beforeCommit) : writeNew(text, beforeCommit);
    if (!error.isEmpty())
        return error;
    // Stamped with what was written: should another file take the path
    // before the look at its status, the hash still tells them apart.
    m_held = DesignFileStamp::of(m_path, text);
    return {};
}

std::optional<HeldDesignFile::Beside> HeldDesignFile::writeBeside(const QString& target, const QByteArray& text,
                                                                 QString* error) const
{
    queryapi::TreeResult opened;
    Beside beside{queryapi::OutsideTree::open(QFileInfo(target).absolutePath(), &opened),
                  QFile::encodeName(QFileInfo(target).fileName()), {}};
    if (!beside.folder.isOpen()) {
        *error = design_xml::unwritableText(m_path, opened.describe());
        return std::nullopt;
    }
    beside.aside = asideNameFor(beside.name);
    if (beside.folder.status(beside.aside).type != queryapi::TreeEntryType::Missing) {
        // While a design taken off its name stands beside it, the new
        // content a killed save left may be the newest copy: it stays.
        if (const QList<QByteArray> takenOff = takenOffFilesIn(beside.folder, beside.name); !takenOff.isEmpty()) {
            *error = design_xml::unwritableText(
                m_path, QStringLiteral("a save that did not finish left '%1' and '%2' beside it; keep what is "
                                       "needed of them and remove them first")
                            .arg(beside.folder.pathOf(beside.aside), beside.folder.pathOf(takenOff.first())));
            return std::nullopt;
        }
        if (const queryapi::TreeResult cleared = beside.folder.remove(beside.aside); !cleared.ok()) {
            *error = design_xml::unwritableText(m_path, cleared.describe());
            return std::nullopt;
        }
        note(QStringLiteral("Removed '%1', left by a save that did not finish").arg(beside.folder.pathOf(beside.aside)));
    }
    queryapi::TreeWriteOptions options;
    // A design written anew keeps the mode of the one it replaces.
    if (const queryapi::TreeEntryStatus standing = beside.folder.status(beside.name);
        standing.type == queryapi::TreeEntryType::File)
        options.mode = standing.mode;
    // Where nothing stands, the layer puts the complete file in place in
    // one step: a kill while writing leaves nothing behind.
    if (const queryapi::TreeResult written = beside.folder.writeWhole(beside.aside, text, options); !written.ok()) {
        *error = design_xml::unwritableText(m_path, written.describe());
        return std::nullopt;
    }
    return beside;
}

QString HeldDesignFile::writeNew(const QByteArray& text, const std::function<void()>& beforeCommit)
{
    QString error;
    const std::optional<Beside> beside = writeBeside(m_path, text, &error);
    if (!beside)
        return error;
    if (beforeCommit)
        beforeCommit();
    // Whatever came to stand at the name meanwhile is another's, and stays.
    if (const queryapi::TreeResult placed =
            beside->folder.rename(beside->aside, beside->name, queryapi::TreeRenameMode::NoReplace);
        !placed.ok()) {
        beside->folder.remove(beside->aside);
        return design_xml::unwritableText(m_path, placed.describe());
    }
    beside->folder.syncFolder();
    return {};
}

QString HeldDesignFile::replaceHeld(const QByteArray& text, const std::function<void()>& beforeCommit)
{
    if (const QString refusal = refusalToReplace(); !refusal.isEmpty())
        return notSavedText(refusal);
    // The file the path leads to is replaced, as a write through its links would.
    const QString target = QFileInfo(m_path).canonicalFilePath();
    if (target.isEmpty())
        return notSavedText(changeOnDisk());
    QString error;
    const std::optional<Beside> beside = writeBeside(target, text, &error);
    if (!beside)
        return error;
    const queryapi::OutsideTree& folder = beside->folder;
    // The new file itself, whatever name it comes to have.
    const queryapi::TreeFile written = folder.openForReading(beside->aside);
    if (beforeCommit)
        beforeCommit();

    const auto exchange = [&] {
        return folder.rename(beside->aside, beside->name, queryapi::TreeRenameMode::Exchange);
    };
    const queryapi::TreeResult exchanged = exchange();
    if (!exchanged.ok() && exchanged.error == EINVAL)
        return replaceAfterLastLook(*beside, written);
    if (!exchanged.ok()) {
        folder.remove(beside->aside);
        return design_xml::unwritableText(m_path, exchanged.describe());
    }

    // What came out now stands at the aside name: the held file, with no
    // name but this one, or something that took its place since the last
    // look. It is looked at through the folder, where the exchange was
    // made: a link that took the design's place is not followed.
    const QString outgoing = folder.pathOf(beside->aside);
    QString refusal = refusalToReplaceIn(folder, beside->aside);
    if (refusal.isEmpty()) {
        if (const queryapi::TreeEntryStatus cameOut = folder.status(beside->aside);
            cameOut.type == queryapi::TreeEntryType::File)
            keepMode(cameOut.mode, written);
        folder.remove(beside->aside);
        folder.syncFolder();
        return {};
    }
    if (const queryapi::TreeResult back = exchange(); !back.ok()) {
        return notSavedText(
            QStringLiteral("%1; what was found there stays as '%2' (%3)").arg(refusal, outgoing, back.describe()));
    }
    // Only this save's content goes: a write that landed in between stays.
    if (holdsExactly(folder, beside->aside, text))
        folder.remove(beside->aside);
    else
        note(QStringLiteral("Kept '%1': it is not what this save wrote").arg(outgoing));
    folder.syncFolder();
    note(QStringLiteral("Save put back: %1").arg(refusal));
    return notSavedText(refusal);
}

HeldDesignFile::PutBack HeldDesignFile::putBackWhatAKilledSaveLeft() const
{
    const QFileInfo design(m_path);
    queryapi::TreeResult opened;
    const queryapi::OutsideTree folder = queryapi::OutsideTree::open(design.absolutePath(), &opened);
    const QByteArray name = QFile::encodeName(design.fileName());
    if (!folder.isOpen() || folder.status(name).type != queryapi::TreeEntryType::Missing)
        return {};
    const QList<QByteArray> takenOff = takenOffFilesIn(folder, name);
    if (takenOff.isEmpty())
        return {};
    QStringList paths;
    for (const QByteArray& taken : takenOff)
        paths.append(QStringLiteral("'%1'").arg(folder.pathOf(taken)));
    if (takenOff.size() > 1) {
        return {{},
                QStringLiteral("The design file \"%1\" is missing, and saves that did not finish left copies of it "
                               "as %2: rename the one to keep to \"%1\".")
                    .arg(m_path, paths.join(", "))};
    }
    if (const QString stranded = giveNameBack(folder, takenOff.first(), name); !stranded.isEmpty()) {
        return {{},
                QStringLiteral("The design file \"%1\" is missing, and a save that did not finish left it as %2; "
                               "it could not be put back%3.")
                    .arg(m_path, paths.first(), stranded)};
    }
    note(QStringLiteral("Put back %1 at its name: a save that did not finish had left it as %2")
             .arg(m_path, paths.first()));
    return {paths.first(), {}};
}

QString HeldDesignFile::refusalToReplaceIn(const queryapi::OutsideTree& folder, const QByteArray& name) const
{
    const DesignFileReading found = DesignFileStamp::takeNowIn(folder, name);
    if (QString refusal = changeSince(found); !refusal.isEmpty())
        return refusal;
    if (QString refusal = refusalForNames(found.names); !refusal.isEmpty())
        return refusal;
    // The design's path reaches this folder while it reaches the very file
    // found there; a folder renamed or replaced meanwhile took the held
    // design away from the path, as a rename of the file would.
    if (DesignFileStamp::of(folder.pathOf(name), found.bytes) == found.stamp)
        return {};
    const QString change = changeOnDisk();
    return change.isEmpty() ? QStringLiteral("'%1' changed on disk since it was read").arg(m_path) : change;
}

QString HeldDesignFile::replaceAfterLastLook(const Beside& beside, const queryapi::TreeFile& written)
{
    const queryapi::OutsideTree& folder = beside.folder;
    note(QStringLiteral("%1 cannot trade two files in one step; the design is taken off its name and looked at "
                        "before the new one takes the name")
             .arg(folder.rootPath()));
    // Whatever stands at the name comes off in one step, the held file or a
    // write that landed since the last look; a write after it makes a new
    // file there, which the new design never replaces.
    const QByteArray taken = unusedNameBeside(folder, beside.name);
    if (taken.isEmpty()) {
        folder.remove(beside.aside);
        return design_xml::unwritableText(m_path, QStringLiteral("no free hidden name beside it"));
    }
    if (const queryapi::TreeResult off = folder.rename(beside.name, taken, queryapi::TreeRenameMode::Replace);
        !off.ok()) {
        folder.remove(beside.aside);
        const QString change = off.error == ENOENT ? changeOnDisk() : QString();
        return change.isEmpty() ? design_xml::unwritableText(m_path, off.describe()) : notSavedText(change);
    }
    if (const QString refusal = refusalToReplaceIn(folder, taken); !refusal.isEmpty()) {
        folder.remove(beside.aside);
        note(QStringLiteral("Save put back: %1").arg(refusal));
        return notSavedText(refusal + giveNameBack(folder, taken, beside.name));
    }
    if (const queryapi::TreeEntryStatus cameOff = folder.status(taken); cameOff.type == queryapi::TreeEntryType::File)
        keepMode(cameOff.mode, written);
    const queryapi::TreeResult placed = folder.rename(beside.aside, beside.name, queryapi::TreeRenameMode::NoReplace);
    if (placed.ok()) {
        folder.remove(taken);
        folder.syncFolder();
        return {};
    }
    if (placed.error == EEXIST) {
        folder.remove(beside.aside);
        return notSavedText(QStringLiteral("'%1' changed on disk since it was read").arg(m_path)
                            + giveNameBack(folder, taken, beside.name));
    }
    // A file system that can make no name only where nothing stands (no
    // rename flags, no links): the design goes back and is replaced after
    // the look, the best it allows.
    if (const QString stranded = giveNameBack(folder, taken, beside.name); !stranded.isEmpty()) {
        folder.remove(beside.aside);
        return design_xml::unwritableText(m_path, placed.describe()) + stranded;
    }
    note(QStringLiteral("%1 cannot give a file a name only where nothing stands (%2); the design is replaced after "
                        "a last look")
             .arg(folder.rootPath(), placed.describe()));
    if (const queryapi::TreeResult renamed =
            folder.rename(beside.aside, beside.name, queryapi::TreeRenameMode::Replace);
        !renamed.ok()) {
        folder.remove(beside.aside);
        return design_xml::unwritableText(m_path, renamed.describe());
    }
    folder.syncFolder();
    return {};
}

QString HeldDesignFile::giveNameBack(const queryapi::OutsideTree& folder, const QByteArray& taken,
                                     const QByteArray& name) const
{
    queryapi::TreeResult back = folder.rename(taken, name, queryapi::TreeRenameMode::NoReplace);
    // Where nothing can be named only where nothing stands, a plain rename
    // while the name is free.
    if (!back.ok() && back.error != EEXIST && folder.status(name).type == queryapi::TreeEntryType::Missing)
        back = folder.rename(taken, name, queryapi::TreeRenameMode::Replace);
    folder.syncFolder();
    if (back.ok())
        return {};
    note(QStringLiteral("Kept '%1': it could not be put back (%2)").arg(folder.pathOf(taken), back.describe()));
    if (back.error == EEXIST)
        return QStringLiteral("; the file found there stays as '%1', and another now stands at '%2'")
            .arg(folder.pathOf(taken), folder.pathOf(name));
    return QStringLiteral("; the file found there stays as '%1', as it could not be put back at '%2' (%3)")
        .arg(folder.pathOf(taken), folder.pathOf(name), back.describe());
}

void HeldDesignFile::note(const QString& line) const
{
    if (m_note)
        m_note(line);
}

} // namespace lvx::standin
