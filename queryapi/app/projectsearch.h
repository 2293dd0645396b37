#pragma once

#include <QDir>
#include <QFileInfo>
#include <QString>

namespace varentek::lvx::lvxqueryapi {

class ProjectInfo;

// Helpers of the project search; the walks themselves are ProjectInfo's.

// `text` made absolute against `dir` (an absolute text stays) and cleaned.
QString resolveProjectPath(const QString &text, const QDir &dir);

// The folder holding the absolute, clean `path`; empty above the root.
// Folder chains are walked up with it, as many steps as the path is deep.
QString enclosingFolder(const QString &path);

// Whether `entry` lies below `directory` (never the directory itself),
// comparing paths without regard to case. False when either is relative.
bool isInside(const QFileInfo &entry, const QFileInfo &directory);

// Whether a TARGET_, TOOLCHAIN_, COMPONENT_ or CONFIG_ folder belongs to the
// project's current build; any other folder always does.
bool isActiveDirectory(const QFileInfo &directory, const ProjectInfo &project);

} // namespace varentek::lvx::lvxqueryapi
