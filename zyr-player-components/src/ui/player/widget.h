// The video view's widgets and handlers live in widget.cpp; the component is declared in model.h.
#pragma once

#include "zyr-player-components/src/ui/player/model.h"
