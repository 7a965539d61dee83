#include "zyr-player-components/src/ui/playlist/widget.h"

// g++ 12 takes the inactive alternatives of the moved entry messages for
// uninitialised (a known false positive with std::variant).
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"

#include <adwaita.h>

#include <algorithm>
#include <utility>

#include "platform/gtk_helpers/gtk_helpers.h"
#include "platform/log/log.h"
#include "zyr-player-components/src/localization.h"
#include "zyr-player-components/src/ui/playlist/discovery.h"
#include "zyr-player-components/src/ui/playlist/log_targets.h"

namespace zyr_player_components::ui::playlist {

namespace {

using platform::gobj::connect;
using platform::gobj::Ref;
using platform::gtk_helpers::set_css_classes;

std::string tr(const char* id) { return localization::domain().tr(id); }
std::string tr(const char* id, const char* attribute) { return localization::domain().tr(id, attribute); }

}  // namespace

// Builds the widgets of the rows in view and of kAhead rows either side of
// them, at most a batch per turn of an idle source below GTK's redraw
// priority. A row's widgets cost tens of kB, and every built row is laid out
// and drawn each frame: a list of thousands of files builds only what is
// looked at. The mailboxes run at the default priority, so rows built from
// their messages alone would all be built before the window could lay out or
// draw once; between two batches GTK lays out and draws what came before, and
// the bus and input get their turns. A short list is built at once.
class PlaylistComponentModel::RowBuilder {
public:
    static constexpr std::size_t kBatch = 20;
    static constexpr std::size_t kAhead = 20;

    // Once the application shuts down, no row is built any more: GLib runs the
    // main loop after "shutdown" until nothing is ready, and this idle source
    // would be ready as long as rows wait.
    RowBuilder(GtkListBox* list, GtkScrolledWindow* scrolled)
        : list_(list), adjustment_(Ref<GtkAdjustment>::ref(gtk_scrolled_window_get_vadjustment(scrolled))) {
        if (GApplication* app = g_application_get_default())
            on_shutdown_ = connect(app, "shutdown", [this](GApplication*) { stop(); });
        on_scroll_ = connect(adjustment_.get(), "value-changed", [this](GtkAdjustment*) { wake(); });
        on_layout_ = connect(adjustment_.get(), "changed", [this](GtkAdjustment*) {
            restore_view();
            wake();
        });
    }
    RowBuilder(const RowBuilder&) = delete;
    RowBuilder& operator=(const RowBuilder&) = delete;
    ~RowBuilder() { stop(); }

    void set_entries(const Entries* entries) { entries_ = entries; }

    // An unbuilt row stands in with the height of a built one, so the scroll
    // bar spans the whole list and a row keeps its place when it is built. A
    // row that will show is asked at once while this turn's batch has room, so
    // a short list is built before anything else runs.
    void add(std::size_t position) {
        gtk_widget_set_size_request(entries_->widget(position), -1, row_height_);
        if (!stopped_ && sent_ < kBatch) {
            const auto [from, to] = wanted();
            if (position >= from && position < to) {
                entries_->send(position, playlist_entry_input::BuildRow{});
                ++sent_;
            }
        }
        wake();
    }

    // Selects `row` and gives it the focus without moving the view: the list
    // box would scroll to where the row was laid out last, which is not where
    // it is now. The focus ring is drawn whatever the last input was: a row
    // picked by a click shows none, and the user could not see which row the
    // next Delete removes.
    void focus_in_place(GtkWidget* row) {
        const double value = gtk_adjustment_get_value(adjustment_.get());
        gtk_list_box_select_row(list_, GTK_LIST_BOX_ROW(row));
        gtk_widget_grab_focus(row);
        if (GtkRoot* root = gtk_widget_get_root(row); GTK_IS_WINDOW(root))
            gtk_window_set_focus_visible(GTK_WINDOW(root), TRUE);
        gtk_adjustment_set_value(adjustment_.get(), value);
    }

