#pragma once

#include <QMap>
#include <QString>
#include <QStringList>

#include "devicedb/readers/outsidexmlreaderfwd.h"

namespace norda::config_toolkit::devicedb {

// Custom data of free structure, flattened: every attribute of an element
// with a "key" by its lookup path ("<path>/<Element>[@key="<key>"]/@<name>"),
// and the keys found at each element path ("<path>/<Element>").
struct ZvCustomData
{
    QMap<QString, QString> values;
    QMap<QString, QStringList> lists;

    // Replaces the contents by what the files give, an earlier file's value
    // winning; files that do not open or read are logged and skipped. A file
    // named again, by any name, is read once. The files together are
    // read within the limits of one part file, customDataPathCharacterLimit
    // and mostCustomDataFiles files; past them the rest is logged and left
    // unread.
    void readCustomDataFiles(const QStringList &files);

    friend bool operator==(const ZvCustomData &, const ZvCustomData &) = default;
};

// Keyed elements nested deeper below the element read than this raise a
// stream error: each level lengthens every path below it, and real files
// use a few levels.
inline constexpr int customDataDepthLimit = 64;

// The characters of all paths that one reading forms may not pass this:
// every path repeats the keys of all its ancestors, so a small file of long
// keys nested deep would otherwise form gigabytes of paths. Real files form
// a small fraction of it. It also bounds the reading's time: many short
// elements form about one path character per byte of the file, and the
// stream reader takes about a second for a megabyte of them in a checked
// build.
inline constexpr qsizetype customDataPathCharacterLimit = 1024 * 1024;

// The files of one view's custom data: a view names a few. Each file, even
// an empty one, costs its opening and a reader.
inline constexpr qsizetype mostCustomDataFiles = 256;

// The keyed elements below the reader's current element, whose path is
// prefix. Leaves the reader on that element's end; a stream error, nesting
// past customDataDepthLimit or paths past customDataPathCharacterLimit end
// the reading with what was read before it, the reader holding the error.
// `pathCharacters`: what earlier readings that share the limit formed; it
// grows by what this one forms.
ZvCustomData readKeyedXmlElements(OutsideXmlReader &reader, const QString &prefix);
ZvCustomData readKeyedXmlElements(OutsideXmlReader &reader, const QString &prefix, qsizetype &pathCharacters);

// Values the target lacks are added; lists are appended to.
void mergeCustomData(ZvCustomData &target, const ZvCustomData &source);
// Logs every lookup path that both sets give a value.
void reportCustomDataConflicts(const ZvCustomData &target, const ZvCustomData &source);

} // namespace norda::config_toolkit::devicedb
