#include <QDir>

// A tool's sources are read as well.
int main(int argc, char **argv)
{
    return argc > 1 && QDir(QString::fromLocal8Bit(argv[1])).removeRecursively() ? 0 : 1;
}
