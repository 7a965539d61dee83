#include "src/resources/resources.h"

#include <gio/gio.h>

#include "platform/fatal/fatal.h"

// Generated from resources.gresource.xml.
extern "C" GResource* zyr_player_lib_resources_get_resource(void);

namespace zyr_player::resources {

void register_resources() {
    // The generated code registers the bundle from a constructor when its
    // object file is linked in; registering it here as well does not depend
    // on that and is harmless twice.
    GResource* bundle = zyr_player_lib_resources_get_resource();
    if (!bundle) platform::fatal("Failed to register resources: the bundle is missing from the program");
    g_resources_register(bundle);
}

}  // namespace zyr_player::resources
