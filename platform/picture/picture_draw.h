// Drawing of stored BMP pictures with a QPainter (in place of a device context): natural
// size, tiled over an area, stretched into a rectangle, or scaled by percentages and tiled.
//
// The ff... functions read the picture element from the open store (vaultrin) and draw
// it; DrawBmp draws BMP file bytes the caller already has. A damaged picture draws
// nothing and gives 0 (false); so does a painter that is not active. Tiles of zero width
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

// Result 1 drawn, 0 when the element cannot be read, is no readable picture, or the
// painter is null or not active.
int32_t ffLoadEltoHDC(const int32_t* id, QPainter* painter);
int32_t ffLoadEltoHDC2(const int32_t* id, QPainter* painter, const int32_t* width, const int32_t* height);
int32_t ffLoadEltoHDCStretch(const int32_t* id, QPainter* painter, const int32_t* x, const int32_t* y,
                             const int32_t* width, const int32_t* height);
int32_t ffLoadEltoHDCFill(const int32_t* id, QPainter* painter, const int32_t* x, const int32_t* y,
                          const int32_t* width, const int32_t* height, const int32_t* percentX,
                          const int32_t* percentY);
