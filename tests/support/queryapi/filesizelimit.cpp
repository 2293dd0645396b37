/*
 * Lowers the soft RLIMIT_FSIZE with SIGXFSZ ignored, then puts both back; the hard limit stays as
 * saved, so the soft one can be raised again.
 */
#include "support/queryapi/filesizelimit.h"

#include <csignal>

namespace lvxtest {

FileSizeLimit::FileSizeLimit(rlim_t bytes)
{
    if (::getrlimit(RLIMIT_FSIZE, &m_saved) != 0)
        return;
    m_savedHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit = m_saved;
    limit.rlim_cur = bytes;
    m_set = ::setrlimit(RLIMIT_FSIZE, &limit) == 0;
}

FileSizeLimit::~FileSizeLimit()
{
    if (m_savedHandler == nullptr && !m_set)
        return;
    ::setrlimit(RLIMIT_FSIZE, &m_saved);
    std::signal(SIGXFSZ, m_savedHandler);
}

} // namespace lvxtest
