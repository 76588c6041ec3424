// Pictures stored in the open database drawn with a QPainter (in place of a device
// context): the element's BMP bytes come from the store, the drawing from the platform's
// picture layer. Result 1 drawn; 0 when the element cannot be read, is no readable
// picture, or the painter is null or not active.
#pragma once

#include <cstdint>

class QPainter;

// Natural size at the painter's origin.
int32_t ffLoadEltoHDC(const int32_t* id, QPainter* painter);
// Tiled over width x height from the origin.
int32_t ffLoadEltoHDC2(const int32_t* id, QPainter* painter, const int32_t* width, const int32_t* height);
// Stretched into the rectangle.
int32_t ffLoadEltoHDCStretch(const int32_t* id, QPainter* painter, const int32_t* x, const int32_t* y,
                             const int32_t* width, const int32_t* height);
// Scaled by the percentages and tiled over the rectangle.
int32_t ffLoadEltoHDCFill(const int32_t* id, QPainter* painter, const int32_t* x, const int32_t* y,
                          const int32_t* width, const int32_t* height, const int32_t* percentX,
                          const int32_t* percentY);
