#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace varentek::lvx::lvxqueryapi {

// One appearance of the library option on a command line.
struct LibraryOptionUse
{
    QString writtenAs;            // "--library", "--l" or "-l", for messages
    std::optional<QString> value; // none: the option came last without one

    bool operator==(const LibraryOptionUse &) const = default;
};

// Every appearance of "--library"/"-l" in `args`, read as the programs'
// command-line parser (Qt's, compacted short options) reads them:
// "--library v", "--library=v", "-l v", "-lv", "-l=v", and "--l" in place of
// "--library"; after a lone "--" every argument is positional. The first argument is read like the others.
// A group of switches before the letter ("-rlv") is not recognised, and an
// option's value that looks like the option ("-o -lv") is taken for it:
// telling them apart needs the program's own option table.
QList<LibraryOptionUse> findLibraryOptions(const QStringList &args);

// For each argument, whether findLibraryOptions reads it as a library option
// or its value: what a program that hands the library to the environment
// another way leaves out.
QList<bool> libraryOptionArguments(const QStringList &args);

} // namespace varentek::lvx::lvxqueryapi
