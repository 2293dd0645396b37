/*
 * Serves the shell's icons in two ways: fixed ones come from a table and are cached,
 * scheme-following ones are built again on each call. A table row's position equals its enum
 * value. A compile-time array with one getter per row therefore finds the cached icon by plain
 * indexing.
 */
#include "shell/shellicons.h"

#include "shell/imageresources.h"
#include "toolkit/icons/iconhelpers.h"

#include <QString>

#include <array>
#include <cstddef>
#include <utility>

namespace norda::config_toolkit {
namespace {

// Plain C strings keep the struct a literal type, so the table can be constexpr and checked while
// compiling.
struct ShellIconSource {
    ShellIcon icon;
    const char* themeName;
    const char* fallbackPath; // empty: the theme alone
};

// In the order of ShellIcon.
constexpr std::array shellIconSources{
    ShellIconSource{ShellIcon::Exit, "application-exit", ""},
    ShellIconSource{ShellIcon::Help, "help-contents", ""},
    ShellIconSource{ShellIcon::New, "vrk-new", ":/images/new"},
    ShellIconSource{ShellIcon::Open, "vrk-open", ":/images/open"},
    ShellIconSource{ShellIcon::Save, "vrk-save", ":/images/save"},
    ShellIconSource{ShellIcon::Info, "vrk-info", ":/images/info"},
    ShellIconSource{ShellIcon::Error, "vrk-error", ":/images/error"},
    ShellIconSource{ShellIcon::Warning, "vrk-warning", ":/images/warning"},
    ShellIconSource{ShellIcon::Add, "vrk-add", ":/images/add"},
    ShellIconSource{ShellIcon::Edit, "vrk-edit", ":/images/edit"},
    ShellIconSource{ShellIcon::ArrowUp, "vrk-arrow-up", ":/images/arrowup"},
    ShellIconSource{ShellIcon::ArrowDown, "vrk-arrow-down", ":/images/arrowdown"},
    ShellIconSource{ShellIcon::Clear, "vrk-clear", ":/images/clear"},
    ShellIconSource{ShellIcon::PreferredState, "vrk-item-preferred", ":/images/preferred"},
    ShellIconSource{ShellIcon::ValidState, "vrk-item-valid", ":/images/valid"},
    ShellIconSource{ShellIcon::ConstrainedState, "vrk-item-constrained", ":/images/constrained"},
    ShellIconSource{ShellIcon::ContextHelp, "vrk-help", ":/images/help"},
    ShellIconSource{ShellIcon::Locked, "vrk-locked", ":/images/lock"},
};

// Row i must hold the enum value i, because shellIcon() uses the value as an index. Swapping the
// Open and Save rows would stop the build here instead of showing the wrong icon.
constexpr bool sourcesFollowEnumOrder()
{
    for (std::size_t i = 0; i < shellIconSources.size(); ++i) {
        if (std::size_t(shellIconSources[i].icon) != i)
            return false;
    }
    return true;
}
static_assert(sourcesFollowEnumOrder(), "shellIconSources must list every ShellIcon in order");

// Each icon is built on its own first request, so that an icon theme chosen
// after some icons were built still serves the icons asked for later.
template <std::size_t Index>
const QIcon& cachedShellIcon()
{
    // Each Index instantiates its own function and so its own static, which is what makes the
    // cache one icon per row.
    static const QIcon icon = themedIcon(QString::fromLatin1(shellIconSources[Index].themeName),
                                         QString::fromLatin1(shellIconSources[Index].fallbackPath));
    return icon;
}

// Expands the indexes 0, 1, 2 and so on into the addresses of the matching getters. Taking an
// address builds no icon, so this can run at compile time.
template <std::size_t... Indexes>
constexpr auto shellIconGetters(std::index_sequence<Indexes...>)
{
    return std::array<const QIcon& (*)(), sizeof...(Indexes)>{&cachedShellIcon<Indexes>...};
}

} // namespace

const QIcon& shellIcon(ShellIcon icon)
{
    static constexpr auto getters = shellIconGetters(std::make_index_sequence<shellIconSources.size()>());
    // The index is not range-checked: the value must be one that has a row in the table.
    return getters[std::size_t(icon)]();
}

const QIcon& warningIcon()
{
    return shellIcon(ShellIcon::Warning);
}

QIcon deleteIcon()
{
    return schemeFollowingIcon(QStringLiteral("vrk-delete-forever-bin"), QStringLiteral("delete"));
}

QIcon globeIcon()
{
    return schemeFollowingIcon(QStringLiteral("vrk-globe"), QStringLiteral("globe"));
}

// Returns by value because the default case has no cached icon to refer to; copying a QIcon only
// shares its data.
QIcon itemStateIcon(int state)
{
    switch (state) {
    case 1:
        return shellIcon(ShellIcon::PreferredState);
    case 2:
        return shellIcon(ShellIcon::ValidState);
    case 3:
        return shellIcon(ShellIcon::ConstrainedState);
    default:
        return {};
    }
}

QIcon blankIcon()
{
    registerImageResources();
    return varentek::lvx::shared_toolkit::transparentIcon();
}

} // namespace norda::config_toolkit
