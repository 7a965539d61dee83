// Ready-made open-file and save-file dialog components over GtkFileChooserNative
// (GTK 4.8 has no GtkFileDialog).
//
//   file_chooser = Builder<OpenDialog>()
//       .transient_for(window)
//       .launch(OpenDialogSettings{.multiple = true, .filters = {media_filter, all_filter}})
//       .forward(sender.input_sender(), [](OpenDialogResponse r) -> AppMsg { ... });
//   file_chooser.emit(OpenDialog::Open{});
//
// Each answers every request with exactly one response: Accept with the chosen
// local paths (files without a local path are left out) or Cancel.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "platform/component/component.h"
#include "platform/gobj/signal.h"

namespace platform::component {

struct OpenDialogSettings {
    bool multiple = false;
    bool folder_mode = false;
    bool create_folders = true;
    bool modal = true;
    std::string title;
    std::string accept_label = "Open";
    std::string cancel_label = "Cancel";
    // Offered in this order; the first is selected.
    std::vector<Ref<GtkFileFilter>> filters;
};

struct OpenDialogAccept {
    std::vector<std::filesystem::path> paths;
};
struct DialogCancel {};
using OpenDialogResponse = std::variant<OpenDialogAccept, DialogCancel>;

class OpenDialog {
public:
    using Init = OpenDialogSettings;
    using Root = GtkFileChooserNative;
    struct Open {};
    struct Response {  // private: the native dialog answered
        int response_id;
    };
    using Input = std::variant<Open, Response>;
    using Output = OpenDialogResponse;

    static GtkFileChooserNative* init_root();
    OpenDialog(OpenDialogSettings settings, GtkFileChooserNative* root, const ComponentSender<OpenDialog>& sender);
    void update(Input message, const ComponentSender<OpenDialog>& sender);

    const OpenDialogSettings& settings() const { return settings_; }

private:
    OpenDialogSettings settings_;
    Ref<GtkFileChooserNative> dialog_;
    gobj::SignalConnection response_;
};

struct SaveDialogSettings {
    bool create_folders = true;
    bool modal = true;
    std::string title;
    std::string accept_label = "Save";
    std::string cancel_label = "Cancel";
    std::vector<Ref<GtkFileFilter>> filters;
};

struct SaveDialogAccept {
    std::filesystem::path path;
};
using SaveDialogResponse = std::variant<SaveDialogAccept, DialogCancel>;

class SaveDialog {
public:
    using Init = SaveDialogSettings;
    using Root = GtkFileChooserNative;
    struct Save {};
    struct SaveAs {  // opens with a proposed file name
        std::string name;
    };
    struct Response {
        int response_id;
    };
    using Input = std::variant<Save, SaveAs, Response>;
    using Output = SaveDialogResponse;

    static GtkFileChooserNative* init_root();
    SaveDialog(SaveDialogSettings settings, GtkFileChooserNative* root, const ComponentSender<SaveDialog>& sender);
    void update(Input message, const ComponentSender<SaveDialog>& sender);

private:
    SaveDialogSettings settings_;
    Ref<GtkFileChooserNative> dialog_;
    gobj::SignalConnection response_;
};

// A filter named `name` holding the given MIME types, glob patterns and suffixes ("mkv").
Ref<GtkFileFilter> file_filter(const std::string& name, const std::vector<std::string>& mime_types,
                               const std::vector<std::string>& patterns = {},
                               const std::vector<std::string>& suffixes = {});

}  // namespace platform::component
