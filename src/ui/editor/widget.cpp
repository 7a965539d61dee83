// Building and refreshing the editor panel.
#include <cfloat>

#include "src/localization/localization.h"
#include "src/ui/editor/model.h"

namespace zyr_player::ui::editor {

namespace {

using localization::tr;
using platform::component::Builder;
using platform::component::SaveDialog;
using platform::component::SaveDialogResponse;

GtkWidget* label(const std::string& text) { return gtk_label_new(text.c_str()); }

// The label starts empty and is appended to the row at once. The returned reference lets view()
// set its markup later.
Ref<GtkLabel> markup_label(GtkWidget* row) {
    GtkWidget* widget = gtk_label_new(nullptr);
    gtk_box_append(GTK_BOX(row), widget);
    return Ref<GtkLabel>::ref(GTK_LABEL(widget));
}

Ref<GtkButton> icon_button(GtkWidget* row, const char* icon, const std::string& tooltip) {
    GtkWidget* button = gtk_button_new_from_icon_name(icon);
    gtk_widget_set_tooltip_text(button, tooltip.c_str());
    gtk_box_append(GTK_BOX(row), button);
    return Ref<GtkButton>::ref(GTK_BUTTON(button));
}

// The caption goes first, then the spin button. The adjustment runs from 0 to field.upper with
// step and page both 2 and page size 0; the spin's 0 digits show whole numbers only.
Ref<GtkSpinButton> number_field(GtkWidget* row, const std::string& caption, const CropField& field) {
    gtk_box_append(GTK_BOX(row), label(caption));
    // Steps of 2: the cut is in even pixels, and a step of 1 would be rounded back.
    GtkAdjustment* adjustment = gtk_adjustment_new(field.value, 0.0, field.upper, 2.0, 2.0, 0.0);
    GtkWidget* spin = gtk_spin_button_new(adjustment, 1.0, 0);
    gtk_box_append(GTK_BOX(row), spin);
    return Ref<GtkSpinButton>::ref(GTK_SPIN_BUTTON(spin));
}

// The field's own value-changed handler is blocked, so showing a model value does not send a Set
// input back and start a loop.
void show_field(GtkSpinButton* spin, const CropField& field, SignalConnection& changed) {
    changed.block();
    GtkAdjustment* adjustment = gtk_spin_button_get_adjustment(spin);
    // The upper bound must come before the value, because the adjustment clamps to its bounds. For
    // example, with the old upper at 1000 and a new value of 1500 with a new upper of 2000,
    // setting the value first would leave it at 1000.
    gtk_adjustment_set_upper(adjustment, field.upper);
    gtk_adjustment_set_value(adjustment, field.value);
    gtk_spin_button_set_value(spin, field.value);
    changed.unblock();
}

}  // namespace

GtkBox* EditorComponentModel::init_root() { return GTK_BOX(gtk_box_new(GTK_ORIENTATION_VERTICAL, 0)); }

// Each field is given as {value, upper}. X and Y start at 0 with no practical upper bound; width
// and height start at 1024 with 8192 as their limit.
EditorComponentModel::EditorComponentModel(std::monostate, GtkBox* root, const Sender& sender)
    : x_{0.0, DBL_MAX},
      y_{0.0, DBL_MAX},
      width_{1024.0, 8192.0},
      height_{1024.0, 8192.0},
      root_(Ref<GtkBox>::ref(root)) {
    // build() must run first: view() writes into the widgets it creates.
    build(root, sender);
    view();
    // The main window learns the fields' first values as if they were typed,
    // so its cut rectangle starts as the panel shows it.
    sender.input(editor_input::PrivateMessage{editor_private::SetX{}});
    sender.input(editor_input::PrivateMessage{editor_private::SetY{}});
    sender.input(editor_input::PrivateMessage{editor_private::SetWidth{}});
    sender.input(editor_input::PrivateMessage{editor_private::SetHeight{}});
}

EditorComponentModel::~EditorComponentModel() { stop(); }

// Lays out two toolbars, the cut points and the crop fields with their buttons, and launches the
// two child dialogs. Each click becomes either a private input for update() or an output for the
// parent.
void EditorComponentModel::build(GtkBox* root, const Sender& sender) {
    GtkWidget* points = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
    gtk_widget_add_css_class(points, "toolbar");
    // The row reads: [set start] start file <n> / <time> | end file <n> / <time> [set end].
    set_start_button_ = icon_button(points, "arrow-step-in-left-filled", tr("editor-set-start"));
    gtk_box_append(GTK_BOX(points), label(tr("editor-start-file")));
    start_file_label_ = markup_label(points);
    gtk_box_append(GTK_BOX(points), label("/"));
    start_time_label_ = markup_label(points);
    gtk_box_append(GTK_BOX(points), label("|"));
    gtk_box_append(GTK_BOX(points), label(tr("editor-end-file")));
    end_file_label_ = markup_label(points);
    gtk_box_append(GTK_BOX(points), label("/"));
    end_time_label_ = markup_label(points);
    set_end_button_ = icon_button(points, "arrow-step-in-right-filled", tr("editor-set-end"));
    // Handlers that are never blocked go into connections_, which keeps them connected as long as
    // the model lives.
    connections_.push_back(platform::gobj::connect(set_start_button_.get(), "clicked", [sender](GtkButton*) {
        sender.input(editor_input::PrivateMessage{editor_private::SetStartPoint{}});
    }));
    connections_.push_back(platform::gobj::connect(set_end_button_.get(), "clicked", [sender](GtkButton*) {
        sender.input(editor_input::PrivateMessage{editor_private::SetEndPoint{}});
    }));

    GtkWidget* crop = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
    gtk_widget_add_css_class(crop, "toolbar");
    x_field_ = number_field(crop, tr("editor-x"), x_);
    y_field_ = number_field(crop, tr("editor-y"), y_);
    width_field_ = number_field(crop, tr("editor-width"), width_);
    height_field_ = number_field(crop, tr("editor-height"), height_);
    // The outer lambda is used only during build(). The handler it returns captures sender and
    // message by value, so it does not depend on build()'s frame.
    auto on_value = [&](GtkSpinButton* spin, EditorComponentPrivate message) {
        return platform::gobj::connect(spin, "value-changed", [sender, message](GtkSpinButton*) {
            sender.input(editor_input::PrivateMessage{message});
        });
    };
    // These connections are kept in named members rather than connections_, because show_field()
    // has to block each one on its own.
    x_changed_ = on_value(x_field_.get(), editor_private::SetX{});
    y_changed_ = on_value(y_field_.get(), editor_private::SetY{});
    width_changed_ = on_value(width_field_.get(), editor_private::SetWidth{});
    height_changed_ = on_value(height_field_.get(), editor_private::SetHeight{});

    GtkWidget* adjust = gtk_button_new_with_label(tr("editor-adjust-cut-area").c_str());
    gtk_widget_set_tooltip_text(adjust, tr("editor-adjust-cut-area", "tooltip").c_str());
    gtk_box_append(GTK_BOX(crop), adjust);
    adjust_button_ = Ref<GtkButton>::ref(GTK_BUTTON(adjust));
    connections_.push_back(platform::gobj::connect(
        adjust, "clicked", [sender](GtkButton*) { sender.output(editor_output::RequestCutAreaAdjustment{}); }));

    GtkWidget* start = gtk_button_new_with_label(tr("editor-start").c_str());
    gtk_widget_set_tooltip_text(start, tr("editor-start", "tooltip").c_str());
    gtk_widget_set_halign(start, GTK_ALIGN_END);
    gtk_widget_set_hexpand(start, TRUE);
    // The start button stays off until both cut points exist; view() turns it on.
    gtk_widget_set_sensitive(start, FALSE);
    gtk_box_append(GTK_BOX(crop), start);
    start_button_ = Ref<GtkButton>::ref(GTK_BUTTON(start));
    connections_.push_back(platform::gobj::connect(
        start, "clicked", [sender](GtkButton*) { sender.output(editor_output::RequestStart{}); }));

    gtk_box_append(root, points);
    gtk_box_append(root, crop);

    save_dialog_ = Builder<SaveDialog>()
                       .launch(platform::component::SaveDialogSettings{
                           .create_folders = true,
                           .modal = true,
                           .title = "Editor destination",
                           .filters = {platform::component::file_filter("Matroska", {}, {}, {"mkv"}),
                                       platform::component::file_filter("All files", {}, {"*"})}})
                       .forward(sender.input_sender(), [](SaveDialogResponse response) -> EditorComponentInput {
                           // Only an accept carries a path. Any other response becomes the private
                           // cancel.
                           if (auto* accept = std::get_if<platform::component::SaveDialogAccept>(&response))
                               return editor_input::PrivateMessage{
                                   editor_private::DestinationDialogAccept{std::move(accept->path)}};
                           return editor_input::PrivateMessage{editor_private::DestinationDialogCancel{}};
                       });
    rendering_dialog_ = Builder<rendering_dialog::RenderingDialog>()
                            .launch(std::monostate{})
                            .forward(sender.input_sender(), [](rendering_dialog::Cancel) -> EditorComponentInput {
                                // The rendering dialog's Cancel output comes back as this panel's
                                // private Cancel input.
                                return editor_input::PrivateMessage{editor_private::Cancel{}};
                            });
}

// Rewrites every label and field from the model state. The fields go through show_field(), so no
// handler echoes the values back.
void EditorComponentModel::view() {
    gtk_label_set_markup(start_file_label_.get(), file_number_markup(start_file_).c_str());
    gtk_label_set_markup(start_time_label_.get(), point_time_markup(points_.start).c_str());
    gtk_label_set_markup(end_file_label_.get(), file_number_markup(end_file_).c_str());
    gtk_label_set_markup(end_time_label_.get(), point_time_markup(points_.end).c_str());
    show_field(x_field_.get(), x_, x_changed_);
    show_field(y_field_.get(), y_, y_changed_);
    show_field(width_field_.get(), width_, width_changed_);
    show_field(height_field_.get(), height_, height_changed_);
    // Sensitive only when points_.start and points_.end are both set.
    gtk_widget_set_sensitive(GTK_WIDGET(start_button_.get()), points_.start && points_.end);
}

}  // namespace zyr_player::ui::editor
