/*
 * Checks that version text is parsed, printed, compared and validated by fixed rules, and that
 * tags fall into the latest, release or unversioned kind and sort in that order. A Version carries
 * four 64-bit numbers in which -1 marks an absent part. Most cases run from text through the
 * constructor, which throws on bad input, while makeVersion sets the numbers directly for states
 * such as a patch without a minor. Tables are walked under SCOPED_TRACE, so a failure names its
 * row.
 */
#include "queryapi/queryapierror.h"
#include "queryapi/version.h"

#include <gtest/gtest.h>

#include <QRandomGenerator>

#include <algorithm>
#include <stdexcept>

using namespace varentek::lvx::lvxqueryapi;

namespace {

// Left-out parts become -1, the mark for absent, so makeVersion(1, 2) has two parts. Gaps and
// negative numbers go in unchecked, which the validation cases rely on.
Version makeVersion(qint64 major, qint64 minor, qint64 patch = -1, qint64 build = -1)
{
    Version v;
    v.major = major;
    v.minor = minor;
    v.patch = patch;
    v.build = build;
    return v;
}

void expectComponents(const Version &v, qint64 major, qint64 minor, qint64 patch, qint64 build)
{
    EXPECT_EQ(v.major, major);
    EXPECT_EQ(v.minor, minor);
    EXPECT_EQ(v.patch, patch);
    EXPECT_EQ(v.build, build);
}

} // namespace

TEST(Version, DefaultHasNoComponentsAndIsNotValid)
{
    const Version v;
    expectComponents(v, -1, -1, -1, -1);
    EXPECT_FALSE(v.isValid());
    EXPECT_THROW(v.checkValid(), std::runtime_error);
    // Printing an unset version gives empty text rather than throwing as checkValid does.
    EXPECT_EQ(v.toString(), QString());
}

TEST(Version, ParsesValidText)
{
    struct Case
    {
        const char *text;
        qint64 major, minor, patch, build;
        const char *printed;
    };
    // Blanks around the text are dropped. A lone "5" gets minor 0 while patch and build stay -1,
    // so it prints as "5.0". The long number is the largest qint64.
    const Case cases[] = {
        {"1.2.3", 1, 2, 3, -1, "1.2.3"},
        {"1.2.3.4", 1, 2, 3, 4, "1.2.3.4"},
        {"  1.2 \t", 1, 2, -1, -1, "1.2"},
        {"5", 5, 0, -1, -1, "5.0"},
        {"0.0.0.0", 0, 0, 0, 0, "0.0.0.0"},
        {"9223372036854775807.1", 9223372036854775807LL, 1, -1, -1, "9223372036854775807.1"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        const Version v{QString::fromLatin1(c.text)};
        expectComponents(v, c.major, c.minor, c.patch, c.build);
        EXPECT_EQ(v.toString(true), QString::fromLatin1(c.printed));
        EXPECT_NO_THROW(v.checkValid());
    }
}

TEST(Version, RefusesMalformedText)
{
    // The last text is one above the largest qint64, so overflow has to be refused, not wrapped to
    // a negative number.
    const char *const texts[] = {"", "   ", "1..2", "1.", ".1", "1.2.3.4.5", "1.x", "-1.2",
                                 "1.-2", "v1.2", "1.2a", "9223372036854775808"};
    for (const char *text : texts) {
        SCOPED_TRACE(text);
        try {
            Version v{QString::fromLatin1(text)};
            // Reached only when the constructor did not throw. The try block is written out so
            // that the message can be checked along with the exception type.
            ADD_FAILURE() << "parsed as " << v.toString().toStdString();
        } catch (const std::runtime_error &e) {
            EXPECT_STREQ(e.what(), "Invalid version");
        }
        // fromText meets the same bad input with an empty optional instead of an exception.
        EXPECT_FALSE(Version::fromText(QString::fromLatin1(text)).has_value());
    }
}

TEST(Version, CompareTreatsAbsentAsZero)
{
    struct Case
    {
        const char *a;
        const char *b;
        int expected;
    };
    const Case cases[] = {
        {"1.2", "1.2.0.0", 0}, {"2", "2.0.0", 0},    {"1.10", "1.9", 1},
        {"1.9", "1.10", -1},   {"1.2.3", "1.2.3.1", -1}, {"3.0", "2.99.99.99", 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.a) + " vs " + c.b);
        const Version a{QString::fromLatin1(c.a)};
        const Version b{QString::fromLatin1(c.b)};
        // The result has to be exactly -1, 0 or 1; another value of the right sign fails here.
        EXPECT_EQ(a.compare(b), c.expected);
        EXPECT_EQ(b.compare(a), -c.expected);
        EXPECT_EQ(a == b, c.expected == 0);
        EXPECT_EQ(a < b, c.expected < 0);
    }
}

