// Drawing a picture that a distribution carries. The device context of this system is a
// QPainter; this is the one place of the library that draws.
#pragma once

#include <cstdint>
#include <vector>

namespace pakstow {

// Decodes the bytes as a BMP, GIF, JPEG, ICO or PNG picture; false when they are none of
// these. The whole picture is drawn scaled into the rectangle when the painter (a QPainter*)
// is active; without one nothing is drawn.
bool DrawPicture(const std::vector<uint8_t>& bytes, void* painter, int32_t x, int32_t y, int32_t width,
                 int32_t height);

}  // namespace pakstow
