/*
 * Sorts the loaded libraries for display and routes the dialog's two inputs. A row activation is
 * checked against the package count and sent back as a Switch for that row's entry. A Switch moves
 * the single mark to that package, records it as shown, and puts that package's own stack into the
 * holder and the switcher.
 */
#include "zyr-tessel-components/src/third_party_licenses_dialog/model.h"

#include <algorithm>

namespace zyr_tessel_components::third_party_licenses_dialog {

using lorvic::third_party_licenses::ThirdPartyLibrary;

std::vector<ThirdPartyLibrary> sorted_by_name(std::vector<ThirdPartyLibrary> libraries) {
    // std::string compares as unsigned bytes, so "a" < "a2" < "b" and UTF-8 sorts by code point.
    std::stable_sort(libraries.begin(), libraries.end(), [](const ThirdPartyLibrary& a, const ThirdPartyLibrary& b) {
        return a.package_name < b.package_name;
    });
    return libraries;
}

void ThirdPartyLicensesComponentModel::update(Input message,
                                              const ComponentSender<ThirdPartyLicensesComponentModel>& sender) {
    std::visit([&](const auto& m) { handle(m, sender); }, message);
}

void ThirdPartyLicensesComponentModel::handle(const licenses_input::Activate& activate,
                                              const ComponentSender<ThirdPartyLicensesComponentModel>& sender) {
    // Rows at or past the end are dropped. For example, the constructor's Activate{0} with no
    // libraries fails 0 < 0 and does nothing.
    if (activate.row < packages_->size()) sender.input(licenses_input::Switch{packages_->index(activate.row)});
}

void ThirdPartyLicensesComponentModel::handle(const licenses_input::Switch& change,
                                              const ComponentSender<ThirdPartyLicensesComponentModel>&) {
    // A Switch for an entry that has no position leaves the marks, the shown package and the pages
    // unchanged.
    const auto position = packages_->position(change.package);
    if (!position) return;
    // Every package is deactivated before the picked one is activated, so at most one row is
    // marked.
    packages_->broadcast(factory_packages::package_input::Deactivate{});
    packages_->send(*position, factory_packages::package_input::Activate{});
    shown_ = change.package;

    GtkBox* holder = stack_holder_.get();
    // The holder has at most one child. The previous package's stack is removed before the new one
    // is appended, so switching never piles pages up.
    if (GtkWidget* old = gtk_widget_get_first_child(GTK_WIDGET(holder))) gtk_box_remove(holder, old);
    GtkStack* stack = packages_->get(*position).stack();
    gtk_box_append(holder, GTK_WIDGET(stack));
    gtk_stack_switcher_set_stack(switcher_.get(), stack);
}

}  // namespace zyr_tessel_components::third_party_licenses_dialog