TEST(Version, ToStringShortFormShowsMajorAndMinorOnly)
{
    EXPECT_EQ(makeVersion(1, 2, 3).toString(false), "1.2");
    EXPECT_EQ(makeVersion(1, 2, 3, 4).toString(false), "1.2");
    EXPECT_EQ(makeVersion(1, 2, 3).toString(true), "1.2.3");
    // Without a major nothing is printed, even though minor and patch are set.
    EXPECT_EQ(makeVersion(-1, 2, 3).toString(true), QString());
}

TEST(Version, ValidateRequiresExactlyTheLeadingComponents)
{
    struct Case
    {
        Version v;
        int count;
        bool valid;
    };
    // The count is exact: 1.2 fails for 1 because a minor is set beyond it, and 1 with patch 3
    // fails for 2 because the minor is absent. Counts 0 and 5 are refused, and -5 is no more a set
    // part than -1.
    const Case cases[] = {
        {makeVersion(1, -1), 1, true},       {makeVersion(1, 2), 1, false},
        {makeVersion(1, 2), 2, true},        {makeVersion(1, -1, 3), 2, false},
        {makeVersion(1, 2, 3), 3, true},     {makeVersion(1, 2, 3, 4), 4, true},
        {makeVersion(1, 2, 3, 4), 5, false}, {makeVersion(-1, -1), 0, false},
        {makeVersion(1, -5), 2, false},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        if (cases[i].valid)
            EXPECT_NO_THROW(cases[i].v.validate(cases[i].count));
        else
            EXPECT_THROW(cases[i].v.validate(cases[i].count), std::runtime_error);
    }
    // Two components set, but not the first two.
    EXPECT_THROW(makeVersion(1, -1, 3).checkValid(), std::runtime_error);
    EXPECT_FALSE(makeVersion(1, -1, 3).isValid());
}

TEST(Version, ParseVersionOrReportAppendsOneFilledError)
{
    // The list is shared by all the calls below, so its size going 0, 1, 2, 3 shows that a good
    // parse adds nothing and each failed one adds a single entry.
    QueryAPIErrorList errors;
    const Version ok = Version::parseVersionOrReport("1.4", errors, "Error parsing version string '%1': %2");
    EXPECT_EQ(ok.toString(), "1.4");
    EXPECT_TRUE(errors.isEmpty());

    const Version bad = Version::parseVersionOrReport("1.x", errors, "Error parsing version string '%1': %2");
    // The call does not throw on bad text; a negative major in the returned version marks the
    // failure.
    EXPECT_LT(bad.major, 0);
    ASSERT_EQ(errors.size(), 1);
    EXPECT_EQ(errors[0].level(), LoggingLevels::WARNING);
    EXPECT_STREQ(errors[0].what(), "Error parsing version string '1.x': Invalid version");

    const Version bad2 = Version::parseVersionOrReport(
        "", errors, "In %3 at %4 key %5: '%1' %2", {"f.xml", "line 3", "ver"}, LoggingLevels::ERROR);
    EXPECT_LT(bad2.major, 0);
    ASSERT_EQ(errors.size(), 2);
    EXPECT_EQ(errors[1].level(), LoggingLevels::ERROR);
    EXPECT_STREQ(errors[1].what(), "In f.xml at line 3 key ver: '' Invalid version");

    // Outside text that holds placeholders is quoted as written.
    Version::parseVersionOrReport("%2.%3", errors, "In %3: '%1' %2 (%4)", {"f%1.json", "%5"});
    ASSERT_EQ(errors.size(), 3);
    // Filling the markers one after another would replace the "%2" inside the quoted text with the
    // cause, so inserted text must not be scanned again.
    EXPECT_STREQ(errors[2].what(), "In f%1.json: '%2.%3' Invalid version (%5)");
}

