/*
 * Turns a board's bsp.mk into text lines, their raw bytes and a map of assignments that point to
 * their lines by index, edits these in memory and writes the file back whole. Edits end in
 * rewriteLine or removeLines, which keep the three in step. readBspMakefile records the bytes it
 * parsed, and writeBspMakefile compares them with what the file holds by then. When they differ,
 * editsOnto parses the recorded bytes again, finds by comparison which variables were edited here
 * and repeats those edits on the newer text, so no log of changes is needed.
 */
#include "queryapi/bsp/bspmakefile.h"

#include "queryapi/bsp/boardfileupdate.h"
#include "queryapi/queryapierror.h"
#include "queryapi/wholefileread.h"
#include "queryapi/writetree.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <utility>

namespace varentek::lvx::lvxqueryapi {

namespace {

const QString deviceVariableName = QStringLiteral("DEVICE");
const QString additionalDevicesVariableName = QStringLiteral("ADDITIONAL_DEVICES");
const QString mpnListVariableName = QStringLiteral("MPN_LIST");

// Looks a text up in the translation context "BspMakefile"; a text without a translation there
// comes back as given, so callers fill in %1 afterwards.
QString makefileText(const char *text)
{
    return QCoreApplication::translate("BspMakefile", text);
}

const QRegularExpression &assignmentPattern()
{
    // Blanks belong to the operator only in front of "::=" and behind "?=". Behind ":=" and "+="
    // they stay in the value part: "DEVICE:=A" gives the one value "A", but "DEVICE:= A" gives an
    // empty part and "A".
    static const QRegularExpression pattern(
        QStringLiteral("\\A([A-Za-z][A-Za-z0-9_-]*)(\\s*::=|:=|\\+=|\\?=\\s*)(.*)\\z"));
    return pattern;
}

const QRegularExpression &blanksPattern()
{
    static const QRegularExpression pattern(QStringLiteral("\\s+"));
    return pattern;
}

// Tests only the start of the line, so "ifeq(" without a blank counts too. An "else" neither opens
// nor ends a block: the depth stays, and assignments in both branches are conditional.
bool opensConditional(const QString &trimmed)
{
    static const QStringList openers{QStringLiteral("ifeq"), QStringLiteral("ifneq"), QStringLiteral("ifdef"),
                                     QStringLiteral("ifndef")};
    for (const QString &opener : openers) {
        if (trimmed.startsWith(opener))
            return true;
    }
    return false;
}

} // namespace

BspMakefile BspMakefile::parse(const QByteArray &bytes)
{
    BspMakefile file;
    qsizetype start = 0;
    while (start < bytes.size()) {
        const qsizetype newline = bytes.indexOf('\n', start);
        const qsizetype end = newline < 0 ? bytes.size() : newline;
        // A carriage return before the line feed belongs to the line break.
        const bool carriageReturn = newline > start && bytes.at(newline - 1) == '\r';
        if (newline >= 0 && file.m_lineEnding.isEmpty())
            file.m_lineEnding = carriageReturn ? QStringLiteral("\r\n") : QStringLiteral("\n");
        // For "ab\r\n" at the start of the file the line feed is at 3 and the carriage return
        // takes one off, which leaves the two bytes "ab".
        const QByteArray lineBytes = bytes.mid(start, end - start - (carriageReturn ? 1 : 0));
        // A file that ends in a line feed gets no empty line after it, since start then equals the
        // size and the loop ends.
        start = newline < 0 ? bytes.size() : newline + 1;

        const QString line = QString::fromUtf8(lineBytes);
        // Taken before the append, so it is the slot this line is about to fill in both lists.
        const auto index = qint32(file.m_lines.size());
        file.m_lines.append(line);
        file.m_lineBytes.append(lineBytes);

        const QString trimmed = line.trimmed();
        if (opensConditional(trimmed)) {
            ++file.m_depth;
        } else if (trimmed.startsWith(QStringLiteral("endif"))) {
            // An endif without an opener takes the depth to -1; assignments there are not
            // conditional, and structureError reports a depth that does not end at 0.
            --file.m_depth;
        } else {
            const QRegularExpressionMatch match = assignmentPattern().match(line);
            if (match.hasMatch()) {
                file.m_variables[match.captured(1)].append(
                    MakeAssignment{index, file.m_depth > 0, match.captured(2),
                                   match.captured(3).split(blanksPattern())});
            }
        }
    }
    return file;
}

void BspMakefile::clear()
{
    m_lines.clear();
    m_lineBytes.clear();
    m_variables.clear();
    // Without this a cleared file could still be reported for unmatched if/endif lines.
    m_depth = 0;
}

void BspMakefile::restoreEdits(const BspMakefile &earlier)
{
    // Set aside first, because the assignment below replaces every member, the remembered bytes
    // included.
    std::optional<QByteArray> seen = std::move(m_seenOnDisk);
    *this = earlier;
    m_seenOnDisk = std::move(seen);
}

namespace {

// The same assignments, wherever their lines are.
bool sameAssignments(const QList<MakeAssignment> &first, const QList<MakeAssignment> &second)
{
    // Lists of different length are unequal. Order counts, and so do the blanks kept in the
    // operator; only lineIndex is left out, since it shifts whenever lines above come or go.
    return std::equal(first.cbegin(), first.cend(), second.cbegin(), second.cend(),
                      [](const MakeAssignment &a, const MakeAssignment &b) {
                          return a.conditional == b.conditional && a.op == b.op && a.values == b.values;
                      });
}

} // namespace

std::optional<BspMakefile> BspMakefile::editsOnto(const BspMakefile &disk, QString &conflict) const
{
    // A file never read or written has an empty base, so every variable it holds counts as an edit
    // made here.
    const BspMakefile base = parse(m_seenOnDisk.value_or(QByteArray()));
    // The names of the base are needed as well: a variable removed here is no longer among the
    // keys of m_variables.
    QStringList names = m_variables.keys() + base.m_variables.keys();
    names.removeDuplicates();
    BspMakefile result = disk;
    for (const QString &name : std::as_const(names)) {
        const QList<MakeAssignment> mine = m_variables.value(name);
        const QList<MakeAssignment> was = base.m_variables.value(name);
        // Not edited here, so the result keeps what the disk has, changed there or not.
        if (sameAssignments(mine, was))
            continue;
        const QList<MakeAssignment> theirs = disk.m_variables.value(name);
        // Set ahead of the checks, so that each refusal below already names its variable.
        conflict = name;
        // From here on the disk still has the variable as it was in the base. The same change made
        // on both sides is refused as well.
        if (!sameAssignments(theirs, was))
            return std::nullopt;
        // The edits here only change values, append one ":=" line to a
        // variable that had none, or remove a variable's lines.
        if (mine.isEmpty()) {
            result.removeVariable(name);
        } else if (mine.size() == theirs.size()) {
            // Assignments are paired by their position. Only values can be carried over this way,
            // so a pair that differs in operator or in being conditional is refused.
            for (qsizetype i = 0; i < mine.size(); ++i) {
                if (mine.at(i).op != theirs.at(i).op || mine.at(i).conditional != theirs.at(i).conditional)
                    return std::nullopt;
                result.setAssignmentValues(name, i, mine.at(i).values);
            }
        } else if (theirs.isEmpty() && mine.size() == 1 && mine.first().op == QStringLiteral(":=")) {
            // Appending to a variable without lines creates just this shape, one unconditional
            // ":=" line at the end of the file.
            result.appendVariableValues(name, mine.first().values);
        } else {
            return std::nullopt;
        }
    }
    // The loop leaves the last edited name here, which would read as a conflict after a success.
    conflict.clear();
    return result;
}

QString BspMakefile::structureError() const
{
    // Variables come in the order of their names, not of the file, so the first problem is that of
    // the lowest name.
    for (auto it = m_variables.cbegin(); it != m_variables.cend(); ++it) {
        bool first = true;
        for (const MakeAssignment &assignment : it.value()) {
            if (assignment.conditional)
                continue;
            // The first unconditional assignment may have any operator, the later ones must add.
            // "A:=x" then "A+=y" passes, "A:=x" then "A:=y" does not. The operator is trimmed
            // because it may carry blanks.
            if (!first && assignment.op.trimmed() != QStringLiteral("+="))
                return makefileText("The BSP makefile had multiple values for %1 that were not additive").arg(it.key());
            first = false;
        }
    }
    if (m_depth != 0)
        return makefileText("The BSP makefile did not have a matching number of if/endif statements");
    return {};
}

bool BspMakefile::deviceNeedsFixup() const
{
    const QList<MakeAssignment> device = m_variables.value(deviceVariableName);
    // Empty parts count as values here: "DEVICE:= A" holds two and needs the fixup.
    return device.size() != 1 || device.first().values.size() != 1;
}

void BspMakefile::fixUpDevices()
{
    // Read in full before the first change, because without MPN_LIST values the list is made from
    // the two variables that are set next. "A B C" gives DEVICE "A" and ADDITIONAL_DEVICES "B C";
    // a single entry leaves the second list empty, which removes ADDITIONAL_DEVICES.
    const QStringList mpns = mpnList();
    setVariable(deviceVariableName, mpns.mid(0, 1));
    setVariable(additionalDevicesVariableName, mpns.mid(1));
}

QByteArray BspMakefile::toBytes() const
{
    QByteArray ending = m_lineEnding.toLatin1();
    // A single line read without a break goes back without one. Once "B:=y" is appended to "A:=x",
    // the result is "A:=x\nB:=y\n", the last line ended too.
    if (ending.isEmpty() && m_lineBytes.size() > 1)
        ending = "\n";
    QByteArray bytes;
    for (const QByteArray &line : m_lineBytes)
        bytes += line + ending;
    return bytes;
}

QStringList BspMakefile::variableValues(const QString &name) const
{
    QStringList result;
    for (const MakeAssignment &assignment : m_variables.value(name)) {
        for (const QString &value : assignment.values) {
            if (!value.isEmpty())
                result.append(value);
        }
    }
    return result;
}

QString BspMakefile::deviceValue() const
{
    const QList<MakeAssignment> device = m_variables.value(deviceVariableName);
    if (device.isEmpty() || device.first().values.isEmpty())
        return {};
    return device.first().values.first();
}

QStringList BspMakefile::mpnList() const
{
    const QStringList listed = variableValues(mpnListVariableName);
    if (!listed.isEmpty())
        return listed;
    const QString device = deviceValue();
    // Without a first DEVICE value the list is empty, whatever ADDITIONAL_DEVICES holds.
    if (device.isEmpty())
        return {};
    return QStringList{device} + variableValues(additionalDevicesVariableName);
}

void BspMakefile::setVariable(const QString &name, const QStringList &values)
{
    if (values.isEmpty()) {
        removeVariable(name);
        return;
    }
    // Creates an empty entry for an unknown name. It then passes through the loops below without
    // effect, and appendVariableValues gives it its line.
    QList<MakeAssignment> &assignments = m_variables[name];
    if (assignments.size() == 1) {
        // The only assignment takes the values whatever its operator, even inside an if/endif
        // block.
        assignments.first().values = values;
        rewriteLine(name, assignments.first());
        return;
    }
    // Each value given is kept once for each time it is given, where the
    // lines hold it first; counted, so that long lists cost no more than
    // their length.
    QHash<QString, qsizetype> unclaimed;
    // Traced with the lines "A:=x y" and "A+=x" and the values x, z, x, y: the counts are x 2, z
    // 1, y 1. The first line keeps x and y, the second keeps x, and z is left over and goes to the
    // first line, giving "A:=x y z".
    for (const QString &value : values)
        ++unclaimed[value];
    QHash<QString, qsizetype> claimed;
    for (MakeAssignment &assignment : assignments) {
        QStringList kept;
        for (const QString &value : assignment.values) {
            const auto count = unclaimed.find(value);
            if (count == unclaimed.end() || *count == 0)
                continue;
            --*count;
            ++claimed[value];
            kept.append(value);
        }
        // A line that keeps nothing stays in the file with its name and operator, so the number of
        // assignments does not change.
        assignment.values = kept;
        rewriteLine(name, assignment);
    }
    // What the lines did not hold: the values given, less the first of each
    // value as often as a line kept it.
    QStringList left;
    for (const QString &value : values) {
        const auto count = claimed.find(value);
        if (count != claimed.end() && *count > 0)
            --*count;
        else
            left.append(value);
    }
    if (!left.isEmpty())
        appendVariableValues(name, left);
}

void BspMakefile::appendVariableValues(const QString &name, const QStringList &values)
{
    QList<MakeAssignment> &assignments = m_variables[name];
    if (assignments.isEmpty()) {
        // The index is the size before the append, which is the slot the new line gets.
        const MakeAssignment added{qint32(m_lines.size()), false, QStringLiteral(":="), {}};
        assignments.append(added);
        m_lines.append(QString());
        // Both lists must have grown before rewriteLine, which writes to an existing slot in each.
        m_lineBytes.append(QByteArray());
        rewriteLine(name, added);
    }
    // An unconditional line is preferred because values inside an if/endif block count only when
    // that block applies; the first conditional line serves when there is no other.
    auto target = std::find_if(assignments.begin(), assignments.end(),
                               [](const MakeAssignment &assignment) { return !assignment.conditional; });
    if (target == assignments.end())
        target = assignments.begin();
    target->values += values;
    rewriteLine(name, *target);
}

void BspMakefile::setAssignmentValues(const QString &name, qsizetype index, const QStringList &values)
{
    const auto found = m_variables.find(name);
    if (found == m_variables.end() || index < 0 || index >= found->size())
        return;
    MakeAssignment &assignment = (*found)[index];
    assignment.values = values;
    rewriteLine(name, assignment);
}

qsizetype BspMakefile::recordAnswer(const QString &name, const QStringList &optionNames, const QString &answer)
{
    qsizetype recorded = -1;
    // A copy, so the values looked at stay put while setAssignmentValues changes the file. That
    // call leaves the number of assignments alone, so the index stays right.
    const QList<MakeAssignment> assignments = m_variables.value(name);
    for (qsizetype a = 0; a < assignments.size(); ++a) {
        const QStringList &values = assignments.at(a).values;
        // Looked up, not searched: each option against each value would cost
        // their product.
        const QSet<QString> held(values.cbegin(), values.cend());
        // The order of optionNames decides, not that of the line: of several options held by one
        // assignment, only the one listed first is replaced.
        const auto option = std::find_if(optionNames.cbegin(), optionNames.cend(),
                                         [&](const QString &option) { return held.contains(option); });
        if (option == optionNames.cend())
            continue;
        // A later assignment overwrites this, hence the last match is returned.
        recorded = option - optionNames.cbegin();
        // The line already holds the answer and keeps its bytes.
        if (*option == answer)
            continue;
        QStringList changed = values;
        // With the options A and B and the answer B, "X A Y" becomes "X Y B" and the index 0 is
        // returned. Only the first occurrence goes, and the answer moves to the end.
        changed.removeOne(*option);
        if (!answer.isEmpty())
            changed.append(answer);
        setAssignmentValues(name, a, changed);
    }
    if (recorded < 0 && !answer.isEmpty())
        appendVariableValues(name, {answer});
    return recorded;
}

void BspMakefile::rewriteLine(const QString &name, const MakeAssignment &assignment)
{
    // Runs of blanks between values shrink to one. A leading empty part gives its blank back: ""
    // and "A" after ":=" are written as ":= A".
    const QString text = name + assignment.op + assignment.values.join(QLatin1Char(' '));
    m_lines[assignment.lineIndex] = text;
    // toBytes writes these bytes and not m_lines, so a change to the text alone would not reach
    // the disk.
    m_lineBytes[assignment.lineIndex] = text.toUtf8();
}

void BspMakefile::removeVariable(const QString &name)
{
    const auto found = m_variables.find(name);
    if (found == m_variables.end())
        return;
    QList<qint32> lines;
    lines.reserve(found->size());
    for (const MakeAssignment &assignment : std::as_const(*found))
        lines.append(assignment.lineIndex);
    // Erased before the lines go: removeLines renumbers everything left in the map, and an
    // assignment of a removed line would get the index -1.
    m_variables.erase(found);
    removeLines(lines);
}

void BspMakefile::removeLines(const QList<qint32> &indices)
{
    if (indices.isEmpty())
        return;
    // Where each line goes, -1 for one that goes: one pass over the lines
    // and one over the assignments, however many lines go.
    QList<qint32> moved(m_lines.size(), 0);
    for (const qint32 index : indices)
        moved[index] = -1;
    // Of five lines with 1 and 3 removed, moved becomes 0, -1, 1, -1, 2. The target is at or
    // before the source, so a move overwrites only a slot that was already moved or is going.
    qint32 next = 0;
    for (qint32 index = 0; index < qint32(moved.size()); ++index) {
        if (moved.at(index) < 0)
            continue;
        moved[index] = next;
        if (next != index) {
            m_lines[next] = std::move(m_lines[index]);
            m_lineBytes[next] = std::move(m_lineBytes[index]);
        }
        ++next;
    }
    m_lines.resize(next);
    m_lineBytes.resize(next);
    for (QList<MakeAssignment> &assignments : m_variables) {
        for (MakeAssignment &assignment : assignments)
            assignment.lineIndex = moved.at(assignment.lineIndex);
    }
}

namespace {

const QString bspMakefileName = QStringLiteral("bsp.mk");

void addMakefileError(QueryAPIErrorList &errors, const QString &message)
{
    errors.append(QueryAPIError(LoggingLevels::ERROR, message), true);
}

// These texts are looked up in the context "BSPDataModel", unlike those of makefileText; a text
// moved between the two helpers would miss its translation.
QString makefileModelText(const char *text)
{
    return QCoreApplication::translate("BSPDataModel", text);
}

QString missingMakefileText(const QDir &bspDir)
{
    return makefileModelText("BSP directory %1 did not contain a file named %2.")
        .arg(bspDir.absolutePath(), bspMakefileName);
}

QString unopenedMakefileText()
{
    return makefileModelText("The makefile could not be opened.");
}

// A file that does not open keeps its message; one that is no regular file
// says so.
QString unreadMakefileText(const WholeFileRead &read, const QString &path)
{
    return read.failure == WholeFileRead::Failure::Open ? unopenedMakefileText() : read.describe(path);
}

} // namespace

// Each path returns a file object, not null, so callers must look at whether it is open or at the
// error list. Text mode is switched on after the open, as openRegularFile is not given the mode.
std::shared_ptr<QFile> openBspMakefile(const QDir &bspDir, QIODevice::OpenMode mode, QueryAPIErrorList &errors)
{
    const auto file = std::make_shared<RegularFile>(bspDir.absoluteFilePath(bspMakefileName));
    // Written only whole, through the board's tree (writeBspMakefile): an
    // open to write would reach whatever stands at the name by then.
    if (mode.testFlag(QIODevice::WriteOnly) || mode.testFlag(QIODevice::Append)) {
        addMakefileError(errors, unopenedMakefileText());
        addMakefileError(errors, makefileModelText("%1 is only opened to read; it is written whole.")
                                     .arg(file->fileName()));
        return file;
    }
    if (!file->exists()) {
        addMakefileError(errors, missingMakefileText(bspDir));
        return file;
    }
    // Only a regular file is opened: a pipe would block the open.
    if (const WholeFileRead opened = openRegularFile(*file); !opened.ok())
        addMakefileError(errors, unreadMakefileText(opened, file->fileName()));
    else
        file->setTextModeEnabled(mode.testFlag(QIODevice::Text));
    return file;
}

BspMakefileRead readBspMakefile(const QDir &bspDir, bool resolveDevices, BspMakefile &makefile,
                                QueryAPIErrorList &errors)
{
    const QString path = bspDir.absoluteFilePath(bspMakefileName);
    if (!QFileInfo::exists(path)) {
        addMakefileError(errors, missingMakefileText(bspDir));
        return BspMakefileRead::Failed;
    }
    const WholeFileRead read = readWholeFile(path, readcaps::boardMakefile);
    if (!read.ok()) {
        addMakefileError(errors, unreadMakefileText(read, path));
        return BspMakefileRead::Failed;
    }
    makefile = BspMakefile::parse(read.bytes);
    // Must follow the parse, whose result replaces the whole object and knows nothing of the disk.
    makefile.setSeenOnDisk(read.bytes);

    // By now the makefile holds the faulty text; a file that could not be read leaves the earlier
    // one in place.
    if (const QString problem = makefile.structureError(); !problem.isEmpty()) {
        addMakefileError(errors, problem);
        return BspMakefileRead::Failed;
    }
    if (!resolveDevices || !makefile.deviceNeedsFixup())
        return BspMakefileRead::Read;
    if (!makefile.hasVariable(mpnListVariableName)) {
        addMakefileError(errors, makefileModelText("The BSP makefile must either contain %1 or have only one value for %2")
                                     .arg(mpnListVariableName, deviceVariableName));
        return BspMakefileRead::Failed;
    }
    // The remembered bytes are those from before this change, so the resolved devices count as an
    // edit that writeBspMakefile can carry onto a newer file.
    makefile.fixUpDevices();
    return BspMakefileRead::DevicesResolved;
}

bool writeBspMakefile(const QDir &bspDir, BspMakefile &makefile, QueryAPIErrorList &errors)
{
    // Through the tree of the board's application: a "bsps" folder that the
    // application makes a link leads to no other board.
    const BoardFileUpdate update =
        BoardFileUpdate::begin(bspDir.absolutePath(), bspMakefileName, readcaps::boardMakefile);
    if (!update.ok()) {
        addMakefileError(errors, unopenedMakefileText());
        addMakefileError(errors, update.failure());
        return false;
    }
    // Work goes on in a copy, so that every failure below leaves the caller's edits and remembered
    // bytes as they were.
    BspMakefile next = makefile;
    // Saved by an editor since it was read: built on, never overwritten. One
    // removed meanwhile holds nothing to keep and is written anew.
    if (makefile.seenOnDisk() && update.current() && update.current() != makefile.seenOnDisk()) {
        const BspMakefile disk = BspMakefile::parse(*update.current());
        // Checked before the edits are carried over, since a text with unmatched blocks or
        // competing values gives no sound assignments to pair with.
        if (const QString problem = disk.structureError(); !problem.isEmpty()) {
            addMakefileError(errors, boardFileEditedOutsideText(
                                         update.path(), makefileModelText("it no longer reads as a BSP makefile (%1)")
                                                            .arg(problem)));
            return false;
        }
        QString conflict;
        std::optional<BspMakefile> rebased = makefile.editsOnto(disk, conflict);
        if (!rebased) {
            addMakefileError(errors, boardFileEditedOutsideText(
                                         update.path(), makefileModelText("that edit changes %1 too").arg(conflict)));
            return false;
        }
        next = std::move(*rebased);
    }
    const QByteArray bytes = next.toBytes();
    if (const QString refusal = update.capRefusal(bytes, readcaps::boardMakefile); !refusal.isEmpty()) {
        addMakefileError(errors, refusal);
        return false;
    }
    if (const TreeResult written = update.replace(bytes); !written.ok()) {
        addMakefileError(errors, unopenedMakefileText());
        addMakefileError(errors, written.describe());
        return false;
    }
    // Later writes compare the disk with these bytes; the old ones would make this very write look
    // like an edit from outside.
    next.setSeenOnDisk(bytes);
    makefile = std::move(next);
    return true;
}

bool setBspMakefileVariable(const QDir &bspDir, BspMakefile &makefile, const QString &name, const QStringList &values,
                            QueryAPIErrorList &errors)
{
    makefile.setVariable(name, values);
    return writeBspMakefile(bspDir, makefile, errors);
}

bool setBspMakefileVariables(const QDir &bspDir, BspMakefile &makefile, const QMap<QString, QStringList> &variables,
                             QueryAPIErrorList &errors)
{
    bool allSet = true;
    // The call stands left of "&&", so an earlier failure does not skip it. A variable whose write
    // failed is still in memory and goes out with the next write that succeeds, but the result
    // stays false.
    for (auto it = variables.cbegin(); it != variables.cend(); ++it)
        allSet = setBspMakefileVariable(bspDir, makefile, it.key(), it.value(), errors) && allSet;
    return allSet;
}

} // namespace varentek::lvx::lvxqueryapi
