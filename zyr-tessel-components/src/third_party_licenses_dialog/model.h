// The software licences dialog: the external libraries whose licence data is
// installed with the program, and the licence texts of the one picked.
#pragma once

#include <adwaita.h>

#include <optional>
#include <variant>
#include <vector>

#include "platform/component/component.h"
#include "platform/component/item_list.h"
#include "platform/gobj/ref.h"
#include "platform/gobj/signal.h"
#include "zyr-tessel-components/src/third_party_licenses_dialog/factory_packages.h"

namespace zyr_tessel_components::third_party_licenses_dialog {

using factory_packages::ThirdPartyLicensePackageModel;
using platform::component::ComponentSender;
using platform::component::EntryIndex;
using platform::component::ItemList;
using platform::gobj::Ref;
using platform::gobj::SignalConnection;

namespace licenses_input {
// The list box row at this index was chosen.
struct Activate {
    unsigned row;
};
// Show the licences of this package.
struct Switch {
    EntryIndex package;
};
}  // namespace licenses_input
using ThirdPartyLicensesComponentInput = std::variant<licenses_input::Activate, licenses_input::Switch>;

// The libraries sorted by name, byte by byte; equal names keep their order.
std::vector<lorvic::third_party_licenses::ThirdPartyLibrary> sorted_by_name(
    std::vector<lorvic::third_party_licenses::ThirdPartyLibrary> libraries);

class ThirdPartyLicensesComponentModel {
public:
    using Init = std::monostate;
    using Input = ThirdPartyLicensesComponentInput;
    using Root = AdwWindow;

    static AdwWindow* init_root();
    // Reads the licence data once; opening the dialog later reads nothing.
    ThirdPartyLicensesComponentModel(std::monostate, AdwWindow* window,
                                     const ComponentSender<ThirdPartyLicensesComponentModel>& sender);
    void update(Input message, const ComponentSender<ThirdPartyLicensesComponentModel>& sender);
    void view();

    const ItemList<ThirdPartyLicensePackageModel>& packages() const { return *packages_; }
    const std::optional<EntryIndex>& shown() const { return shown_; }
    bool not_found() const { return not_found_; }
    GtkWindow* window() const { return GTK_WINDOW(window_.get()); }
    GtkListBox* list_box() const { return list_box_.get(); }
    GtkStackSwitcher* switcher() const { return switcher_.get(); }
    GtkWidget* status_page() const { return status_page_.get(); }
    GtkWidget* list_view() const { return scrolled_.get(); }

private:
    void handle(const licenses_input::Activate& activate,
                const ComponentSender<ThirdPartyLicensesComponentModel>& sender);
    void handle(const licenses_input::Switch& change, const ComponentSender<ThirdPartyLicensesComponentModel>& sender);

    Ref<AdwWindow> window_;
    Ref<GtkListBox> list_box_;
    Ref<GtkWidget> scrolled_;
    Ref<GtkWidget> status_page_;
    Ref<GtkStackSwitcher> switcher_;
    Ref<GtkBox> stack_holder_;
    std::optional<ItemList<ThirdPartyLicensePackageModel>> packages_;
    std::optional<EntryIndex> shown_;
    bool not_found_ = false;
    Ref<GtkEventController> key_controller_;
    SignalConnection key_pressed_;
    SignalConnection row_selected_;
};

}  // namespace zyr_tessel_components::third_party_licenses_dialog
