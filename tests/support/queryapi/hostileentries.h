#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

namespace lvxtest {

// What a tree from outside (a cloned application or project, a fetched
// board) may hold where a writer of ours writes, each kind once, for a table
// that every writer and copier is run against.
enum class HostileEntry {
    // A link to a file of the user's that does not exist yet.
    DanglingLink,
    // A link to a file of the user's.
    LinkToUsersFile,
    // A folder on the way is a link to a folder of the user's that looks
    // like it (another of the user's boards or output folders).
    LinkedFolder,
    // A named pipe no one writes to.
    NamedPipe,
    // A second name of a file of the user's.
    HardLinkToUsersFile,
    // A file beside the target whose name is not valid UTF-8.
    NameNotUtf8,
    // Names of 250 bytes where the writer lets the tree choose them.
    LongName,
};

struct HostileCase
{
    const char *name;
    HostileEntry entry;
};

inline constexpr HostileCase hostileCases[] = {
    {"a dangling link", HostileEntry::DanglingLink},
    {"a link to a user's file", HostileEntry::LinkToUsersFile},
    {"a linked folder", HostileEntry::LinkedFolder},
    {"a named pipe", HostileEntry::NamedPipe},
    {"a hard link to a user's file", HostileEntry::HardLinkToUsersFile},
    {"a name that is not UTF-8", HostileEntry::NameNotUtf8},
    {"a 250-byte name", HostileEntry::LongName},
};

// 250 bytes, starting with `prefix`.
QByteArray longName(const QByteArray &prefix = {});

// Every entry below `root`, links not followed, as "<raw relative name>
// <type> <bytes or link text>", sorted; hard links show as the bytes they
// share. Equal snapshots before and after a write show that nothing there
// was created, changed or lost.
QList<QByteArray> treeSnapshot(const QString &root);

// A folder of the user's beside the tree under test, which the hostile
// entries lead to.
class UserFolder
{
public:
    // Made with "precious.txt".
    explicit UserFolder(const QString &path);

    QString path() const { return m_path; }
    QString preciousFile() const { return m_path + QStringLiteral("/precious.txt"); }
    // Where dangling links point: it must never come to be.
    QString notYetFile() const { return m_path + QStringLiteral("/autostart.desktop"); }
    QList<QByteArray> snapshot() const { return treeSnapshot(m_path); }

private:
    QString m_path;
};

// Puts `entry` at `target`, a path in the tree, in place of what stands
// there (its folder made as needed). For LinkedFolder, `target` is the
// folder that becomes a link: what it held is first copied into the user's
// folder under the same name, so that a write through the link would change
// the user's copy. For NameNotUtf8, a file named "caf\xe9.txt" goes beside
// `target`. LongName places nothing. False when it cannot be made.
bool placeHostileEntry(HostileEntry entry, const QString &target, const UserFolder &user);

} // namespace lvxtest
