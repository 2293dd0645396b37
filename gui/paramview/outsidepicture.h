#pragma once

#include <QByteArray>
#include <QString>

namespace varentek::lvx::lvxqueryapi {
class OutsideDocumentBudget;
}

namespace norda::config_toolkit::paramview {

// A picture from outside (a device library, a pack) made ready for the
// image plugins: its bytes and the format to read them as, or why it may
// not be drawn.
struct LvxOutsidePicture
{
    QByteArray bytes;
    // Passed to the plugins, so that none of them guesses from the bytes.
    QByteArray format;
    QString refusal;

    bool drawable() const { return refusal.isEmpty(); }
};

// The door for pictures from outside. The image plugins set no bound of
// their own: they inflate a packed picture however far it goes, guess the
// kind from the bytes, and read an SVG with every reference it holds. So a
// packed picture is inflated once here within the read cap and refused if
// still packed; a PNG, JPEG, GIF or BMP is known by its signature and
// admitted by the size its header declares (and a JPEG by its scans), as the
// plugins decode any size; anything else is drawn only as an SVG that passes
// the outside-input check, its embedded pictures within one budget.
// The file's budget, when given, names the file in a refusal; it takes the
// limits of a picture (OutsideDocumentLimits::picture()).
LvxOutsidePicture admitOutsidePicture(QByteArray bytes, varentek::lvx::lvxqueryapi::OutsideDocumentBudget *budget = nullptr);

} // namespace norda::config_toolkit::paramview
