#pragma once

#include <QStringList>

namespace lvx::standin {

// Exit codes of the server.
inline constexpr int kExitSuccess = 0;
inline constexpr int kExitFailure = 1;
inline constexpr int kExitUsage = 2;
// Another live server already holds the design; its lock file says where.
inline constexpr int kExitHeldByAnother = 3;

inline constexpr char kLibraryPathsVariable[] = "LVX_DEVICE_LIBRARY_PATHS";
inline constexpr char kIdleTimeVariable[] = "LVX_STANDIN_IDLE_MS";
inline constexpr int kDefaultIdleTimeMs = 5000;
// How long a server waits for its first client while the process that
// started it lives: as long as the client waits for a started server's pipe.
inline constexpr int kFirstClientWaitMs = 60000;

// The whole server run for the program's arguments (without the program
// name): --config <design> [--create <part numbers joined by ",">].
int runStandinServer(const QStringList& arguments);

} // namespace lvx::standin
