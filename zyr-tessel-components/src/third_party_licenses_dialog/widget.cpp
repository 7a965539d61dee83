// Building and refreshing the licences dialog's widgets.
#include "platform/log/log.h"
#include "zyr-tessel-components/src/localization.h"
#include "zyr-tessel-components/src/third_party_licenses_dialog/helper.h"
#include "zyr-tessel-components/src/third_party_licenses_dialog/model.h"

namespace zyr_tessel_components::third_party_licenses_dialog {

using localization::tr;

namespace {

constexpr std::string_view kTarget = "zyr_tessel_components::third_party_licenses_dialog";

// A failed load is turned into an empty list, which the constructor shows as the "not found" page.
std::vector<lorvic::third_party_licenses::ThirdPartyLibrary> load_libraries() {
    auto loaded = helper::load_third_party_licenses(helper::licenses_dir());
    if (!loaded) {
        // The dialog can only say that nothing was found; the log says why.
        ZLOG_WARN(kTarget, "Cannot load the third party licenses: " + loaded.error().joined());
        return {};
    }
    return std::move(loaded).value();
}

}  // namespace

AdwWindow* ThirdPartyLicensesComponentModel::init_root() { return ADW_WINDOW(adw_window_new()); }

ThirdPartyLicensesComponentModel::ThirdPartyLicensesComponentModel(
    std::monostate, AdwWindow* window, const ComponentSender<ThirdPartyLicensesComponentModel>& sender)
    : window_(Ref<AdwWindow>::ref(window)) {
    // The list is sorted once, before any row exists, so row indices follow the sorted order. An
    // empty result here, whether from an empty directory or a failed load, fixes not_found_ for
    // the whole life of the window.
    const auto libraries = sorted_by_name(load_libraries());
    not_found_ = libraries.empty();

    GtkWindow* gtk_window = GTK_WINDOW(window);
    gtk_window_set_title(gtk_window, tr("third-party-licenses").c_str());
    gtk_window_set_modal(gtk_window, TRUE);
    // Closing only hides the window, so the rows and the shown package are still there when it is
    // presented again.
    gtk_window_set_hide_on_close(gtk_window, TRUE);
    g_object_set(window, "width-request", 1200, "height-request", 900, nullptr);

    GtkWidget* content = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    GtkWidget* header = adw_header_bar_new();
    gtk_widget_add_css_class(header, "flat");
    gtk_box_append(GTK_BOX(content), header);
    GtkWidget* paned = gtk_paned_new(GTK_ORIENTATION_HORIZONTAL);
    // Neither pane can shrink below its width request: 300 for the list and 700 for the licence
    // pages.
    gtk_paned_set_shrink_start_child(GTK_PANED(paned), FALSE);
    gtk_paned_set_shrink_end_child(GTK_PANED(paned), FALSE);
    gtk_widget_set_vexpand(paned, TRUE);
    gtk_box_append(GTK_BOX(content), paned);

    GtkWidget* start = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    gtk_widget_add_css_class(start, "background");
    g_object_set(start, "width-request", 300, nullptr);
    gtk_widget_set_hexpand(start, TRUE);
    gtk_widget_set_vexpand(start, TRUE);
    GtkWidget* scrolled = gtk_scrolled_window_new();
    gtk_widget_set_hexpand(scrolled, TRUE);
    gtk_widget_set_vexpand(scrolled, TRUE);
    // Rows scroll only vertically, never sideways.
    gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(scrolled), GTK_POLICY_NEVER, GTK_POLICY_AUTOMATIC);
    scrolled_ = Ref<GtkWidget>::ref(scrolled);
    GtkWidget* list_box = gtk_list_box_new();
    gtk_widget_add_css_class(list_box, "boxed-list");
    // Browse mode keeps a row selected, so a user's pick always comes through row-selected with a
    // non-null row.
    gtk_list_box_set_selection_mode(GTK_LIST_BOX(list_box), GTK_SELECTION_BROWSE);
    list_box_ = Ref<GtkListBox>::ref(GTK_LIST_BOX(list_box));
    gtk_scrolled_window_set_child(GTK_SCROLLED_WINDOW(scrolled), list_box);
    gtk_box_append(GTK_BOX(start), scrolled);
    GtkWidget* status = adw_status_page_new();
    gtk_widget_set_hexpand(status, TRUE);
    gtk_widget_set_vexpand(status, TRUE);
    adw_status_page_set_icon_name(ADW_STATUS_PAGE(status), "warning");
    adw_status_page_set_title(ADW_STATUS_PAGE(status), tr("third-party-licenses", "not-found").c_str());
    adw_status_page_set_description(ADW_STATUS_PAGE(status), tr("third-party-licenses", "not-found-desc").c_str());
    status_page_ = Ref<GtkWidget>::ref(status);
    gtk_box_append(GTK_BOX(start), status);
    gtk_paned_set_start_child(GTK_PANED(paned), start);

    GtkWidget* end = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    g_object_set(end, "width-request", 700, nullptr);
    gtk_widget_set_margin_top(end, 8);
    gtk_widget_set_margin_bottom(end, 8);
    gtk_widget_set_margin_start(end, 8);
    gtk_widget_set_margin_end(end, 8);
    GtkWidget* switcher = gtk_stack_switcher_new();
    switcher_ = Ref<GtkStackSwitcher>::ref(GTK_STACK_SWITCHER(switcher));
    gtk_box_append(GTK_BOX(end), switcher);
    GtkWidget* holder = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    gtk_widget_set_vexpand(holder, TRUE);
    stack_holder_ = Ref<GtkBox>::ref(GTK_BOX(holder));
    gtk_box_append(GTK_BOX(end), holder);
    gtk_paned_set_end_child(GTK_PANED(paned), end);
    adw_window_set_content(window, content);

    // The item list is built on this list box, and libraries are pushed in sorted order, so row n
    // shows the n-th library.
    packages_.emplace(list_box);
    for (const auto& library : libraries) packages_->push_back(library);

    GtkEventController* keys = gtk_event_controller_key_new();
    key_controller_ = Ref<GtkEventController>::ref(keys);
    // Only Escape is consumed, and returning TRUE stops it going further. Every other key returns
    // FALSE and reaches the window's widgets.
    key_pressed_ = platform::gobj::connect(
        keys, "key-pressed", [window](GtkEventControllerKey*, guint keyval, guint, GdkModifierType) -> gboolean {
            if (keyval != GDK_KEY_Escape) return FALSE;
            gtk_window_close(GTK_WINDOW(window));  // hides: the window is kept for the next request
            return TRUE;
        });
    gtk_widget_add_controller(GTK_WIDGET(window), keys);
    // A null row (nothing selected) sends nothing. A selected row's index becomes an Activate,
    // which update() checks and turns into a Switch.
    row_selected_ = platform::gobj::connect(list_box, "row-selected", [sender](GtkListBox*, GtkListBoxRow* row) {
        if (row) sender.input(licenses_input::Activate{static_cast<unsigned>(gtk_list_box_row_get_index(row))});
    });
    // Shows the first package at start-up. With no libraries, the bounds check in Activate drops
    // this input.
    sender.input(licenses_input::Activate{0});
    view();
}

// The list and the status page are never visible together; not_found_ alone picks which one shows.
void ThirdPartyLicensesComponentModel::view() {
    gtk_widget_set_visible(scrolled_.get(), !not_found_);
    gtk_widget_set_visible(status_page_.get(), not_found_);
}

}  // namespace zyr_tessel_components::third_party_licenses_dialog
