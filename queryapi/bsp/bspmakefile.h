#pragma once

#include <QByteArray>
#include <QDir>
#include <QIODevice>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

class QFile;

namespace varentek::lvx::lvxqueryapi {

class QueryAPIErrorList;

// One assignment line of a board's make file.
struct MakeAssignment
{
    qint32 lineIndex = 0;
    // Inside an if/endif block when the line was read.
    bool conditional = false;
    // The operator as written, blanks included (" ::=", "?= ").
    QString op;
    // The right-hand side split at runs of white space, empty parts kept.
    QStringList values;

    friend bool operator==(const MakeAssignment &, const MakeAssignment &) = default;
};

using MakeVariables = QMap<QString, QList<MakeAssignment>>;

// The text of a board's bsp.mk as editable lines with a parsed view of its
// variable assignments. Only if/endif nesting and simple assignments are
// understood; every other line is carried as it is. Lines that no edit
// touched keep their bytes on the way back out; parsed and rewritten lines are
// UTF-8.
class BspMakefile
{
public:
    // Splits at "\n" (a "\r" before it belongs to the break). The line ending
    // is the first break found, written after every line on the way out.
    static BspMakefile parse(const QByteArray &bytes);

    // Drops the lines and assignments; the line ending stays.
    void clear();
    // The lines and assignments of `earlier` (a copy kept before edits that
    // are to be undone); what this file knows of the disk stays.
    void restoreEdits(const BspMakefile &earlier);

    // The bytes of bsp.mk when this file was last read from it or written
    // to it; nothing for a file that never was.
    const std::optional<QByteArray> &seenOnDisk() const { return m_seenOnDisk; }
    void setSeenOnDisk(const QByteArray &bytes) { m_seenOnDisk = bytes; }
    // The edits made here since seenOnDisk(), made instead to `disk` (what
    // the file holds now): each variable changed here takes its values here,
    // the other lines stay as `disk` has them. Nothing, with `conflict`
    // naming the variable, when `disk` changed a variable that was changed
    // here too.
    std::optional<BspMakefile> editsOnto(const BspMakefile &disk, QString &conflict) const;

    // The first problem of a parsed file, as the user reads it; empty when
    // the file is sound. Does not look at DEVICE.
    QString structureError() const;
    // DEVICE is not a single assignment of a single value.
    bool deviceNeedsFixup() const;
    bool hasVariable(const QString &name) const { return m_variables.contains(name); }
    // DEVICE becomes the first entry of the MPN list and ADDITIONAL_DEVICES the
    // rest, in memory.
    void fixUpDevices();

    const QStringList &lines() const { return m_lines; }
    const QString &lineEnding() const { return m_lineEnding; }
    const MakeVariables &variables() const { return m_variables; }
    // What goes back to disk; a file without any line break that gained lines
    // gets "\n" between them.
    QByteArray toBytes() const;

    // Every non-empty value of every assignment, in file order.
    QStringList variableValues(const QString &name) const;
    // The first value of the first DEVICE assignment, an empty part included.
    QString deviceValue() const;
    // MPN_LIST when it has values, else DEVICE followed by ADDITIONAL_DEVICES.
    QStringList mpnList() const;

    // An empty list removes the variable's lines; one assignment takes the
    // values; several keep the values they already hold and the rest goes
    // to the first unconditional assignment.
    void setVariable(const QString &name, const QStringList &values);
    void appendVariableValues(const QString &name, const QStringList &values);
    // The values of the variable's assignment at `index` (file order), its line rewritten.
    void setAssignmentValues(const QString &name, qsizetype index, const QStringList &values);
    // Records the answer to a template question whose options are
    // `optionNames`: in each assignment of the variable the first option
    // found there gives way to the answer (or just goes, for an empty
    // answer); where no assignment names an option, a non-empty answer is
    // appended. The index of the option last found, or -1.
    qsizetype recordAnswer(const QString &name, const QStringList &optionNames, const QString &answer);

private:
    void rewriteLine(const QString &name, const MakeAssignment &assignment);
    // Removes the variable's lines; the lines below move up.
    void removeVariable(const QString &name);
    // Removes the lines at `indices` (each once), renumbering every
    // assignment once.
    void removeLines(const QList<qint32> &indices);

    QStringList m_lines;
    // The bytes of each line as read, or the UTF-8 of its rewritten text.
    QList<QByteArray> m_lineBytes;
    QString m_lineEnding;
    MakeVariables m_variables;
    int m_depth = 0;
    std::optional<QByteArray> m_seenOnDisk;
};

// bsp.mk of a package folder, opened to read (as text with
// QIODevice::Text) when possible; a missing file and a failed open are
// reported. Never opened to write: a mode that writes is refused and
// reported, since the file is written whole (writeBspMakefile).
std::shared_ptr<QFile> openBspMakefile(const QDir &bspDir, QIODevice::OpenMode mode, QueryAPIErrorList &errors);

enum class BspMakefileRead { Failed, Read, DevicesResolved };
// Parses bsp.mk of `bspDir` into `makefile` (an earlier parse is dropped).
// With `resolveDevices`, a file without one single-valued DEVICE takes it
// and ADDITIONAL_DEVICES from MPN_LIST in memory (DevicesResolved: the
// caller writes the file), or fails when there is no MPN_LIST.
BspMakefileRead readBspMakefile(const QDir &bspDir, bool resolveDevices, BspMakefile &makefile,
                                QueryAPIErrorList &errors);
// Writes the whole file through the tree of the board's application
// (openBoardWriteTree), or keeps the old one when that fails; a link, folder
// or special file at bsp.mk is refused and left. The board stays locked
// while bsp.mk is read again: an edit saved there by another program since
// `makefile` last saw it is kept, `makefile`'s own edits made to it instead
// (and `makefile` then holds both), or the write is refused naming that
// edit when it touched the same variables. What the reader would refuse
// (more than readcaps::boardMakefile bytes) is refused too.
bool writeBspMakefile(const QDir &bspDir, BspMakefile &makefile, QueryAPIErrorList &errors);
// Gives the variable its values and writes the whole file; a failed write
// is reported and the changed lines stay in memory.
bool setBspMakefileVariable(const QDir &bspDir, BspMakefile &makefile, const QString &name, const QStringList &values,
                            QueryAPIErrorList &errors);
// Each variable in turn, the file written after each; false when any write
// failed, the later variables set all the same.
bool setBspMakefileVariables(const QDir &bspDir, BspMakefile &makefile, const QMap<QString, QStringList> &variables,
                             QueryAPIErrorList &errors);

} // namespace varentek::lvx::lvxqueryapi
