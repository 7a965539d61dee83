/*
 * Builds one licence page. The licence text goes into a text buffer that the model keeps a
 * reference to. It is shown in a text view that cannot be edited and has no cursor, inside a
 * scrolled window that expands both ways. That window is added to the caller's stack, using the
 * licence name as both the page name and its title.
 */
#include "zyr-tessel-components/src/third_party_licenses_dialog/factory_licenses.h"

namespace zyr_tessel_components::third_party_licenses_dialog::factory_licenses {

using platform::gobj::Ref;

ThirdPartyLicenseTextModel::ThirdPartyLicenseTextModel(const lorvic::third_party_licenses::License& license,
                                                       GtkStack* stack)
    : buffer_(Ref<GtkTextBuffer>::take(gtk_text_buffer_new(nullptr))) {
    gtk_text_buffer_set_text(buffer_.get(), license.text.c_str(), static_cast<int>(license.text.size()));
    GtkWidget* scrolled = gtk_scrolled_window_new();
    gtk_widget_set_hexpand(scrolled, TRUE);
    gtk_widget_set_vexpand(scrolled, TRUE);
    GtkWidget* view = gtk_text_view_new_with_buffer(buffer_.get());
    gtk_text_view_set_editable(GTK_TEXT_VIEW(view), FALSE);
    gtk_text_view_set_cursor_visible(GTK_TEXT_VIEW(view), FALSE);
    gtk_scrolled_window_set_child(GTK_SCROLLED_WINDOW(scrolled), view);
    gtk_stack_add_titled(stack, scrolled, license.license.c_str(), license.license.c_str());
}

}  // namespace zyr_tessel_components::third_party_licenses_dialog::factory_licenses
