/*
 * Prepares the window's start-up state from GStreamer's registry and the stored preferences before
 * any child exists. video_decoders must run before load_preferences: load_preferences drops
 * ignored decoders to rank none, below the marginal rank that video_decoders filters on, so a
 * later listing would lose exactly the entries it marks disabled. A failed load returns default
 * preferences with a warning and leaves every rank untouched.
 */
#include "src/app/startup.h"

#include <adwaita.h>
#include <gst/gst.h>

#include "platform/log/log.h"
#include "src/app/log_target.h"
#include "src/localization/localization.h"

namespace zyr_player::app {

namespace {
namespace prefs = application::preferences::preferences_manager;
}  // namespace

std::vector<DecoderEntry> video_decoders() {
    GList* factories = gst_element_factory_list_get_elements(
        GST_ELEMENT_FACTORY_TYPE_DECODER | GST_ELEMENT_FACTORY_TYPE_MEDIA_VIDEO, GST_RANK_MARGINAL);
    return zyr_player_components::ui::codec_ranking::decoder_entries(
        g_list_sort(factories, gst_plugin_feature_rank_compare_func));
}

LoadedPreferences load_preferences(std::vector<DecoderEntry>& decoders) {
    auto loaded = prefs::PreferencesManager::load();
    if (!loaded) {
        WarnMsg warning{localization::tr("preferences-load-failed-title"), loaded.error().message(),
                        localization::tr("preferences-fallback-to-default")};
        return LoadedPreferences{prefs::PreferencesManager(), std::move(warning)};
    }
    for (const std::string& name : loaded->data.decoderIgnoreList) {
        GstPluginFeature* feature =
            gst_registry_find_feature(gst_registry_get(), name.c_str(), GST_TYPE_ELEMENT_FACTORY);
        if (feature) {
            gst_plugin_feature_set_rank(feature, GST_RANK_NONE);
            gst_object_unref(feature);
        } else {
            ZLOG_INFO(kTarget, "Cannot change rank for decoder with name: " + name);
        }
        // Only the first entry with that name is marked; a name that matches no entry changes only
        // the registry rank.
        for (DecoderEntry& entry : decoders) {
            if (entry.name == name) {
                entry.enabled = false;
                break;
            }
        }
    }
    return LoadedPreferences{std::move(loaded).value(), std::nullopt};
}

void apply_color_scheme(prefs::ColorScheme scheme) {
    // The default also covers a scheme value outside the three listed cases.
    AdwColorScheme adw = ADW_COLOR_SCHEME_DEFAULT;
    switch (scheme) {
        case prefs::ColorScheme::Default: adw = ADW_COLOR_SCHEME_DEFAULT; break;
        case prefs::ColorScheme::Light: adw = ADW_COLOR_SCHEME_FORCE_LIGHT; break;
        case prefs::ColorScheme::Dark: adw = ADW_COLOR_SCHEME_FORCE_DARK; break;
    }
    adw_style_manager_set_color_scheme(adw_style_manager_get_default(), adw);
}

}  // namespace zyr_player::app
