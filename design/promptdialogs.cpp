/*
 * Owns the one installed set of dialogs for the whole process.
 */
#include "design/promptdialogs.h"

#include <utility>

namespace norda::config_toolkit {
namespace {

std::unique_ptr<ZvPromptDialogs> &installedDialogs()
{
    static std::unique_ptr<ZvPromptDialogs> dialogs;
    return dialogs;
}

} // namespace

ZvPromptDialogs::~ZvPromptDialogs() = default;

ZvPromptDialogs *promptDialogs()
{
    // Callers borrow this pointer; it dangles once the dialogs are replaced and the returned owner
    // is destroyed.
    return installedDialogs().get();
}

std::unique_ptr<ZvPromptDialogs> setPromptDialogs(std::unique_ptr<ZvPromptDialogs> dialogs)
{
    return std::exchange(installedDialogs(), std::move(dialogs));
}

} // namespace norda::config_toolkit
