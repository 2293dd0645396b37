/*
 * Declares a board writer that owns its QFile-derived output file.
 */
#pragma once

#include <QFile>

class BoardFile : public QFile
{
public:
    using QFile::QFile;
};

class BoardWriter
{
    BoardFile m_file;
};
