/*
 * Builds and drives one playlist row. The model starts a debounced watch on its entry's file and
 * asks for metadata right away, but it creates its widgets only when a BuildRow message arrives.
 * Every change passes through update, which either changes the entry data or forwards a request to
 * the playlist as an output message. view then copies that data into the widgets, and both view
 * and update's widget handlers do nothing until the row is built. Drag and drop moves rows by
 * carrying a boxed copy of the row's index, and it accepts dropped files to insert before or after
 * the row.
 */
#include "zyr-player-components/src/ui/playlist/factory.h"

#include <chrono>

#include "platform/component/overloaded.h"
#include "platform/gobj/ref.h"
#include "platform/gtk_helpers/gtk_helpers.h"
#include "platform/log/log.h"
#include "zyr-player-components/src/localization.h"
#include "zyr-player-components/src/ui/playlist/metadata.h"

namespace zyr_player_components::ui::playlist {

namespace {

constexpr std::string_view kTarget = "zyr_player_components::ui::playlist::factory";
// The quiet period given to each row's DebouncedWatcher; events that fall inside it reach the
// callback together as one batch.
constexpr auto kDebounce = std::chrono::seconds(2);

using platform::gobj::connect;
using platform::gobj::Ref;

using platform::component::Overloaded;
using platform::gtk_helpers::keep;
using platform::gtk_helpers::set_css_classes;

// Both helpers look text up in the component's localization domain; the second returns an
// attribute of a message instead of its value.
std::string tr(const char* id) { return localization::domain().tr(id); }
std::string tr(const char* id, const char* attribute) { return localization::domain().tr(id, attribute); }

// True when y lies in the top half of the widget, the exact middle included: for a 40-pixel row, y
// = 20 counts as upper and y = 20.5 as lower. The drop handlers use this to choose between before
// and after.
bool upper_half(GtkWidget* widget, double y) { return y <= gtk_widget_get_height(widget) / 2.0; }

// The watcher's path of a URI: its path component, decoded.
platform::Result<std::filesystem::path> watched_path(const std::string& uri) {
    GError* error = nullptr;
    // On failure g_uri_parse fills error, which error_from turns into the Result's error. On
    // success only the path is kept, so the scheme, host and query never reach the watcher.
    GUri* parsed = g_uri_parse(uri.c_str(), G_URI_FLAGS_PARSE_RELAXED, &error);
    if (!parsed) return platform::gobj::error_from(error);
    std::filesystem::path path = g_uri_get_path(parsed);
    g_uri_unref(parsed);
    return path;
}

// Returns null instead of failing. A row whose URI cannot be parsed or watched is logged and
// simply has no watcher, which watching() then reports as false.
std::unique_ptr<platform::file_watcher::DebouncedWatcher> make_watcher(
    const std::string& uri, platform::component::Sender<PlaylistEntryInput> input) {
    using platform::file_watcher::Event;
    auto path = watched_path(uri);
    // A path that failed to parse skips the watch and carries its error forward, so both kinds of
    // failure are logged by the one branch below.
    platform::Result<std::unique_ptr<platform::file_watcher::DebouncedWatcher>> watcher =
        path.ok()
            ? platform::file_watcher::DebouncedWatcher::watch(
                  *path, kDebounce,
                  [input](platform::Result<std::vector<Event>> batch) {
                      // A failed batch is only logged and no fetch follows, so the row keeps the
                      // metadata it already has.
                      if (!batch.ok()) {
                          ZLOG_ERROR(kTarget, "Error " + batch.error().joined());
                          return;
                      }
                      for (const Event& event : batch.value()) {
                          ZLOG_DEBUG(kTarget, "File " + event.path.string() + " changed, updating metadata");
                      }
                      // One fetch answers the whole batch: the file is read once it is quiet.
                      if (!batch.value().empty()) input.send(playlist_entry_input::FetchMetadata{});
                  })
            : platform::Result<std::unique_ptr<platform::file_watcher::DebouncedWatcher>>(std::move(path).error());
    if (!watcher.ok()) {
        // The context adds the URI to the error before the full chain is logged, so the log shows
        // which row lost its watch.
        ZLOG_ERROR(kTarget,
                   std::move(watcher).error().context("Cannot add watcher for file with uri '" + uri + "'").full());
        return nullptr;
    }
    return std::move(watcher).value();
}

// Lets a PlaylistEntryIndex travel inside a GValue; the copy and free functions registered below
// create and destroy it with new and delete.
struct BoxedIndex {
    PlaylistEntryIndex index;
};

// Where a row's tooltip text waits until it is asked for.
constexpr const char* kTooltipKey = "zyr-row-tooltip";

void set_row_tooltip(GtkWidget* widget, const std::string& text) {
    // The text is copied with g_strdup, and g_free releases it when a later call replaces it or
    // when the widget is finalized, so the caller's string need not outlive the call.
    g_object_set_data_full(G_OBJECT(widget), kTooltipKey, g_strdup(text.c_str()), g_free);
}

// gtk_widget_set_tooltip_text asks the X server where the pointer is, two
// round trips each time, which a list of thousands of rows cannot afford on
// every change. The row's widgets answer GTK's query instead, from their text.
platform::gobj::SignalConnection tooltip_on_demand(GtkWidget* widget) {
    // GTK emits query-tooltip only for widgets that have has-tooltip set.
    gtk_widget_set_has_tooltip(widget, TRUE);
    return connect(widget, "query-tooltip", [](GtkWidget* w, int, int, gboolean, GtkTooltip* tooltip) -> gboolean {
        // The text is read on each query, so a later set_row_tooltip takes effect without
        // reconnecting. Empty text returns FALSE, and GTK then shows no tooltip.
        const std::string text = row_tooltip(w);
        if (text.empty()) return FALSE;
        gtk_tooltip_set_text(tooltip, text.c_str());
        return TRUE;
    });
}

}  // namespace

std::string row_tooltip(GtkWidget* widget) {
    // Reads the text stored by set_row_tooltip; a widget that was never given any yields an empty
    // string.
    const auto* text = static_cast<const char*>(g_object_get_data(G_OBJECT(widget), kTooltipKey));
    return text ? text : "";
}

GType playlist_entry_index_get_type() {
    // The static local registers the type only on the first call, so every later call, from any
    // handler, returns the same GType.
    static const GType type = g_boxed_type_register_static(
        "ZyrPlaylistEntryIndex",
        [](gpointer boxed) -> gpointer { return new BoxedIndex(*static_cast<BoxedIndex*>(boxed)); },
        [](gpointer boxed) { delete static_cast<BoxedIndex*>(boxed); });
    return type;
}

// A file list yields each file that has a local path and skips the rest, so the result can be an
// empty vector. A single file without a local path yields nullopt, as does a value of any other
// type.
std::optional<std::vector<std::filesystem::path>> dropped_paths(const GValue* value) {
    std::vector<std::filesystem::path> paths;
    if (G_VALUE_HOLDS(value, GDK_TYPE_FILE_LIST)) {
        for (GSList* l = gdk_file_list_get_files(static_cast<GdkFileList*>(g_value_get_boxed(value))); l; l = l->next) {
            // g_file_get_path returns a newly allocated string, or null when the file has no local
            // path. Each string is freed once the path has copied it.
            if (char* path = g_file_get_path(G_FILE(l->data))) {
                paths.emplace_back(path);
                g_free(path);
            }
        }
        return paths;
    }
    if (G_VALUE_HOLDS(value, G_TYPE_FILE)) {
        char* path = g_file_get_path(G_FILE(g_value_get_object(value)));
        if (!path) return std::nullopt;
        paths.emplace_back(path);
        g_free(path);
        return paths;
    }
    return std::nullopt;
}

PlaylistEntryModel::PlaylistEntryModel(PlaylistEntryInit init, const PlaylistEntryIndex& index, GtkWidget* root,
                                       const Sender& sender)
    : index_(index), data_(PlaylistEntryData::from_init(std::move(init))), root_(Ref<GtkWidget>::ref(root)) {
    // The watcher and the key controller are set up for every row, built or not; only the widgets
    // wait for BuildRow.
    watcher_ = make_watcher(data_.uri, sender.input_sender());
    // The keys are taken from the start: a row scrolled into view can have the
    // focus before its widgets are built.
    GtkEventController* keys = gtk_event_controller_key_new();
    // The handler captures copies of the input sender and index_ rather than this. Only BackSpace
    // and Delete are consumed; any other key returns FALSE and is passed on.
    connections_.push_back(connect(keys, "key-pressed",
                                   [input = sender.input_sender(), index = index_](GtkEventControllerKey*, guint key,
                                                                                   guint, GdkModifierType) -> gboolean {
                                       if (key != GDK_KEY_BackSpace && key != GDK_KEY_Delete) return FALSE;
                                       input.send(playlist_entry_input::Remove{index});
                                       return TRUE;
                                   }));
    gtk_widget_add_controller(root, keys);
    // The row's widgets come with BuildRow, not here: a playlist of thousands
    // of files builds only the rows in view, a few at a time, and the window
    // answers and draws in between.
    sender.input(playlist_entry_input::FetchMetadata{});
}

void PlaylistEntryModel::build(GtkWidget* root, const Sender& sender) {
    // Marked first. update calls build only while built_ is false, so the widgets are created
    // once.
    built_ = true;
    GtkWidget* outer = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    gtk_widget_set_hexpand(outer, TRUE);

    // Both separators start with the spacer class and an 8-pixel height. set_drop_state removes
    // that class from one of them to show where a drop will land.
    auto separator = [] {
        GtkWidget* s = gtk_separator_new(GTK_ORIENTATION_HORIZONTAL);
        gtk_widget_set_hexpand(s, TRUE);
        gtk_widget_set_size_request(s, -1, 8);
        set_css_classes(s, {"spacer"});
        return s;
    };
    top_separator_ = keep<GtkWidget>(separator());
    bottom_separator_ = keep<GtkWidget>(separator());

    GtkWidget* content = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 12);
    gtk_widget_set_valign(content, GTK_ALIGN_CENTER);
    gtk_widget_set_hexpand(content, TRUE);
    gtk_widget_set_margin_top(content, 4);
    gtk_widget_set_margin_bottom(content, 4);
    gtk_widget_set_margin_start(content, 4);
    gtk_widget_set_margin_end(content, 4);
    gtk_widget_add_css_class(content, "activatable");

