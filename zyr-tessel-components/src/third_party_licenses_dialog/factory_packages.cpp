/*
 * Builds one row of the package list. The constructor fills a stack with one page per licence,
 * places a box holding a single label into the list-box row `root`, and calls view() to draw the
 * row. update() only records whether the latest message was Activate. view() then rewrites the
 * label as bold, escaped markup with a plain tooltip, and adds or removes the "accent" class to
 * match the mark.
 */
#include "zyr-tessel-components/src/third_party_licenses_dialog/factory_packages.h"

#include <glib.h>

#include <memory>

namespace zyr_tessel_components::third_party_licenses_dialog::factory_packages {

ThirdPartyLicensePackageModel::ThirdPartyLicensePackageModel(Init library, const EntryIndex&, GtkWidget* root,
                                                             const ComponentSender<ThirdPartyLicensePackageModel>&)
    : package_name_(library.package_name),
      text_(library.package_name + " " + library.package_version + " (" + library.license + ")"),
      stack_(Ref<GtkStack>::ref_sink(GTK_STACK(gtk_stack_new()))) {
    // Pages are created in the order of `library.licenses`, and each one adds itself to `stack_`
    // as it is built.
    for (const auto& license : library.licenses) pages_.emplace_back(license, stack_.get());

    GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 12);
    gtk_widget_set_valign(box, GTK_ALIGN_CENTER);
    gtk_widget_set_hexpand(box, TRUE);
    gtk_widget_set_margin_top(box, 4);
    gtk_widget_set_margin_bottom(box, 4);
    gtk_widget_set_margin_start(box, 4);
    gtk_widget_set_margin_end(box, 4);
    gtk_widget_add_css_class(box, "activatable");
    GtkWidget* line = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 24);
    gtk_widget_set_hexpand(line, TRUE);
    GtkWidget* label = gtk_label_new(nullptr);
    gtk_widget_set_hexpand(label, TRUE);
    gtk_widget_set_halign(label, GTK_ALIGN_START);
    gtk_label_set_ellipsize(GTK_LABEL(label), PANGO_ELLIPSIZE_MIDDLE);
    // An extra reference keeps `label_` usable on its own, apart from the reference the row's
    // widget tree holds.
    label_ = Ref<GtkLabel>::ref(GTK_LABEL(label));
    gtk_box_append(GTK_BOX(line), label);
    gtk_box_append(GTK_BOX(box), line);
    gtk_list_box_row_set_child(GTK_LIST_BOX_ROW(root), box);
    view();
}

void ThirdPartyLicensePackageModel::update(Input message, const ComponentSender<ThirdPartyLicensePackageModel>&) {
    // Any message other than Activate, which can only be Deactivate, clears the mark.
    marked_ = std::holds_alternative<package_input::Activate>(message);
}

void ThirdPartyLicensePackageModel::view() {
    // The text is escaped before it is wrapped in <b>, so a character such as '&' or '<' in a
    // package name cannot break the markup. The tooltip is set as plain text and needs no
    // escaping.
    std::unique_ptr<char, decltype(&g_free)> escaped(g_markup_escape_text(text_.c_str(), -1), &g_free);
    gtk_label_set_markup(label_.get(), (std::string("<b>") + escaped.get() + "</b>").c_str());
    gtk_widget_set_tooltip_text(GTK_WIDGET(label_.get()), text_.c_str());
    if (marked_)
        gtk_widget_add_css_class(GTK_WIDGET(label_.get()), "accent");
    else
        gtk_widget_remove_css_class(GTK_WIDGET(label_.get()), "accent");
}

}  // namespace zyr_tessel_components::third_party_licenses_dialog::factory_packages
