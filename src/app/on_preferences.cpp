// App's handlers for the preferences dialog: it reports, App applies and stores.
#include <gst/gst.h>

#include <algorithm>

#include "platform/log/log.h"
#include "src/app/app.h"

namespace zyr_player::app {

namespace {
namespace prefs = application::preferences::preferences_manager;
}  // namespace

void App::on(msg::ShowPreferencesDialog, const Sender&) { gtk_window_present(preferences_dialog_.model().window()); }

void App::on(child::PreferencesSetColorScheme m, const Sender&) {
    apply_color_scheme(m.scheme);
    preferences_->data.colorScheme = m.scheme;
}

void App::on(child::PreferencesSetAutoPlay m, const Sender&) { preferences_->data.autoPlay = m.auto_play; }

void App::on(child::PreferencesSetDecoderRank m, const Sender& sender) {
    ZLOG_WARN(kTarget, "Encoder enabled: " + m.name + " = Rank(" + std::to_string(m.rank) + ")");
    GstPluginFeature* feature = gst_registry_find_feature(gst_registry_get(), m.name.c_str(), GST_TYPE_ELEMENT_FACTORY);
    if (feature) {
        // Only a real change is worth a stop and a new pipeline.
        if (static_cast<int32_t>(gst_plugin_feature_get_rank(feature)) != m.rank) {
            gst_plugin_feature_set_rank(feature, static_cast<guint>(std::max(m.rank, 0)));
            // A stopped player reports no further stop to wait for: rebuild it now,
            // or the next file would still play with the old decoder choice.
            if (state_ == AppState::Stopped) {
                player_.sender().try_send(zyr_player_components::ui::player::player_input::ReloadPlayer{});
            } else {
                sender.input(msg::Stop{});
                player_reload_pending_ = true;
            }
            playlist_.sender().try_send(zyr_player_components::ui::playlist::playlist_input::FetchMetadata{});
        }
        gst_object_unref(feature);
    } else {
        ZLOG_INFO(kTarget, "Cannot change rank for decoder with name: " + m.name);
    }
    auto& ignored = preferences_->data.decoderIgnoreList;
    const auto at = std::find(ignored.begin(), ignored.end(), m.name);
    if (m.rank >= GST_RANK_MARGINAL) {
        if (at != ignored.end()) {
            *at = std::move(ignored.back());
            ignored.pop_back();
        }
    } else if (at == ignored.end()) {
        ignored.push_back(m.name);
    }
}

}  // namespace zyr_player::app
