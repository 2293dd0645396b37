/*
 * Each category is built on its first call. The level given is the lowest one enabled by default,
 * so QtFatalMsg leaves debug to critical off.
 */
#include "toolkit/logcategories.h"

namespace varentek::lvx::shared_toolkit {

const QLoggingCategory &loggingCategoryLocal()
{
    static const QLoggingCategory category("LOCAL", QtInfoMsg);
    return category;
}

const QLoggingCategory &loggingCategoryDevelopment()
{
    static const QLoggingCategory category("development", QtFatalMsg);
    return category;
}

const QLoggingCategory &loggingCategoryPerformance()
{
    static const QLoggingCategory category("performance", QtFatalMsg);
    return category;
}

} // namespace varentek::lvx::shared_toolkit
