/*
 * Packs a design and an invalidation count into one text and unpacks it again. Both parse
 * overloads share one helper, which strips the count line if there is one and turns the remaining
 * bytes into a model, either by matching them to a given design or through the XML reader.
 */
#include "tools/tesserad/designsnapshot.h"

#include "tools/tesserad/designxml.h"

#include <QByteArray>

#include <charconv>
#include <optional>
#include <string_view>

namespace lvx::standin::design_snapshot {
namespace {

constexpr std::string_view kHeaderStart = "snapshot invalidations=";

Result<DesignSnapshot> parseTaking(const std::string& text, const std::optional<DesignModel>& current)
{
    std::string_view design = text;
    DesignSnapshot snapshot;
    if (design.substr(0, kHeaderStart.size()) == kHeaderStart) {
        const std::string_view rest = design.substr(kHeaderStart.size());
        const std::size_t lineEnd = rest.find('\n');
        const std::string_view count = rest.substr(0, lineEnd);
        const auto [end, error] = std::from_chars(count.data(), count.data() + count.size(), snapshot.invalidationsSeen);
        // For "3\n<design" the count is "3" and the design starts after the newline. "3x", an
        // empty count, a negative one or a missing newline fails here; the newline must be checked
        // before the substr below, where npos + 1 would wrap to 0.
        if (lineEnd == std::string_view::npos || error != std::errc() || end != count.data() + count.size()
            || snapshot.invalidationsSeen < 0)
            return Result<DesignSnapshot>::failure(QStringLiteral("its first line is not a snapshot header"));
        design = rest.substr(lineEnd + 1);
    }
    const QByteArray bytes(design.data(), qsizetype(design.size()));
    // The match is byte for byte, so any other spelling of the same design is parsed.
    if (current && bytes == design_xml::serialize(*current)) {
        snapshot.model = *current;
        return Result<DesignSnapshot>::success(std::move(snapshot));
    }
    const Result<DesignModel> model = design_xml::parse(bytes);
    if (!model.ok())
        return Result<DesignSnapshot>::failure(model.error());
    snapshot.model = model.value();
    return Result<DesignSnapshot>::success(std::move(snapshot));
}

} // namespace

std::string compose(const DesignModel& model, int invalidationsSeen)
{
    std::string text(kHeaderStart);
    text += std::to_string(invalidationsSeen);
    text += '\n';
    text += design_xml::serialize(model).toStdString();
    return text;
}

Result<DesignSnapshot> parse(const std::string& text)
{
    return parseTaking(text, std::nullopt);
}

Result<DesignSnapshot> parse(const std::string& text, const DesignModel& current)
{
    return parseTaking(text, current);
}

} // namespace lvx::standin::design_snapshot