    // The list changed or moved: rows may have come into view.
    void wake() {
        if (!stopped_ && !source_) source_ = g_idle_add_full(G_PRIORITY_DEFAULT_IDLE, &RowBuilder::run, this, nullptr);
    }

    std::size_t waiting() const {
        if (stopped_ || !entries_) return 0;
        const auto [from, to] = wanted();
        std::size_t count = 0;
        for (std::size_t p = from; p < to; ++p) count += entries_->get(p).built() ? 0 : 1;
        return count;
    }

private:
    // Positions [from, to) of the rows in view and kAhead either side.
    std::pair<std::size_t, std::size_t> wanted() const {
        const std::size_t n = entries_->size();
        const double top = gtk_adjustment_get_value(adjustment_.get());
        const double page = gtk_adjustment_get_page_size(adjustment_.get());
        // Not laid out yet: the head of the list is what shows first.
        if (page <= 0.0 || gtk_widget_get_height(GTK_WIDGET(list_)) <= 0) return {0, std::min(n, kBatch)};
        const auto position = [&](double y, std::size_t otherwise) {
            GtkListBoxRow* row = gtk_list_box_get_row_at_y(list_, static_cast<int>(y));
            const int index = row ? gtk_list_box_row_get_index(row) : -1;
            return index >= 0 ? static_cast<std::size_t>(index) : otherwise;
        };
        const std::size_t first = std::min(position(top, 0), n);
        const std::size_t last = std::min(position(top + page, n), n);
        return {first > kAhead ? first - kAhead : 0, std::min(n, last + 1 + kAhead)};
    }

    static gboolean run(gpointer data) {
        auto* self = static_cast<RowBuilder*>(data);
        if (!self->entries_) {
            self->source_ = 0;
            return G_SOURCE_REMOVE;
        }
        self->take_row_height();
        // A new turn: the rows asked for in the last one are built.
        self->sent_ = 0;
        const auto [from, to] = self->wanted();
        for (std::size_t p = from; p < to && self->sent_ < kBatch; ++p) {
            if (self->entries_->get(p).built()) continue;
            self->entries_->send(p, playlist_entry_input::BuildRow{});
            ++self->sent_;
        }
        if (self->sent_ > 0) return G_SOURCE_CONTINUE;
        self->source_ = 0;
        return G_SOURCE_REMOVE;
    }

    // Once a built row and a waiting one have been laid out, the waiting rows
    // take the built one's height. (A size request does not count all that a
    // row's allocation does, so the two are compared as laid out; the last row
    // draws no separator and is left out.)
    void take_row_height() {
        if (row_height_known_) return;
        GtkWidget* built = nullptr;
        GtkWidget* waiting = nullptr;
        for (std::size_t p = 0; p + 1 < entries_->size() && !(built && waiting); ++p) {
            GtkWidget*& slot = entries_->get(p).built() ? built : waiting;
            if (!slot) slot = entries_->widget(p);
        }
        if (!built || !waiting || gtk_widget_get_height(built) <= 0 || gtk_widget_get_height(waiting) <= 0) return;
        row_height_known_ = true;
        const int difference = gtk_widget_get_height(built) - gtk_widget_get_height(waiting);
        if (difference == 0) return;
        keep_view(difference);
        row_height_ += difference;
        for (std::size_t p = 0; p < entries_->size(); ++p)
            if (!entries_->get(p).built()) gtk_widget_set_size_request(entries_->widget(p), -1, row_height_);
    }