    stack_ = keep<GtkStack>(gtk_stack_new());
    // Homogeneous in both directions, the stack keeps one size for the spinner, image and retry
    // button, so switching state never resizes the row.
    gtk_stack_set_hhomogeneous(stack_.get(), TRUE);
    gtk_stack_set_vhomogeneous(stack_.get(), TRUE);
    spinner_ = keep<GtkSpinner>(gtk_spinner_new());
    gtk_widget_set_valign(GTK_WIDGET(spinner_.get()), GTK_ALIGN_CENTER);
    image_ = keep<GtkImage>(gtk_image_new());
    gtk_widget_set_valign(GTK_WIDGET(image_.get()), GTK_ALIGN_CENTER);
    retry_button_ = keep<GtkButton>(gtk_button_new_from_icon_name("warning"));
    GtkWidget* retry = GTK_WIDGET(retry_button_.get());
    gtk_widget_set_margin_top(retry, 0);
    gtk_widget_set_margin_bottom(retry, 0);
    gtk_widget_set_margin_start(retry, 0);
    gtk_widget_set_margin_end(retry, 0);
    gtk_widget_set_valign(retry, GTK_ALIGN_CENTER);
    // The retry button's tooltip is fixed text set once here. The name and third labels receive
    // theirs in view on every update.
    set_row_tooltip(retry, tr("retry-fetch-metadata"));
    connections_.push_back(tooltip_on_demand(retry));
    gtk_button_set_use_underline(retry_button_.get(), TRUE);
    gtk_widget_add_css_class(retry, "flat");
    gtk_stack_add_child(stack_.get(), GTK_WIDGET(spinner_.get()));
    gtk_stack_add_child(stack_.get(), GTK_WIDGET(image_.get()));
    gtk_stack_add_child(stack_.get(), retry);

