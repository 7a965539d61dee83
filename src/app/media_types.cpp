/*
 * Gathers what the installed GStreamer demuxers accept, for the open-file dialog. It walks the
 * demuxer factories of at least marginal rank and takes the caps names of their sink pad
 * templates. It then widens those names with the desktop MIME aliases. Finally, it asks each type
 * finder whose caps name one of them for its file suffixes. Each list keeps first-seen order, and
 * the set kept beside a list only filters out repeats.
 */
#include "src/app/media_types.h"

#include <gst/gst.h>

#include <algorithm>
#include <map>
#include <set>

#include "platform/display/display.h"
#include "platform/log/log.h"

namespace zyr_player::app {

namespace {

// GStreamer caps names that are not the MIME types the desktop gives the same files.
const std::multimap<std::string, std::string>& desktop_aliases() {
    // A multimap, because one caps name can stand for several desktop types; equal_range below
    // yields them in the order listed here.
    static const std::multimap<std::string, std::string> aliases = {
        {"video/quicktime", "video/mp4"},
        {"video/quicktime", "audio/mp4"},
        {"video/quicktime", "audio/x-m4a"},
        {"video/quicktime", "video/x-m4v"},
        {"video/quicktime", "video/3gpp"},
        {"application/ogg", "audio/ogg"},
        {"application/ogg", "video/ogg"},
        {"application/ogg", "audio/x-vorbis+ogg"},
        {"application/ogg", "audio/x-opus+ogg"},
        {"application/ogg", "audio/x-flac+ogg"},
        {"application/x-id3", "audio/mpeg"},
        {"application/x-id3", "audio/flac"},
        {"application/x-apetag", "audio/mpeg"},
        {"video/x-matroska", "video/webm"},
        {"audio/x-matroska", "audio/webm"},
        {"video/x-msvideo", "video/avi"},
        {"video/x-ms-asf", "video/x-ms-wmv"},
        {"video/x-ms-asf", "audio/x-ms-wma"},
        {"video/mpegts", "video/mp2t"},
        {"video/x-flv", "video/flv"},
        {"audio/x-wav", "audio/wav"},
        {"audio/x-flac", "audio/flac"},
    };
    return aliases;
}

void push_unique(std::vector<std::string>& list, std::set<std::string>& seen, const std::string& value) {
    if (seen.insert(value).second) list.push_back(value);
}

}  // namespace

MediaTypes supported_media_types() {
    MediaTypes types;
    GList* demuxers = gst_element_factory_list_get_elements(GST_ELEMENT_FACTORY_TYPE_DEMUXER, GST_RANK_MARGINAL);
    for (GList* l = demuxers; l; l = l->next) {
        auto* factory = GST_ELEMENT_FACTORY(l->data);
        for (const GList* t = gst_element_factory_get_static_pad_templates(factory); t; t = t->next) {
            auto* templ = static_cast<GstStaticPadTemplate*>(t->data);
            if (templ->direction != GST_PAD_SINK) continue;
            GstCaps* caps = gst_static_pad_template_get_caps(templ);
            for (guint i = 0; i < gst_caps_get_size(caps); ++i) {
                std::string name = gst_structure_get_name(gst_caps_get_structure(caps, i));
                // Only back-to-back repeats are dropped, so a name given by two non-adjacent
                // factories stays twice in caps_names. mime_types is fully deduplicated below.
                if (types.caps_names.empty() || types.caps_names.back() != name) types.caps_names.push_back(name);
            }
            gst_caps_unref(caps);
        }
    }
    gst_plugin_feature_list_free(demuxers);
    ZLOG_TRACE("zyr_player::app", "Supported mime types: " + platform::display::list(types.caps_names));

    std::set<std::string> seen;
    // The caps names go in first, so they come ahead of all aliases, and an alias equal to a caps
    // name is not added again.
    for (const auto& name : types.caps_names) push_unique(types.mime_types, seen, name);
    for (const auto& name : types.caps_names) {
        auto [begin, end] = desktop_aliases().equal_range(name);
        for (auto it = begin; it != end; ++it) push_unique(types.mime_types, seen, it->second);
    }

    // The type finders know the suffixes of the formats they detect.
    const std::set<std::string> names(types.caps_names.begin(), types.caps_names.end());
    std::set<std::string> seen_suffixes;
    GList* finders = gst_type_find_factory_get_list();
    for (GList* l = finders; l; l = l->next) {
        auto* finder = GST_TYPE_FIND_FACTORY(l->data);
        GstCaps* caps = gst_type_find_factory_get_caps(finder);
        bool matches = false;
        // A finder counts when any structure of its caps names a demuxer input. A finder with null
        // caps never matches.
        for (guint i = 0; caps && i < gst_caps_get_size(caps) && !matches; ++i)
            matches = names.count(gst_structure_get_name(gst_caps_get_structure(caps, i))) > 0;
        if (!matches) continue;
        if (const gchar* const* extensions = gst_type_find_factory_get_extensions(finder))
            for (; *extensions; ++extensions) push_unique(types.suffixes, seen_suffixes, *extensions);
    }
    gst_plugin_feature_list_free(finders);
    return types;
}

}  // namespace zyr_player::app
