// The video view is declared in model.h: its messages and their handlers are
// in model.cpp, its widgets in widget.cpp, its zoom arithmetic in geometry.h.
#pragma once

#include "zyr-player-components/src/ui/player/model.h"
