#include "support/queryapi/controllingterminal.h"

#include <QProcess>

#include <fcntl.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <termios.h>
#include <unistd.h>

namespace lvxtest {

namespace {

// Runs in the child between fork and exec: only async-signal-safe calls.
void dropCoreFileLimit()
{
    const rlimit none{0, 0};
    ::setrlimit(RLIMIT_CORE, &none);
}

} // namespace

ControllingTerminal::ControllingTerminal()
{
    if (::openpty(&m_master, &m_terminal, nullptr, nullptr, nullptr) != 0) {
        m_master = -1;
        m_terminal = -1;
        return;
    }
    // Neither side reaches a child by inheritance: the child takes the
    // terminal by name of its descriptor before exec, and the test's other
    // children must not hold the master open.
    ::fcntl(m_master, F_SETFD, FD_CLOEXEC);
    ::fcntl(m_terminal, F_SETFD, FD_CLOEXEC);
}

ControllingTerminal::~ControllingTerminal()
{
    hangUp();
    if (m_terminal >= 0)
        ::close(m_terminal);
}

void ControllingTerminal::controlStartOf(QProcess &process) const
{
    const int terminal = m_terminal;
    process.setChildProcessModifier([terminal] {
        dropCoreFileLimit();
        ::setsid();
        ::ioctl(terminal, TIOCSCTTY, 0);
    });
}

bool ControllingTerminal::typeSignalCharacter(int signalNumber) const
{
    termios settings{};
    if (m_master < 0 || ::tcgetattr(m_terminal, &settings) != 0)
        return false;
    const int slot = signalNumber == SIGINT ? VINTR : signalNumber == SIGQUIT ? VQUIT : -1;
    if (slot < 0 || !(settings.c_lflag & ISIG))
        return false;
    const char character = char(settings.c_cc[slot]);
    return ::write(m_master, &character, 1) == 1;
}

void ControllingTerminal::hangUp()
{
    if (m_master >= 0)
        ::close(m_master);
    m_master = -1;
}

void startWithoutCoreFile(QProcess &process)
{
    process.setChildProcessModifier(dropCoreFileLimit);
}

} // namespace lvxtest
