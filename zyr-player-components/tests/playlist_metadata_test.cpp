// Applying discovery answers to an entry, on real files and real discoveries.
#include "zyr-player-components/src/ui/playlist/metadata.h"

#include <gst/gst.h>
#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <set>

#include "platform/text_tree/text_tree.h"
#include "tests/support/media.h"
#include "tests/support/temp_dir.h"
#include "tests/support/zyr_recording.h"
#include "zyr-player-components/src/localization.h"
#include "zyr-player-components/src/ui/playlist/discovery.h"
#include "zyr-player-components/src/ui/playlist/model.h"
#include "zyr-player-components/tests/playlist_test_server.h"

namespace {

using namespace zyr_player_components::ui::playlist;
using platform::gobj::Ref;
namespace media = zyr_test::media;

// Collects what the metadata job answers, from the pool's thread.
class Answers final : public platform::component::detail::Inbox<PlaylistEntryInput> {
public:
    // Runs on the pool's thread: the append and the notify happen under the same mutex that wait()
    // checks the count under, so no message is missed between a check and the sleep. It returns
    // true every time, so no message is refused.
    bool push(PlaylistEntryInput&& message) override {
        std::lock_guard lock(mutex_);
        messages_.push_back(std::move(message));
        cv_.notify_all();
        return true;
    }
    // The inbox reports itself open at all times.
    bool closed() const override { return false; }
    // The answer: the message after the one that says the discovery runs.
    PlaylistEntryInput wait() {
        std::unique_lock lock(mutex_);
        // Two messages are expected: the notice that discovery started, then the answer. The 40
        // second bound keeps a discovery that hangs from blocking the suite without limit.
        EXPECT_TRUE(cv_.wait_for(lock, std::chrono::seconds(40), [&] { return messages_.size() >= 2; }));
        // The first message must carry the same fetch number, 7, that fetch() hands to the job.
        const auto* started = std::get_if<playlist_entry_input::DiscoveryStarted>(&messages_.front());
        EXPECT_TRUE(started && started->fetch == 7u);
        // The last message is the answer and is moved out, so each Answers object is read once, as
        // fetch() does.
        return std::move(messages_.back());
    }

private:
    std::mutex mutex_;
    std::condition_variable cv_;
    // Every message in the order it arrived, guarded by mutex_; cv_ is signalled on each append.
    std::vector<PlaylistEntryInput> messages_;
};

// What the job answers for `uri`.
PlaylistEntryInput fetch(const std::string& uri, GstClockTime timeout = kDiscoveryTimeout) {
    // A new inbox for each call, so the messages of one fetch never mix with another's.
    auto answers = std::make_shared<Answers>();
    // The number 7 tags the job's messages, and both wait() and apply() check that it comes back
    // unchanged. The timeout is kDiscoveryTimeout unless a test passes a shorter one.
    run_metadata_job(uri, PlaylistEntrySender(answers), 7, timeout);
    return answers->wait();
}

// Applies the job's answer as the entry does.
void apply(PlaylistEntryData& data, PlaylistEntryInput answer) {
    // On success the raw discovery info is lent to apply_discovery while the Ref in the answer
    // keeps owning it.
    if (auto* ok = std::get_if<playlist_entry_input::UpdateMetadata>(&answer)) {
        EXPECT_EQ(ok->fetch, 7u);
        apply_discovery(data, ok->info.get());
    } else if (auto* failed = std::get_if<playlist_entry_input::UpdateMetadataError>(&answer)) {
        EXPECT_EQ(failed->fetch, 7u);
        // A failure arrives only as text, so it is rebuilt into a platform::Error before
        // apply_error sees it.
        apply_error(data, platform::Error(failed->text));
    } else {
        // Any other variant is an answer that apply() does not know how to apply.
        ADD_FAILURE() << "unexpected answer";
    }
}

// gtest builds a new fixture for each test, so each test gets its own dir_ to write into.
class Metadata : public testing::Test {
protected:
    // Runs once before the suite's first test. The time zone is set before any date gets
    // formatted, and GStreamer and localization are each set up a single time.
    static void SetUpTestSuite() {
        // Recording dates are shown in local time: two hours east of UTC here.
        setenv("TZ", "XST-2", 1);
        // gst_init must run before any discovery job. With null arguments it reads no command-line
        // options.
        gst_init(nullptr, nullptr);
        zyr_player_components::localization::init();
    }

