#pragma once

#include "tools/tesserad/designmodel.h"

#include <QString>

namespace lvx::standin::generated_code {

// The files that code generation writes: a header and a C source that list
// the design's devices and personalities.
inline constexpr char kHeaderName[] = "design_config.h";
inline constexpr char kSourceName[] = "design_config.c";
inline constexpr char kDefaultFolderName[] = "GeneratedSource";

// Where the code goes: the default folder beside the design for an empty
// override, a relative override against the design's folder, an absolute one
// as given.
QString outputFolder(const QString& designPath, const QString& overridePath);

QString headerText(const DesignModel& model);
QString sourceText(const DesignModel& model, const QString& designFileName);

// Writes both files, each whole or not at all. Returns an empty text on
// success, otherwise what went wrong.
QString write(const DesignModel& model, const QString& designPath, const QString& folder);

} // namespace lvx::standin::generated_code
