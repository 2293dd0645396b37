// The git_insteadof setting as a git job reads it: "A|X|Y" gives the pair
// "-c url.X.insteadOf=Y", anything else nothing; the command line shown for
// such a job names neither side's user info.

#include "fuzz/fuzzcheck.h"
#include "queryapi/assets/gitcmdjob.h"
#include "queryapi/assets/gitcommandline.h"
#include "queryapi/manifests/urldisplay.h"

#include <QUrl>

#include <cstddef>
#include <cstdint>

using namespace varentek::lvx::lvxqueryapi;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString value = QString::fromUtf8(lvxfuzz::bytes(data, size));
    const QStringList arguments = gitInsteadOfArguments(value);
    const QStringList parts = value.split(QLatin1Char('|'));
    if (value.isEmpty() || parts.size() != 3) {
        LVX_FUZZ_CHECK(arguments.isEmpty());
        return 0;
    }
    LVX_FUZZ_CHECK(arguments.size() == 2);
    LVX_FUZZ_CHECK(arguments.at(0) == QLatin1String("-c"));
    LVX_FUZZ_CHECK(arguments.at(1) == QStringLiteral("url.") + parts.at(1) + QStringLiteral(".insteadOf=") + parts.at(2));

    const QStringList command = QStringList{QStringLiteral("git")} + arguments + QStringList{QStringLiteral("fetch")};
    const QString shown = GitCredentialFilter(command).apply(arguments.at(1));
    for (const QString &side : {parts.at(1), parts.at(2)}) {
        if (!side.contains(QLatin1String("://")))
            continue;
        const QUrl url(side, QUrl::TolerantMode);
        if (url.isValid() && !url.userInfo().isEmpty())
            LVX_FUZZ_CHECK(!shown.contains(url.userInfo() + QLatin1Char('@')));
        else if (!url.isValid() && urlTextForDisplay(side) != side)
            LVX_FUZZ_CHECK(!shown.contains(side));
    }
    return 0;
}
