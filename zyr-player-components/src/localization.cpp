/*
 * Holds the package's single Fluent domain, built statically from resources and initialised by
 * either accessor.
 */
#include "zyr-player-components/src/localization.h"

namespace zyr_player_components::localization {

namespace {
platform::fluent::Domain g_domain("zyr_player_components", resources);
}

void init() { g_domain.init(); }

const platform::fluent::Domain& domain() {
    g_domain.init();
    return g_domain;
}

}  // namespace zyr_player_components::localization
