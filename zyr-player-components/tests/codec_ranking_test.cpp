// The decoder list: entries from the real registry, and the switches that ask
// for a decoder's rank.
#include "zyr-player-components/src/ui/codec_ranking/model.h"

#include <adwaita.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/support/gtk_init.h"
#include "tests/support/main_loop.h"
#include "zyr-player-components/tests/output_lines.h"

namespace zyr_player_components::ui::codec_ranking {
namespace {

using platform::component::Builder;
using platform::component::Controller;
using platform::component::Sender;
using zyr_test::run_for;
using zyr_test::run_until;
using Lines = zyr_player_components::testing::OutputLines<CodecRankingComponentOutput>;

// The suite initialises GStreamer, GTK and libadwaita once. The registry lookups and the widgets
// below need all three.
class CodecRankingTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        gst_init(nullptr, nullptr);
        zyr_test::init_gtk();
        adw_init();
    }
};

// Returns the video decoder factories of at least marginal rank, sorted by rank descending and
// then by name. The caller owns the list and its references.
GList* video_decoder_factories() {
    GList* factories = gst_element_factory_list_get_elements(
        GST_ELEMENT_FACTORY_TYPE_DECODER | GST_ELEMENT_FACTORY_TYPE_MEDIA_VIDEO, GST_RANK_MARGINAL);
    return g_list_sort(factories, gst_plugin_feature_rank_compare_func);
}

TEST_F(CodecRankingTest, EntriesFollowTheRegistryAndReleaseTheList) {
    // gst_element_factory_find returns a new reference, which is held while the count is taken and
    // dropped at the end of the checks.
    GstElementFactory* vp8 = gst_element_factory_find("vp8dec");
    ASSERT_NE(vp8, nullptr) << "vp8dec comes with gstreamer1.0-plugins-good";
    const unsigned refs_before = GST_OBJECT_REFCOUNT_VALUE(vp8);

    // Each factory in the list handed over carries a reference. An unchanged count afterwards
    // shows that decoder_entries released them together with the list.
    const auto entries = decoder_entries(video_decoder_factories());
    EXPECT_EQ(GST_OBJECT_REFCOUNT_VALUE(vp8), refs_before) << "every factory of the list is released";
    // At least two entries are needed so that the order check below compares something.
    ASSERT_GE(entries.size(), 2u);
    for (size_t i = 0; i < entries.size(); ++i) {
        SCOPED_TRACE(entries[i].name);
        // Each entry is checked against the registry by name. The lookup returns a new reference,
        // which is released after the comparisons.
        GstPluginFeature* feature =
            gst_registry_find_feature(gst_registry_get(), entries[i].name.c_str(), GST_TYPE_ELEMENT_FACTORY);
        ASSERT_NE(feature, nullptr);
        EXPECT_EQ(entries[i].rank, static_cast<int32_t>(gst_plugin_feature_get_rank(feature)));
        EXPECT_EQ(entries[i].long_name,
                  gst_element_factory_get_metadata(GST_ELEMENT_FACTORY(feature), GST_ELEMENT_METADATA_LONGNAME));
        EXPECT_GE(entries[i].rank, GST_RANK_MARGINAL);
        // Every decoder taken from the registry starts enabled.
        EXPECT_TRUE(entries[i].enabled);
        gst_object_unref(feature);
        // Rank down, then name up.
        if (i > 0) {
            EXPECT_TRUE(entries[i - 1].rank > entries[i].rank ||
                        (entries[i - 1].rank == entries[i].rank && entries[i - 1].name < entries[i].name));
        }
    }
    gst_object_unref(vp8);

    // A null list, which is GLib's empty list, gives no entries.
    EXPECT_TRUE(decoder_entries(nullptr).empty());
    // The clone compares equal, yet changing it leaves the original untouched, so the entries are
    // independent.
    auto copy = clone_decoder_entries(entries);
    EXPECT_EQ(copy, entries);
    copy[0].enabled = false;
    EXPECT_TRUE(entries[0].enabled);
}

struct Group {
    // The lines are shared so that the forwarding sender can hold them. Every output is expected
    // to be a SetRank, and std::get throws for any other alternative.
    std::shared_ptr<Lines> outputs = std::make_shared<Lines>([](const CodecRankingComponentOutput& o) {
        const auto& set = std::get<codec_ranking_input::SetRank>(o);
        return "SetRank(" + set.name + ", " + std::to_string(set.rank) + ")";
    });
    Controller<CodecRankingComponentModel> group;
    GtkWindow* window = nullptr;

    explicit Group(std::vector<DecoderEntry> entries) {
        group =
            Builder<CodecRankingComponentModel>()
                .launch(CodecRankingInit{"Video decoder", std::move(entries)})
                .forward(Sender<CodecRankingComponentOutput>(outputs), [](CodecRankingComponentOutput o) { return o; });
        // In a window, as in the preferences dialog: row activation needs a root.
        window = GTK_WINDOW(gtk_window_new());
        gtk_window_set_child(window, GTK_WIDGET(group.widget()));
        gtk_window_present(window);
    }
    ~Group() { gtk_window_destroy(window); }
    // Using at() makes a wrong index throw instead of reading past the switches.
    GtkSwitch* toggle(size_t i) const { return group.model().switches().at(i).get(); }
};

TEST_F(CodecRankingTest, SwitchesAskForRankZeroOrTheDecodersOwnRank) {
    // Both decoders have rank 256, and the second starts disabled, so the two switches show on and
    // off.
    Group g({{"avdec_h264", "libav H.264 decoder", 256, true}, {"vp8dec", "On2 VP8 Decoder", 256, false}});
    EXPECT_STREQ(adw_preferences_group_get_title(g.group.widget()), "Video decoder");
    EXPECT_TRUE(gtk_switch_get_state(g.toggle(0)));
    EXPECT_FALSE(gtk_switch_get_state(g.toggle(1)));
    EXPECT_STREQ(adw_preferences_row_get_title(ADW_PREFERENCES_ROW(g.group.model().rows()[1].get())), "vp8dec");
    EXPECT_STREQ(adw_action_row_get_subtitle(g.group.model().rows()[1].get()), "On2 VP8 Decoder");
    // The main loop runs briefly so that any output queued while the rows were built would have
    // arrived.
    run_for(0.1);
    EXPECT_TRUE(g.outputs->lines().empty()) << "building the rows asks for nothing";

    // Switching off asks for rank 0, and switching back on asks for the decoder's own rank, 256.
    gtk_switch_set_active(g.toggle(0), FALSE);
    gtk_switch_set_active(g.toggle(0), TRUE);
    // Activating a row toggles its switch, as a click or the keyboard does.
    gtk_widget_activate(GTK_WIDGET(g.group.model().rows()[1].get()));
    // The test waits for exactly three outputs, then checks their order: off, on, and the
    // activated second row.
    ASSERT_TRUE(run_until([&] { return g.outputs->lines().size() == 3; }));
    EXPECT_EQ(g.outputs->lines(),
              (std::vector<std::string>{"SetRank(avdec_h264, 0)", "SetRank(avdec_h264, 256)", "SetRank(vp8dec, 256)"}));
}

TEST_F(CodecRankingTest, EmptyListIsAGroupWithItsTitleOnly) {
    // An empty list builds no rows or switches but still sets the group's title.
    Group g({});
    EXPECT_TRUE(g.group.model().switches().empty());
    EXPECT_STREQ(adw_preferences_group_get_title(g.group.widget()), "Video decoder");
}

}  // namespace
}  // namespace zyr_player_components::ui::codec_ranking
