#include "support/queryapi/errorlines.h"
#include "toolkit/toolkithelpers.h"

#include "queryapi/queryapierror.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <memory>
#include <stdexcept>

using namespace varentek::lvx::shared_toolkit;
using varentek::lvx::lvxqueryapi::LoggingLevels;
using varentek::lvx::lvxqueryapi::QueryAPIError;
using varentek::lvx::lvxqueryapi::QueryAPIErrorList;
using lvxtest::errorLines;

namespace {

// Stands for a board support instance.
struct FakeBsp
{
    QString folder;
};

} // namespace

TEST(ToolkitHelpers, LoadBspGuarded)
{
    using Loader = std::function<std::shared_ptr<FakeBsp>(QueryAPIErrorList &)>;
    struct Case
    {
        const char *name;
        Loader load;
        bool loaded;
        QStringList errors;
    } cases[] = {
        {"loads", [](QueryAPIErrorList &) { return std::make_shared<FakeBsp>(FakeBsp{"TARGET_A"}); }, true,
         {"INFO:earlier"}},
        {"reports and returns nothing",
         [](QueryAPIErrorList &errors) {
             errors.append(QueryAPIError(LoggingLevels::ERROR, "no props.json"));
             return std::shared_ptr<FakeBsp>();
         },
         false, {"INFO:earlier", "ERROR:no props.json"}},
        {"runtime error",
         [](QueryAPIErrorList &) -> std::shared_ptr<FakeBsp> { throw std::runtime_error("bad bsp.mk"); }, false, {"INFO:earlier", "ERROR:Runtime error: bad bsp.mk"}},
        {"query error is a runtime error",
         [](QueryAPIErrorList &errors) -> std::shared_ptr<FakeBsp> {
             errors.append(QueryAPIError(LoggingLevels::WARNING, "partly read"));
             throw QueryAPIError(LoggingLevels::ERROR, "Größe");
         },
         false, {"INFO:earlier", "WARNING:partly read", "ERROR:Runtime error: Größe"}},
        {"logic error", [](QueryAPIErrorList &) -> std::shared_ptr<FakeBsp> { throw std::logic_error("bug"); }, false,
         {"INFO:earlier", "ERROR:An unknown exception occurred"}},
        {"anything else", [](QueryAPIErrorList &) -> std::shared_ptr<FakeBsp> { throw 42; }, false,
         {"INFO:earlier", "ERROR:An unknown exception occurred"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QueryAPIErrorList errors{QueryAPIError(LoggingLevels::INFO, "earlier")};
        const std::shared_ptr<FakeBsp> bsp = loadBspGuarded(errors, c.load);
        EXPECT_EQ(bsp != nullptr, c.loaded);
        EXPECT_EQ(errorLines(errors), c.errors);
    }
}

TEST(ToolkitHelpers, IntegerPredicatesAndMappings)
{
    const int largest = std::numeric_limits<int>::max();
    struct Case
    {
        const char *name;
        std::function<int()> actual;
        int expected;
    } cases[] = {
        {"withinLevel 2 2", [] { return withinLevel(2, 2); }, true},
        {"withinLevel 3 2", [] { return withinLevel(3, 2); }, false},
        {"withinLevel -1 0", [] { return withinLevel(-1, 0); }, true},
        {"isKindAccepted 0", [] { return isKindAccepted(0, true, false); }, true},
        {"isKindAccepted 0 refused", [] { return isKindAccepted(0, false, true); }, false},
        {"isKindAccepted 1", [] { return isKindAccepted(1, false, true); }, true},
        {"isKindAccepted 2", [] { return isKindAccepted(2, true, true); }, false},
        {"isKindAccepted -1", [] { return isKindAccepted(-1, true, true); }, false},
        {"isKindOne 1", [] { return isKindOne(1); }, true},
        {"isKindOne 0", [] { return isKindOne(0); }, false},
        {"hasLevelIn 0,5 low", [] { return hasLevelIn({0, 5}, true, false); }, false},
        {"hasLevelIn 0,5 high", [] { return hasLevelIn({0, 5}, false, true); }, true},
        {"hasLevelIn 1 low", [] { return hasLevelIn({1}, true, false); }, true},
        {"hasLevelIn 3 low", [] { return hasLevelIn({3}, true, false); }, true},
        {"hasLevelIn 3 high", [] { return hasLevelIn({3}, false, true); }, false},
        {"hasLevelIn 4 high", [] { return hasLevelIn({4}, false, true); }, true},
        {"hasLevelIn empty", [] { return hasLevelIn({}, true, true); }, false},
        {"hasLevelIn neither range", [] { return hasLevelIn({2, 4}, false, false); }, false},
        {"initialLevel", [] { return initialLevel(); }, 3},
        {"levelToNoticeClass 2", [] { return levelToNoticeClass(2); }, 0},
        {"levelToNoticeClass 3", [] { return levelToNoticeClass(3); }, 1},
        {"levelToNoticeClass 5", [] { return levelToNoticeClass(5); }, 1},
        {"levelToNoticeClass 4", [] { return levelToNoticeClass(4); }, 2},
        {"levelToNoticeClass 0", [] { return levelToNoticeClass(0); }, 2},
        {"quietPolicyToLevel 0", [] { return quietPolicyToLevel(0); }, 2},
        {"quietPolicyToLevel 1", [] { return quietPolicyToLevel(1); }, 3},
        {"quietPolicyToLevel 2", [] { return quietPolicyToLevel(2); }, 5},
        {"quietPolicyToLevel 3", [] { return quietPolicyToLevel(3); }, largest},
        {"quietPolicyToLevel -1", [] { return quietPolicyToLevel(-1); }, largest},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.actual(), c.expected);
    }
}