    // The test video with its Matroska recording date set to 2021-06-01 12:00 UTC.
    std::filesystem::path dated_matroska() {
        const auto path = dir_ / "dated.mkv";
        // copy_file with default options fails if the target already exists, so this helper can be
        // called only once per test.
        std::filesystem::copy_file(media::video(), path);
        // The path is single-quoted for the shell, and mkvpropedit writes the date into the copy
        // in place.
        const std::string command =
            "mkvpropedit -q '" + path.string() + "' --edit info --set date=2021-06-01T12:00:00Z";
        // If the command exits non-zero the test fails, but the copy is still returned without its
        // date.
        EXPECT_EQ(std::system(command.c_str()), 0);
        return path;
    }

    zyr_test::TempDir dir_;
};

TEST_F(Metadata, MatroskaWithRecordingDate) {
    const auto path = dated_matroska();
    PlaylistEntryData data = PlaylistEntryData::from_init({media::uri(path), "dated.mkv", {}});
    // Set beforehand so the test can see that applying the answer clears it.
    data.fetching = true;
    auto answer = fetch(media::uri(path));
    ASSERT_TRUE(std::holds_alternative<playlist_entry_input::UpdateMetadata>(answer));
    // The Ref is copied before the answer is moved into apply(), so the same info can still be
    // rendered as a tree below.
    const Ref<GstDiscovererInfo> info = std::get<playlist_entry_input::UpdateMetadata>(answer).info;
    apply(data, std::move(answer));

    EXPECT_FALSE(data.fetching);
    EXPECT_FALSE(data.error.has_value());
    EXPECT_FALSE(data.tooltip.has_value());
    ASSERT_TRUE(data.duration.has_value());
    EXPECT_NEAR(*data.duration, 3.0, 0.1);
    EXPECT_EQ(data.second_line, "<span font_desc=\"monospace\">0:00:03</span>");
    // 12:00 UTC in the suite's zone two hours east is 14:00, shown with +0200.
    EXPECT_EQ(data.third_line, "Tue, 1 Jun 2021 14:00:00 +0200");
    ASSERT_TRUE(data.start_time.has_value());
    EXPECT_EQ(data.start_time->to_rfc3339(), "2021-06-01T14:00:00+02:00");
    EXPECT_TRUE(data.media);
    EXPECT_EQ(data.uri, media::uri(path));

    const std::string tree = platform::text_tree::render(discovery_tree(info.get()));
    // rfind starting at position 0 finds the URI line only at the very start, so this checks that
    // the tree begins with it.
    EXPECT_EQ(tree.rfind("URI: " + media::uri(path) + "\n", 0), 0u) << tree;
    for (const char* line : {"is live: false", "is seekable: true", "Duration: 0:00:03", "type: container",
                             "datetime: Tue, 1 Jun 2021 14:00:00 +0200", "type: video", "type: audio"}) {
        // Each line only has to appear somewhere in the tree; their order is not checked.
        EXPECT_NE(tree.find(line), std::string::npos) << line << " missing in\n" << tree;
    }
}

TEST_F(Metadata, OggWithoutRecordingDate) {
    PlaylistEntryData data = PlaylistEntryData::from_init({media::uri(media::audio_only()), "a.ogg", {}});
    apply(data, fetch(media::uri(media::audio_only())));
    EXPECT_FALSE(data.error.has_value());
    // value_or(0) turns a missing duration into a failed range check against 2.0, give or take
    // 0.4.
    EXPECT_NEAR(data.duration.value_or(0), 2.0, 0.4);
    EXPECT_EQ(data.second_line, "<span font_desc=\"monospace\">0:00:02</span>");
    // The file has no recording date, so the date line stays empty.
    EXPECT_EQ(data.third_line, "");
    EXPECT_FALSE(data.start_time.has_value());
}

TEST_F(Metadata, CorruptFileShowsTheError) {
    PlaylistEntryData data = PlaylistEntryData::from_init({media::uri(media::corrupt()), "corrupt.mkv", {}});
    auto answer = fetch(media::uri(media::corrupt()));
    ASSERT_TRUE(std::holds_alternative<playlist_entry_input::UpdateMetadataError>(answer));
    const std::string text = std::get<playlist_entry_input::UpdateMetadataError>(answer).text;
    // An empty text would let the equality checks below pass without proving anything.
    EXPECT_FALSE(text.empty());
    apply(data, std::move(answer));
    ASSERT_TRUE(data.error.has_value());
    EXPECT_EQ(data.error->message(), text);
    EXPECT_EQ(data.tooltip, text);
    // Only the line's presence is checked, because the line may hold the text escaped for markup
    // rather than as written.
    EXPECT_FALSE(data.third_line.empty());
    EXPECT_FALSE(data.duration.has_value());
}

// A file named by a relative path that is not there (a typo on the command line)
// is a missing file, not an unreadable URI.
TEST_F(Metadata, MissingRelativePathSaysTheFileIsNotFound) {
    // The working directory is changed only around entry_for_path, so the relative name resolves
    // inside the temporary directory and the rest of the test runs in the old one.
    const auto previous = std::filesystem::current_path();
    std::filesystem::current_path(dir_.path());
    PlaylistEntryInit init = entry_for_path("nonexistent.mkv");
    std::filesystem::current_path(previous);
    EXPECT_FALSE(init.error.has_value());
    // The URI is absolute even though no such file exists.
    EXPECT_EQ(init.uri, media::uri(dir_ / "nonexistent.mkv"));
    EXPECT_EQ(init.short_name, "nonexistent.mkv");

    PlaylistEntryData data = PlaylistEntryData::from_init(init);
    apply(data, fetch(init.uri));
    ASSERT_TRUE(data.error.has_value());
    // The error must come from discovery not finding the file, not from the URI's form.
    EXPECT_NE(data.error->full().find("Resource not found"), std::string::npos) << data.error->full();
    EXPECT_EQ(data.error->full().find("Invalid URI"), std::string::npos) << data.error->full();
}

TEST_F(Metadata, SuccessAfterFailureClearsTheErrorText) {
    PlaylistEntryData data = PlaylistEntryData::from_init({"file:///x.ogg", "x.ogg", {}});
    // The added context makes an error with two levels. The tooltip keeps the raw text, while the
    // third line escapes < and > for markup.
    apply_error(data, platform::Error("Could not <open> file").context("Outer"));
    EXPECT_EQ(data.tooltip, "Outer\n\nCaused by:\n    Could not <open> file");
    EXPECT_EQ(data.third_line, "Outer\n\nCaused by:\n    Could not &lt;open&gt; file");

    // A later success clears the error, the tooltip and the third line.
    apply(data, fetch(media::uri(media::audio_only())));
    EXPECT_FALSE(data.error.has_value());
    EXPECT_FALSE(data.tooltip.has_value());
    EXPECT_EQ(data.third_line, "");
}

TEST_F(Metadata, LaterFetchWithoutDateKeepsTheStartTime) {
    PlaylistEntryData data = PlaylistEntryData::from_init({"file:///x", "x", {}});
    // The dated file sets start_time, so the next fetch can show that it survives.
    apply(data, fetch(media::uri(dated_matroska())));
    ASSERT_TRUE(data.start_time.has_value());
    apply(data, fetch(media::uri(media::audio_only())));
    // The Ogg container has tags but no date: the line is cleared, the start time stays.
    EXPECT_EQ(data.third_line, "");
    EXPECT_TRUE(data.start_time.has_value());
}

TEST_F(Metadata, StalledSourceTimesOut) {
    // The stalled server holds the discovery until the one-second timeout passed below.
    zyr_player_components::testing::StalledHttpServer server;
    // Unlike the other tests, no short name is given.
    PlaylistEntryData data = PlaylistEntryData::from_init({server.uri("stalled.mkv"), std::nullopt, {}});
    apply(data, fetch(server.uri("stalled.mkv"), GST_SECOND));
    ASSERT_TRUE(data.error.has_value());
    EXPECT_EQ(data.error->message(), "File info discovery timed out");
    EXPECT_EQ(data.third_line, "File info discovery timed out");
    EXPECT_EQ(data.tooltip, "File info discovery timed out");
    // An entry keeps a media value even after a timeout.
    EXPECT_TRUE(data.media);
}

std::string debug_string(const DiscoveredStream& s) {
    // Formats a stream for the failure trace. For example, stream 2 with id "b" and the comment
    // SOURCE_ID=2 becomes #2 id "b" [ "SOURCE_ID=2" ].
    std::string out = "#" + std::to_string(s.number) + " id " + (s.id ? "\"" + *s.id + "\"" : "none") + " [";
    for (const auto& c : s.comments) out += " \"" + c + "\"";
    return out + " ]";
}

std::string debug_string(const DiscoveredMedia& m) {
    // The container's comments come first, then one line for each video stream with its size and
    // one for each audio stream.
    std::string out = "container [";
    for (const auto& c : m.container_comments) out += " \"" + c + "\"";
    out += " ]";
    for (const auto& v : m.video_streams)
        out += "\nvideo " + std::to_string(v.width) + "x" + std::to_string(v.height) + " " + debug_string(v.stream);
    for (const auto& a : m.audio_streams) out += "\naudio " + debug_string(a);
    return out;
}

// An entry keeps of a discovery what the clip editor reads: the container's and
// each stream's extended comments as written, stream numbers and identifiers,
// and each picture's size.
TEST_F(Metadata, KeepsWhatTheEditorReads) {
    struct VideoWant {
        std::int32_t number;
        unsigned width, height;
        std::vector<std::string> comments;
    };
    struct AudioWant {
        std::int32_t number;
        std::vector<std::string> comments;
    };
    // One table row per file: the container comments it should give and, in order, the expected
    // video and audio streams.
    struct Case {
        const char* name;
        std::function<std::filesystem::path()> file;
        std::vector<std::string> container_comments;
        std::vector<VideoWant> videos;
        std::vector<AudioWant> audios;
    };
    // Builds the recording inside dir_ only when its case runs; the lambda reaches the fixture by
    // reference.
    auto recording = [&] {
        zyr_test::ZyrRecording r;
        // Two pictures, the second without the geometry text. The expected comments below give the
        // first stream GEOMETRY=64x48+0+0 and the second only SOURCE_ID=2.
        r.video = {{64, 48, 0xffff0000, "64x48+0+0", "1"}, {32, 16, 0xff00ff00, std::nullopt, "2"}};
        r.audio = {{"3"}};
        r.machine_id = "machine";
        r.current_uuid = "this";
        r.next_uuid = "after";
        const auto path = dir_ / "recording.mkv";
        auto made = zyr_test::make_zyr_recording(path, r);
        // If the recording can't be built the test fails, but the path is still returned and the
        // case then fails at discovery.
        EXPECT_TRUE(made) << made.error().full();
        return path;
    };
    // Stream numbers run across the whole file. In the recording the videos are 1 and 2 and the
    // audio is 3; in the plain file the audio is 2.
    const Case cases[] = {
        {"plain H.264 and Vorbis", [] { return media::video(); }, {}, {{1, 320, 240, {}}}, {{2, {}}}},
        {"recording with tags",
         recording,
         {"RECORDER_MACHINE_ID=machine", "CURRENT_UUID=this", "NEXT_UUID=after"},
         {{1, 64, 48, {"SOURCE_ID=1", "GEOMETRY=64x48+0+0"}}, {2, 32, 16, {"SOURCE_ID=2"}}},
         {{3, {"SOURCE_ID=3"}}}},
        {"no video", [] { return media::audio_only(); }, {}, {}, {{1, {}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The file is made here, inside the loop, so each case makes its own file only when it
        // runs.
        const std::string uri = media::uri(c.file());
        PlaylistEntryData data = PlaylistEntryData::from_init({uri, std::nullopt, {}});
        apply(data, fetch(uri));
        // An error stops the case before data.media is read.
        ASSERT_FALSE(data.error.has_value()) << data.error->full();
        ASSERT_TRUE(data.media.has_value());
        const DiscoveredMedia& got = *data.media;
        // On any failure below, the trace prints the whole discovered media.
        SCOPED_TRACE(debug_string(got));
        EXPECT_EQ(got.container_comments, c.container_comments);
        // Checking the sizes first keeps the indexed loops below within range.
        ASSERT_EQ(got.video_streams.size(), c.videos.size());
        for (std::size_t i = 0; i < c.videos.size(); ++i) {
            EXPECT_EQ(got.video_streams[i].stream.number, c.videos[i].number);
            EXPECT_EQ(got.video_streams[i].width, c.videos[i].width);
            EXPECT_EQ(got.video_streams[i].height, c.videos[i].height);
            EXPECT_EQ(got.video_streams[i].stream.comments, c.videos[i].comments);
        }
        ASSERT_EQ(got.audio_streams.size(), c.audios.size());
        for (std::size_t i = 0; i < c.audios.size(); ++i) {
            EXPECT_EQ(got.audio_streams[i].number, c.audios[i].number);
            EXPECT_EQ(got.audio_streams[i].comments, c.audios[i].comments);
        }
        // The editor matches streams by identifier: each has its own.
        std::set<std::string> ids;
        for (const auto& v : got.video_streams) ids.insert(v.stream.id.value_or(""));
        for (const auto& a : got.audio_streams) ids.insert(a.id.value_or(""));
        // value_or turns a missing id into the empty string. The set has as many members as there
        // are streams only if no two ids are equal; for example, two streams without ids collapse
        // into one "" and fail both checks.
        EXPECT_EQ(ids.size(), c.videos.size() + c.audios.size());
        EXPECT_FALSE(ids.contains(""));
    }
}

TEST(Duration, HoursMinutesSeconds) {
    struct Case {
        GstClockTime duration;
        const char* text;
    };
    // 59 999 ms is cut down to 59 s rather than rounded up. 3 725 500 ms is 3 725.5 s, that is 1 h
    // 2 min 5.5 s, shown as 1:02:05. 36 000 s shows that hours can take two digits.
    for (const auto& c : {Case{0, "0:00:00"}, Case{59'999 * GST_MSECOND, "0:00:59"},
                          Case{3'725'500 * GST_MSECOND, "1:02:05"}, Case{36'000 * GST_SECOND, "10:00:00"}}) {
        EXPECT_EQ(format_duration(c.duration), c.text);
    }
}

}  // namespace
