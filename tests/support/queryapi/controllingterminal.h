#pragma once

class QProcess;

namespace lvxtest {

// A pseudo-terminal that a child started through QProcess has as its
// controlling terminal, as a program started from a shell on a terminal
// does: the child leads a session of its own, and its group is the
// terminal's foreground group. The test holds the terminal's other side and
// signals the child as a user's terminal would: a typed control character
// (Ctrl-C, Ctrl-\) or a hangup (the window closed, the connection lost).
class ControllingTerminal
{
public:
    ControllingTerminal();
    ~ControllingTerminal();

    ControllingTerminal(const ControllingTerminal &) = delete;
    ControllingTerminal &operator=(const ControllingTerminal &) = delete;

    bool isOpen() const { return m_master >= 0; }

    // For the next start of `process`, which must not outlive this terminal.
    // The child's streams stay those that QProcess gives it. A child that
    // dies by a signal that dumps core writes no core file.
    void controlStartOf(QProcess &process) const;

    // Types the character that the terminal turns into `signalNumber`
    // (SIGINT or SIGQUIT) for its foreground group; false when it could not.
    bool typeSignalCharacter(int signalNumber) const;

    // Closes the terminal's other side: the session's leader gets SIGHUP.
    void hangUp();

private:
    int m_master = -1;
    int m_terminal = -1;
};

// A child that dies by a signal that dumps core writes no core file.
void startWithoutCoreFile(QProcess &process);

} // namespace lvxtest
