// The playlist in the window's side pane: its header (add, sort, repeat), the
// list of entries or the empty-list page, and the pool that fetches the
// entries' media information.
#pragma once

#include <gtk/gtk.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/component/component.h"
#include "platform/component/item_list.h"
#include "platform/gobj/ref.h"
#include "platform/gobj/signal.h"
#include "platform/worker_pool/worker_pool.h"
#include "zyr-player-components/src/ui/playlist/factory.h"
#include "zyr-player-components/src/ui/playlist/model.h"

namespace zyr_player_components::ui::playlist {

namespace playlist_command {
struct ShowPlaceholder {
    bool empty;
};
}  // namespace playlist_command
using PlaylistComponentCommand = playlist_command::ShowPlaceholder;

// The pool's name; its threads carry it.
inline constexpr const char* kPoolName = "zyr_playlist_pool";

// A drop target for files that adds them to the playlist behind `playlist`
// (App puts one on its playback page; the playlist one on its content box).
GtkDropTarget* playlist_file_drop_target(platform::component::Sender<PlaylistComponentInput> playlist);

class PlaylistComponentModel {
public:
    using Init = std::vector<std::string>;  // file paths or URIs
    using Input = PlaylistComponentInput;
    using Output = PlaylistComponentOutput;
    using CommandOutput = PlaylistComponentCommand;
    using Root = GtkBox;
    using Sender = platform::component::ComponentSender<PlaylistComponentModel>;
    using Entries = platform::component::ItemList<PlaylistEntryModel>;

    static GtkBox* init_root();
    PlaylistComponentModel(Init init, GtkBox* root, const Sender& sender);
    ~PlaylistComponentModel();
    void update(Input message, const Sender& sender);
    void update_cmd(CommandOutput command, const Sender& sender);
    void view();
    void shutdown();

    // Read access for App and the clip editor, on the main thread.
    const Entries& entries() const { return *entries_; }
    const std::optional<PlaylistEntryIndex>& active() const { return playlist_.active(); }
    const Playlist& playlist() const { return playlist_; }
    // The entry behind a handle, if it is still in the list.
    const PlaylistEntryData* find(const PlaylistEntryIndex& index) const;

    // Widgets, for tests.
    GtkListBox* list_box() const { return list_box_.get(); }
    GtkWidget* status_page() const { return status_page_.get(); }
    GtkWidget* scrolled_window() const { return scrolled_.get(); }
    GtkButton* repeat_button() const { return repeat_button_.get(); }
    GtkButton* add_button() const { return add_button_.get(); }
    GtkWidget* content_box() const { return content_.get(); }
    // The pool's thread count, none after shutdown.
    std::optional<std::size_t> pool_threads() const;

    // Rows whose widgets are still to be built.
    std::size_t rows_waiting() const;

private:
    class Rows;
    class Effects;
    class RowBuilder;
    void build(GtkBox* root, const Sender& sender);

    Playlist playlist_;
    std::optional<RepeatMode> shown_repeat_;  // what the repeat button shows
    bool shut_down_ = false;                  // the application's "shutdown" was emitted
    std::unique_ptr<platform::worker_pool::WorkerPool> pool_;

    platform::gobj::Ref<GtkButton> add_button_;
    platform::gobj::Ref<GtkButton> repeat_button_;
    platform::gobj::Ref<GtkWidget> content_;
    platform::gobj::Ref<GtkWidget> scrolled_;
    platform::gobj::Ref<GtkListBox> list_box_;
    platform::gobj::Ref<GtkWidget> status_page_;
    platform::gobj::Ref<GSimpleActionGroup> sort_actions_;
    std::vector<platform::gobj::SignalConnection> connections_;
    std::unique_ptr<RowBuilder> row_builder_;
    // Last: the entries go before the widgets they sit in.
    std::unique_ptr<Entries> entries_;
};

}  // namespace zyr_player_components::ui::playlist
