// The editor service over real recordings: which streams are copied out, into
// which files, what the loaded assets say, and how a job ends when it is
// cancelled or refused.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <filesystem>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "src/application/editor/service.h"
#include "src/application/editor/service/crop.h"
#include "tests/editor_fixture.h"
#include "tests/support/captured_log.h"
#include "tests/support/main_loop.h"
#include "tests/support/media.h"
#include "tests/support/temp_dir.h"
#include "tests/support/unprivileged.h"
#include "tests/support/zyr_recording.h"

namespace {

namespace edit = zyr_player::application::editor;
namespace service = zyr_player::application::editor::service;
using edit::Rectangle;
using service::EditorAssets;
using service::EditorService;
using zyr_test::ZyrAudioStream;
using zyr_test::ZyrRecording;
using zyr_test::ZyrVideoStream;
using zyr_test::editor::describe;
using zyr_test::editor::job_dirs;

// What the callbacks of one job reported; written from the extraction thread.
struct Reports {
    // Held by the extraction callbacks, which may run on the extraction thread while the test
    // thread polls; has_extracted takes it to read `extracted`.
    std::mutex mutex;
    // Each (k, n) pair the extraction reported, in order. Tests compare the whole list: a job of
    // two files gives {{1, 2}, {2, 2}}, and a refused job gives none.
    std::vector<std::pair<unsigned, unsigned>> extract_progress;
    // Empty until the extraction's done callback has run. Its presence is how prepare and the
    // refusal cases tell that the phase ended, whether it succeeded or failed.
    std::optional<platform::Status> extracted;
    std::vector<std::pair<unsigned, unsigned>> asset_progress;
    std::optional<platform::Result<EditorAssets>> assets;
    // Counts the done callbacks of both phases together. A full prepare gives 2, one for
    // extraction and one for assets; a cancelled job gives 0.
    int done_calls = 0;

