/*
 * Makes test media files on demand by running gst-launch-1.0 on pipeline strings, caching each by
 * file name in one temporary directory for the process. One process-wide mutex serialises
 * generation, so two threads asking for the same file never both run its pipeline. The named
 * helpers build their pipelines from video_branch and tone pieces, each ending at a muxer named
 * "mux". corrupt writes its bytes directly.
 */
#include "tests/support/media.h"

#include <glib.h>

#include <cstdint>
#include <fstream>
#include <map>
#include <mutex>
#include <stdexcept>
#include <vector>

#include "tests/support/temp_dir.h"

namespace zyr_test::media {

namespace {

std::mutex& cache_mutex() {
    static std::mutex mutex;
    return mutex;
}

// Function-local static: the directory is made on the first call and removed at exit, when the
// TempDir is destroyed.
const std::filesystem::path& cache_dir() {
    static TempDir dir;
    return dir.path();
}

std::string replace_all(std::string text, const std::string& from, const std::string& to) {
    // Searching resumes after the inserted text, so a replacement that itself contains `from` is
    // not replaced again and the loop ends.
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

void run_launch(const std::string& launch, const std::filesystem::path& out) {
    // Quoting keeps a path with spaces or shell characters as one argument when g_shell_parse_argv
    // splits the line below.
    gchar* quoted = g_shell_quote(out.c_str());
    const std::string line = "gst-launch-1.0 -q " + replace_all(launch, "{out}", quoted);
    g_free(quoted);

    gint argc = 0;
    gchar** argv = nullptr;
    GError* error = nullptr;
    if (!g_shell_parse_argv(line.c_str(), &argc, &argv, &error)) {
        std::string message = error->message;
        g_error_free(error);
        throw std::runtime_error("bad media pipeline '" + launch + "': " + message);
    }
    gchar* err = nullptr;
    gint wait_status = 0;
    // Standard error is captured for the failure message; standard output is discarded.
    const bool spawned =
        g_spawn_sync(nullptr, argv, nullptr, GSpawnFlags(G_SPAWN_SEARCH_PATH | G_SPAWN_STDOUT_TO_DEV_NULL), nullptr,
                     nullptr, nullptr, &err, &wait_status, &error);
    g_strfreev(argv);
    std::string err_text = err ? err : "";
    g_free(err);
    if (!spawned) {
        std::string message = error->message;
        g_error_free(error);
        throw std::runtime_error("cannot run gst-launch-1.0: " + message);
    }
    // A zero exit is not enough on its own; the output file must also exist.
    if (!g_spawn_check_wait_status(wait_status, nullptr) || !std::filesystem::exists(out))
        throw std::runtime_error("gst-launch-1.0 failed to make " + out.string() + ": " + err_text);
}

// Colour bars with the running time in the lower left corner, encoded so that
// every decoder of the platform reads it (4:2:0, baseline-like settings).
std::string video_branch(int buffers) {
    return "videotestsrc num-buffers=" + std::to_string(buffers) +
           " pattern=smpte ! video/x-raw,format=I420,width=320,height=240,framerate=25/1"
           " ! timeoverlay halignment=left valignment=bottom font-desc=\"Sans 16\""
           " ! x264enc speed-preset=ultrafast key-int-max=25 bitrate=400 ! h264parse ! mux. ";
}

// `seconds` of a sine tone at `freq` Hz, 441 samples a buffer at 44.1 kHz.
std::string tone(int seconds, int freq) {
    // 100 buffers of 441 samples make one second at 44.1 kHz, so 3 seconds gives num-buffers=300.
    return "audiotestsrc num-buffers=" + std::to_string(seconds * 100) +
           " samplesperbuffer=441 freq=" + std::to_string(freq) +
           " ! audio/x-raw,rate=44100,channels=2 ! audioconvert ! vorbisenc ";
}

}  // namespace

std::filesystem::path generated(const std::string& file_name, const std::string& launch) {
    std::lock_guard lock(cache_mutex());
    const std::filesystem::path out = cache_dir() / file_name;
    // Existence is the whole check, so a file made by an earlier call in this process is reused as
    // it stands.
    if (!std::filesystem::exists(out)) run_launch(launch, out);
    return out;
}

std::filesystem::path video() {
    // 75 buffers at 25/1 give 3 s of video, matched by a 3 s tone.
    return generated("video.mkv",
                     "matroskamux name=mux ! filesink location={out} " + video_branch(75) + tone(3, 440) + "! mux.");
}

std::filesystem::path audio_only() {
    return generated("audio.ogg", tone(2, 440) + "! oggmux ! filesink location={out}");
}

std::filesystem::path two_audio_streams() {
    return generated("two_audio.mkv", "matroskamux name=mux ! filesink location={out} " + video_branch(50) +
                                          tone(2, 440) + "! mux. " + tone(2, 880) + "! mux.");
}

std::filesystem::path corrupt() {
    std::lock_guard lock(cache_mutex());
    const std::filesystem::path out = cache_dir() / "corrupt.mkv";
    if (!std::filesystem::exists(out)) {
        // A fixed linear congruential sequence: the same bytes in every run.
        std::vector<char> bytes(64 * 1024);
        std::uint32_t x = 12345;
        for (char& b : bytes) {
            // Unsigned arithmetic wraps modulo 2^32. Only the top byte is kept, since the low bits
            // of such a sequence repeat with short periods.
            x = x * 1103515245u + 12345u;
            b = static_cast<char>(x >> 24);
        }
        std::ofstream file(out, std::ios::binary);
        file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    return out;
}

std::string uri(const std::filesystem::path& path) {
    // Relative paths are made absolute first, because a file URI needs an absolute path.
    gchar* text = g_filename_to_uri(std::filesystem::absolute(path).c_str(), nullptr, nullptr);
    if (!text) throw std::runtime_error("no URI for " + path.string());
    std::string result = text;
    g_free(text);
    return result;
}

}  // namespace zyr_test::media
