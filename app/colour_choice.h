// SPDX-License-Identifier: Apache-2.0
// The disparity colouring chosen under 视图 → 视差配色: one choice for the whole program, remembered in the
// settings under "View/DisparityColourMap" as the map's name (grey, kitti, turbo, jet). Grey, the raw
// road's rendering, until the user chooses another; a name the program does not know counts as grey.
#pragma once

#include <QString>

#include "imaging/colour_map.h"

vora::ColourMap CurrentColourMap();
// The name of the colour in which `map` shows pixels without a disparity (vora::InvalidColour): 黑色 or 棕色.
QString InvalidColourName(vora::ColourMap map);
void SetCurrentColourMap(vora::ColourMap map);
