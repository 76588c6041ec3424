// Case folding of single-byte code pages without Qt, for the store library.
//
// The same tables as CodePage::Lower of codepage.h (a test keeps them equal), so the store
// and the engine fold stored texts alike. Tables are constants made on first use and
// never change: safe to use from any thread.
#pragma once

#include <array>
#include <string>
#include <string_view>

namespace platform::codepage {

class CaseTable {
 public:
  // The table of a page (874, 1250 ... 1258); any other page gives the table of 1252.
  static const CaseTable& Get(int page);

  int page() const { return page_; }
  unsigned char Lower(unsigned char b) const { return lower_[b]; }
  void ToLowerInPlace(std::string& bytes) const;
  // Byte-wise comparison of the lower-cased forms: <0, 0, >0.
  int CompareNoCase(std::string_view a, std::string_view b) const;
  bool EqualNoCase(std::string_view a, std::string_view b) const;

 private:
  explicit CaseTable(int page);
  int page_;
  std::array<unsigned char, 256> lower_;
};

}  // namespace platform::codepage
