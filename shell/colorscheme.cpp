/*
 * Derives a light or dark scheme from the application palette and tells listeners when it flips.
 * The shared instance filters the application object's events, derives the scheme anew on a
 * palette change and compares it with the one it last held.
 */
#include "shell/colorscheme.h"

#include "toolkit/guiapplication.h"

#include <QEvent>
#include <QGuiApplication>
#include <QPalette>
#include <QPointer>

namespace norda::config_toolkit {

ColorSchemeHints* ColorSchemeHints::instance()
{
    // Owned by the application object, so a later application gets its own.
    static QPointer<ColorSchemeHints> hints;
    if (!hints && varentek::lvx::shared_toolkit::isGuiApplication())
        hints = new ColorSchemeHints(QCoreApplication::instance());
    return hints;
}

ColorScheme ColorSchemeHints::colorScheme()
{
    if (!varentek::lvx::shared_toolkit::isGuiApplication())
        return ColorScheme::Unknown;
    const QPalette palette = QGuiApplication::palette();
    const int window = palette.color(QPalette::Window).lightness();
    const int text = palette.color(QPalette::WindowText).lightness();
    if (text > window)
        return ColorScheme::Dark;
    if (text < window)
        return ColorScheme::Light;
    // Equal lightness, say 128 on 128, favours neither scheme.
    return ColorScheme::Unknown;
}

ColorSchemeHints::ColorSchemeHints(QObject* application)
    : QObject(application)
    , m_colorScheme(colorScheme())
{
    application->installEventFilter(this);
}

bool ColorSchemeHints::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == QCoreApplication::instance() && event->type() == QEvent::ApplicationPaletteChange) {
        const ColorScheme current = colorScheme();
        // Going from one dark palette to another stays silent, since the schemes are compared and
        // not the colours.
        if (current != m_colorScheme) {
            m_colorScheme = current;
            emit colorSchemeChanged(current);
        }
    }
    // The base filter returns false, so the application still handles the event.
    return QObject::eventFilter(watched, event);
}

} // namespace norda::config_toolkit