TEST(TagVersion, Classifies)
{
    enum Kind { Latest, Release, Unversioned };
    struct Case
    {
        const char *text;
        Kind kind;
        const char *version; // printed, empty when absent
        bool malformed;
    };
    // A latest tag needs the "v", one number and ".X", in either letter case; other shapes such as
    // "latest-v3.1.X" are plain names. Malformed is kept for tags with a version prefix whose
    // number cannot be parsed, and these still count as unversioned.
    const Case cases[] = {
        {"latest-v3.X", Latest, "3.0", false},
        {"latest-v3.x", Latest, "3.0", false},
        {"Latest-V2.x", Latest, "2.0", false},
        {"latest-v3.1.X", Unversioned, "", false},
        {"latest-3.X", Unversioned, "", false},
        {"release-v2.0.1", Release, "2.0.1", false},
        {"RELEASE-V1.0.0", Release, "1.0.0", false},
        {"release-v2", Release, "2.0", false},
        {"  release-v1.0.0 ", Release, "1.0.0", false},
        {"main", Unversioned, "", false},
        {"", Unversioned, "", false},
        {"3f2a9c1d0e", Unversioned, "", false},
        {"release-v1..2", Unversioned, "", true},
        {"release-v1.", Unversioned, "", true},
        {"release-v.", Unversioned, "", true},
        {"release-v1.2.3.4.5", Unversioned, "", true},
        {"release-v99999999999999999999", Unversioned, "", true},
        {"latest-v99999999999999999999.X", Unversioned, "", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        const QString text = QString::fromLatin1(c.text);
        const TagVersion tag(text);
        // The text is kept as given, outer blanks and letter case included, although classifying
        // ignores both.
        EXPECT_EQ(tag.text, text);
        EXPECT_EQ(tag.latest, c.kind == Latest);
        EXPECT_EQ(tag.isRelease(), c.kind == Release);
        EXPECT_EQ(tag.isUnversioned(), c.kind == Unversioned);
        EXPECT_EQ(tag.version.toString(), QString::fromLatin1(c.version));
        EXPECT_EQ(tag.isMalformed(), c.malformed);
    }
}

TEST(TagVersion, SortsUnversionedThenReleasesThenLatest)
{
    // Unversioned names sort by character code, so "Main" comes before "dev". Releases sort by
    // number, which puts 2.1.0 before 10.0.0 where text order would not.
    const QStringList expected{"Main", "dev", "main", "release-v2.1.0", "release-v10.0.0",
                               "latest-v1.X", "latest-v2.X"};
    QList<TagVersion> tags;
    for (const QString &text : expected)
        tags.append(TagVersion(text));
    // Reversing and then swapping two entries gives the sort an input that is neither in order nor
    // simply backwards.
    std::reverse(tags.begin(), tags.end());
    std::swap(tags[1], tags[4]);
    std::sort(tags.begin(), tags.end(),
              [](const TagVersion &a, const TagVersion &b) { return a.compare(b) < 0; });
    QStringList sorted;
    for (const TagVersion &tag : tags)
        sorted.append(tag.text);
    EXPECT_EQ(sorted, expected);

    EXPECT_GT(TagVersion("latest-v1.X").compare(TagVersion("release-v9.0.0")), 0);
    EXPECT_LT(TagVersion("Main").compare(TagVersion("main")), 0);
    // A result of 0 does not mean equal text: the absent minor and patch count as zero.
    EXPECT_EQ(TagVersion("release-v2").compare(TagVersion("release-v2.0.0")), 0);
}
