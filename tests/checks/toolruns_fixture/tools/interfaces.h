// Names for process interfaces that the source beside it uses without
// naming the interfaces themselves.
#include <boost/process/child.hpp>
#include <QProcess>

namespace bp = boost::process;

// A process class as the second base.
class Viewer : public QObject, public QProcess
{
};

#define PROCESS_CLASS QProcess

template <typename Process = QProcess>
bool runWith(const QString &program)
{
    Process process;
    process.start(program, {});
    return process.waitForFinished(-1);
}
