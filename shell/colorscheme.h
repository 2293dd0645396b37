#pragma once

#include <QObject>

namespace norda::config_toolkit {

// The platform's colour scheme, as later Qt versions report it through
// QStyleHints (Qt::ColorScheme).
enum class ColorScheme {
    Unknown,
    Light,
    Dark,
};

// Qt 6.4 has no colour-scheme query, so the scheme is derived from the
// application palette: dark when the window text is lighter than the
// window. A palette change (a new style, the platform switching themes)
// emits colorSchemeChanged when the derived scheme changes.
class ColorSchemeHints : public QObject
{
    Q_OBJECT

public:
    // The process-wide instance, a child of the application object; null
    // without a QGuiApplication.
    static ColorSchemeHints* instance();

    // The scheme of the current application palette; Unknown without a
    // QGuiApplication.
    static ColorScheme colorScheme();

signals:
    void colorSchemeChanged(norda::config_toolkit::ColorScheme colorScheme);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit ColorSchemeHints(QObject* application);

    ColorScheme m_colorScheme = ColorScheme::Unknown;
};

} // namespace norda::config_toolkit
