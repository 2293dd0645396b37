/*
 * Creates the shared success status on first use and returns it by reference.
 */
#include "toolkit/toolkitstatus.h"

namespace varentek::lvx::shared_toolkit {

const ToolkitStatus &toolkitSuccessStatus()
{
    static const ToolkitStatus success(0, QStringLiteral("Success!"));
    return success;
}

} // namespace varentek::lvx::shared_toolkit
