#pragma once

#include <QByteArray>
#include <QIODevice>

namespace lvxtest {

// A readable device that hands out its bytes up to a point and then reports
// a read error, like a file on a failing medium.
class FailingDevice : public QIODevice
{
public:
    FailingDevice(QByteArray bytes, qint64 failAt);

protected:
    qint64 readData(char *data, qint64 maxSize) override;
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    QByteArray m_bytes;
    qint64 m_failAt;
    qint64 m_position = 0;
};

} // namespace lvxtest
