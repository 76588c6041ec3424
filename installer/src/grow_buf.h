// A byte buffer that grows as data is appended, and two sorted string lists on top of
// the same growth rule: key/value texts sorted by key, and records sorted by name.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace pakstow {

class GrowBuf {
 public:
  explicit GrowBuf(int32_t step = 0x8000) : step_(step) {}
  ~GrowBuf();
  GrowBuf(const GrowBuf&) = delete;
  GrowBuf& operator=(const GrowBuf&) = delete;

  // Appends and returns the offset of the bytes; a count of 0 or less adds nothing, gives 0.
  int32_t Add(const void* bytes, int32_t count);
  // Growth reserves step + 2 × n; a buffer emptied with much storage gives it back.
  void Resize(int32_t n);
  int32_t Size() const { return used_; }
  int32_t allocated() const { return allocated_; }
  uint8_t* Data() { return data_; }
  const uint8_t* Data() const { return data_; }
  void set_zero_fill(bool on) { zero_fill_ = on; }

 private:
  uint8_t* data_ = nullptr;
  int32_t allocated_ = 0;
  int32_t used_ = 0;
  bool zero_fill_ = false;
  int32_t step_;
};

// Byte comparison, or after ASCII letters are lowered.
int CompareText(const std::string& a, const std::string& b, bool case_sensitive);

class SortedKeyValueList {
 public:
  // Index of the key, or −1; with want_insert_position: −1 when present, else where it goes.
  int Find(const std::string& key, bool case_sensitive, bool want_insert_position = false) const;
  int AddKey(const std::string& key, bool case_sensitive);
  // 0 stored, 1 when the key (in any letter case) was already there: the first value stays.
  int Set(const std::string& key, const std::string& value);
  std::optional<std::string> Get(const std::string& key) const;
  int Count() const { return static_cast<int>(items_.size()); }
  std::optional<std::string> KeyAt(int index) const;
  std::optional<std::string> ValueAt(int index) const;

 private:
  struct Item {
    std::string key;
    std::optional<std::string> value;
  };
  std::vector<Item> items_;
};

class SortedNameTable {
 public:
  struct Item {
    uint32_t value = 0;
    uint16_t id = 0;
    uint32_t name_offset = 0;
    void* object = nullptr;
  };
  SortedNameTable() : names_(0x8000) {}
  int Find(const std::string& name, bool case_sensitive, bool want_insert_position = false) const;
  // Existing name: its index when return_existing, else −1. New: a zeroed item's index.
  int AddName(const std::string& name, bool case_sensitive, bool return_existing);
  int Count() const { return static_cast<int>(items_.size()); }
  Item& At(int index) { return items_.at(static_cast<size_t>(index)); }
  const Item& At(int index) const { return items_.at(static_cast<size_t>(index)); }
  std::string NameAt(int index) const;

 private:
  std::vector<Item> items_;
  GrowBuf names_;
};

}  // namespace pakstow
