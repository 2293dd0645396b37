#pragma once

#include "queryapi/outsidetree.h"

#include <QByteArray>
#include <QList>

namespace lvx::standin {

// One file of a set that is written as one.
struct FileToPlace
{
    QByteArray name; // in the folder
    QByteArray bytes;
};

// Writes files of one folder as one change, for outputs whose files must
// agree with each other. Every name is looked at first: a link or a folder
// there is refused before anything is written. Each file is then filled
// under a hidden name beside its own and, once all are complete, they take
// their names; when one cannot, those already placed go back to what stood
// before, so the folder holds the former set or the new one, never a mix.
// A file that holds its bytes already is left untouched. The caller keeps
// other writers out of the folder meanwhile (its lock).
varentek::lvx::lvxqueryapi::TreeResult placeTogether(const varentek::lvx::lvxqueryapi::OutsideTree &folder,
                                                     const QList<FileToPlace> &files);

} // namespace lvx::standin
