/*
 * Appends log text to one file that is opened once, in the constructor, and flushed after each
 * write.
 */
#include "queryapi/logsink.h"

namespace varentek::lvx::lvxqueryapi {

Sink::Sink(const QString &fileName)
    : m_file(fileName)
{
    m_file.open(QIODevice::WriteOnly | QIODevice::Append);
}

Sink::~Sink() = default;

bool Sink::isOpen() const
{
    return m_file.isOpen();
}

bool Sink::write(const QString &text)
{
    m_file.write(text.toUtf8());
    return m_file.flush();
}

} // namespace varentek::lvx::lvxqueryapi
