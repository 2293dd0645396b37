// The program entries of a tool description file: the "programs" array of
// "opt" and what each entry fills in a Program.
#include "queryapi/tools/toolpropsreader.h"

#include "queryapi/logger.h"
#include "queryapi/queryapierror.h"
#include "queryapi/tools/program.h"
#include "queryapi/tools/tool.h"
#include "queryapi/uniquelist.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonValue>

namespace varentek::lvx::lvxqueryapi {

namespace {

// The accepted values of an entry's "type". The comparison is exact, so "BSP" is refused.
const QStringList programTypes{QStringLiteral("bsp"), QStringLiteral("project"), QStringLiteral("all"),
                               QStringLiteral("none")};

// Extensions are kept without white space and without one leading dot.
void appendExtensions(const QStringList &read, QStringList &list)
{
    // Starts from the values already in the list, so new ones are added to them. Each extension is
    // normalised before it is appended: " .c " and "c" both arrive as "c". Only one dot goes, so
    // "..h" becomes ".h".
    UniqueList<QString> unique(list);
    for (QString extension : read) {
        extension = extension.trimmed();
        if (extension.startsWith(QLatin1Char('.')))
            extension.remove(0, 1);
        unique.append(extension);
    }
    list = unique.values();
}

} // namespace

// A missing "programs" entry counts as success. A malformed program turns the result false but the
// loop goes on, so one pass reports the problems of several entries and still adds the good ones.
// With a bad second entry out of three, the first and third are added and the result is false. An
// entry that is not an object ends the loop at once.
bool ToolPropsReader::readPrograms(const QString &path, Tool &tool, const QJsonObject &opt)
{
    const auto programsIt = opt.constFind(QLatin1String("programs"));
    if (programsIt == opt.constEnd())
        return true;
    if (!programsIt->isArray()) {
        report(propsPrefix(path) + QStringLiteral("' contains the 'programs' entry, but it is not an array"));
        return false;
    }
    const QJsonArray programs = programsIt->toArray();
    bool ok = true;
    for (qsizetype i = 0; i < programs.size(); ++i) {
        if (!programs.at(i).isObject()) {
            // This message counts from 1, while the section label passed to readProgram counts
            // from 0: the first element is "entry 1" here and "opt.programs[0]" there.
            report(QStringLiteral("ToolsScanner: props file '") + path
                   + QStringLiteral("' entry %1 in the 'programs' array is not an object").arg(i + 1));
            return false;
        }
        if (!readProgram(path, tool, QStringLiteral("opt.programs[%1]").arg(i), programs.at(i).toObject()))
            ok = false;
    }
    return ok;
}

// Builds the Program in a local variable and hands it to the tool only after the last check that
// can fail, so a refused entry leaves no half-filled program behind. The id, display name, type
// and short name are required. Other keys may be absent, but one that is present with the wrong
// type refuses the whole entry.
bool ToolPropsReader::readProgram(const QString &path, Tool &tool, const QString &section, const QJsonObject &entry)
{
    QString id;
    if (!readRequiredString(path, entry, section, QStringLiteral("id"), id))
        return false;

    const bool hasExe = entry.contains(QLatin1String("exe"));
    // Having both keys only causes a warning, and both values are still read. The make target then
    // also switches off the check that the executable exists.
    if (hasExe && entry.contains(QLatin1String("cmd-make-target"))) {
        report(QCoreApplication::translate("ToolScanner", "ToolsScanner: props file '%1': '%2.%3' cannot be used with '%2.%4'")
                   .arg(path, section, QStringLiteral("exe"), QStringLiteral("cmd-make-target")),
               LoggingLevels::WARNING);
    }
    QString exe;
    if (hasExe && !readRequiredString(path, entry, section, QStringLiteral("exe"), exe))
        return false;
    QString displayName;
    QString type;
    if (!readRequiredString(path, entry, section, QStringLiteral("display-name"), displayName)
        || !readRequiredString(path, entry, section, QStringLiteral("type"), type))
        return false;
    // Exact letter case: "TOOL.EXE" still gets ".exe".
    if (!exe.isEmpty() && !exe.endsWith(m_executableSuffix))
        exe += m_executableSuffix;
    if (!programTypes.contains(type)) {
        report(QStringLiteral("the property '") + section + QStringLiteral(".type' is invalid, must be 'bsp', "
                                                                           "'project', or 'all', or'none'."));
        return false;
    }

    // Locking the weak pointer gives null instead of throwing when no shared pointer holds the
    // tool. A tool made by readCore is held by one, so its programs receive their owner here.
    const std::shared_ptr<Tool> owner = tool.weak_from_this().lock();
    Program program(owner, id, displayName, exe, type);
    if (!readRequiredString(path, entry, section, QStringLiteral("short-name"), program.shortName))
        return false;
    // Optional keys are tested with this first, because readRequiredString and readStringArray
    // report an absent key as an error.
    const auto has = [&entry](const char *key) { return entry.contains(QLatin1String(key)); };
    if (has("platforms") && !readStringArray(path, entry, section, QStringLiteral("platforms"), program.platforms))
        return false;
    if (has("icon") && !readRequiredString(path, entry, section, QStringLiteral("icon"), program.icon))
        return false;
    // The texts go through a temporary list because they must be trimmed and stripped of their dot
    // before they join the program's list. When the key is absent the temporary stays empty and
    // nothing is added.
    for (const auto &[key, list] : {std::pair{"priority-extensions", &program.priorityExtensions},
                                    std::pair{"extensions", &program.extensions}}) {
        QStringList read;
        if (has(key) && !readStringArray(path, entry, section, QLatin1String(key), read))
            return false;
        appendExtensions(read, *list);
    }
    if (has("file-names")) {
        QStringList read;
        if (!readStringArray(path, entry, section, QStringLiteral("file-names"), read))
            return false;
        // File names pass through the same kind of unique list as extensions but are kept exactly
        // as written, since a leading dot can be part of a name.
        UniqueList<QString> names(program.fileNames);
        names.append(read);
        program.fileNames = names.values();
    }
    // Each key is paired with the field it fills, so a further optional text needs one more pair
    // here. An absent key leaves its field as the Program constructor set it.
    for (const auto &[key, text] : {std::pair{"cmd-make-target", &program.cmdMakeTarget},
                                    std::pair{"open-file", &program.openFile}, std::pair{"new-file", &program.newFile},
                                    std::pair{"export-memory", &program.exportMemory}}) {
        if (has(key) && !readRequiredString(path, entry, section, QLatin1String(key), *text))
            return false;
    }
    for (const auto &[key, list] : {std::pair{"prj-make-targets", &program.prjMakeTargets},
                                    std::pair{"app-make-targets", &program.appMakeTargets}}) {
        if (has(key) && !readStringArray(path, entry, section, QLatin1String(key), *list))
            return false;
    }
    if (has("make-vars")) {
        const QJsonValue makeVars = entry.value(QLatin1String("make-vars"));
        const QString label = section + QStringLiteral(".make-vars");
        if (!makeVars.isObject()) {
            report(propsPrefix(path) + QStringLiteral("' entry '") + label
                   + QStringLiteral("' exists but is not a JSON object"));
            return false;
        }
        const QJsonObject vars = makeVars.toObject();
        // Goes through the names in sorted order and stops at the first value that is not a
        // string: if "A" and "B" are both wrong, only "A" is reported.
        for (const QString &key : sortedKeys(vars)) {
            if (!vars.value(key).isString()) {
                // The pieces stand in the system's own order.
                report(propsPrefix(path) + QStringLiteral("' entry '") + label + QLatin1Char('.') + key
                       + QStringLiteral(" - value is not a string") + QStringLiteral("' is not a string"));
                return false;
            }
            program.makeVars.insert(key, vars.value(key).toString());
        }
    }
    // The second reader runs only if the first succeeds, so an entry with errors in both
    // "code-gen" and "compat" has just the first reported.
    if (!readCodeGenerators(path, program, section, entry) || !readCompat(path, program, section, entry))
        return false;

    // The file checks only warn and never refuse the program. A program started through a make
    // target is not checked for its executable.
    if (program.cmdMakeTarget.isEmpty())
        checkReferencedFile(path, program.shortName, QStringLiteral("exe"), tool, program.exe);
    if (!program.icon.isEmpty())
        checkReferencedFile(path, program.shortName, QStringLiteral("icon"), tool, program.icon);
    // addProgram stores a copy, so the program has to be complete by now: later changes to the
    // local variable would not reach the tool.
    tool.addProgram(program);
    return true;
}

// Generators are optional, but each one listed must have all five of its keys, and the first bad
// one refuses the program. Errors inside a generator use the label without its index, as in
// "opt.programs[0].code-gen.name"; only the message for an element that is not an object carries
// the index.
bool ToolPropsReader::readCodeGenerators(const QString &path, Program &program, const QString &section,
                                         const QJsonObject &entry)
{
    const auto codeGenIt = entry.constFind(QLatin1String("code-gen"));
    if (codeGenIt == entry.constEnd())
        return true;
    const QString label = section + QStringLiteral(".code-gen");
    if (!codeGenIt->isArray()) {
        report(propsPrefix(path) + QStringLiteral("' entry '") + label + QStringLiteral("' exists but is not an array"));
        return false;
    }
    const QJsonArray generators = codeGenIt->toArray();
    for (qsizetype i = 0; i < generators.size(); ++i) {
        if (!generators.at(i).isObject()) {
            report(QStringLiteral("ToolsScanner: props file '%1' entry '%2.%3[%4]' is not a JSON object")
                       .arg(path, section, QStringLiteral("code-gen"), QString::number(i)));
            return false;
        }
        const QJsonObject object = generators.at(i).toObject();
        // A new object is needed on each turn because the program keeps the pointer. Sharing one
        // across turns would make all the entries show the last generator read.
        auto generator = std::make_shared<Program::CodeGenerator>();
        if (!readRequiredString(path, object, label, QStringLiteral("name"), generator->name)
            || !readStringArray(path, object, label, QStringLiteral("sources"), generator->sources)
            || !readStringArray(path, object, label, QStringLiteral("outputs"), generator->outputs)
            || !readRequiredString(path, object, label, QStringLiteral("args"), generator->args)
            || !readStringArray(path, object, label, QStringLiteral("passes"), generator->passes))
            return false;
        program.codeGenerators.append(generator);
    }
    return true;
}

// Both levels are optional: without "compat", or without "open" inside it, the program simply gets
// no open variables. Other keys under "compat" are passed over without a message.
bool ToolPropsReader::readCompat(const QString &path, Program &program, const QString &section,
                                 const QJsonObject &entry)
{
    const auto compatIt = entry.constFind(QLatin1String("compat"));
    if (compatIt == entry.constEnd())
        return true;
    const QString compatLabel = section + QStringLiteral(".compat");
    if (!compatIt->isObject()) {
        report(propsPrefix(path) + QStringLiteral("' contains the '") + compatLabel
               + QStringLiteral("' entry, but it is not an object"));
        return false;
    }
    const QJsonObject compat = compatIt->toObject();
    const auto openIt = compat.constFind(QLatin1String("open"));
    if (openIt == compat.constEnd())
        return true;
    const QString openLabel = compatLabel + QStringLiteral(".open");
    if (!openIt->isObject()) {
        report(propsPrefix(path) + QStringLiteral("' contains the '") + openLabel
               + QStringLiteral("' entry, but it is not an object"));
        return false;
    }
    const QJsonObject open = openIt->toObject();
    for (const QString &key : sortedKeys(open)) {
        if (!open.value(key).isString()) {
            report(propsPrefix(path) + QStringLiteral("' the entry '") + openLabel + QLatin1Char('.') + key
                   + QStringLiteral("' does not have a string value"));
            return false;
        }
        // Variables inserted before a bad one stay in the program, which does no harm because
        // readProgram drops the whole program when this method returns false.
        program.openVars.insert(key, open.value(key).toString());
    }
    return true;
}

void ToolPropsReader::checkReferencedFile(const QString &path, const QString &shortName, const QString &member,
                                          const Tool &tool, const QString &value)
{
    // A relative value is resolved against the tool's directory, while an absolute one is taken as
    // it is.
    QFileInfo file(tool.directory().filePath(value));
    // An executable that is not found gets a second try with ".exe" added: "bin/gen" is also
    // accepted as "bin/gen.exe". Icons get no second try. The name changes only for this check and
    // not in the program.
    if (member == QLatin1String("exe") && !file.exists())
        file.setFile(file.filePath() + QStringLiteral(".exe"));
    const QString start =
        propsPrefix(path) + QStringLiteral("' program '") + shortName + QStringLiteral("' the property '") + member;
    if (!file.exists())
        report(start + QStringLiteral("' exists, but the file it references does not exist"), LoggingLevels::WARNING);
    else if (file.isDir())
        report(start + QStringLiteral("' exists, but the file it references is a directory"), LoggingLevels::WARNING);
}

} // namespace varentek::lvx::lvxqueryapi
