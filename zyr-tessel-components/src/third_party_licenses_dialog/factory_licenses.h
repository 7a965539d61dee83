// One licence page of a library: its text, read-only, in a stack page named
// and titled after the licence.
#pragma once

#include <gtk/gtk.h>

#include "lorvic/src/third_party_licenses.h"
#include "platform/gobj/ref.h"

namespace zyr_tessel_components::third_party_licenses_dialog::factory_licenses {

class ThirdPartyLicenseTextModel {
public:
    // Builds the page and adds it to `stack`.
    ThirdPartyLicenseTextModel(const lorvic::third_party_licenses::License& license, GtkStack* stack);

    GtkTextBuffer* buffer() const { return buffer_.get(); }

private:
    platform::gobj::Ref<GtkTextBuffer> buffer_;
};

}  // namespace zyr_tessel_components::third_party_licenses_dialog::factory_licenses
