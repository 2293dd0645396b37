#pragma once

#include <QString>

namespace lvxtest {

// Which of the suite's shell programs a fake tools folder gets.
enum ShellPrograms : int {
    NoShellPrograms = 0,
    ShellMake = 0x1,
    ShellBash = 0x2,
    AllShellPrograms = ShellMake | ShellBash,
};

// Lays out a tools folder `<parent>/<name>` as an installed suite would:
// norda-shell/bin/make and bash, each a link to the real program of this
// machine. Returns the folder's absolute path.
QString makeToolsFolder(const QString &parent, const QString &name, int programs = AllShellPrograms);

} // namespace lvxtest
