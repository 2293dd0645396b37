// The stand-in configuration server: holds one design and serves the
// configuration service to the clients that open it.
#include "tools/tesserad/standinserver.h"

#include <QCoreApplication>

int main(int argc, char* argv[])
{
    QCoreApplication application(argc, argv);
    return lvx::standin::runStandinServer(QCoreApplication::arguments().mid(1));
}
