/*
 * Constructs the prompts without a QObject parent; the file manager adopts them later.
 */
#include "design/filemanageruserprompts.h"

namespace norda::config_toolkit {

IZvFileManagerUserPrompts::IZvFileManagerUserPrompts()
    : QObject(nullptr)
{}

IZvFileManagerUserPrompts::~IZvFileManagerUserPrompts() = default;

} // namespace norda::config_toolkit