    GtkWidget* text_box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    GtkWidget* line_box = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 24);
    gtk_widget_set_hexpand(line_box, TRUE);
    name_label_ = keep<GtkLabel>(gtk_label_new(nullptr));
    gtk_widget_set_hexpand(GTK_WIDGET(name_label_.get()), TRUE);
    gtk_widget_set_halign(GTK_WIDGET(name_label_.get()), GTK_ALIGN_START);
    // Middle ellipsizing keeps both the start and the end of a long name visible, while the third
    // line is cut at its end.
    gtk_label_set_ellipsize(name_label_.get(), PANGO_ELLIPSIZE_MIDDLE);
    second_label_ = keep<GtkLabel>(gtk_label_new(nullptr));
    third_label_ = keep<GtkLabel>(gtk_label_new(nullptr));
    gtk_widget_set_hexpand(GTK_WIDGET(third_label_.get()), TRUE);
    gtk_widget_set_halign(GTK_WIDGET(third_label_.get()), GTK_ALIGN_START);
    gtk_label_set_ellipsize(third_label_.get(), PANGO_ELLIPSIZE_END);
    gtk_box_append(GTK_BOX(line_box), GTK_WIDGET(name_label_.get()));
    gtk_box_append(GTK_BOX(line_box), GTK_WIDGET(second_label_.get()));
    gtk_box_append(GTK_BOX(text_box), line_box);
    gtk_box_append(GTK_BOX(text_box), GTK_WIDGET(third_label_.get()));
    connections_.push_back(tooltip_on_demand(GTK_WIDGET(name_label_.get())));
    connections_.push_back(tooltip_on_demand(GTK_WIDGET(third_label_.get())));

    // The remove button sits in a revealer that EnterEvent and LeaveEvent open and close, so it
    // slides in only while the pointer is over the row.
    revealer_ = keep<GtkRevealer>(gtk_revealer_new());
    gtk_revealer_set_transition_type(revealer_.get(), GTK_REVEALER_TRANSITION_TYPE_SLIDE_LEFT);
    remove_button_ = keep<GtkButton>(gtk_button_new_from_icon_name("small-x"));
    GtkWidget* remove = GTK_WIDGET(remove_button_.get());
    set_row_tooltip(remove, tr("remove-file", "desc"));
    connections_.push_back(tooltip_on_demand(remove));
    gtk_widget_add_css_class(remove, "destructive-action");
    gtk_widget_set_valign(remove, GTK_ALIGN_CENTER);
    gtk_revealer_set_child(revealer_.get(), remove);

    gtk_box_append(GTK_BOX(content), GTK_WIDGET(stack_.get()));
    gtk_box_append(GTK_BOX(content), text_box);
    gtk_box_append(GTK_BOX(content), GTK_WIDGET(revealer_.get()));
    gtk_box_append(GTK_BOX(outer), top_separator_.get());
    gtk_box_append(GTK_BOX(outer), content);
    gtk_box_append(GTK_BOX(outer), bottom_separator_.get());
    gtk_list_box_row_set_child(GTK_LIST_BOX_ROW(root), outer);
    // Unbuilt, the row stood in with a height of its own; now its widgets size it.
    gtk_widget_set_size_request(root, -1, -1);

    // Each closure holds its own copy of the input sender, and of index_ where it needs it, never
    // this. Every connection is kept in connections_ with the rest.
    auto input = sender.input_sender();
    connections_.push_back(connect(retry_button_.get(), "clicked",
                                   [input](GtkButton*) { input.send(playlist_entry_input::FetchMetadata{}); }));
    connections_.push_back(connect(remove_button_.get(), "clicked", [input, index = index_](GtkButton*) {
        input.send(playlist_entry_input::Remove{index});
    }));

    // Enter and leave only send messages; update then opens or closes the revealer.
    GtkEventController* motion = gtk_event_controller_motion_new();
    connections_.push_back(connect(motion, "enter", [input](GtkEventControllerMotion*, double, double) {
        input.send(playlist_entry_input::EnterEvent{});
    }));
    connections_.push_back(connect(
        motion, "leave", [input](GtkEventControllerMotion*) { input.send(playlist_entry_input::LeaveEvent{}); }));
    gtk_widget_add_controller(root, motion);

    // Drag and drop is connected only here, so an unbuilt row can neither start a drag nor receive
    // a drop.
    connect_drag_and_drop(root, sender);
}

