#pragma once

#include <QByteArray>
#include <QTemporaryFile>

namespace lvxtest {

// Sends the process's standard error to a temporary file while it lives, so
// that a test can see what was printed there.
class StderrCapture
{
public:
    StderrCapture();
    ~StderrCapture();
    StderrCapture(const StderrCapture &) = delete;
    StderrCapture &operator=(const StderrCapture &) = delete;

    // Everything written to standard error so far.
    QByteArray text();

private:
    QTemporaryFile m_file;
    int m_savedDescriptor = -1;
};

} // namespace lvxtest
