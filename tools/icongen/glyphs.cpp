/*
 * Holds the icon shapes as SVG fragments and turns them into complete SVG documents in light or
 * dark colours. Both public functions look an id up through findGlyph, so they agree on which ids
 * exist. glyphSvg copies the fragment, replaces its colour placeholders and wraps it in a root
 * element and a group that supply the grid and the default line style. The table is constant and
 * nothing else is kept between calls, so equal arguments give equal text.
 */
#include "tools/icongen/glyphs.h"

#include <array>
#include <string_view>

namespace lvx::icongen {
namespace {

// Simple line glyphs on a 24 by 24 grid. INK is the outline colour and
// PAPER the fill of "sheet" shapes; both follow the palette. Signal
// colours (red, green, blue, amber, orange) are the same in both palettes.
struct Glyph {
    // The key callers pass, compared exactly and with case. It has to be unique, because the
    // lookup stops at the first match and a second entry with the same id would never be found.
    std::string_view id;
    // Markup for the inside of the group that glyphSvg writes. Shapes inherit no fill, an ink
    // outline 2 units wide and round ends and joins, and state only what differs. The view points
    // into a string literal, so nothing has to be freed.
    std::string_view body;
};

// Each element spells out Glyph so that the array's type and length can be deduced. Shapes are
// painted in order, later ones over earlier ones: "save-all" draws its rear sheet first and the
// PAPER fill of the front sheet covers what lies beneath. A filled shape also gets the inherited
// outline unless it says stroke="none": the "ellipsis" dots have radius 2 but appear with radius
// 3, as half of the 2-unit line lies outside. Marks on signal colours use fixed colours such as
// #ffffff, since PAPER would turn dark in the dark palette.
constexpr std::array glyphs{
    Glyph{"accept", R"(<path d="M5 12.5l4.5 4.5L19 7.5" stroke="#2e7d32" stroke-width="3"/>)"},
    Glyph{"add", R"(<path d="M12 5v14M5 12h14" stroke="#2e7d32" stroke-width="3"/>)"},
    Glyph{"add-node", R"(<rect x="3" y="3" width="8" height="6" rx="1" fill="PAPER"/><path d="M7 9v8h5"/><rect x="12" y="14" width="7" height="6" rx="1" fill="PAPER"/><path d="M18 3v7M14.5 6.5h7" stroke="#2e7d32"/>)"},
    Glyph{"arrow-down", R"(<path d="M12 4v15M6 13l6 6 6-6"/>)"},
    Glyph{"arrow-up", R"(<path d="M12 20V5M6 11l6-6 6 6"/>)"},
    Glyph{"chevron-down", R"(<path d="M6 9l6 6 6-6" stroke-width="2.5"/>)"},
    Glyph{"chevron-up", R"(<path d="M6 15l6-6 6 6" stroke-width="2.5"/>)"},
    Glyph{"clear", R"(<circle cx="12" cy="12" r="9" fill="PAPER"/><path d="M8.5 8.5l7 7M15.5 8.5l-7 7"/>)"},
    Glyph{"collapse-all", R"(<path d="M7 3l5 5 5-5M7 21l5-5 5 5M4 12h16"/>)"},
    Glyph{"expand-all", R"(<path d="M7 8l5-5 5 5M7 16l5 5 5-5M4 12h16"/>)"},
    Glyph{"copy", R"(<rect x="8" y="8" width="12" height="13" rx="1.5" fill="PAPER"/><path d="M16 8V4.5A1.5 1.5 0 0 0 14.5 3h-9A1.5 1.5 0 0 0 4 4.5v10A1.5 1.5 0 0 0 5.5 16H8"/>)"},
    Glyph{"cut", R"(<circle cx="6" cy="18" r="3"/><circle cx="18" cy="18" r="3"/><path d="M8 15.5L18 3M16 15.5L6 3"/>)"},
    Glyph{"delete", R"(<path d="M6 6l1 15h10l1-15" fill="PAPER"/><path d="M4 6h16M9 6V3.5h6V6M10 10v7M14 10v7"/>)"},
    Glyph{"edit", R"(<path d="M4 20l1-5L16 4l4 4L9 19z" fill="PAPER"/><path d="M14 6l4 4"/>)"},
    Glyph{"ellipsis", R"(<circle cx="5" cy="12" r="2" fill="INK"/><circle cx="12" cy="12" r="2" fill="INK"/><circle cx="19" cy="12" r="2" fill="INK"/>)"},
    Glyph{"error", R"(<circle cx="12" cy="12" r="10" fill="#d32f2f" stroke="none"/><path d="M8 8l8 8M16 8l-8 8" stroke="#ffffff" stroke-width="2.5"/>)"},
    Glyph{"export", R"(<path d="M12 14V3M7 8l5-5 5 5M4 13v7h16v-7"/>)"},
    Glyph{"import", R"(<path d="M12 3v11M7 9l5 5 5-5M4 13v7h16v-7"/>)"},
    Glyph{"filter", R"(<path d="M3 4h18l-7 8v7l-4 2v-9z" fill="INK"/>)"},
    Glyph{"filter-outline", R"(<path d="M3 4h18l-7 8v7l-4 2v-9z" fill="PAPER"/><path d="M7 8h10"/>)"},
    Glyph{"fix", R"(<path d="M14.5 3.5a5 5 0 0 0-4.8 6.6L3.5 16.3a1.8 1.8 0 0 0 2.5 2.5l6.2-6.2a5 5 0 0 0 6.6-4.8l-3 3-2.6-.6-.6-2.6z" fill="PAPER"/>)"},
    Glyph{"globe", R"(<circle cx="12" cy="12" r="9" fill="PAPER"/><path d="M3 12h18M12 3c-3.5 3-3.5 15 0 18M12 3c3.5 3 3.5 15 0 18"/>)"},
    Glyph{"help", R"(<circle cx="12" cy="12" r="10" fill="#1e88e5" stroke="none"/><path d="M9 9.5a3 3 0 1 1 4.2 2.7c-.8.4-1.2 1-1.2 1.8v.5" stroke="#ffffff" stroke-width="2.2"/><circle cx="12" cy="17.5" r="1.3" fill="#ffffff" stroke="none"/>)"},
    Glyph{"help-contents", R"(<path d="M3 5h6a3 3 0 0 1 3 3v12a2 2 0 0 0-2-2H3zM21 5h-6a3 3 0 0 0-3 3v12a2 2 0 0 1 2-2h7z" fill="PAPER"/>)"},
    Glyph{"info", R"(<circle cx="12" cy="12" r="10" fill="#1e88e5" stroke="none"/><path d="M12 11v6" stroke="#ffffff" stroke-width="2.5"/><circle cx="12" cy="7.5" r="1.4" fill="#ffffff" stroke="none"/>)"},
    Glyph{"item-preferred", R"(<circle cx="12" cy="12" r="9.5" fill="#2e7d32" stroke="none"/><path d="M12 5.5l1.9 4 4.4.5-3.3 3 .9 4.4-3.9-2.3-3.9 2.3.9-4.4-3.3-3 4.4-.5z" fill="#ffffff" stroke="none"/>)"},
    Glyph{"item-valid", R"(<circle cx="12" cy="12" r="8" fill="#8bc34a" stroke="#558b2f"/>)"},
    Glyph{"item-constrained", R"(<circle cx="12" cy="12" r="9.5" fill="#ef6c00" stroke="none"/><path d="M7.5 12h9" stroke="#ffffff" stroke-width="3"/>)"},
    Glyph{"link", R"(<path d="M10 14a4 4 0 0 0 5.7 0l3-3a4 4 0 0 0-5.7-5.7l-1.2 1.2M14 10a4 4 0 0 0-5.7 0l-3 3a4 4 0 0 0 5.7 5.7l1.2-1.2"/>)"},
    Glyph{"lock", R"(<rect x="5" y="11" width="14" height="10" rx="1.5" fill="PAPER"/><path d="M8 11V7a4 4 0 0 1 8 0v4"/>)"},
    Glyph{"locked", R"(<rect x="5" y="11" width="14" height="10" rx="1.5" fill="#f9a825"/><path d="M8 11V7a4 4 0 0 1 8 0v4"/><circle cx="12" cy="16" r="1.5" fill="INK" stroke="none"/>)"},
    Glyph{"unlocked", R"(<rect x="5" y="11" width="14" height="10" rx="1.5" fill="PAPER"/><path d="M8 11V7a4 4 0 0 1 7.7-1.5"/>)"},
    Glyph{"new", R"(<path d="M6 3h8l4 4v14H6z" fill="PAPER"/><path d="M14 3v4h4"/><path d="M12 11v6M9 14h6" stroke="#2e7d32"/>)"},
    Glyph{"open", R"(<path d="M3 6a1 1 0 0 1 1-1h5l2 2h8a1 1 0 0 1 1 1v10a1 1 0 0 1-1 1H4a1 1 0 0 1-1-1z" fill="#f9a825"/>)"},
    Glyph{"open-node", R"(<rect x="3" y="3" width="8" height="8" rx="1" fill="PAPER"/><path d="M5 7h4M7 11v6h5"/><rect x="13" y="14" width="7" height="6" rx="1" fill="PAPER"/>)"},
    Glyph{"open-switch", R"(<rect x="2" y="7" width="20" height="10" rx="5" fill="PAPER"/><circle cx="17" cy="12" r="3" fill="INK"/>)"},
    Glyph{"paste", R"(<rect x="5" y="4" width="14" height="17" rx="1.5" fill="PAPER"/><rect x="9" y="2" width="6" height="4" rx="1" fill="INK"/><path d="M9 11h6M9 15h6"/>)"},
    Glyph{"redo", R"(<path d="M20 9H9a5 5 0 0 0 0 10h4M16 5l4 4-4 4"/>)"},
    Glyph{"undo", R"(<path d="M4 9h11a5 5 0 0 1 0 10h-4M8 5L4 9l4 4"/>)"},
    Glyph{"reject", R"(<path d="M6 6l12 12M18 6L6 18" stroke="#d32f2f" stroke-width="3"/>)"},
    Glyph{"reset", R"(<path d="M5 12a7 7 0 1 0 2-4.9M4 4v4.5h4.5"/>)"},
    Glyph{"save", R"(<path d="M4 4h13l3 3v13H4z" fill="PAPER"/><path d="M8 4v5h7V4"/><rect x="7" y="13" width="10" height="7" fill="INK"/>)"},
    Glyph{"save-all", R"(<path d="M2 7v14h14"/><path d="M6 3h12l3 3v12H6z" fill="PAPER"/><path d="M9 3v4h6V3"/><rect x="9" y="11" width="9" height="7" fill="INK"/>)"},
    Glyph{"search", R"(<circle cx="10" cy="10" r="6" fill="PAPER"/><path d="M14.5 14.5L20 20" stroke-width="3"/>)"},
    Glyph{"task", R"(<rect x="4" y="3" width="16" height="18" rx="1.5" fill="PAPER"/><path d="M7.5 8l1.5 1.5 3-3M7.5 14.5l1.5 1.5 3-3" stroke="#1e88e5"/><path d="M14 8.5h3M14 15h3"/>)"},
    Glyph{"warning", R"(<path d="M12 2.5L22 20.5H2z" fill="#f9a825" stroke="#8d6e00" stroke-width="1.2"/><path d="M12 9v5.5" stroke="#202020" stroke-width="2.4"/><circle cx="12" cy="17.5" r="1.3" fill="#202020" stroke="none"/>)"},
    Glyph{"zoom-in", R"(<circle cx="10" cy="10" r="6.5" fill="PAPER"/><path d="M15 15l6 6" stroke-width="3"/><path d="M7 10h6M10 7v6"/>)"},
    Glyph{"zoom-out", R"(<circle cx="10" cy="10" r="6.5" fill="PAPER"/><path d="M15 15l6 6" stroke-width="3"/><path d="M7 10h6"/>)"},
    Glyph{"zoom-to-fit", R"(<path d="M3 8V3h5M16 3h5v5M21 16v5h-5M8 21H3v-5"/><rect x="8" y="8" width="8" height="8" fill="PAPER"/>)"},
    Glyph{"exit", R"(<path d="M14 4H5v16h9"/><path d="M10 12h11M17 8l4 4-4 4" stroke="#d32f2f"/>)"},
    Glyph{"recent", R"(<circle cx="12" cy="12" r="9" fill="PAPER"/><path d="M12 7v5l3.5 2"/>)"},
    Glyph{"upgrade-major", R"(<path d="M6 12l6-6 6 6M6 19l6-6 6 6" stroke="#2e7d32" stroke-width="2.5"/>)"},
    Glyph{"upgrade-minor", R"(<path d="M6 15l6-6 6 6" stroke="#1e88e5" stroke-width="2.5"/>)"},
    Glyph{"check-all", R"(<rect x="3" y="3" width="8" height="8" rx="1" fill="PAPER"/><rect x="13" y="13" width="8" height="8" rx="1" fill="PAPER"/><path d="M4.8 7l1.8 1.8 3-3.6M14.8 17l1.8 1.8 3-3.6" stroke="#2e7d32"/>)"},
    Glyph{"uncheck-all", R"(<rect x="3" y="3" width="8" height="8" rx="1" fill="PAPER"/><rect x="13" y="13" width="8" height="8" rx="1" fill="PAPER"/>)"},
    Glyph{"eclipse", R"(<circle cx="10" cy="12" r="8" fill="#f9a825" stroke="none"/><circle cx="14.5" cy="12" r="7" fill="INK" stroke="none"/>)"},
};

// Scans the table from the start and returns null for an unknown id, which includes the empty
// string, as no entry has an empty id. The pointer refers to the static table, so it stays valid
// and must not be deleted.
const Glyph* findGlyph(const QString& glyphId)
{
    for (const Glyph& glyph : glyphs) {
        // The length is passed along because a string_view does not promise a terminating zero.
        // Reading the id as Latin-1 is exact here, since the ids are plain ASCII.
        if (glyphId == QLatin1String(glyph.id.data(), qsizetype(glyph.id.size())))
            return &glyph;
    }
    return nullptr;
}

} // namespace

// Tells whether glyphSvg would return a document for this id, without building one. The palette
// plays no part, because each glyph can be drawn in both.
bool hasGlyph(const QString& glyphId)
{
    return findGlyph(glyphId) != nullptr;
}

// Returns a full SVG document, or an empty array for an unknown id. As the wrapper text is always
// present for a known glyph, empty can mean nothing else, and fileData in the bundle writer
// depends on that.
QByteArray glyphSvg(const QString& glyphId, Palette palette)
{
    const Glyph* glyph = findGlyph(glyphId);
    if (!glyph)
        return {};
    // Outline colour, dark grey for the light palette and near white for the other. It is used
    // twice: for the INK placeholders and as the group's default stroke, so a shape without a
    // stroke of its own follows the palette too.
    const QByteArray ink = palette == Palette::Light ? "#404040" : "#e6e6e6";
    // Fill for sheet shapes. It contrasts with the ink of the same palette, so an outline drawn on
    // a filled sheet stays visible; change the two colours together.
    const QByteArray paper = palette == Palette::Light ? "#ffffff" : "#3a3a3a";
    // Makes a private copy, because the replacements below change the text in place and the table
    // is constant.
    QByteArray body(glyph->body.data(), qsizetype(glyph->body.size()));
    // Replaces each occurrence of the two words as plain text, with no regard to the markup around
    // them, so a fragment may contain these capitals only as placeholders. In the dark palette,
    // the body of "lock" changes from fill="PAPER" to fill="#3a3a3a". The order does not matter,
    // as neither colour contains the other word.
    body.replace("INK", ink).replace("PAPER", paper);
    // The view box fixes the 24-unit grid the fragments are drawn on, while width and height give
    // only the natural size, so a renderer can scale the result freely. Attributes on a shape
    // override those of the group: "chevron-down" sets its own stroke-width of 2.5 but takes its
    // colour from here, and "accept" sets both and looks the same in either palette.
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"24\" height=\"24\" viewBox=\"0 0 24 24\">\n"
           "<g fill=\"none\" stroke=\"" + ink + "\" stroke-width=\"2\" stroke-linecap=\"round\" stroke-linejoin=\"round\">"
           + body + "</g>\n</svg>\n";
}

} // namespace lvx::icongen
