#pragma once

#include <memory>

namespace varentek::lvx::lvxqueryapi {

class ILumivexEnv;
class QueryAPIErrorList;

// Registers the library's resource bundle and installs the standard load
// steps (unless a test installed its own); the body runs once per process,
// whichever thread comes first.
void initLvxQueryApiOnce();

// Makes the tools environment from the program's arguments (argc 0: the
// process's own command line). Null when `initOnly` is set, or when the
// environment cannot be made: then `errors` holds one FATAL entry.
ILumivexEnv *createEnvironment(bool initOnly, int argc, const char *const *argv, QueryAPIErrorList &errors);
// The same with the errors dropped.
ILumivexEnv *createEnvironmentWithoutArgs(bool initOnly);
ILumivexEnv *createEnvironmentWithArgs(bool initOnly, int argc, const char *const *argv);

// Shuts the environment down, then deletes it; null is fine.
void destroyEnvironment(ILumivexEnv *environment);

struct EnvironmentDeleter
{
    void operator()(ILumivexEnv *environment) const { destroyEnvironment(environment); }
};

// The owner callers hold: shutdown always runs before deletion.
using EnvironmentPtr = std::unique_ptr<ILumivexEnv, EnvironmentDeleter>;

} // namespace varentek::lvx::lvxqueryapi
