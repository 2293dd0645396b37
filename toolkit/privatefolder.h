#pragma once

#include <QString>

#include <filesystem>

namespace varentek::lvx::shared_toolkit {

// The user id that owns the files this process creates.
unsigned currentUserId();

enum class PrivateFolderProblem {
    None,
    CannotInspect,
    CannotCreate,
    SymbolicLink,
    NotAFolder,
    OtherOwner,
};

struct PrivateFolderCheck
{
    PrivateFolderProblem problem = PrivateFolderProblem::None;
    // The system's error number for CannotInspect and CannotCreate.
    int systemError = 0;

    bool isUsable() const { return problem == PrivateFolderProblem::None; }
};

// Creates the folder with mode 0700 when it is missing, then checks that it
// is a real folder (not a symbolic link) owned by the current user. Shared
// parents such as the system's temporary folder are open to every user:
// whoever controls the folder controls what we put there and what we find.
// Callers word the problem in their own terms.
PrivateFolderCheck preparePrivateFolder(const std::filesystem::path &path);

// preparePrivateFolder with the problem as a user text; empty when the
// folder can be used.
QString ensurePrivateFolder(const QString &path);

// True for a regular file (not a symbolic link) owned by the current user.
bool isOwnRegularFile(const QString &path);

} // namespace varentek::lvx::shared_toolkit
