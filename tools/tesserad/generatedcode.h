#pragma once

#include "tools/tesserad/designmodel.h"

#include <QString>

namespace lvx::standin::generated_code {

// The files that code generation writes: a header and a C source that list
// the design's devices and personalities. Their names are fixed, so a folder
// holds one design's code: each file's banner names its design, and another
// design's code, or code that names none, is never written over.
inline constexpr char kHeaderName[] = "design_config.h";
inline constexpr char kSourceName[] = "design_config.c";
inline constexpr char kDefaultFolderName[] = "GeneratedSource";

// Where the code goes: the default folder beside the design for an empty
// override, a relative override against the design's folder, an absolute one
// as given.
QString outputFolder(const QString& designPath, const QString& overridePath);

// `designFromFolder`: the path from the output folder to the design (see
// generatedcodeowner.h).
QString headerText(const DesignModel& model, const QByteArray& designFromFolder);
QString sourceText(const DesignModel& model, const QString& designFileName, const QByteArray& designFromFolder);

// Writes both files as one, both or neither (placeTogether), unless the
// folder holds code of another design or of none. Returns an empty text on success, otherwise
// what went wrong.
QString write(const DesignModel& model, const QString& designPath, const QString& folder);

} // namespace lvx::standin::generated_code
