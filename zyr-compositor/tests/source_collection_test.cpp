// Parsing the placement tags of ZYR streams out of GStreamer stream collections.
#include <gst/gst.h>
#include <gst/tag/tag.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "zyr-compositor/src/zyrcompositor/imp/source_collection.h"

namespace {

namespace sc = zyr_compositor::zyrcompositor::imp::source_collection;

// A tag list of "extended-comment" entries, each taken as written ("KEY=value" or anything else).
GstTagList* comments(const std::vector<std::string>& entries) {
    // The list is scoped to the stream, and each entry is appended as a separate extended-comment
    // value, so the lookup sees the entries in the order given here.
    GstTagList* tags = gst_tag_list_new_empty();
    gst_tag_list_set_scope(tags, GST_TAG_SCOPE_STREAM);
    for (const auto& entry : entries)
        gst_tag_list_add(tags, GST_TAG_MERGE_APPEND, GST_TAG_EXTENDED_COMMENT, entry.c_str(), nullptr);
    return tags;
}

// The defaults describe a video stream with sized raw-video caps and no tags. The tests use
// designated initializers to override only what a case needs.
struct StreamSpec {
    const char* id = "stream";
    GstStreamType type = GST_STREAM_TYPE_VIDEO;
    std::vector<std::string> comments;
    const char* caps = "video/x-raw,width=64,height=48";  // nullptr: no caps
};

GstStream* make_stream(const StreamSpec& spec) {
    // The stream takes its own reference to the caps, so the local one is released once they are
    // passed in.
    GstCaps* caps = spec.caps ? gst_caps_from_string(spec.caps) : nullptr;
    GstStream* stream = gst_stream_new(spec.id, caps, spec.type, GST_STREAM_FLAG_NONE);
    if (caps) gst_caps_unref(caps);
    // A spec with no comments leaves the stream with no tag list at all, rather than an empty one.
    if (!spec.comments.empty()) {
        GstTagList* tags = comments(spec.comments);
        // gst_stream_set_tags keeps its own reference, so the list built here is released right
        // after.
        gst_stream_set_tags(stream, tags);
        gst_tag_list_unref(tags);
    }
    return stream;
}

platform::Result<sc::SourceCollection> parse_collection(const std::vector<StreamSpec>& specs) {
    GstStreamCollection* collection = gst_stream_collection_new("upstream");
    // gst_stream_collection_add_stream takes ownership of the stream, so the reference returned by
    // make_stream passes straight in.
    for (const auto& spec : specs) gst_stream_collection_add_stream(collection, make_stream(spec));
    auto result = sc::SourceCollection::from_stream_collection(collection);
    // The collection is released as soon as parsing is done. The parsed SourceStream values hold
    // their ids as std::string, so they do not depend on the collection outliving them.
    gst_object_unref(collection);
    return result;
}

// The position a single video stream with these comments gets, or the error text.
struct Placement {
    std::optional<sc::Geometry> geometry;
    std::string error;
};

Placement place(const StreamSpec& spec) {
    // A parse failure becomes its joined error text. Otherwise the stream is looked up by the same
    // id it was created with.
    auto result = parse_collection({spec});
    if (!result) return {std::nullopt, result.error().joined()};
    // A null id cannot be searched for, so it counts as not found.
    const sc::SourceStream* stream = spec.id ? result->find_stream(spec.id) : nullptr;
    // This branch catches a stream the collection did not keep, such as one whose type is neither
    // audio nor video.
    if (!stream) return {std::nullopt, "stream not found"};
    return {stream->geometry, ""};
}

struct GeometryCase {
    const char* value;
    std::optional<sc::Geometry> expected;  // nullopt: "Invalid GEOMETRY"
};

// gtest finds this overload by argument lookup. Printing the raw value makes a failing case
// readable instead of showing a byte dump.
void PrintTo(const GeometryCase& c, std::ostream* out) { *out << '"' << c.value << '"'; }

class GeometryTag : public testing::TestWithParam<GeometryCase> {};

TEST_P(GeometryTag, GivesThePositionOrFails) {
    const auto& c = GetParam();
    // Only GEOMETRY is given. Each passing case therefore also shows that SOURCE_ID is optional.
    Placement placement = place({.comments = {std::string("GEOMETRY=") + c.value}});
    if (c.expected) {
        EXPECT_EQ(placement.error, "");
        EXPECT_EQ(placement.geometry, c.expected);
    } else {
        EXPECT_EQ(placement.error, "Invalid GEOMETRY");
    }
}

// The text is cut at every "x" and "+", and exactly four numeric pieces must come out, the last
// two being the position. For example, "1920x1080+-16+0" gives 1920, 1080, -16 and 0, so x is -16.
// "640x360+0" yields only three pieces, and "+0+0+0" yields five. In "1920x1080-16+0", "1080-16"
// is not a number. An upper-case "X", a leading blank and 2147483648 (past int32) all fail.
INSTANTIATE_TEST_SUITE_P(
    Forms, GeometryTag,
    testing::Values(GeometryCase{"640x360+640+0", sc::Geometry{640, 0}}, GeometryCase{"0x0+0+0", sc::Geometry{0, 0}},
                    GeometryCase{"1920x1080+-16+0", sc::Geometry{-16, 0}},
                    GeometryCase{"1920x1080+-16+-9", sc::Geometry{-16, -9}},
                    GeometryCase{"64x48+2147483647+-2147483648", sc::Geometry{2147483647, -2147483647 - 1}},
                    GeometryCase{"-1x-1+3+4", sc::Geometry{3, 4}},  // sizes need only be numbers
                    GeometryCase{"640x360+0", std::nullopt}, GeometryCase{"640x360+0+0+0", std::nullopt},
                    GeometryCase{"1920x1080-16+0", std::nullopt}, GeometryCase{"", std::nullopt},
                    GeometryCase{"x++", std::nullopt}, GeometryCase{"640x360++0", std::nullopt},
                    GeometryCase{"640X360+0+0", std::nullopt}, GeometryCase{" 640x360+0+0", std::nullopt},
                    GeometryCase{"640x360+2147483648+0", std::nullopt}, GeometryCase{"axb+0+0", std::nullopt},
                    // Every "x" and "+" cuts, whatever its place.
                    GeometryCase{"640x360+7x9", sc::Geometry{7, 9}}));

// Other readers of the tag (the clip editor) take the size as well, from the same parse.
TEST(GeometryValue, KeepsAllFourPieces) {
    // Width and height are kept as signed numbers, so -1 and 0 pass. "1e12" is not an integer in
    // this syntax, and it is refused with the same error text that parse_geometry uses.
    auto value = sc::parse_geometry_value("640x360+-16+9");
    ASSERT_TRUE(value.ok());
    EXPECT_EQ(*value, (sc::GeometryValue{640, 360, -16, 9}));
    auto sizes_as_numbers = sc::parse_geometry_value("-1x0+3+4");
    ASSERT_TRUE(sizes_as_numbers.ok());
    EXPECT_EQ(*sizes_as_numbers, (sc::GeometryValue{-1, 0, 3, 4}));
    auto refused = sc::parse_geometry_value("1e12x1e12+0+0");
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error().joined(), "Invalid GEOMETRY");
}

