#pragma once

#include "codegen/codewriters.h"

#include <QString>

#include <memory>

namespace norda::config_toolkit::codegen {

// The comment that opens every generated file: star lines around the file
// name, the description (wrapped at 75 characters), the generated-file
// notice with the extra lines, and the licence header. extraLines is ready
// text, one line feed after each line.
std::unique_ptr<ZvCodeWriterComment> writeGeneratedFileBanner(const QString &fileName, const QString &description,
                                                              const QString &extraLines, bool inHeader,
                                                              const QString &licenseText);

// The part of the banner between its first two star lines.
QString bannerBody(const QString &fileName, const QString &description, const QString &extraLines);

} // namespace norda::config_toolkit::codegen
