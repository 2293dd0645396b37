/*
 * Assembles the text of the comment that opens a generated file and hands it to a comment writer,
 * which later draws the star rows and the frame at the indentation in force.
 */
#include "codegen/generatedfilebanner.h"

#include "codegen/generatedfiles.h"

namespace norda::config_toolkit::codegen {

namespace {

// With " * " in front, 75 characters reach column 78, within the comment writer's default width of
// 80.
constexpr int kBannerTextWidth = 75;

QString wrapBannerText(const QString &text)
{
    return wrapText(text, kBannerTextWidth, QStringLiteral("\n"));
}

} // namespace

std::unique_ptr<ZvCodeWriterComment> writeGeneratedFileBanner(const QString &fileName, const QString &description,
                                                              const QString &extraLines, bool inHeader,
                                                              const QString &licenseText)
{
    const QString markLine = QStringLiteral("${ZvMarkLine}");
    // The last marker has no line feed after it, so it is the comment's last line and closes it.
    // licenseText must end with a line feed, or that marker would share a line with the licence.
    const QString text = markLine + QLatin1Char('\n') + bannerBody(fileName, wrapBannerText(description), extraLines)
                         + markLine + QLatin1Char('\n') + licenseText + markLine;
    return std::make_unique<ZvCodeWriterComment>(text, inHeader);
}

QString bannerBody(const QString &fileName, const QString &description, const QString &extraLines)
{
    // All three in one pass, so that a "%" sequence in a value stays as it is.
    return QStringLiteral("File Name: %1\n\nDescription: \n%2\n"
                          "This file was automatically generated and should not be modified.\n%3\n")
        .arg(fileName, wrapBannerText(description), extraLines);
}

} // namespace norda::config_toolkit::codegen
