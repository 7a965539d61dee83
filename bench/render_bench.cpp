// One render of the clip editor, from a file to a Matroska file, with the
// stand-in H.265 encoder: the program's side of bench/render_bench.sh.
//
// usage: render_bench INPUT OUTPUT RUN_DIR X0 Y0 X1 Y1 START END
// Prints "render-seconds S": the time of the render call alone.
#include <ges/ges.h>
#include <gst/pbutils/pbutils.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include "src/application/editor/edit_list.h"
#include "src/application/editor/service.h"
#include "src/application/editor/service/render.h"
#include "tests/support/nvh265enc_standin.h"

namespace {

namespace edit = zyr_player::application::editor;
namespace service = edit::service;

int fail(const std::string& message) {
    std::fprintf(stderr, "render_bench: %s\n", message.c_str());
    return 1;
}

// The file as the playlist's discovery describes it; every video stream at the
// canvas origin. The player discovers a file long before it is rendered: GES's
// own discovery stands in for it, so the file is discovered once, as in the player.
std::optional<edit::edit_list::EditListEntry> describe(const std::string& uri) {
    GESUriClipAsset* asset = ges_uri_clip_asset_request_sync(uri.c_str(), nullptr);
    if (!asset) return std::nullopt;
    auto* info = GST_DISCOVERER_INFO(g_object_ref(ges_uri_clip_asset_get_info(asset)));
    g_object_unref(asset);
    edit::edit_list::EditListEntry entry;
    entry.uri = uri;
    entry.duration = double(gst_discoverer_info_get_duration(info)) / GST_SECOND;
    GList* videos = gst_discoverer_info_get_video_streams(info);
    for (GList* l = videos; l; l = l->next) {
        auto* v = GST_DISCOVERER_VIDEO_INFO(l->data);
        const edit::Rectangle g(
            {0, 0}, {double(gst_discoverer_video_info_get_width(v)), double(gst_discoverer_video_info_get_height(v))});
        const char* id = gst_discoverer_stream_info_get_stream_id(GST_DISCOVERER_STREAM_INFO(v));
        entry.video_streams.push_back({gst_discoverer_stream_info_get_stream_number(GST_DISCOVERER_STREAM_INFO(v)),
                                       id ? std::optional<std::string>(id) : std::nullopt, g, std::nullopt});
        entry.geometry.push_back(g);
    }
    gst_discoverer_stream_info_list_free(videos);
    GList* audios = gst_discoverer_info_get_audio_streams(info);
    for (GList* l = audios; l; l = l->next) {
        auto* a = GST_DISCOVERER_STREAM_INFO(l->data);
        const char* id = gst_discoverer_stream_info_get_stream_id(a);
        entry.audio_streams.push_back({gst_discoverer_stream_info_get_stream_number(a),
                                       id ? std::optional<std::string>(id) : std::nullopt, std::nullopt});
    }
    gst_discoverer_stream_info_list_free(audios);
    gst_discoverer_info_unref(info);
    return entry;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 10) return fail("usage: render_bench INPUT OUTPUT RUN_DIR X0 Y0 X1 Y1 START END");
    gst_init(&argc, &argv);
    ges_init();
    zyr_test::register_nvh265enc_standin();

    gchar* uri = g_filename_to_uri(argv[1], nullptr, nullptr);
    if (!uri) return fail(std::string("not an absolute path: ") + argv[1]);
    auto entry = describe(uri);
    g_free(uri);
    if (!entry) return fail(std::string("cannot discover ") + argv[1]);
    const edit::Rectangle crop({std::atof(argv[4]), std::atof(argv[5])}, {std::atof(argv[6]), std::atof(argv[7])});

    std::optional<service::EditorService> editor(std::in_place, std::vector{*entry}, crop);
    std::atomic<bool> extracted{false};
    std::optional<platform::Status> extraction;
    editor->start_extraction([](unsigned, unsigned) {},
                             [&](platform::Status s) {
                                 extraction = std::move(s);
                                 extracted = true;
                             });
    while (!extracted) g_main_context_iteration(nullptr, FALSE);
    if (!extraction->ok()) return fail(extraction->error().full());
    std::optional<platform::Result<service::EditorAssets>> assets;
    editor->query_assets([](unsigned, unsigned) {},
                         [&](platform::Result<service::EditorAssets> r) { assets = std::move(r); });
    while (!assets) g_main_context_iteration(nullptr, TRUE);
    if (!assets->ok()) return fail(assets->error().full());
    editor.reset();

    std::atomic<bool> cancel{false};
    const gint64 started = g_get_monotonic_time();
    const auto outcome =
        service::render::render(service::render::RenderPayload{std::move(*assets).value(), argv[2], std::atof(argv[8]),
                                                               std::atof(argv[9]), argv[3]},
                                cancel, [](service::render::Progress) {});
    if (const auto* e = std::get_if<service::render::Error>(&outcome)) return fail(e->error.full());
    // The render alone, without start-up, discovery and asset loading, which the
    // player has done long before a user renders.
    std::printf("render-seconds %.3f\n", double(g_get_monotonic_time() - started) / G_USEC_PER_SEC);
    return 0;
}
