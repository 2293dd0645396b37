#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <optional>

// Which design the code in a folder was generated from. Each generated file
// names it in its banner, as the path from the folder to the design file
// (the folders with their links resolved): a folder holds the code of one
// design, so a second design never writes over the first one's code, and a
// design moved or copied together with its code still owns it.
namespace lvx::standin::generated_code {

// The path from `folder` to the design file at `designPath`, as the
// system's bytes.
QByteArray designFromFolder(const QString& designPath, const QString& folder);

// The banner that starts every generated file: who made it, and from which
// design.
QString bannerText(const QByteArray& designFromFolder);

// The design that a banner names, from the first `bannerReadLimit` bytes of
// a file (or fewer, for a shorter file); none when the file does not start
// with a banner of this form.
inline constexpr qsizetype kBannerReadLimit = 32 * 1024;
std::optional<QByteArray> designNamedBy(QByteArrayView fileStart);

// The design that `designFromFolder` names from `folder`, as a path for a
// message: its bytes that are no text shown as \xHH, line breaks as \n.
QString shownDesign(const QString& folder, const QByteArray& designFromFolder);

} // namespace lvx::standin::generated_code