// Adds three controllers to the root: a drag source that offers this row's index, a target for
// dragged rows that reports Move, and a target for files that reports AddBefore or AddAfter. Both
// targets choose by which half of the row is under the pointer.
void PlaylistEntryModel::connect_drag_and_drop(GtkWidget* root, const Sender& sender) {
    auto input = sender.input_sender();
    auto output = sender.output_sender();
    // A copy of this row's handle. At drop time its current_index gives the row's position, which
    // may have changed since the handlers were connected.
    const PlaylistEntryIndex own = index_;

    GtkDragSource* source = gtk_drag_source_new();
    gtk_drag_source_set_actions(source, GDK_ACTION_MOVE);
    connections_.push_back(connect(source, "prepare", [own](GtkDragSource*, double, double) -> GdkContentProvider* {
        BoxedIndex boxed{own};
        GValue value = G_VALUE_INIT;
        g_value_init(&value, playlist_entry_index_get_type());
        // g_value_set_boxed stores a copy made by the registered copy function, so the stack
        // BoxedIndex can go out of scope. The provider keeps its own value, which lets
        // g_value_unset free this one.
        g_value_set_boxed(&value, &boxed);
        GdkContentProvider* provider = gdk_content_provider_new_for_value(&value);
        g_value_unset(&value);
        return provider;
    }));
    connections_.push_back(connect(source, "drag-begin", [root](GtkDragSource* s, GdkDrag*) {
        // The row's live rendering becomes the drag icon, with its hot spot at the top-left
        // corner. The local reference is released once it has been handed to the source.
        GdkPaintable* icon = gtk_widget_paintable_new(root);
        gtk_drag_source_set_icon(s, icon, 0, 0);
        g_object_unref(icon);
    }));
    gtk_widget_add_controller(root, GTK_EVENT_CONTROLLER(source));

    GtkDropTarget* rows = gtk_drop_target_new(playlist_entry_index_get_type(), GDK_ACTION_MOVE);
    connections_.push_back(connect(rows, "motion", [input, root](GtkDropTarget*, double, double y) -> GdkDragAction {
        // Each motion event sends the half under the pointer, so the indicator follows the pointer
        // from above to below as it crosses the middle.
        input.send(playlist_entry_input::SetDropState{upper_half(root, y) ? DropState::Above : DropState::Below});
        return GDK_ACTION_MOVE;
    }));
    connections_.push_back(connect(
        rows, "leave", [input](GtkDropTarget*) { input.send(playlist_entry_input::SetDropState{DropState::None}); }));
    // Only a dragged row is accepted here; anything else (files) is left to the file target.
    connections_.push_back(connect(rows, "accept", [](GtkDropTarget*, GdkDrop* drop) -> gboolean {
        return gdk_content_formats_contain_gtype(gdk_drop_get_formats(drop), playlist_entry_index_get_type());
    }));
    connections_.push_back(connect(
        rows, "drop", [input, output, own, root](GtkDropTarget*, const GValue* value, double, double y) -> gboolean {
            // The indicator is cleared before any check, so a refused drop leaves no line behind.
            input.send(playlist_entry_input::SetDropState{DropState::None});
            if (!G_VALUE_HOLDS(value, playlist_entry_index_get_type())) return FALSE;
            const auto* dragged = static_cast<const BoxedIndex*>(g_value_get_boxed(value));
            if (!dragged) return FALSE;
            // Both positions are taken at drop time. Dropping a row on itself, or using a handle
            // whose entry was removed, ends the drop with FALSE.
            const std::size_t d = dragged->index.current_index();
            const std::size_t s = own.current_index();
            if (d == s || d == PlaylistEntryIndex::removed || s == PlaylistEntryIndex::removed) return FALSE;
            std::size_t t;
            // t reads as the dragged row's position after the move. With d = 2 and s = 5, the
            // upper half gives 4, because removing row 2 shifts row 5 to 4 and the dragged row
            // goes in front of it; the lower half gives 5. With d = 7 and s = 5, the upper half
            // gives 5 and the lower half gives 6.
            if (upper_half(root, y))
                t = d < s ? s - 1 : s;
            else
                t = d > s ? s + 1 : s;
            output.try_send(playlist_entry_output::Move{dragged->index, static_cast<unsigned>(t)});
            return TRUE;
        }));
    gtk_widget_add_controller(root, GTK_EVENT_CONTROLLER(rows));

    // Created with G_TYPE_INVALID and given its two types right after, so a whole file list and a
    // single file both land on this target.
    GtkDropTarget* files = gtk_drop_target_new(G_TYPE_INVALID, GDK_ACTION_COPY);
    GType types[] = {GDK_TYPE_FILE_LIST, G_TYPE_FILE};
    gtk_drop_target_set_gtypes(files, types, G_N_ELEMENTS(types));
    connections_.push_back(connect(
        files, "drop", [input, output, own, root](GtkDropTarget*, const GValue* value, double, double y) -> gboolean {
            auto paths = dropped_paths(value);
            // A value that yields no paths is refused with FALSE.
            if (!paths) return FALSE;
            input.send(playlist_entry_input::SetDropState{DropState::None});
            // The top half inserts the files before this row and the bottom half after it; the
            // paths are moved into the message.
            if (upper_half(root, y))
                output.try_send(playlist_entry_output::AddBefore{own, std::move(*paths)});
            else
                output.try_send(playlist_entry_output::AddAfter{own, std::move(*paths)});
            return TRUE;
        }));
    gtk_widget_add_controller(root, GTK_EVENT_CONTROLLER(files));
}

