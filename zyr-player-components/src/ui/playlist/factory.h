// One row of the playlist: shows an entry's name, duration, recording date or
// error and its state, fetches its media information through the playlist,
// watches its file, and takes part in drag and drop.
#pragma once

#include <gtk/gtk.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/component/component.h"
#include "platform/file_watcher/file_watcher.h"
#include "platform/gobj/ref.h"
#include "platform/gobj/signal.h"
#include "zyr-player-components/src/ui/playlist/entry.h"

namespace zyr_player_components::ui::playlist {

// The drag content of a row being moved: a boxed copy of its handle. The rows'
// move targets accept this type only, so files dropped on a row reach the
// rows' file targets instead.
GType playlist_entry_index_get_type();

// The local paths in a dropped value (a file list, or one file); none when the
// value holds neither or its single file has no local path.
std::optional<std::vector<std::filesystem::path>> dropped_paths(const GValue* value);

// The tooltip a row's widget shows when the pointer rests on it; empty for none.
std::string row_tooltip(GtkWidget* widget);

class PlaylistEntryModel {
public:
    using Init = PlaylistEntryInit;
    using Input = PlaylistEntryInput;
    using Output = PlaylistEntryOutput;
    using Sender = platform::component::ComponentSender<PlaylistEntryModel>;

    PlaylistEntryModel(PlaylistEntryInit init, const PlaylistEntryIndex& index, GtkWidget* root, const Sender& sender);
    void update(Input message, const Sender& sender);
    void view();

    const PlaylistEntryIndex& index() const { return index_; }
    const PlaylistEntryData& data() const { return data_; }
    bool watching() const { return watcher_ != nullptr; }
    // Whether the row's widgets exist yet (they come with the first message).
    bool built() const { return built_; }

    // Widgets, for tests that look at the row.
    GtkLabel* name_label() const { return name_label_.get(); }
    GtkLabel* second_label() const { return second_label_.get(); }
    GtkLabel* third_label() const { return third_label_.get(); }
    GtkStack* state_stack() const { return stack_.get(); }
    GtkButton* retry_button() const { return retry_button_.get(); }
    GtkSpinner* spinner() const { return spinner_.get(); }
    GtkImage* image() const { return image_.get(); }
    GtkRevealer* revealer() const { return revealer_.get(); }
    GtkWidget* top_separator() const { return top_separator_.get(); }
    GtkWidget* bottom_separator() const { return bottom_separator_.get(); }

private:
    void build(GtkWidget* root, const Sender& sender);
    void connect_drag_and_drop(GtkWidget* root, const Sender& sender);
    void set_drop_state(DropState state);

    PlaylistEntryIndex index_;
    PlaylistEntryData data_;
    std::unique_ptr<platform::file_watcher::DebouncedWatcher> watcher_;

    bool built_ = false;
    platform::gobj::Ref<GtkWidget> root_;
    platform::gobj::Ref<GtkWidget> top_separator_;
    platform::gobj::Ref<GtkWidget> bottom_separator_;
    platform::gobj::Ref<GtkStack> stack_;
    platform::gobj::Ref<GtkSpinner> spinner_;
    platform::gobj::Ref<GtkImage> image_;
    platform::gobj::Ref<GtkButton> retry_button_;
    platform::gobj::Ref<GtkLabel> name_label_;
    platform::gobj::Ref<GtkLabel> second_label_;
    platform::gobj::Ref<GtkLabel> third_label_;
    platform::gobj::Ref<GtkRevealer> revealer_;
    platform::gobj::Ref<GtkButton> remove_button_;
    std::vector<platform::gobj::SignalConnection> connections_;
};

}  // namespace zyr_player_components::ui::playlist
