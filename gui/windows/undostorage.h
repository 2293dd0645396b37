#pragma once

#include "foundation/resultorerror.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QtGlobal>

class QDataStream;

namespace norda::config_toolkit {

// One stored undo step.
struct ZvUndoStorageRecord
{
    QString text;
    QByteArray snapshot;
    qint32 changeId = -1;
    qint32 noticeLevel = -1;
};

// A whole undo history as its storage file holds it: the base state, every
// step from the oldest and the current index.
struct ZvUndoStorage
{
    QString configuratorIdentifier;
    QString storageType;
    qint32 version = 1;
    QDateTime written;
    qint32 index = 0;
    QByteArray baseSnapshot;
    qint32 baseNoticeLevel = -1;
    QList<ZvUndoStorageRecord> records;
    // The configuration file the history was recorded on. It follows the end
    // tag, so that everything before keeps its layout; a file without it
    // belongs to no configuration and is not read.
    QString configFilePath;
};

const QString &undoStorageBeginTag(); // "UndoStorageBegin"
const QString &undoStorageEndTag();   // "UndoStorageEnd"
// The running executable's complete base name in lower case; a history is
// only read back by the program that wrote it. Computed once.
const QString &undoStorageType();
// The application name without the characters a file name may not hold and
// without non-ASCII characters, a blank and the application version.
QString undoConfiguratorIdentifier();
// "<application configuration folder>/<storage type>_stack.txt"; computed
// once and logged then.
const QString &undoStorageFilePath();

// The stream encodings, with the stream's default settings. A write reports
// whether the stream is still sound; a record read fails on a stream error
// and on change id -1, which no recorded step carries.
bool writeUndoStorageRecord(QDataStream &out, const ZvUndoStorageRecord &record);
bool readUndoStorageRecord(QDataStream &in, ZvUndoStorageRecord &record);
// Header, records, end tag and configuration file; stops at the first record
// that fails, leaving the end tag out.
bool writeUndoStorage(QDataStream &out, const ZvUndoStorage &storage);

// Reads a whole history written for `expectedType`, rejecting it as a whole
// at the first field that does not hold: the tags, the storage type, an index
// outside 0..count, more than `maxRecords` steps, a bad record, a truncated
// stream, a missing configuration file. A length prefix is checked against what the stream still holds
// before anything is allocated for it.
ZvResultOrError<ZvUndoStorage> readUndoStorage(QDataStream &in, const QString &expectedType, int maxRecords);

} // namespace norda::config_toolkit
