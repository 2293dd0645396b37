// The snapshot text: the design and the count of changes its client had been
// told of, read back as written; anything else is refused, never guessed.
#include "tools/tesserad/designsnapshot.h"

#include "tools/tesserad/designxml.h"

#include <gtest/gtest.h>

#include <optional>

namespace lvx::standin {
namespace {

TEST(DesignSnapshot, ReadsBackTheDesignAndTheCountOfItsTime)
{
    DesignModel model = DesignModel::withDevices({"MCU-1", "CO-1"});
    model.personalities = {{"device0", "uart[0]", "uart-1.0", {{"baud", "9600"}}}};
    const std::string bare = design_xml::serialize(model).toStdString();
    struct Case
    {
        const char* name;
        std::string text;
        std::optional<int> invalidationsSeen; // none: refused
    };
    const Case cases[] = {
        {"none seen", design_snapshot::compose(model, 0), 0},
        {"several seen", design_snapshot::compose(model, 12), 12},
        // As old as any change: refused once one was told.
        {"bare design", bare, 0},
        {"count not a number", "snapshot invalidations=x\n" + bare, std::nullopt},
        {"count negative", "snapshot invalidations=-1\n" + bare, std::nullopt},
        {"count followed by more", "snapshot invalidations=3 4\n" + bare, std::nullopt},
        {"count too large", "snapshot invalidations=99999999999999999999\n" + bare, std::nullopt},
        {"header alone", "snapshot invalidations=3", std::nullopt},
        {"design broken", "snapshot invalidations=3\n<design", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Result<DesignSnapshot> read = design_snapshot::parse(c.text);
        EXPECT_EQ(read.ok(), c.invalidationsSeen.has_value()) << read.error().toStdString();
        if (!read.ok()) {
            EXPECT_FALSE(read.error().isEmpty());
        } else if (c.invalidationsSeen) {
            EXPECT_EQ(read.value().invalidationsSeen, *c.invalidationsSeen);
            EXPECT_EQ(read.value().model, model);
        }
    }
}

} // namespace
} // namespace lvx::standin
