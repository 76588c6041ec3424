// Drawing of stored BMP pictures with a QPainter (in place of a device context): natural
// size, tiled over an area, stretched into a rectangle, or scaled by percentages and tiled.
//
// DrawBmp draws BMP file bytes that the caller has fetched (stored pictures come from the
// layer above, which reads them from the store). A damaged picture draws nothing and
// gives false; so does a painter that is not active. Tiles of zero width
// or height draw nothing. Call on the thread that owns the painter.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

class QPainter;

namespace platform::picture {

enum class DrawMode { kNatural = 0, kTiled = 1, kStretched = 2, kScaledTiled = 3 };

struct DrawRequest {
  DrawMode mode = DrawMode::kNatural;
  int x = 0, y = 0;           // target position (stretched, scaled and tiled)
  int width = 0, height = 0;  // area (tiled) or rectangle (stretched, scaled and tiled)
  int percent_x = 100, percent_y = 100;
};

bool DrawBmp(const uint8_t* bytes, size_t len, QPainter* painter, const DrawRequest& request, std::string* why);

}  // namespace platform::picture