    // The waiting rows are about to change height by `difference`, and the
    // list to grow or shrink under the scroll position. Once it is laid out
    // again, the focused row, or with the focus out of view the row at the
    // top, is where it was in the view, and a view that showed the end of the
    // list shows it still: a key such as End or Page Down, pressed before the
    // height was known, keeps its row in view.
    void keep_view(int difference) {
        GtkAdjustment* a = adjustment_.get();
        const double value = gtk_adjustment_get_value(a);
        const double page = gtk_adjustment_get_page_size(a);
        const double upper = gtk_adjustment_get_upper(a);
        if (page <= 0.0) return;
        GtkWidget* anchor = GTK_WIDGET(gtk_list_box_get_row_at_y(list_, static_cast<int>(value)));
        graphene_rect_t bounds;
        GtkWidget* focus = gtk_widget_get_focus_child(GTK_WIDGET(list_));
        if (focus && gtk_widget_compute_bounds(focus, GTK_WIDGET(list_), &bounds) &&
            bounds.origin.y + bounds.size.height > value && bounds.origin.y < value + page)
            anchor = focus;
        const int index = anchor ? gtk_list_box_row_get_index(GTK_LIST_BOX_ROW(anchor)) : 0;
        std::size_t growing = 0;
        for (std::size_t p = 0; p < static_cast<std::size_t>(std::max(index, 0)); ++p)
            growing += entries_->get(p).built() ? 0 : 1;
        kept_ = KeptView{upper, value + page >= upper - 0.5, static_cast<double>(growing) * difference};
    }

    // On the first layout of the list at its new length.
    void restore_view() {
        GtkAdjustment* a = adjustment_.get();
        if (!kept_ || gtk_adjustment_get_upper(a) == kept_->upper_before) return;
        const KeptView kept = *kept_;
        kept_.reset();
        gtk_adjustment_set_value(a, kept.at_end ? gtk_adjustment_get_upper(a) - gtk_adjustment_get_page_size(a)
                                                : gtk_adjustment_get_value(a) + kept.shift);
    }

    void stop() {
        stopped_ = true;
        if (source_) g_source_remove(source_);
        source_ = 0;
    }

