#pragma once

#include <boost/process/extend.hpp>

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

namespace norda::config_hw::client {

// Start-up settings of the programs the client runs (query tool, server),
// applied in the child between fork and exec.
//
// Only the standard streams are handed down. Any other descriptor the caller
// holds without close-on-exec (a connection to another server, say) would
// otherwise live on in the child: that server would never see the client
// hang up while the child runs. Marking them close-on-exec instead of closing
// them keeps Boost.Process's own error pipe working until exec.
struct InheritOnlyStandardStreams : boost::process::extend::handler {
    template <typename Executor>
    void on_exec_setup(Executor&) const
    {
        // Only calls that are safe between fork and exec.
        if (::close_range(3, ~0U, CLOSE_RANGE_CLOEXEC) == 0)
            return;
        // Kernels before 5.11: one call per possible descriptor, capped so
        // that a huge limit cannot stall the start.
        constexpr rlim_t cap = 65536;
        rlimit limit {};
        const rlim_t last = ::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < cap ? limit.rlim_cur : cap;
        for (rlim_t fd = 3; fd < last; ++fd)
            ::fcntl(static_cast<int>(fd), F_SETFD, FD_CLOEXEC);
    }
};

// The server must not get the terminal's Ctrl+C meant for us.
struct NewProcessGroup : boost::process::extend::handler {
    template <typename Executor>
    void on_exec_setup(Executor&) const
    {
        ::setpgid(0, 0);
    }
};

} // namespace norda::config_hw::client
