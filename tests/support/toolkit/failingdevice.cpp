/*
 * Serves a byte array and fails each read once the position has reached the fail point; a fail
 * point past the end of the bytes is never reached.
 */
#include "tests/support/toolkit/failingdevice.h"

#include <algorithm>
#include <cstring>

namespace lvxtest {

FailingDevice::FailingDevice(QByteArray bytes, qint64 failAt) : m_bytes(std::move(bytes)), m_failAt(failAt)
{
    // The device is open from construction on. Unbuffered keeps QIODevice from reading ahead into
    // the error.
    setOpenMode(QIODevice::ReadOnly | QIODevice::Unbuffered);
}

qint64 FailingDevice::readData(char *data, qint64 maxSize)
{
    if (m_position >= m_failAt) {
        setErrorString(QStringLiteral("simulated read error"));
        return -1;
    }
    // With 10 bytes, a fail point of 6 and reads of 4, the counts are 4 and 2, then the error.
    const qint64 count = std::min({maxSize, m_failAt - m_position, qint64(m_bytes.size()) - m_position});
    std::memcpy(data, m_bytes.constData() + m_position, size_t(count));
    m_position += count;
    return count;
}

} // namespace lvxtest