    GtkListBox* list_;
    Ref<GtkAdjustment> adjustment_;
    const Entries* entries_ = nullptr;
    int row_height_ = 60;  // until a built row has been measured
    bool row_height_known_ = false;
    // Where the view is to be once the list is laid out at the learnt height.
    struct KeptView {
        double upper_before;
        bool at_end;
        double shift;  // of the row that keeps its place
    };
    std::optional<KeptView> kept_;
    std::size_t sent_ = 0;  // in this turn
    guint source_ = 0;
    bool stopped_ = false;
    platform::gobj::SignalConnection on_shutdown_;
    platform::gobj::SignalConnection on_scroll_;
    platform::gobj::SignalConnection on_layout_;
};

// The entries as the playlist's logic sees them.
class PlaylistComponentModel::Rows final : public PlaylistRows {
public:
    Rows(Entries& list, RowBuilder& builder) : list_(list), builder_(builder) {}
    std::size_t size() const override { return list_.size(); }
    const PlaylistEntryIndex& index(std::size_t p) const override { return list_.index(p); }
    std::optional<std::size_t> position(const PlaylistEntryIndex& i) const override { return list_.position(i); }
    const PlaylistEntryData& data(std::size_t p) const override { return list_.get(p).data(); }
    void insert(std::size_t p, PlaylistEntryInit init) override {
        list_.insert(p, std::move(init));
        builder_.add(std::min(p, list_.size() - 1));
    }
    // Rows that were out of view may come into it. The focus, when the row or
    // one of its widgets held it, goes to the row that takes its place (the one
    // before, when the last went), selected as the removed one was; GTK would
    // otherwise hand it to the first row, and the next Delete would remove a
    // row the user never picked.
    void remove(std::size_t p) override {
        GtkWidget* list = list_.container();
        const bool focused = gtk_widget_get_focus_child(list) == list_.widget(p);
        list_.remove(p);
        if (focused && list_.size() > 0) builder_.focus_in_place(list_.widget(std::min(p, list_.size() - 1)));
        builder_.wake();
    }
    void move_to(std::size_t from, std::size_t to) override {
        list_.move_to(from, to);
        builder_.wake();
    }
    void swap(std::size_t a, std::size_t b) override {
        list_.swap(a, b);
        builder_.wake();
    }
    void send(std::size_t p, PlaylistEntryInput message) override { list_.send(p, std::move(message)); }

private:
    Entries& list_;
    RowBuilder& builder_;
};

class PlaylistComponentModel::Effects final : public PlaylistEffects {
public:
    Effects(const Sender& sender, platform::worker_pool::WorkerPool* pool) : sender_(sender), pool_(pool) {}
    void queue(PlaylistComponentInput input) override { sender_.input(std::move(input)); }
    void output(PlaylistComponentOutput output) override { sender_.output(std::move(output)); }
    void show_placeholder(bool empty) override {
        sender_.command_sender().send(playlist_command::ShowPlaceholder{empty});
    }
    void fetch_metadata(playlist_input::FetchMetadataForUri request) override {
        // After shutdown there is no pool, and the request is dropped.
        if (!pool_) return;
        pool_->execute(
            [request = std::move(request)] { run_metadata_job(request.uri, request.sender, request.fetch); });
    }

private:
    const Sender& sender_;
    platform::worker_pool::WorkerPool* pool_;
};

GtkDropTarget* playlist_file_drop_target(platform::component::Sender<PlaylistComponentInput> playlist) {
    GtkDropTarget* target = gtk_drop_target_new(G_TYPE_INVALID, GDK_ACTION_COPY);
    GType types[] = {GDK_TYPE_FILE_LIST, G_TYPE_FILE};
    gtk_drop_target_set_gtypes(target, types, G_N_ELEMENTS(types));
    using Playlist = platform::component::Sender<PlaylistComponentInput>;
    // The handler lives as long as the target, whoever owns it.
    g_signal_connect_data(
        target, "drop", G_CALLBACK(+[](GtkDropTarget*, const GValue* value, double, double, gpointer data) -> gboolean {
            auto paths = dropped_paths(value);
            if (!paths) return FALSE;
            static_cast<Playlist*>(data)->send(playlist_input::Add{std::move(*paths)});
            return TRUE;
        }),
        new Playlist(std::move(playlist)), [](gpointer data, GClosure*) { delete static_cast<Playlist*>(data); },
        GConnectFlags(0));
    return target;
}

GtkBox* PlaylistComponentModel::init_root() {
    GtkWidget* root = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    gtk_widget_set_size_request(root, 650, -1);
    set_css_classes(root, {"background"});
    return GTK_BOX(root);
}

PlaylistComponentModel::PlaylistComponentModel(Init init, GtkBox* root, const Sender& sender)
    : playlist_(init.empty()) {
    build(root, sender);
    const std::size_t threads = platform::worker_pool::available_parallelism(3);
    ZLOG_DEBUG(kModelTarget, "Create thread pool with " + std::to_string(threads) + " number of threads");
    pool_ = std::make_unique<platform::worker_pool::WorkerPool>(kPoolName, threads);

    std::vector<std::filesystem::path> paths(init.begin(), init.end());
    Rows rows(*entries_, *row_builder_);
    Effects effects(sender, pool_.get());
    Playlist::add_files(rows, effects, 0, std::move(paths));
    view();
}

PlaylistComponentModel::~PlaylistComponentModel() = default;

void PlaylistComponentModel::build(GtkBox* root, const Sender& sender) {
    auto input = sender.input_sender();

    GtkWidget* header = adw_header_bar_new();
    set_css_classes(header, {"flat"});
    adw_header_bar_set_show_end_title_buttons(ADW_HEADER_BAR(header), FALSE);
    adw_header_bar_set_title_widget(ADW_HEADER_BAR(header), gtk_label_new(tr("playlist").c_str()));

    add_button_ = Ref<GtkButton>::ref_sink(GTK_BUTTON(gtk_button_new_from_icon_name("plus")));
    gtk_widget_set_tooltip_text(GTK_WIDGET(add_button_.get()), tr("add-file").c_str());
    set_css_classes(GTK_WIDGET(add_button_.get()), {"flat", "image-button"});
    gtk_widget_set_valign(GTK_WIDGET(add_button_.get()), GTK_ALIGN_CENTER);
    connections_.push_back(connect(add_button_.get(), "clicked",
                                   [input](GtkButton*) { input.send(playlist_input::FileChooserRequest{}); }));
    adw_header_bar_pack_start(ADW_HEADER_BAR(header), GTK_WIDGET(add_button_.get()));

    repeat_button_ = Ref<GtkButton>::ref_sink(GTK_BUTTON(gtk_button_new()));
    connections_.push_back(
        connect(repeat_button_.get(), "clicked", [input](GtkButton*) { input.send(playlist_input::ToggleRepeat{}); }));
    adw_header_bar_pack_end(ADW_HEADER_BAR(header), GTK_WIDGET(repeat_button_.get()));

    GMenu* menu = g_menu_new();
    g_menu_append(menu, tr("sort-by", "start-time").c_str(), "sort_action_group.sort_by_start_time");
    g_menu_append(menu, tr("sort-by", "file-name").c_str(), "sort_action_group.sort_by_short_uri");
    GtkWidget* sort_button = gtk_menu_button_new();
    gtk_menu_button_set_label(GTK_MENU_BUTTON(sort_button), tr("sort-by").c_str());
    gtk_menu_button_set_menu_model(GTK_MENU_BUTTON(sort_button), G_MENU_MODEL(menu));
    g_object_unref(menu);
    adw_header_bar_pack_end(ADW_HEADER_BAR(header), sort_button);

    sort_actions_ = Ref<GSimpleActionGroup>::take(g_simple_action_group_new());
    for (const auto& [name, by] :
         {std::pair{"sort_by_start_time", SortBy::StartTime}, std::pair{"sort_by_short_uri", SortBy::ShortUri}}) {
        GSimpleAction* action = g_simple_action_new(name, nullptr);
        connections_.push_back(connect(
            action, "activate", [input, by](GSimpleAction*, GVariant*) { input.send(playlist_input::Sort{by}); }));
        g_action_map_add_action(G_ACTION_MAP(sort_actions_.get()), G_ACTION(action));
        g_object_unref(action);
    }
    gtk_widget_insert_action_group(GTK_WIDGET(root), "sort_action_group", G_ACTION_GROUP(sort_actions_.get()));

    content_ = Ref<GtkWidget>::ref_sink(gtk_box_new(GTK_ORIENTATION_VERTICAL, 0));
    gtk_widget_set_vexpand(content_.get(), TRUE);
    gtk_widget_add_controller(content_.get(), GTK_EVENT_CONTROLLER(playlist_file_drop_target(input)));

    list_box_ = Ref<GtkListBox>::ref_sink(GTK_LIST_BOX(gtk_list_box_new()));
    gtk_widget_add_css_class(GTK_WIDGET(list_box_.get()), "boxed-list");
    gtk_list_box_set_activate_on_single_click(list_box_.get(), FALSE);
    connections_.push_back(connect(list_box_.get(), "row-activated", [input](GtkListBox*, GtkListBoxRow* row) {
        input.send(playlist_input::Activate{static_cast<unsigned>(gtk_list_box_row_get_index(row))});
    }));

    scrolled_ = Ref<GtkWidget>::ref_sink(gtk_scrolled_window_new());
    gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(scrolled_.get()), GTK_POLICY_NEVER, GTK_POLICY_AUTOMATIC);
    gtk_widget_set_vexpand(scrolled_.get(), TRUE);
    gtk_scrolled_window_set_child(GTK_SCROLLED_WINDOW(scrolled_.get()), GTK_WIDGET(list_box_.get()));
    // The list box brings the row it moves the focus to into view at once; the
    // viewport's own scroll to the focus would then jump back and slide there
    // again over several frames, and the rows' place could not be kept while
    // their height is learnt.
    gtk_viewport_set_scroll_to_focus(GTK_VIEWPORT(gtk_scrolled_window_get_child(GTK_SCROLLED_WINDOW(scrolled_.get()))),
                                     FALSE);

