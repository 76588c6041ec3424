/*
 * Draws a picture element from the store through a QPainter. Each entry point packs its values
 * into a DrawRequest and hands it to Draw, which checks the painter, has LoadPicture fetch the BMP
 * bytes and passes them to the platform's drawing. A null size, position or percentage pointer
 * gives 0 before the store is read. The bytes are not kept, so each call reads the picture again.
 */
#include "app/engine/stored_pictures.h"

#include <QPainter>

#include <vector>

#include "platform/picture/picture_draw.h"
#include "store/include/vaultrin.h"

namespace stored_pictures_detail {

// The picture element's BMP bytes from the store.
bool LoadPicture(const int32_t* id, std::vector<uint8_t>* bytes) {
  if (id == nullptr) return false;
  int32_t length = 0, capacity = 0;
  uint8_t probe = 0;
  // With a capacity of 0 this call is made for the length alone; the one-byte probe only gives the
  // store a valid address.
  ffGetPicture(id, &probe, &capacity, &length);
  if (length <= 0) return false;
  bytes->resize(static_cast<size_t>(length));
  capacity = length;
  // The second call must report the same length as the first, otherwise the buffer would not match
  // the picture and nothing is drawn.
  return ffGetPicture(id, bytes->data(), &capacity, &length) == 1 && static_cast<size_t>(length) == bytes->size();
}

int32_t Draw(const int32_t* id, QPainter* painter, const platform::picture::DrawRequest& rq) {
  if (painter == nullptr || !painter->isActive()) return 0;
  std::vector<uint8_t> bytes;
  if (!LoadPicture(id, &bytes)) return 0;
  return platform::picture::DrawBmp(bytes.data(), bytes.size(), painter, rq, nullptr) ? 1 : 0;
}

}  // namespace stored_pictures_detail

using stored_pictures_detail::Draw;

int32_t ffLoadEltoHDC(const int32_t* id, QPainter* painter) { return Draw(id, painter, {}); }

int32_t ffLoadEltoHDC2(const int32_t* id, QPainter* painter, const int32_t* width, const int32_t* height) {
  if (width == nullptr || height == nullptr) return 0;
  platform::picture::DrawRequest rq;
  rq.mode = platform::picture::DrawMode::kTiled;
  rq.width = *width;
  rq.height = *height;
  return Draw(id, painter, rq);
}

int32_t ffLoadEltoHDCStretch(const int32_t* id, QPainter* painter, const int32_t* x, const int32_t* y,
                             const int32_t* width, const int32_t* height) {
  if (x == nullptr || y == nullptr || width == nullptr || height == nullptr) return 0;
  platform::picture::DrawRequest rq;
  rq.mode = platform::picture::DrawMode::kStretched;
  rq.x = *x;
  rq.y = *y;
  rq.width = *width;
  rq.height = *height;
  return Draw(id, painter, rq);
}

int32_t ffLoadEltoHDCFill(const int32_t* id, QPainter* painter, const int32_t* x, const int32_t* y,
                          const int32_t* width, const int32_t* height, const int32_t* percentX,
                          const int32_t* percentY) {
  if (x == nullptr || y == nullptr || width == nullptr || height == nullptr || percentX == nullptr ||
      percentY == nullptr)
    return 0;
  platform::picture::DrawRequest rq;
  rq.mode = platform::picture::DrawMode::kScaledTiled;
  rq.x = *x;
  rq.y = *y;
  rq.width = *width;
  rq.height = *height;
  rq.percent_x = *percentX;
  rq.percent_y = *percentY;
  return Draw(id, painter, rq);
}