void PlaylistEntryModel::set_drop_state(DropState state) {
    // Before build there are no separators and the state is dropped. After build, at most one
    // separator lacks its spacer class: the top one for Above, the bottom one for Below, neither
    // for None.
    if (!built_) return;
    // The indicator is the separator that loses its "spacer" class and so draws as a line.
    if (state == DropState::Above)
        set_css_classes(top_separator_.get(), {});
    else
        set_css_classes(top_separator_.get(), {"spacer"});
    if (state == DropState::Below)
        set_css_classes(bottom_separator_.get(), {});
    else
        set_css_classes(bottom_separator_.get(), {"spacer"});
}

// Data messages change data_ or forward a request through sender.output; widget messages act only
// on a built row. view is expected to follow and show the result.
void PlaylistEntryModel::update(Input message, const Sender& sender) {
    namespace in = playlist_entry_input;
    namespace out = playlist_entry_output;
    std::visit(Overloaded{
                   [&](in::Remove m) { sender.output(out::Remove{std::move(m.index)}); },
                   [&](in::Activate) { data_.active = true; },
                   [&](in::Deactivate) { data_.active = false; },
                   [&](in::FetchMetadata) {
                       // A new fetch clears discovering, so the spinner stays still until
                       // DiscoveryStarted arrives for this very fetch. last_fetch is increased
                       // before it is sent, so each request carries a new number: after fetches 4
                       // and 5, an answer tagged 4 is ignored below.
                       data_.fetching = true;
                       data_.discovering = false;
                       sender.output(out::FetchMetadataForUri{data_.uri, sender.input_sender(), ++data_.last_fetch});
                   },
                   [&](in::DiscoveryStarted m) {
                       if (m.fetch == data_.last_fetch) data_.discovering = true;
                   },
                   [&](in::UpdateMetadata m) {
                       // A slower answer to an earlier request must not overwrite a newer one.
                       if (m.fetch != data_.last_fetch) return;
                       apply_discovery(data_, m.info.get());
                       // Tells the playlist that this entry's data changed, carrying its handle.
                       sender.output(out::Updated{index_});
                   },
                   [&](in::UpdateMetadataError m) {
                       if (m.fetch != data_.last_fetch) return;
                       // The error text becomes a platform::Error, so it is shown the same way as
                       // an error from a discovery result.
                       apply_error(data_, platform::Error(std::move(m.text)));
                       sender.output(out::Updated{index_});
                   },
                   [&](in::SetDropState m) { set_drop_state(m.state); },
                   // Both come from the row's own widgets, so only once they are built.
                   [&](in::EnterEvent) {
                       if (built_) gtk_revealer_set_reveal_child(revealer_.get(), TRUE);
                   },
                   [&](in::LeaveEvent) {
                       if (built_) gtk_revealer_set_reveal_child(revealer_.get(), FALSE);
                   },
                   [&](in::BuildRow) {
                       // A repeated BuildRow does nothing once the row is built.
                       if (!built_) build(root_.get(), sender);
                   },
               },
               std::move(message));
}