    status_page_ = Ref<GtkWidget>::ref_sink(adw_status_page_new());
    gtk_widget_set_vexpand(status_page_.get(), TRUE);
    adw_status_page_set_icon_name(ADW_STATUS_PAGE(status_page_.get()), "video-clip-multiple-regular");
    adw_status_page_set_title(ADW_STATUS_PAGE(status_page_.get()), tr("playlist-empty").c_str());
    adw_status_page_set_description(ADW_STATUS_PAGE(status_page_.get()), tr("playlist-empty", "desc").c_str());

    gtk_box_append(GTK_BOX(content_.get()), scrolled_.get());
    gtk_box_append(GTK_BOX(content_.get()), status_page_.get());
    gtk_box_append(root, header);
    gtk_box_append(root, content_.get());

    if (GApplication* app = g_application_get_default())
        connections_.push_back(connect(app, "shutdown", [this](GApplication*) { shut_down_ = true; }));

    row_builder_ = std::make_unique<RowBuilder>(list_box_.get(), GTK_SCROLLED_WINDOW(scrolled_.get()));
    entries_ = std::make_unique<Entries>(GTK_WIDGET(list_box_.get()), input, [](PlaylistEntryOutput output) {
        return from_entry_output(std::move(output));
    });
    row_builder_->set_entries(entries_.get());
}

