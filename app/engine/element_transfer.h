// The element transfer primitives: every serializer of the engine moves each field
// through one of these, in a direction set once (SetTransferDirection), so that the
// reader and the writer of an element kind are the same code.
//
// Encodings (little-endian, packed): Int16, Int32; Boolean = Int16 0 / -1 (any non-zero
// reads True); String = Int32 count n then n bytes, no terminator; FontSpec = Boolean
// bold, Boolean italic, String name, Int16 size.
//
// Reading never passes the end of the element: a field that does not fit reads as zero
// or empty and marks the transfer damaged (Damaged()); the readers check that flag and
// their counts (CountFits) before they size a table from the file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "app/core/settings.h"  // FontSpec

namespace qen {

class ElementTransfer {
 public:
  void SetTransferDirection(bool reading) {
    reading_ = reading;
    if (!reading) damaged_ = false;
  }
  bool Reading() const { return reading_; }

  void TransferInt16(int16_t& value);
  void TransferInt32(int32_t& value);
  void TransferBool(bool& flag);
  void TransferString(std::string& text);
  void TransferBytes(void* bytes, int32_t count);
  void TransferFont(FontSpec& font);

  void WriteStoreString(const std::string& text);
  void ReadStoreString(std::string& text);
  void WriteStoreBool(bool flag);
  void ReadStoreBool(bool& flag);

  // Reading: starts a fresh element (clears the damage mark).
  void BeginRead() { damaged_ = false; }
  // True when a read ran past the element's end or met a refused string count.
  bool Damaged() const;
  void MarkDamaged() { damaged_ = true; }
  // Bytes of the element after the read cursor.
  int32_t BytesLeft() const;
  // Reading: count is within 0 .. maxCount and count entries of at least minBytes each
  // can still follow. A count that fails marks the transfer damaged. Writing: true.
  bool CountFits(int64_t count, int64_t maxCount, int64_t minBytes);

  // Writing into memory in place of the store: what an element would hold, to compare it
  // with the stored one before rewriting it.
  void BeginCapture() {
    capturing_ = true;
    captured_.clear();
  }
  std::vector<uint8_t> EndCapture() {
    capturing_ = false;
    return std::move(captured_);
  }

 private:
  void Out(const void* bytes, int32_t count);

  bool reading_ = false;
  bool damaged_ = false;
  bool capturing_ = false;
  std::vector<uint8_t> captured_;
};

}  // namespace qen
