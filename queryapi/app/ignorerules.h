#pragma once

#include "queryapi/app/uniquefilelist.h"

#include <QDir>
#include <QJsonValue>
#include <QList>
#include <QString>

#include <array>
#include <limits>

namespace varentek::lvx::lvxqueryapi {

class ProjectInfo;
class QueryAPIErrorList;

// The two sources of ignore rules that live in files: ".zvignore" files and
// the "opt" object of a props.json. Both name paths relative to their own
// folder; paths that do not exist are dropped without a word.
//
// Both are read once for every project that reaches their folder, under
// whatever name: a path is looked up from the name first met, and given to
// a project reaching the folder by another name as that name spells it (a
// path below the folder joined to that name; an absolute path as it is).
// Only a path climbing out of the folder ("..") is looked up again, since
// from another name it may lead elsewhere.

inline constexpr char ignoreFileName[] = ".zvignore";

// One path a rule names and the file it was found to be.
struct RulePath
{
    QString text;
    QFileInfo entry; // looked up from the folder the rules were read for
};

// An ignore file. A line is trimmed; blank lines and "#" comments are
// skipped; a line holding "$(SEARCH_<asset>)" stands for the path of the
// taking project's request for that asset, so it is kept as text and
// expanded for each project.
class IgnoreFileRules
{
public:
    // Reads the lines of `path`, looking up nothing yet; a file that cannot
    // be read is told to each project that takes its rules. A file of more
    // than `mostLines` lines only counts them, holding no rule: taking it is
    // refused, so that a file larger than what a load has left costs no
    // more than its bytes.
    static IgnoreFileRules read(const QString &path, qsizetype mostLines = std::numeric_limits<qsizetype>::max());

    // What taking the rules costs: the file's lines, blank and comment lines
    // too.
    qsizetype lineCount() const { return m_lineCount; }

    // Looks up the paths the plain lines name, the first time only.
    void resolvePaths();

    // Adds the rules to `ignore` in the file's order, for the file named
    // `path` (this file under any name). An unreadable file and an unclosed
    // reference are ERROR entries; the other lines still count.
    void addTo(const ProjectInfo &project, const QString &path, UniqueFileList &ignore,
               QueryAPIErrorList &errors) const;

private:
    struct Rule
    {
        RulePath path; // a plain line; its text is the line
        bool searchReference = false;
    };

    QString m_path;
    QString m_readFailure;
    QList<Rule> m_rules;
    qsizetype m_lineCount = 0;
    bool m_resolved = false;
};

// Reads the ignore file `path` and adds its rules to `ignore`.
void readIgnoreFile(const ProjectInfo &project, const QString &path, UniqueFileList &ignore,
                    QueryAPIErrorList &errors);

// The existing paths of the string elements of `opt`'s array `member`.
UniqueFileList readOptPaths(const QJsonValue &opt, const QString &member, const QDir &directory);
UniqueFileList readOptIgnore(const QJsonValue &opt, const QDir &directory);
UniqueFileList readOptAddme(const QJsonValue &opt, const QDir &directory);
// Collected, but no search stops there.
UniqueFileList readOptStopAt(const QJsonValue &opt, const QDir &directory);

// The three lists of an "opt" object.
struct OptLists
{
    UniqueFileList ignore;
    UniqueFileList addme;
    UniqueFileList stopAt;
};

// An "opt" object's lists, looked up once from the folder they were read for.
class OptPaths
{
public:
    static OptPaths read(const QJsonValue &opt, const QDir &directory);
    // What taking them costs: the elements of the three arrays.
    static qsizetype entryCount(const QJsonValue &opt);

    // The lists as `folder`, a name of the folder they were read for, gives them.
    OptLists from(const QDir &folder) const;

private:
    enum List { Ignore, Addme, StopAt, ListCount };

    QString m_folder;
    OptLists m_lists; // as m_folder gives them
    std::array<QList<RulePath>, ListCount> m_paths;
};

} // namespace varentek::lvx::lvxqueryapi
