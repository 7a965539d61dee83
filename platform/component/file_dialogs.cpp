/*
 * Implements the open and save dialog components on top of GtkFileChooserNative. Each constructor
 * sets up the root chooser from its settings through apply_common. It then connects the native
 * "response" signal so that GTK's answer comes back into the component's own mailbox as a Response
 * input. update() shows the dialog on a request. On a Response, GTK_RESPONSE_ACCEPT becomes an
 * accept output carrying the local paths from chosen_paths, and anything else becomes
 * DialogCancel. file_filter builds the filters that the settings hold.
 */
#include "platform/component/file_dialogs.h"

#include "platform/gobj/ref.h"

namespace platform::component {

namespace {

GtkFileChooserNative* new_chooser(GtkFileChooserAction action) {
    // Title, parent and labels are left empty here; init_root runs before any settings exist, so
    // apply_common fills them in later from the constructor.
    return gtk_file_chooser_native_new(nullptr, nullptr, action, nullptr, nullptr);
}

void apply_common(GtkFileChooserNative* dialog, const std::string& title, bool modal, bool create_folders,
                  const std::string& accept, const std::string& cancel,
                  const std::vector<Ref<GtkFileFilter>>& filters) {
    // An empty title keeps the chooser's own default title rather than setting a blank one.
    if (!title.empty()) gtk_native_dialog_set_title(GTK_NATIVE_DIALOG(dialog), title.c_str());
    gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog), modal);
    gtk_file_chooser_set_create_folders(GTK_FILE_CHOOSER(dialog), create_folders);
    gtk_file_chooser_native_set_accept_label(dialog, accept.c_str());
    gtk_file_chooser_native_set_cancel_label(dialog, cancel.c_str());
    for (const auto& filter : filters) gtk_file_chooser_add_filter(GTK_FILE_CHOOSER(dialog), filter.get());
    // The first filter becomes the active one; with no filters, no filter is chosen.
    if (!filters.empty()) gtk_file_chooser_set_filter(GTK_FILE_CHOOSER(dialog), filters.front().get());
}

template <class C>
gobj::SignalConnection connect_response(GtkFileChooserNative* dialog, const ComponentSender<C>& sender) {
    // The handler captures only the input sender, by value, so it holds no pointer to the
    // component; each constructor keeps the returned connection in response_.
    return gobj::connect(dialog, "response", [input = sender.input_sender()](GtkNativeDialog*, int response_id) {
        input.send(typename C::Response{response_id});
    });
}

std::vector<std::filesystem::path> chosen_paths(GtkFileChooser* chooser) {
    std::vector<std::filesystem::path> paths;
    // gtk_file_chooser_get_files and g_list_model_get_item both hand over a reference, so both
    // results are adopted with take.
    auto files = Ref<GListModel>::take(gtk_file_chooser_get_files(chooser));
    const guint n = g_list_model_get_n_items(files.get());
    for (guint i = 0; i < n; ++i) {
        auto file = Ref<GFile>::take(static_cast<GFile*>(g_list_model_get_item(files.get(), i)));
        gobj::OwnedString path(g_file_get_path(file.get()));
        // A file with no local path is skipped. For example, three chosen files, one of them
        // remote, yield two paths, so the result may be shorter than n.
        if (path) paths.emplace_back(path.get());
    }
    return paths;
}

}  // namespace

GtkFileChooserNative* OpenDialog::init_root() { return new_chooser(GTK_FILE_CHOOSER_ACTION_OPEN); }

OpenDialog::OpenDialog(OpenDialogSettings settings, GtkFileChooserNative* root,
                       const ComponentSender<OpenDialog>& sender)
    : settings_(std::move(settings)), dialog_(Ref<GtkFileChooserNative>::ref(root)) {
    // init_root always creates an OPEN chooser; folder_mode can only switch it to folder selection
    // here, once the settings are known.
    gtk_file_chooser_set_action(GTK_FILE_CHOOSER(root), settings_.folder_mode ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER
                                                                              : GTK_FILE_CHOOSER_ACTION_OPEN);
    gtk_file_chooser_set_select_multiple(GTK_FILE_CHOOSER(root), settings_.multiple);
    apply_common(root, settings_.title, settings_.modal, settings_.create_folders, settings_.accept_label,
                 settings_.cancel_label, settings_.filters);
    response_ = connect_response(root, sender);
}

void OpenDialog::update(Input message, const ComponentSender<OpenDialog>& sender) {
    if (std::holds_alternative<Open>(message)) {
        gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog_.get()));
        return;
    }
    // Input has only Open and Response, so anything that is not Open is a Response.
    const int id = std::get<Response>(message).response_id;
    if (id == GTK_RESPONSE_ACCEPT)
        sender.output(OpenDialogAccept{chosen_paths(GTK_FILE_CHOOSER(dialog_.get()))});
    else
        sender.output(DialogCancel{});
}

GtkFileChooserNative* SaveDialog::init_root() { return new_chooser(GTK_FILE_CHOOSER_ACTION_SAVE); }

SaveDialog::SaveDialog(SaveDialogSettings settings, GtkFileChooserNative* root,
                       const ComponentSender<SaveDialog>& sender)
    : settings_(std::move(settings)), dialog_(Ref<GtkFileChooserNative>::ref(root)) {
    apply_common(root, settings_.title, settings_.modal, settings_.create_folders, settings_.accept_label,
                 settings_.cancel_label, settings_.filters);
    response_ = connect_response(root, sender);
}

void SaveDialog::update(Input message, const ComponentSender<SaveDialog>& sender) {
    if (auto* save_as = std::get_if<SaveAs>(&message)) {
        // The proposed name is set before showing; a later plain Save shows whatever name the
        // chooser still holds.
        gtk_file_chooser_set_current_name(GTK_FILE_CHOOSER(dialog_.get()), save_as->name.c_str());
        gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog_.get()));
        return;
    }
    if (std::holds_alternative<Save>(message)) {
        gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog_.get()));
        return;
    }
    const int id = std::get<Response>(message).response_id;
    // An accept whose files have no local path leaves paths empty and is reported as DialogCancel,
    // so SaveDialogAccept always carries a path; only the first path is used.
    std::vector<std::filesystem::path> paths = id == GTK_RESPONSE_ACCEPT ? chosen_paths(GTK_FILE_CHOOSER(dialog_.get()))
                                                                         : std::vector<std::filesystem::path>{};
    if (!paths.empty())
        sender.output(SaveDialogAccept{paths.front()});
    else
        sender.output(DialogCancel{});
}

Ref<GtkFileFilter> file_filter(const std::string& name, const std::vector<std::string>& mime_types,
                               const std::vector<std::string>& patterns, const std::vector<std::string>& suffixes) {
    // The new filter's reference is adopted. Callers keep their Ref in the settings' filter list,
    // which apply_common adds to the chooser.
    auto filter = Ref<GtkFileFilter>::take(gtk_file_filter_new());
    gtk_file_filter_set_name(filter.get(), name.c_str());
    for (const auto& type : mime_types) gtk_file_filter_add_mime_type(filter.get(), type.c_str());
    for (const auto& pattern : patterns) gtk_file_filter_add_pattern(filter.get(), pattern.c_str());
    for (const auto& suffix : suffixes) gtk_file_filter_add_suffix(filter.get(), suffix.c_str());
    return filter;
}

}  // namespace platform::component
