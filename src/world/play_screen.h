// The play screen: the map view with the party, and the two side panels beside it.
#pragma once

#include "platform/types.h"

// Rebuilds and shows the play screen: the view window around the party, composed and shown, then
// the two side panels (windows 4 and 3, cleared, with their borders); window 3 stays current. With
// the battle flag set the battlefield (map, marks and battle units) is drawn instead of the town
// view.
void redraw_play_screen(s16 battle);