    // Hands the service a progress callback and a done callback that record into this struct under
    // the mutex. The done callback bumps done_calls before it stores the status, so has_extracted
    // turns true only after the count is in.
    void start_extraction(EditorService& s) {
        s.start_extraction(
            [this](unsigned k, unsigned n) {
                std::lock_guard lock(mutex);
                extract_progress.emplace_back(k, n);
            },
            [this](platform::Status status) {
                std::lock_guard lock(mutex);
                ++done_calls;
                extracted = std::move(status);
            });
    }
    // The asset phase, recorded in the same way. Its result is either the loaded assets or the
    // error that stopped them.
    void query_assets(EditorService& s) {
        s.query_assets([this](unsigned k, unsigned n) { asset_progress.emplace_back(k, n); },
                       [this](platform::Result<EditorAssets> result) {
                           ++done_calls;
                           assets = std::move(result);
                       });
    }
    bool has_extracted() {
        std::lock_guard lock(mutex);
        return extracted.has_value();
    }
};

// Runs both phases to their end.
EditorAssets prepare(EditorService& s, Reports& reports) {
    // The asset phase is only started after the extraction has reported, because the assets are
    // loaded from the files that the extraction wrote.
    reports.start_extraction(s);
    EXPECT_TRUE(zyr_test::run_until([&] { return reports.has_extracted(); }, 60));
    EXPECT_TRUE(reports.extracted && reports.extracted->ok()) << reports.extracted->error().full();
    reports.query_assets(s);
    EXPECT_TRUE(zyr_test::run_until([&] { return reports.assets.has_value(); }, 60));
    // On a failed load the failure is recorded and an empty EditorAssets is returned, so the
    // caller's later checks fail visibly instead of stopping the run.
    if (!reports.assets->ok()) {
        ADD_FAILURE() << reports.assets->error().full();
        return {};
    }
    // Moves the value out of the stored result, leaving reports.assets in a moved-from state.
    return std::move(*reports.assets).value();
}

std::string path_of(const std::string& uri) {
    // g_filename_from_uri returns a newly allocated string, or NULL on failure; g_free below
    // releases it.
    gchar* path = g_filename_from_uri(uri.c_str(), nullptr, nullptr);
    std::string out = path ? path : "";
    g_free(path);
    return out;
}

// The facts that GstDiscoverer gives for one URI. Each test compares the source recording against
// the single-stream files extracted from it.
struct MediaFacts {
    std::vector<std::string> media_types;  // one per stream
    GstClockTime duration = 0;
    // Set only when the file has exactly one non-container stream, and then it holds that stream's
    // id.
    std::optional<std::string> only_stream_id;
};

MediaFacts discover(const std::string& uri) {
    MediaFacts facts;
    // Each URI gets a timeout of 10 seconds.
    GstDiscoverer* discoverer = gst_discoverer_new(10 * GST_SECOND, nullptr);
    GstDiscovererInfo* info = gst_discoverer_discover_uri(discoverer, uri.c_str(), nullptr);
    g_object_unref(discoverer);
    // A URI the discoverer cannot read gives empty facts: no media types and a duration of 0.
    if (!info) return facts;
    facts.duration = gst_discoverer_info_get_duration(info);
    GList* streams = gst_discoverer_info_get_stream_list(info);
    for (GList* l = streams; l; l = l->next) {
        auto* stream = GST_DISCOVERER_STREAM_INFO(l->data);
        // Container entries are skipped, so an .mkv holding one stream gives exactly one media
        // type, not two.
        if (GST_IS_DISCOVERER_CONTAINER_INFO(stream)) continue;
        GstCaps* caps = gst_discoverer_stream_info_get_caps(stream);
        // The name of the first caps structure, for example "video/x-h264".
        facts.media_types.push_back(gst_structure_get_name(gst_caps_get_structure(caps, 0)));
        gst_caps_unref(caps);
        // This is overwritten for every stream, so it only means something when there is exactly
        // one stream; the line below clears it otherwise.
        if (const char* id = gst_discoverer_stream_info_get_stream_id(stream)) facts.only_stream_id = id;
    }
    if (facts.media_types.size() != 1) facts.only_stream_id.reset();
    gst_discoverer_stream_info_list_free(streams);
    gst_discoverer_info_unref(info);
    return facts;
}

// Three cameras side by side and below, two microphones.
ZyrRecording three_cameras() {
    ZyrRecording r;
    r.video = {ZyrVideoStream{64, 48, 0xffff0000, "64x48+0+0", "cam-a"},
               ZyrVideoStream{64, 48, 0xff00ff00, "64x48+64+0", "cam-b"},
               ZyrVideoStream{64, 48, 0xff0000ff, "64x48+0+100", "cam-c"}};
    r.audio = {ZyrAudioStream{"mic-a"}, ZyrAudioStream{"mic-b"}};
    r.frames = 20;
    return r;
}

TEST(EditorService, CopiesTheStreamsInsideTheCropIntoSingleStreamFilesAndLoadsTheirAssets) {
    zyr_test::TempDir media;
    const auto path = media / "cams.mkv";
    const ZyrRecording recording = three_cameras();
    ASSERT_TRUE(zyr_test::make_zyr_recording(path, recording).ok());
    const auto entry = describe(path, recording);
    ASSERT_EQ(entry.video_streams.size(), 3u);
    const MediaFacts source = discover(entry.uri);

    // Wrapped in an optional so the service can be destroyed while the assets it produced are
    // still alive.
    std::optional<EditorService> s(std::in_place, std::vector{entry}, Rectangle({0, 0}, {128, 48}));
    Reports reports;
    EditorAssets assets = prepare(*s, reports);

    // A single source file makes a single extraction step, {1, 1}.
    EXPECT_EQ(reports.extract_progress, (std::vector<std::pair<unsigned, unsigned>>{{1, 1}}));
    ASSERT_TRUE(assets.tempdir.has_value());
    const auto dir = assets.tempdir->path();
    EXPECT_TRUE(dir.filename().string().starts_with("com.velmora.ZyrPlayer_editor_")) << dir;
    // The directory name is the prefix followed by exactly six more characters.
    EXPECT_EQ(dir.filename().string().size(), std::string("com.velmora.ZyrPlayer_editor_").size() + 6);
    EXPECT_EQ(assets.crop_rect, Rectangle({0, 0}, {128, 48}));

    // There is one editor file per entry of the job.
    ASSERT_EQ(assets.editor_files.size(), 1u);
    const auto& file = assets.editor_files[0];
    // cam-c starts at y 100, below the bottom edge of the crop at 48, so no asset is made for it.
    EXPECT_FALSE(file.video_streams[2].stream_asset.has_value()) << "the camera below the crop takes no part";

    // The asset is bound by reference, so the loop checks the optional held inside `file` itself
    // rather than a copy of it.
    struct Expected {
        const std::optional<service::StreamAsset>& asset;
        std::optional<std::string> stream_id;
        std::int32_t stream_number;
        const char* media_type;
    };
    // The four streams inside the crop are the two cameras and both microphones. This count of
    // four matches the four steps in asset_progress further down.
    const Expected expected[] = {
        {file.video_streams[0].stream_asset, file.video_streams[0].stream_id, entry.video_streams[0].stream_number,
         "video/x-h264"},
        {file.video_streams[1].stream_asset, file.video_streams[1].stream_id, entry.video_streams[1].stream_number,
         "video/x-h264"},
        {file.audio_streams[0].stream_asset, file.audio_streams[0].stream_id, entry.audio_streams[0].stream_number,
         "audio/x-opus"},
        {file.audio_streams[1].stream_asset, file.audio_streams[1].stream_id, entry.audio_streams[1].stream_number,
         "audio/x-opus"},
    };
    for (const auto& e : expected) {
        ASSERT_TRUE(e.asset.has_value());
        const std::filesystem::path out = path_of(e.asset->uri);
        EXPECT_EQ(out.parent_path(), dir);
        // Each name is built from the source's stem, the file's 1-based position in the job and
        // the stream number, giving "cams_1_<n>.mkv".
        EXPECT_EQ(out.filename(), "cams_1_" + std::to_string(e.stream_number) + ".mkv");
        const MediaFacts facts = discover(e.asset->uri);
        EXPECT_EQ(facts.media_types, std::vector<std::string>{e.media_type}) << out;
        // Each extracted stream keeps the source's whole length, to within 0.1 s.
        EXPECT_NEAR(double(facts.duration), double(source.duration), 0.1 * GST_SECOND) << out;
        EXPECT_TRUE(e.asset->asset) << "asset loaded for " << out;
        // The render finds the stream's track element by the extracted file's own id.
        EXPECT_EQ(e.stream_id, facts.only_stream_id) << out;
    }
    // One asset is loaded per extracted file, so there are four steps.
    EXPECT_EQ(reports.asset_progress, (std::vector<std::pair<unsigned, unsigned>>{{1, 4}, {2, 4}, {3, 4}, {4, 4}}));
    EXPECT_EQ(reports.done_calls, 2);

    // Destroying the service leaves the directory in place, because the assets' tempdir owns it;
    // the directory goes only when the assets are reset.
    s.reset();
    EXPECT_TRUE(std::filesystem::exists(dir)) << "the assets still own the directory";
    assets = {};
    EXPECT_FALSE(std::filesystem::exists(dir));
}

// Two files, both called rec.mkv, sit in different folders. A name made from the stem and the
// stream number alone would collide between them.
TEST(EditorService, FilesOfOneJobWithTheSameNameWriteSeparateStreamFiles) {
    zyr_test::TempDir media;
    std::filesystem::create_directories(media / "card1");
    std::filesystem::create_directories(media / "card2");
    ZyrRecording first;
    first.video = {ZyrVideoStream{64, 48, 0xffff0000, "64x48+0+0", "a"},
                   ZyrVideoStream{64, 48, 0xff00ff00, "64x48+64+0", "b"}};
    first.frames = 10;
    // Same layout but twice as many frames. By the expectations below, 10 frames last 1 s and 20
    // frames last 2 s, so the durations show which file each stream came from.
    ZyrRecording second = first;
    second.frames = 20;
    ASSERT_TRUE(zyr_test::make_zyr_recording(media / "card1" / "rec.mkv", first).ok());
    ASSERT_TRUE(zyr_test::make_zyr_recording(media / "card2" / "rec.mkv", second).ok());
    const std::vector entries{describe(media / "card1" / "rec.mkv", first),
                              describe(media / "card2" / "rec.mkv", second)};

    EditorService s(entries, Rectangle({0, 0}, {128, 48}));
    Reports reports;
    EditorAssets assets = prepare(s, reports);
    // Progress counts files, not streams: two files give {1, 2} and {2, 2}.
    EXPECT_EQ(reports.extract_progress, (std::vector<std::pair<unsigned, unsigned>>{{1, 2}, {2, 2}}));
    ASSERT_EQ(assets.editor_files.size(), 2u);

    for (std::size_t f = 0; f < 2; ++f) {
        for (const auto& stream : assets.editor_files[f].video_streams) {
            ASSERT_TRUE(stream.stream_asset.has_value());
            const std::filesystem::path out = path_of(stream.stream_asset->uri);
            // The file's index, 1 or 2, is what keeps rec_1_0.mkv apart from rec_2_0.mkv when the
            // stem and the stream number are the same.
            EXPECT_EQ(out.filename(),
                      "rec_" + std::to_string(f + 1) + "_" + std::to_string(stream.stream_number) + ".mkv");
            // Each file's streams keep their own length: one file never overwrote the other's.
            EXPECT_NEAR(double(discover(stream.stream_asset->uri).duration), double(f == 0 ? 1 : 2) * GST_SECOND,
                        0.15 * GST_SECOND)
                << out;
        }
    }
}

// A file with one video stream and one audio stream needs no extraction: both streams point at the
// source URI itself.
TEST(EditorService, AFileWithOneStreamOfEachKindIsRenderedFromItself) {
    zyr_test::TempDir media;
    ZyrRecording recording;
    recording.video = {ZyrVideoStream{64, 48, 0xffff0000, "", ""}};
    recording.audio = {ZyrAudioStream{"mic"}};
    ASSERT_TRUE(zyr_test::make_zyr_recording(media / "plain.mkv", recording).ok());
    const auto entry = describe(media / "plain.mkv", recording);

    EditorService s({entry}, Rectangle({0, 0}, {64, 48}));
    Reports reports;
    EditorAssets assets = prepare(s, reports);
    EXPECT_EQ(reports.extract_progress, (std::vector<std::pair<unsigned, unsigned>>{{1, 1}}));
    const auto& file = assets.editor_files.at(0);
    EXPECT_EQ(file.video_streams.at(0).stream_asset->uri, entry.uri);
    EXPECT_EQ(file.audio_streams.at(0).stream_asset->uri, entry.uri);
    // One asset for the file, shared by both streams, whose ids stay the source's.
    EXPECT_EQ(reports.asset_progress, (std::vector<std::pair<unsigned, unsigned>>{{1, 1}}));
    EXPECT_EQ(file.video_streams[0].stream_asset->asset, file.audio_streams[0].stream_asset->asset);
    EXPECT_EQ(file.video_streams[0].stream_id, entry.video_streams[0].stream_id);
    // Nothing was written into the job directory.
    EXPECT_TRUE(std::filesystem::is_empty(assets.tempdir->path()));
}

TEST(EditorService, ACropThatCannotBeRenderedIsRefusedBeforeAnyWork) {
    zyr_test::TempDir media;
    const ZyrRecording recording = three_cameras();
    ASSERT_TRUE(zyr_test::make_zyr_recording(media / "cams.mkv", recording).ok());
    const auto entry = describe(media / "cams.mkv", recording);

    struct Case {
        Rectangle crop;
        const char* message_part;
    };
    // The width of 1.4 and the height of 0 are both too small. The x range 200..300 lies right of
    // every camera, which end at 128. The y range 148..200 begins exactly at cam-c's bottom edge
    // (100 + 48), so it only touches the edge. An infinite right edge is not a valid rectangle.
    const Case cases[] = {
        {Rectangle({10, 10}, {11.4, 40}), "too small"},
        {Rectangle({10, 10}, {40, 10}), "too small"},
        {Rectangle({200, 0}, {300, 48}), "outside the video"},
        {Rectangle({0, 148}, {64, 200}), "outside the video"},  // touches the canvas' lower edge only
        {Rectangle({0, 0}, {HUGE_VAL, 48}), "not a valid rectangle"},
    };
    for (const auto& c : cases) {
        // The job directories are taken as a snapshot, so the check holds even while other job
        // directories exist.
        const auto before = job_dirs();
        EditorService s({entry}, c.crop);
        Reports reports;
        reports.start_extraction(s);
        // Refused at once, on the calling thread.
        ASSERT_TRUE(reports.extracted.has_value()) << service::debug_form(c.crop);
        // The refusal arrives synchronously, inside start_extraction, with the reason given in its
        // message.
        ASSERT_FALSE(reports.extracted->ok());
        EXPECT_NE(reports.extracted->error().message().find(c.message_part), std::string::npos)
            << reports.extracted->error().message();
        EXPECT_TRUE(reports.extract_progress.empty());
        EXPECT_EQ(job_dirs(), before) << "no directory for a refused job";
    }
}

// The names in a folder, sorted.
std::vector<std::string> names_in(const std::filesystem::path& dir) {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir)) names.push_back(e.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

// Refused at once on the calling thread, before any directory or file is made.
platform::Error refused_destination(const std::vector<edit::edit_list::EditListEntry>& entries,
                                    const std::filesystem::path& destination) {
    // Shared by the destination tests. It checks that no progress was reported and no job
    // directory was made, then returns the refusal so the caller can examine its wording.
    const auto before = job_dirs();
    // The crop covers one 64x48 camera; the third argument is the render's destination.
    EditorService s(entries, Rectangle({0, 0}, {64, 48}), destination);
    Reports reports;
    reports.start_extraction(s);
    EXPECT_TRUE(reports.extracted.has_value());
    EXPECT_TRUE(reports.extract_progress.empty());
    EXPECT_EQ(job_dirs(), before) << "nothing is extracted for a refused destination";
    // A job that was not refused yields an Error reading "not refused", so the caller's message
    // checks fail and print it.
    if (!reports.extracted || reports.extracted->ok()) return platform::Error("not refused");
    return std::move(*reports.extracted).error();
}

// The destination is tried by its own name, through a symlink and through a hard link. The hard
// link has a different name, so the refusal cannot rest on the text of the path alone.
TEST(EditorService, ADestinationThatIsOneOfTheRecordingsIsRefusedBeforeAnyWork) {
    zyr_test::TempDir media;
    ZyrRecording recording;
    recording.video = {ZyrVideoStream{64, 48, 0xffff0000, "", ""}};
    ASSERT_TRUE(zyr_test::make_zyr_recording(media / "first.mkv", recording).ok());
    ASSERT_TRUE(zyr_test::make_zyr_recording(media / "second.mkv", recording).ok());
    const std::vector entries{describe(media / "first.mkv", recording), describe(media / "second.mkv", recording)};
    std::filesystem::create_symlink(media / "second.mkv", media / "link.mkv");
    std::filesystem::create_hard_link(media / "second.mkv", media / "hard.mkv");
    // second.mkv's bytes are kept so the test can show that no attempt wrote to the recording.
    const std::string second = zyr_test::read_file(media / "second.mkv");
    const auto names = names_in(media.path());

    for (const char* name : {"second.mkv", "link.mkv", "hard.mkv"}) {
        SCOPED_TRACE(name);
        const std::filesystem::path destination = media / name;
        const platform::Error error = refused_destination(entries, destination);
        EXPECT_NE(error.joined().find("'" + destination.string() + "'"), std::string::npos) << error.joined();
        EXPECT_NE(error.joined().find("one of the files being edited"), std::string::npos) << error.joined();
        EXPECT_EQ(zyr_test::read_file(media / "second.mkv"), second);
        EXPECT_EQ(names_in(media.path()), names);
    }
}

TEST(EditorService, AFolderOrFileTheUserMayNotWriteIsRefusedByNameBeforeAnyWork) {
    // The ordinary user's home goes in the system's folder: this process's own
    // temporary folder is closed to other users.
    const std::string own_tmp = g_getenv("TMPDIR");
    g_setenv("TMPDIR", "/tmp", TRUE);
    const bool reran = zyr_test::reran_unprivileged();
    // TMPDIR is restored at once, so job_dirs and everything else in this process keep using the
    // private folder.
    g_setenv("TMPDIR", own_tmp.c_str(), TRUE);
    // When the rerun reports true, nothing more is checked in this process.
    if (reran) return;
    zyr_test::TempDir media;
    ZyrRecording recording;
    recording.video = {ZyrVideoStream{64, 48, 0xffff0000, "", ""}};
    ASSERT_TRUE(zyr_test::make_zyr_recording(media / "rec.mkv", recording).ok());
    const std::vector entries{describe(media / "rec.mkv", recording)};

    // A file the user made read-only keeps its content, though its folder would take a rename.
    zyr_test::write_file(media / "keep.mkv", "the user's file");
    // The file is left with owner_read only, so even its owner may not write it, while the folder
    // stays writable.
    std::filesystem::permissions(media / "keep.mkv", std::filesystem::perms::owner_read);
    const platform::Error kept = refused_destination(entries, media / "keep.mkv");
    // The exact text carries the OS error 13, EACCES.
    EXPECT_EQ(kept.joined(),
              "Cannot write to '" + (media / "keep.mkv").string() + "': Permission denied (os error 13)");
    EXPECT_EQ(zyr_test::read_file(media / "keep.mkv"), "the user's file");

    const auto shelf = media / "shelf";
    std::filesystem::create_directories(shelf);
    // With only read and execute bits on the folder, no file can be created in it.
    std::filesystem::permissions(shelf, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    const platform::Error closed = refused_destination(entries, shelf / "clip.mkv");
    // Write access is given back right after the refusal, so the folder can be cleaned up.
    std::filesystem::permissions(shelf, std::filesystem::perms::owner_all);
    EXPECT_EQ(closed.joined(), "Cannot create file in '" + shelf.string() + "': Permission denied (os error 13)");
    // The refusal came before any file, hidden or not, was made in the folder.
    EXPECT_TRUE(std::filesystem::is_empty(shelf));
}

TEST(EditorService, TheOutputFileIsMadeUnnamedBeforeTheWorkAndTravelsWithTheAssets) {
    zyr_test::TempDir media;
    ZyrRecording recording;
    recording.video = {ZyrVideoStream{64, 48, 0xffff0000, "", ""}};
    ASSERT_TRUE(zyr_test::make_zyr_recording(media / "rec.mkv", recording).ok());
    zyr_test::write_file(media / "clip.mkv", "an older clip");
    const auto names = names_in(media.path());

    // The third argument names the destination that the render would replace.
    EditorService s({describe(media / "rec.mkv", recording)}, Rectangle({0, 0}, {64, 48}), media / "clip.mkv");
    Reports reports;
    {
        EditorAssets assets = prepare(s, reports);
        ASSERT_TRUE(assets.output);
        EXPECT_EQ(assets.output->destination(), media / "clip.mkv");
        EXPECT_TRUE(assets.output->uri().starts_with("fd://")) << assets.output->uri();
        // The folder still holds only rec.mkv and the older clip.
        EXPECT_EQ(names_in(media.path()), names) << "no name until the render is complete";
    }
    // Dropped unpublished: the older clip stays and nothing is left beside it.
    EXPECT_EQ(zyr_test::read_file(media / "clip.mkv"), "an older clip");
    EXPECT_EQ(names_in(media.path()), names);
}

TEST(EditorService, AStartRemovesTheJobDirectoriesThatNoLiveJobHolds) {
    // A live job's directory is created and kept open across the cleanup call.
    std::optional<service::TempDir> held;
    {
        auto made = service::TempDir::create();
        ASSERT_TRUE(made.ok()) << made.error().full();
        held.emplace(std::move(*made));
    }
    const std::filesystem::path tmp = g_get_tmp_dir();
    // This name has the prefix and six characters, as a real job directory has, but no live job
    // holds it.
    const auto abandoned = tmp / (std::string(service::kTempDirPrefix) + "a1b2c3");
    std::filesystem::create_directories(abandoned / "inner");
    zyr_test::write_file(abandoned / "inner" / "cam_1_0.mkv", "extracted");
    // A record whose path the system would read only up to its NUL: the user's file.
    const auto users = tmp / "thesis.odt";
    zyr_test::write_file(users, "the user's");
    // The record names a hidden part file; its embedded NUL makes the path that the system reads
    // stop at thesis.odt. The check below shows that the user's file survives.
    zyr_test::write_file(abandoned / "beside_1a2b3c4d",
                         users.string() + std::string(1, '\0') + "/.t.zip.1a2b3c4d.part");
    // Not a job directory by its name: somebody else's.
    const auto other = tmp / (std::string(service::kTempDirPrefix) + "keep-me");
    std::filesystem::create_directories(other);

    // Runs the cleanup that a start performs.
    service::remove_abandoned_temp_dirs();
    EXPECT_FALSE(std::filesystem::exists(abandoned));
    EXPECT_TRUE(std::filesystem::exists(held->path())) << "a live job's directory stays";
    EXPECT_TRUE(std::filesystem::exists(other));
    EXPECT_EQ(zyr_test::read_file(users), "the user's");
    // The test removes what the cleanup left, since it lives in the shared temporary folder.
    std::filesystem::remove_all(other);
    std::filesystem::remove(users);
}

TEST(EditorService, TheCropIsRoundedToWholePixelsOfEvenSize) {
    service::EditorFile file;
    // One stream on a 1920x1080 canvas, enough to give checked_crop a video to measure against.
    file.video_streams.push_back(service::VideoStream{0, "v", {}, {}, Rectangle({0, 0}, {1920, 1080})});
    const std::vector files{file};
    struct Case {
        Rectangle crop;
        Rectangle expected;
    };
    // Whole numbers are kept as they are. {0.4,0.6}-{101.2,50.7} rounds to {0,1}-{101,51}; its
    // width of 101 is odd, so the right edge drops to 100. {-10,-10}-{11,3} has size 21x13, which
    // becomes 20x12. The last case, which reaches past the canvas, is kept, with size 600x430.
    const Case cases[] = {
        {Rectangle({100, 50}, {740, 410}), Rectangle({100, 50}, {740, 410})},
        {Rectangle({0.4, 0.6}, {101.2, 50.7}), Rectangle({0, 1}, {100, 51})},
        {Rectangle({-10, -10}, {11, 3}), Rectangle({-10, -10}, {10, 2})},
        {Rectangle({1900, 1070}, {2500, 1500}), Rectangle({1900, 1070}, {2500, 1500})},
    };
    for (const auto& c : cases) {
        auto checked = service::checked_crop(c.crop, files);
        ASSERT_TRUE(checked.ok()) << service::debug_form(c.crop) << ": " << checked.error().message();
        EXPECT_EQ(*checked, c.expected) << service::debug_form(c.crop) << " gave " << service::debug_form(*checked);
    }
}

TEST(EditorService, CancellingDuringExtractionReportsNothingAndRemovesTheDirectory) {
    zyr_test::TempDir media;
    ZyrRecording recording = three_cameras();
    recording.frames = 100;
    ASSERT_TRUE(zyr_test::make_zyr_recording(media / "cams.mkv", recording).ok());
    const auto entry = describe(media / "cams.mkv", recording);
    ASSERT_TRUE(job_dirs().empty());

    // The same entry twice makes two extraction steps, with 100 frames each, so the extraction is
    // still running when its first progress report arrives.
    std::optional<EditorService> s(std::in_place, std::vector{entry, entry}, Rectangle({0, 0}, {128, 48}));
    Reports reports;
    std::atomic<bool> started{false};
    s->start_extraction([&](unsigned, unsigned) { started = true; }, [&](platform::Status) { reports.done_calls++; });
    ASSERT_TRUE(zyr_test::run_until([&] { return started.load(); }));
    s.reset();  // the user cancels
    EXPECT_TRUE(zyr_test::run_until([] { return job_dirs().empty(); }, 30))
        << "the directory goes when the extraction thread lets go of the job";
    // The done callback of a cancelled job never runs.
    EXPECT_EQ(reports.done_calls, 0);
}

// A source whose read never returns (a share that stopped answering; here a
// pipe that gives no more) holds the extraction's pipeline when it is stopped.
// Cancelled, the extraction still lets go of the job within the stop's bound,
// and the job's directory goes.
TEST(EditorService, CancellingAnExtractionWhoseReadNeverReturnsStillRemovesTheDirectory) {
    zyr_test::TempDir media;
    const ZyrRecording recording = three_cameras();
    ASSERT_TRUE(zyr_test::make_zyr_recording(media / "cams.mkv", recording).ok());
    auto entry = describe(media / "cams.mkv", recording);
    const auto pipe = media / "cams.pipe";
    // A named pipe stands in for the source file. Reading from it blocks once the bytes written to
    // it run out.
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    // The entry now reads from the pipe in place of the recording.
    entry.uri = zyr_test::file_uri(pipe);
    // Both ends open here: the reader's open does not wait, and the pipe never ends while this holds it.
    const int writer = ::open(pipe.c_str(), O_RDWR);
    ASSERT_GE(writer, 0);
    const std::string head = zyr_test::read_file(media / "cams.mkv").substr(0, 4096);
    // Only the first 4096 bytes of the recording go into the pipe.
    ASSERT_EQ(::write(writer, head.data(), head.size()), static_cast<ssize_t>(head.size()));
    ASSERT_TRUE(job_dirs().empty());

    std::optional<EditorService> s(std::in_place, std::vector{entry}, Rectangle({0, 0}, {128, 48}));
    std::atomic<int> done_calls{0};
    s->start_extraction([](unsigned, unsigned) {}, [&](platform::Status) { ++done_calls; });
    // The head is read; the next read waits for data that never comes.
    EXPECT_TRUE(zyr_test::run_until(
        [&] {
            int waiting = -1;
            // FIONREAD gives the number of unread bytes in the pipe; 0 means the extraction has
            // taken the whole head.
            return ::ioctl(writer, FIONREAD, &waiting) == 0 && waiting == 0;
        },
        30));
    s.reset();  // the user cancels
    // The check comes before the writer is closed, so the directory has to go while the read is
    // still blocked.
    const bool gone = zyr_test::run_until([] { return job_dirs().empty(); }, 30);
    ::close(writer);  // the held read ends, and the pipeline left behind can stop
    EXPECT_TRUE(gone) << "the extraction thread waited for its pipeline to stop";
    // Even with its read blocked, the cancelled job never calls its done callback.
    EXPECT_EQ(done_calls.load(), 0);
}

TEST(EditorService, CancellingWhileAssetsLoadIsNoError) {
    zyr_test::TempDir media;
    ZyrRecording recording;
    recording.video = {ZyrVideoStream{64, 48, 0xffff0000, "", ""}};
    recording.audio = {ZyrAudioStream{"mic"}};
    ASSERT_TRUE(zyr_test::make_zyr_recording(media / "plain.mkv", recording).ok());
    const auto entry = describe(media / "plain.mkv", recording);
    // Loaded afresh, so the request is still running when the job is cancelled.
    ges_asset_needs_reload(GES_TYPE_URI_CLIP, entry.uri.c_str());

    std::optional<EditorService> cancelled(std::in_place, std::vector{entry}, Rectangle({0, 0}, {64, 48}));
    Reports cancelled_reports;
    cancelled_reports.query_assets(*cancelled);
    // The first asset progress report shows that the request is running when the job is cancelled.
    ASSERT_TRUE(zyr_test::run_until([&] { return !cancelled_reports.asset_progress.empty(); }));
    cancelled.reset();

    // A second job asks for the same file; GES answers the requests of one file in
    // order, so once it has its assets the cancelled job's request has ended too.
    EditorService later({entry}, Rectangle({0, 0}, {64, 48}));
    Reports later_reports;
    later_reports.query_assets(later);
    ASSERT_TRUE(zyr_test::run_until([&] { return later_reports.assets.has_value(); }));
    EXPECT_TRUE(later_reports.assets->ok());
    // The cancelled job's done callback never ran. If it did run with an error, the message is
    // printed.
    EXPECT_EQ(cancelled_reports.done_calls, 0)
        << (cancelled_reports.assets && !cancelled_reports.assets->ok() ? cancelled_reports.assets->error().message()
                                                                        : "");
}

TEST(EditorService, AFileThatCannotBeCopiedOutKeepsNamingItsSourceAndTheJobGoesOn) {
    // take() empties the log of lines captured earlier, so the matching below sees only this job's
    // lines.
    auto& log = zyr_test::CapturedLog::install();
    log.take();
    edit::edit_list::EditListEntry entry;
    entry.uri = zyr_test::media::uri(zyr_test::media::corrupt());
    for (int i = 0; i < 2; ++i) {
        // Two streams at x 0..64 and x 64..128, both inside the crop of width 128, so extraction
        // would be attempted for both.
        const Rectangle g({64.0 * i, 0}, {64.0 * (i + 1), 48});
        entry.video_streams.push_back({i, "stream-" + std::to_string(i), g, std::nullopt});
        entry.geometry.push_back(g);
    }

    EditorService s({entry}, Rectangle({0, 0}, {128, 48}));
    Reports reports;
    reports.start_extraction(s);
    ASSERT_TRUE(zyr_test::run_until([&] { return reports.has_extracted(); }, 60));
    // The extraction succeeds overall even though this file could not be copied out.
    EXPECT_TRUE(reports.extracted->ok());
    EXPECT_EQ(reports.extract_progress, (std::vector<std::pair<unsigned, unsigned>>{{1, 1}}));
    // Exactly one line for the file, logged at DEBUG level.
    const auto lines = log.matching("Ignore extract error of " + entry.uri + ": ");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(lines[0].starts_with("DEBUG [zyr_player::application::editor::service]")) << lines[0];

    // Both streams still name the source, one asset for both; loading it then fails, and says why.
    reports.query_assets(s);
    ASSERT_TRUE(zyr_test::run_until([&] { return reports.assets.has_value(); }, 60));
    EXPECT_FALSE(reports.assets->ok());
    // The asset phase fails, and its single progress step shows one asset shared by the source's
    // two streams.
    EXPECT_EQ(reports.asset_progress, (std::vector<std::pair<unsigned, unsigned>>{{1, 1}}));
}

// With no entries, both phases report done without any progress step and with no files.
TEST(EditorService, AnEmptyJobEndsAtOnce) {
    EditorService s({}, Rectangle({0, 0}, {64, 48}));
    Reports reports;
    EditorAssets assets = prepare(s, reports);
    EXPECT_TRUE(assets.editor_files.empty());
    EXPECT_TRUE(reports.extract_progress.empty());
    EXPECT_TRUE(reports.asset_progress.empty());
}

}  // namespace

int main(int argc, char** argv) {
    // Receives argc and argv by pointer and runs before Google Test parses the arguments.
    zyr_test::editor::init_process(&argc, &argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
