/*
 * Gives imports a QFile type of their own and a log that owns its file.
 */
#pragma once

#include <QFile>
#include <QString>

class ImportedFile : public QFile
{
public:
    explicit ImportedFile(const QString &name) : QFile(name) {}
};

class ImportLog
{
public:
    explicit ImportLog(const QString &path);

private:
    QFile m_log;
};