void PlaylistComponentModel::update(Input message, const Sender& sender) {
    Rows rows(*entries_, *row_builder_);
    Effects effects(sender, pool_.get());
    // GLib drains the main loop after the application's "shutdown": files still
    // waiting to be added (a long command line goes in batches) would all be
    // added then, each with its row, watch and discovery, and hold the end
    // even where no quit reached the playlist first.
    if (shut_down_ && !playlist_.quitting()) playlist_.update(playlist_input::Quit{}, rows, effects);
    playlist_.update(std::move(message), rows, effects);
}

void PlaylistComponentModel::update_cmd(CommandOutput command, const Sender&) {
    playlist_.set_placeholder(command.empty);
}

void PlaylistComponentModel::view() {
    const bool all = playlist_.repeat() == RepeatMode::All;
    // Setting a tooltip costs two round trips to the X server, and view() runs
    // after every message of the playlist, thousands of them for a long list.
    if (shown_repeat_ != playlist_.repeat()) {
        shown_repeat_ = playlist_.repeat();
        gtk_widget_set_tooltip_text(GTK_WIDGET(repeat_button_.get()),
                                    localization::domain().tr("repeat", all ? "all" : "none").c_str());
        gtk_button_set_icon_name(repeat_button_.get(), all ? "arrow-repeat-all-filled" : "arrow-repeat-all-off-filled");
    }
    gtk_widget_set_visible(scrolled_.get(), !playlist_.placeholder());
    gtk_widget_set_visible(status_page_.get(), playlist_.placeholder());
}

void PlaylistComponentModel::shutdown() {
    ZLOG_DEBUG(kWidgetTarget, "Shutting down thread pool...");
    // Queued discoveries are dropped; only the running ones are waited for, so
    // closing the window does not wait for a queue, nor for one that hangs.
    auto pool = std::move(pool_);
    if (!pool) return;
    if (const std::size_t left = pool->shutdown(kDiscoveryShutdownBound))
        ZLOG_WARN(kWidgetTarget, "Metadata reads still running after " +
                                     std::to_string(kDiscoveryShutdownBound.count()) +
                                     " ms are left behind: " + std::to_string(left));
}

const PlaylistEntryData* PlaylistComponentModel::find(const PlaylistEntryIndex& index) const {
    const PlaylistEntryModel* entry = entries_->find(index);
    return entry ? &entry->data() : nullptr;
}

std::size_t PlaylistComponentModel::rows_waiting() const { return row_builder_->waiting(); }

std::optional<std::size_t> PlaylistComponentModel::pool_threads() const {
    if (!pool_) return std::nullopt;
    return pool_->thread_count();
}

}  // namespace zyr_player_components::ui::playlist
