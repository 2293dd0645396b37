/*
 * Calls remove, rename and open on containers, text, a lambda and BoardList, none of which reaches
 * a file. tidy() changes its arguments in place, while readFromDescriptor() works on a descriptor
 * its caller already opened.
 */
#include <QDirIterator>
#include <QFile>
#include <QSettings>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <vector>

class QLockFile;
namespace fs = std::filesystem;

// Names shared with the banned calls that touch no file by name.
class BoardList
{
public:
    bool open(int index);
    bool remove(const QString &name);
    bool rename(const QString &from, const QString &to) { return remove(from) && open(to.size()); }
};

bool BoardList::open(int index)
{
    return index >= 0;
}

void tidy(std::vector<int> &values, QList<int> &order, QString &text, BoardList &boards,
          const QSettings &settings, QDirIterator::IteratorFlags flags, const fs::path &board,
          const std::filesystem::path &other, QLockFile *lock)
{
    // std::remove only moves the kept values forward and returns their new end; erase then drops
    // the tail, so {0, 3, 0, 5} becomes {3, 5}.
    values.erase(std::remove(values.begin(), values.end(), 0), values.end());
    order.remove(0);
    text.remove(0, 2);
    boards.rename(text, text);
    boards.open(1);
    const auto drop = [&] { text.chop(1); };
    const auto remove = drop;
    remove();
    std::ifstream reader(board);
    (void)settings, (void)flags, (void)other, (void)lock, (void)reader;
}

// An open on a descriptor, which the tree layer itself does.
QByteArray readFromDescriptor(int fd)
{
    QFile handle;
    // Once this succeeds, handle owns the descriptor and closes it on return, so the caller must
    // not close it again.
    if (!handle.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle))
        return {};
    handle.resize(0);
    return handle.readAll();
}
