#include "tools/tesserad/designsnapshot.h"

#include "tools/tesserad/designxml.h"

#include <QByteArray>

#include <charconv>
#include <string_view>

namespace lvx::standin::design_snapshot {
namespace {

constexpr std::string_view kHeaderStart = "snapshot invalidations=";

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
    std::string_view design = text;
    DesignSnapshot snapshot;
    if (design.substr(0, kHeaderStart.size()) == kHeaderStart) {
        const std::string_view rest = design.substr(kHeaderStart.size());
        const std::size_t lineEnd = rest.find('\n');
        const std::string_view count = rest.substr(0, lineEnd);
        const auto [end, error] = std::from_chars(count.data(), count.data() + count.size(), snapshot.invalidationsSeen);
        if (lineEnd == std::string_view::npos || error != std::errc() || end != count.data() + count.size()
            || snapshot.invalidationsSeen < 0)
            return Result<DesignSnapshot>::failure(QStringLiteral("its first line is not a snapshot header"));
        design = rest.substr(lineEnd + 1);
    }
    const Result<DesignModel> model = design_xml::parse(QByteArray(design.data(), qsizetype(design.size())));
    if (!model.ok())
        return Result<DesignSnapshot>::failure(model.error());
    snapshot.model = model.value();
    return Result<DesignSnapshot>::success(std::move(snapshot));
}

} // namespace lvx::standin::design_snapshot
