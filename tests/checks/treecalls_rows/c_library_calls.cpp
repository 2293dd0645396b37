#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// The C library's path calls, global, std:: and plain.
void rewriteBoard(const char *path, const char *staged, int folder)
{
    const int fd = ::open(path, O_WRONLY | O_CREAT, 0644); // expect: open
    ::close(fd);
    if (rename(staged, path) != 0) // expect: rename
        std::remove(staged); // expect: remove
    unlink(staged); // expect: unlink
    mkdir(path, 0700); // expect: mkdir
    symlink(path, staged); // expect: symlink
    truncate(path, 0); // expect: truncate
    chmod(path, 0600); // expect: chmod
    std::fclose(std::fopen(path, "w")); // expect: fopen
    ::close(openat(folder, path, O_RDONLY)); // expect: openat
    ::close(creat(path, 0600)); // expect: creat
    (void)unlinkat(folder, staged, 0); // expect: unlinkat
}
