// One row of the licences dialog's package list: "name version (licence)" in
// bold, marked while its licences are shown, and the stack of its licence pages.
#pragma once

#include <gtk/gtk.h>

#include <string>
#include <variant>
#include <vector>

#include "lorvic/src/third_party_licenses.h"
#include "platform/component/item_list.h"
#include "platform/gobj/ref.h"
#include "zyr-tessel-components/src/third_party_licenses_dialog/factory_licenses.h"

namespace zyr_tessel_components::third_party_licenses_dialog::factory_packages {

using platform::component::ComponentSender;
using platform::component::EntryIndex;
using platform::gobj::Ref;

namespace package_input {
// Marks the row while its licences are shown.
struct Activate {};
// Clears the mark again.
struct Deactivate {};
}  // namespace package_input
using ThirdPartyLicensePackageInput = std::variant<package_input::Activate, package_input::Deactivate>;

// Model for one entry of the package list, built by the list for each library and driven through
// update() and view().
class ThirdPartyLicensePackageModel {
public:
    using Init = lorvic::third_party_licenses::ThirdPartyLibrary;
    using Input = ThirdPartyLicensePackageInput;

    // `root` must be a GtkListBoxRow, because the constructor sets that row's child.
    ThirdPartyLicensePackageModel(Init library, const EntryIndex& index, GtkWidget* root,
                                  const ComponentSender<ThirdPartyLicensePackageModel>& sender);
    // Only stores the mark. The label does not change until view() runs.
    void update(Input message, const ComponentSender<ThirdPartyLicensePackageModel>& sender);
    void view();

    const std::string& package_name() const { return package_name_; }
    const std::string& text() const { return text_; }
    bool marked() const { return marked_; }
    GtkStack* stack() const { return stack_.get(); }
    GtkLabel* label() const { return label_.get(); }

private:
    std::string package_name_;
    // "name version (licence)", used as both the label text and the tooltip.
    std::string text_;
    bool marked_ = false;
    // Owned by the model. It holds one page for each entry in `pages_`.
    Ref<GtkStack> stack_;
    // Keeps the licence pages alive, and with them their text buffers.
    std::vector<factory_licenses::ThirdPartyLicenseTextModel> pages_;
    Ref<GtkLabel> label_;
};

}  // namespace zyr_tessel_components::third_party_licenses_dialog::factory_packages
