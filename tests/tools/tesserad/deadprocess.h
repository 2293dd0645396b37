#pragma once

#include <cstdint>

#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

namespace lvx::standin::test_support {

// A process id that no process has: a child that has ended and been reaped.
inline std::uint32_t deadProcessId()
{
    const pid_t child = ::fork();
    if (child == 0)
        ::_exit(0);
    ::waitpid(child, nullptr, 0);
    return static_cast<std::uint32_t>(child);
}

} // namespace lvx::standin::test_support