struct SourceIdCase {
    const char* value;
    bool valid;
    // The cause is the text expected after the raw value in the error message.
    const char* cause = "";
};

void PrintTo(const SourceIdCase& c, std::ostream* out) { *out << '"' << c.value << '"'; }

class SourceIdTag : public testing::TestWithParam<SourceIdCase> {};

TEST_P(SourceIdTag, IsAnUnsignedDecimal) {
    const auto& c = GetParam();
    // A valid GEOMETRY comes along so that a passing case must also come out at (8, 0). A stream
    // that was silently dropped would not.
    Placement placement = place({.comments = {std::string("SOURCE_ID=") + c.value, "GEOMETRY=4x4+8+0"}});
    if (c.valid) {
        EXPECT_EQ(placement.error, "");
        EXPECT_EQ(placement.geometry, (sc::Geometry{8, 0}));
    } else {
        // The message is built from the tag name, the raw value as written and the parser's cause,
        // in that order.
        EXPECT_EQ(placement.error, std::string("Cannot parse tag SOURCE_ID with value ") + c.value + ": " + c.cause);
    }
}

// 18446744073709551615 is 2^64 - 1, the largest value accepted, and one more overflows. A lone "+"
// is stripped to nothing and so reports the empty-string cause. In "++7", only one "+" is
// stripped, and the second one is a bad digit.
INSTANTIATE_TEST_SUITE_P(Bounds, SourceIdTag,
                         testing::Values(SourceIdCase{"7", true}, SourceIdCase{"+7", true}, SourceIdCase{"0", true},
                                         SourceIdCase{"18446744073709551615", true},
                                         SourceIdCase{"-7", false, "invalid digit found in string"},
                                         SourceIdCase{"", false, "cannot parse integer from empty string"},
                                         SourceIdCase{"+", false, "cannot parse integer from empty string"},
                                         SourceIdCase{"++7", false, "invalid digit found in string"},
                                         SourceIdCase{"7a", false, "invalid digit found in string"},
                                         SourceIdCase{"18446744073709551616", false,
                                                      "number too large to fit in target type"}));

