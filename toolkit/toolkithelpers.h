#pragma once

#include <QList>
#include <QString>

#include <functional>
#include <memory>

class QDir;

namespace varentek::lvx::lvxqueryapi {
class BspInstance;
class IToolDb;
class QueryAPIErrorList;
}

namespace varentek::lvx::shared_toolkit {

// Runs `load`; a std::runtime_error becomes one ERROR "Runtime error: <text>"
// in `errors`, any other exception "An unknown exception occurred". False
// when it threw.
bool runGuarded(lvxqueryapi::QueryAPIErrorList &errors, const std::function<void()> &load);

// Loads a board support package through `load(errors)` under runGuarded; an
// exception gives an empty pointer.
template <typename Load>
auto loadBspGuarded(lvxqueryapi::QueryAPIErrorList &errors, Load &&load) -> decltype(load(errors))
{
    decltype(load(errors)) instance;
    if (!runGuarded(errors, [&] { instance = load(errors); }))
        return {};
    return instance;
}

// The board support package in `folder` (BspInstance::fromDirectory) under
// runGuarded: empty when it cannot be read or the read threw.
std::shared_ptr<lvxqueryapi::BspInstance> loadBspGuarded(lvxqueryapi::QueryAPIErrorList &errors,
                                                         const QDir &folder);

// Starts the program `programName` of the tool `toolName` detached, without
// arguments. False when there is no database, tool or program, or the start
// failed; every missing step goes without a notice.
bool launchToolProgram(const QString &toolName, const QString &programName,
                       const std::shared_ptr<lvxqueryapi::IToolDb> &toolDb);

// level <= limit: whether a relayed message of that level is passed on.
bool withinLevel(int level, int limit);
// Kind 0 takes `acceptFirst`, kind 1 `acceptSecond`, any other kind nothing.
bool isKindAccepted(int kind, bool acceptFirst, bool acceptSecond);
bool isKindOne(int kind);
// Some level within 1 to 3 while `lowRange` is set, or above 3 while
// `highRange` is set.
bool hasLevelIn(const QList<int> &levels, bool lowRange, bool highRange);
// WARNING: the level limit the environment bundle starts with.
int initialLevel();
// 2 -> 0; 3 and 5 -> 1; anything else -> 2.
int levelToNoticeClass(int level);
// 0 -> 2, 1 -> 3, 2 -> 5; anything else -> the largest int.
int quietPolicyToLevel(int policy);

} // namespace varentek::lvx::shared_toolkit