void PlaylistEntryModel::view() {
    // view only copies data_ into the widgets; it changes no data and does nothing before build.
    if (!built_) return;
    // The first match wins. Fetching shows the spinner; otherwise an active entry shows the image
    // even when it has an error; then an error shows the retry button; anything else shows the
    // image, which is cleared below when the entry is not active.
    GtkWidget* shown = data_.fetching ? GTK_WIDGET(spinner_.get())
                       : data_.active ? GTK_WIDGET(image_.get())
                       : data_.error  ? GTK_WIDGET(retry_button_.get())
                                      : GTK_WIDGET(image_.get());
    gtk_stack_set_visible_child(stack_.get(), shown);
    // Only a discovery under way spins: thousands of rows waiting for a worker
    // would otherwise have every frame animate and draw a spinner each.
    gtk_spinner_set_spinning(spinner_.get(), data_.fetching && data_.discovering);
    if (data_.active)
        gtk_image_set_from_icon_name(image_.get(), "play-large");
    else
        gtk_image_clear(image_.get());

    // An active entry gives all three labels the accent class; any other entry passes an empty
    // class list.
    for (GtkLabel* label : {name_label_.get(), second_label_.get(), third_label_.get()}) {
        if (data_.active)
            set_css_classes(GTK_WIDGET(label), {"accent"});
        else
            set_css_classes(GTK_WIDGET(label), {});
    }
    // The short name is plain text and is escaped before going into the bold markup. The second
    // and third lines are set as markup as they stand, already built or escaped by apply_discovery
    // and show_error.
    platform::gobj::OwnedString name(g_markup_escape_text(data_.short_name.c_str(), -1));
    gtk_label_set_markup(name_label_.get(), ("<b>" + std::string(name.get()) + "</b>").c_str());
    // The name's tooltip is the full URI. The third label's tooltip is the raw error text, or
    // empty (so no tooltip) when there is none.
    set_row_tooltip(GTK_WIDGET(name_label_.get()), data_.uri);
    gtk_label_set_markup(second_label_.get(), data_.second_line.c_str());
    gtk_label_set_markup(third_label_.get(), data_.third_line.c_str());
    set_row_tooltip(GTK_WIDGET(third_label_.get()), data_.tooltip.value_or(""));
}

}  // namespace zyr_player_components::ui::playlist