struct MissingGeometryCase {
    const char* name;
    const char* caps;
    std::optional<sc::Geometry> expected;
    const char* error = "";
};

void PrintTo(const MissingGeometryCase& c, std::ostream* out) { *out << c.name; }

class WithoutGeometry : public testing::TestWithParam<MissingGeometryCase> {};

// Without GEOMETRY, a video stream whose caps fix both width and height is placed at the origin.
// Otherwise it gets no placement at all.
TEST_P(WithoutGeometry, FallsBackToTheCaps) {
    const auto& c = GetParam();
    Placement placement = place({.comments = {"SOURCE_ID=1"}, .caps = c.caps});
    EXPECT_EQ(placement.error, c.error);
    EXPECT_EQ(placement.geometry, c.expected);
}

// Only the last caps structure is read. "raw 64x48; h264" ends unsized and gets nothing, while the
// reverse order gives (0, 0). A width range is not a fixed size. EMPTY caps simply give no
// placement, and only caps that are absent altogether are an error.
INSTANTIATE_TEST_SUITE_P(
    Caps, WithoutGeometry,
    testing::Values(
        MissingGeometryCase{"SizedCaps", "video/x-raw,width=64,height=48", sc::Geometry{0, 0}},
        MissingGeometryCase{"NoSize", "video/x-raw,format=I420", std::nullopt},
        MissingGeometryCase{"OnlyWidth", "video/x-raw,width=64", std::nullopt},
        MissingGeometryCase{"SizeRange", "video/x-raw,width=[1,100],height=48", std::nullopt},
        MissingGeometryCase{"LastStructureDecides", "video/x-raw,width=64,height=48; video/x-h264", std::nullopt},
        MissingGeometryCase{"LastStructureSized", "video/x-h264; video/x-raw,width=64,height=48", sc::Geometry{0, 0}},
        MissingGeometryCase{"EmptyCaps", "EMPTY", std::nullopt},
        MissingGeometryCase{"NoCaps", nullptr, std::nullopt, "Missing stream caps"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(StreamId, IsRequired) {
    // A GstStream always has an id (GStreamer invents one); a pad before its stream start has none.
    GstTagList* tags = comments({"GEOMETRY=4x4+0+0"});
    // Caps are null as well, yet the error names the id. The id is therefore checked before the
    // caps.
    auto parsed = sc::parse_stream_parts(nullptr, GST_STREAM_TYPE_VIDEO, tags, nullptr);
    gst_tag_list_unref(tags);
    ASSERT_FALSE(parsed.ok());
    EXPECT_EQ(parsed.error().joined(), "Missing stream id");
}

TEST(ExtendedComment, MalformedEntryFailsOnlyBeforeTheWantedOne) {
    // SOURCE_ID is absent here, so its lookup scans every entry and meets the malformed first one
    // before GEOMETRY is ever reached.
    EXPECT_EQ(place({.comments = {"no key here", "GEOMETRY=4x4+8+0"}}).error, "Failed to parse extended comment");
    // SOURCE_ID is looked up first, so a malformed entry after both keys is never read.
    Placement after = place({.comments = {"SOURCE_ID=1", "GEOMETRY=4x4+8+0", "no key here"}});
    EXPECT_EQ(after.error, "");
    EXPECT_EQ(after.geometry, (sc::Geometry{8, 0}));
}

TEST(ExtendedComment, FirstEntryWinsAndLanguageIsIgnored) {
    // "GEOMETRY[en]" matches the key with the bracket dropped. Because it comes first, it hides
    // the later entry at (100, 100).
    Placement placement = place({.comments = {"GEOMETRY[en]=4x4+8+2", "GEOMETRY=4x4+100+100"}});
    EXPECT_EQ(placement.geometry, (sc::Geometry{8, 2}));
}

TEST(ExtendedComment, PlainTagOfTheSameNameIsFound) {
    // gst_tag_list_new accepts only registered tags, so GEOMETRY is first registered as a string
    // tag.
    gst_tag_register("GEOMETRY", GST_TAG_FLAG_META, G_TYPE_STRING, "GEOMETRY", "stream placement", nullptr);
    GstTagList* tags = gst_tag_list_new("GEOMETRY", "4x4+12+1", nullptr);
    auto value = sc::extended_comment_value(tags, "GEOMETRY");
    ASSERT_TRUE(value.ok());
    EXPECT_EQ(*value, std::optional<std::string>("4x4+12+1"));

    // A non-string value is compared in its serialized form.
    gst_tag_list_add(tags, GST_TAG_MERGE_APPEND, GST_TAG_TRACK_NUMBER, 3u, nullptr);
    auto number = sc::extended_comment_value(tags, GST_TAG_TRACK_NUMBER);
    ASSERT_TRUE(number.ok());
    EXPECT_EQ(*number, std::optional<std::string>("3"));
    gst_tag_list_unref(tags);

    // A null tag list means the key is missing, not that the lookup failed.
    auto none = sc::extended_comment_value(nullptr, "GEOMETRY");
    ASSERT_TRUE(none.ok());
    EXPECT_EQ(*none, std::nullopt);
}

TEST(Collection, GroupsVideoIntoOneSourceAndKeepsStreamOrder) {
    // Walk-through: a1 becomes source 0. v1 creates the single video source at index 1. t1 is text
    // and is skipped, and its bad GEOMETRY is never parsed. v2 joins source 1. "av" carries both
    // flags and is skipped, with its malformed comment unread. a2 becomes source 2.
    auto result = parse_collection({
        {.id = "a1", .type = GST_STREAM_TYPE_AUDIO, .comments = {"SOURCE_ID=3"}, .caps = "audio/x-raw"},
        {.id = "v1", .comments = {"SOURCE_ID=1", "GEOMETRY=64x48+0+0"}},
        {.id = "t1", .type = GST_STREAM_TYPE_TEXT, .comments = {"GEOMETRY=bad"}, .caps = nullptr},
        {.id = "v2", .comments = {"SOURCE_ID=1", "GEOMETRY=32x48+64+0"}},
        {.id = "av", .type = GstStreamType(GST_STREAM_TYPE_AUDIO | GST_STREAM_TYPE_VIDEO), .comments = {"x"}},
        {.id = "a2", .type = GST_STREAM_TYPE_AUDIO, .comments = {"SOURCE_ID=4"}, .caps = "audio/x-raw"},
    });
    ASSERT_TRUE(result.ok()) << result.error().joined();
    const auto& sources = result->sources();
    ASSERT_EQ(sources.size(), 3u);
    EXPECT_EQ(sources[0].kind, sc::SourceKind::Audio);
    // The audio caps carry no size and there is no GEOMETRY, so the placement stays empty.
    EXPECT_EQ(sources[0].streams, (std::vector<sc::SourceStream>{{"a1", std::nullopt}}));
    EXPECT_EQ(sources[1].kind, sc::SourceKind::Video);
    EXPECT_EQ(sources[1].streams,
              (std::vector<sc::SourceStream>{{"v1", sc::Geometry{0, 0}}, {"v2", sc::Geometry{64, 0}}}));
    EXPECT_EQ(sources[2].kind, sc::SourceKind::Audio);
    EXPECT_EQ(sources[2].streams, (std::vector<sc::SourceStream>{{"a2", std::nullopt}}));

    ASSERT_NE(result->find_stream("v2"), nullptr);
    EXPECT_EQ(result->find_stream("v2")->geometry, (sc::Geometry{64, 0}));
    // t1 was part of the collection but was skipped, so it cannot be found.
    EXPECT_EQ(result->find_stream("t1"), nullptr);
    EXPECT_EQ(result->find_stream("missing"), nullptr);
}

TEST(Collection, OneBadStreamFailsTheWhole) {
    // v1 parses fine, but v2's "-1" lacks its "+". The whole result fails, carrying v2's error
    // text alone.
    auto result = parse_collection({
        {.id = "v1", .comments = {"GEOMETRY=64x48+0+0"}},
        {.id = "v2", .comments = {"GEOMETRY=64x48-1+0"}},
    });
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().joined(), "Invalid GEOMETRY");
}

TEST(Collection, EmptyGivesNoSources) {
    auto result = parse_collection({});
    ASSERT_TRUE(result.ok());
    EXPECT_TRUE(result->sources().empty());
}

}  // namespace

int main(int argc, char** argv) {
    // gst_init must run before any test builds caps, tags or streams. It also strips GStreamer's
    // own options from argv before gtest reads the rest.
    gst_init(&argc, &argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
