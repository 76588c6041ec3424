/*
 * Moves single fields between memory and the store's current element, in the direction held by
 * reading_. Writes go to the store or, while capturing_ is set, to the end of captured_. Strings
 * and fonts are built from the smaller transfers, and no field carries a tag, so the order of the
 * calls is the layout. A refused count sets damaged_ but stops nothing; callers have to ask
 * Damaged() themselves.
 */
#include "app/engine/element_transfer.h"

#include <vector>

#include "app/core/messages.h"
#include "platform/codepage/codepage.h"
#include "app/engine/engine.h"
#include "store/include/vaultrin.h"

namespace qen {

void ElementTransfer::Out(const void* bytes, int32_t count) {
  if (count <= 0) return;
  if (capturing_) {
    const auto* p = static_cast<const uint8_t*>(bytes);
    captured_.insert(captured_.end(), p, p + count);
  } else {
    ffOutArr(bytes, &count);
  }
}

// Element values are little-endian, as the store writes them.
void ElementTransfer::TransferInt16(int16_t& value) {
  // The direction is tested before the capture, so a capture collects these fields only while the
  // direction is writing.
  if (reading_) {
    ffIn2(&value);
  } else if (capturing_) {
    const uint8_t b[2] = {static_cast<uint8_t>(value & 0xFF), static_cast<uint8_t>((value >> 8) & 0xFF)};
    Out(b, 2);
  } else {
    ffOut2(&value);
  }
}

void ElementTransfer::TransferInt32(int32_t& value) {
  if (reading_) {
    ffIn4(&value);
  } else if (capturing_) {
    // Unsigned, so that negative values split into plain bytes: -2 becomes FE FF FF FF.
    const auto u = static_cast<uint32_t>(value);
    const uint8_t b[4] = {static_cast<uint8_t>(u), static_cast<uint8_t>(u >> 8), static_cast<uint8_t>(u >> 16),
                          static_cast<uint8_t>(u >> 24)};
    Out(b, 4);
  } else {
    ffOut4(&value);
  }
}

void ElementTransfer::TransferBool(bool& flag) {
  if (reading_) {
    ReadStoreBool(flag);
  } else {
    WriteStoreBool(flag);
  }
}

void ElementTransfer::TransferString(std::string& text) {
  if (reading_) {
    ReadStoreString(text);
  } else {
    WriteStoreString(text);
  }
}

// The count itself is not stored: the reader must already know it, and a count of zero or less
// leaves the buffer untouched.
void ElementTransfer::TransferBytes(void* bytes, int32_t count) {
  if (count <= 0) return;
  if (reading_) {
    ffInArr(bytes, &count);
  } else {
    Out(bytes, count);
  }
}

void ElementTransfer::TransferFont(FontSpec& font) {
  TransferBool(font.bold);
  TransferBool(font.italic);
  // The font name travels in the database's code page like every stored text.
  const platform::codepage::CodePage& page = platform::codepage::Current();
  std::string name = reading_ ? std::string() : page.FromQString(font.name);
  TransferString(name);
  if (reading_) font.name = page.ToQString(name);
  TransferInt16(font.size);
}

void ElementTransfer::WriteStoreString(const std::string& text) {
  int32_t n = static_cast<int32_t>(text.size());
  if (capturing_) {
    // With reading_ still set, TransferInt32 would read over n instead of capturing it, so the
    // direction is switched for this one call.
    const bool wasReading = reading_;
    reading_ = false;
    TransferInt32(n);
    reading_ = wasReading;
    Out(text.data(), n);
    return;
  }
  ffOut4(&n);
  if (n != 0) xffOutS(text.data(), &n);
}

void ElementTransfer::ReadStoreString(std::string& text) {
  int32_t n = 0;
  ffIn4(&n);
  text.clear();
  // On refusal the cursor stays just behind the count, so the fields read next do not line up with
  // what was written.
  if (n < 0 || n > kMaxStoredString) {
    damaged_ = true;
    ShowMessageBox(DamagedNotice("Too large string: " + std::to_string(n) + " bytes"), kMbWarning);
    return;
  }
  if (n == 0) return;
  if (n > ffInBytesLeft()) {
    // The text would run past the element's end: the element is damaged. Nothing is
    // allocated for a count the element cannot hold.
    damaged_ = true;
    return;
  }
  std::vector<char> buffer(static_cast<size_t>(n) + 1);
  xffInS(buffer.data(), &n);
  // Assigned by length, so zero bytes inside the text survive.
  text.assign(buffer.data(), static_cast<size_t>(n));
}

void ElementTransfer::WriteStoreBool(bool flag) {
  int16_t v = flag ? -1 : 0;
  if (capturing_) {
    const uint8_t b[2] = {static_cast<uint8_t>(v & 0xFF), static_cast<uint8_t>((v >> 8) & 0xFF)};
    Out(b, 2);
    return;
  }
  ffOut2(&v);
}

void ElementTransfer::ReadStoreBool(bool& flag) {
  int16_t v = 0;
  ffIn2(&v);
  flag = v != 0;
}

// Only reading can meet damage; a writer always writes what it holds.
bool ElementTransfer::Damaged() const { return reading_ && (damaged_ || ffInDamaged() != 0); }

int32_t ElementTransfer::BytesLeft() const { return ffInBytesLeft(); }

bool ElementTransfer::CountFits(int64_t count, int64_t maxCount, int64_t minBytes) {
  if (!reading_) return true;
  // The limit is tested before the 64-bit product is formed. Ten entries of 4 bytes pass with 40
  // bytes left and fail with 39.
  if (count < 0 || count > maxCount || count * minBytes > ffInBytesLeft()) {
    damaged_ = true;
    return false;
  }
  return true;
}

}  // namespace qen
