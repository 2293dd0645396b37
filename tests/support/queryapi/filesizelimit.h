#pragma once

#include <sys/resource.h>

namespace lvxtest {

// Caps the size of the files this process writes for as long as it lives, so
// that a write fails part-way (EFBIG, with SIGXFSZ ignored) while reading,
// locking and renaming still work. Puts the limit and the signal back.
class FileSizeLimit
{
public:
    explicit FileSizeLimit(rlim_t bytes);
    ~FileSizeLimit();

    FileSizeLimit(const FileSizeLimit &) = delete;
    FileSizeLimit &operator=(const FileSizeLimit &) = delete;

    bool isSet() const { return m_set; }

private:
    rlimit m_saved{};
    void (*m_savedHandler)(int) = nullptr;
    bool m_set = false;
};

} // namespace lvxtest
