#include "derived_member.h"

// A member the header declares, of a class derived from QFile.
BoardWriter::BoardWriter(const QString &path)
    : m_file(path)
{
    m_file.open(QIODevice::WriteOnly); // expect: QFile::open
}
