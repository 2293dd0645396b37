/*
 * Points the standard error descriptor at a temporary file on construction and back on
 * destruction, so output written past C's streams is caught too.
 */
#include "tests/support/toolkit/stderrcapture.h"

#include <QFile>

#include <cstdio>
#include <stdexcept>
#include <unistd.h>

namespace lvxtest {

StderrCapture::StderrCapture()
{
    if (!m_file.open())
        throw std::runtime_error("cannot create capture file");
    // Text still buffered belongs to the old target, so it must leave first.
    std::fflush(stderr);
    m_savedDescriptor = ::dup(STDERR_FILENO);
    ::dup2(m_file.handle(), STDERR_FILENO);
}

StderrCapture::~StderrCapture()
{
    std::fflush(stderr);
    ::dup2(m_savedDescriptor, STDERR_FILENO);
    ::close(m_savedDescriptor);
}

QByteArray StderrCapture::text()
{
    std::fflush(stderr);
    QFile reader(m_file.fileName());
    if (!reader.open(QIODevice::ReadOnly))
        return {};
    return reader.readAll();
}

} // namespace lvxtest
