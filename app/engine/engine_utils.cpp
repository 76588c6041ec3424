/*
 * Helpers the engine uses for paths, files, text values and references to forms and their items.
 * The file functions build on each other: neCheckFile starts with neFileExists, and the two
 * text-file functions call it in quiet mode, so they fail without a message. The lookups rest on
 * FindFormIndex, which gives a 0-based index, or -1 for an unknown form; FormTable itself starts
 * at slot 1, so code here adds 1 before it reads a form.
 */
#include "app/engine/engine_utils.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>
#include <vector>

#include "app/core/messages.h"
#include "app/core/property_string.h"
#include "app/core/text_helpers.h"
#include "app/core/text_lookup.h"
#include "app/engine/engine.h"
#include "platform/codepage/codepage.h"

namespace qen {

// Resolves against the current directory, so a relative path must pass through here before that
// directory changes. Dot segments are removed from the text alone, without following symbolic
// links. An empty path, or one that cannot be resolved, comes back as given.
std::string AbsolutePath(const std::string& path) {
  if (path.empty()) return path;
  const std::filesystem::path given(path);
  if (given.is_absolute()) return path;
  std::error_code ec;
  const std::filesystem::path whole = std::filesystem::absolute(given, ec);
  return ec ? path : whole.lexically_normal().string();
}

// The two parts are decoded differently: text through the current code page, path as UTF-8.
QString FillPathPlaceholder(std::string_view text, const std::string& path) {
  return FillPlaceholder(platform::codepage::Current().ToQString(text), QString::fromStdString(path));
}

bool neFileExists(const std::string& path) {
  if (path.empty()) return false;
  std::error_code ec;
  return std::filesystem::is_regular_file(path, ec);
}

bool neFolderExists(const std::string& path) {
  if (path.empty()) return false;
  std::error_code ec;
  return std::filesystem::exists(path, ec);
}

// Either test flag makes the check open the file for reading; with both false, existence is
// enough.
bool neCheckFile(const std::string& path, bool quiet, bool testInput, bool testByteAccess) {
  if (!neFileExists(path)) {
    if (!quiet) ShowMessageBox(FillPathPlaceholder(EngineText(509, 0), path), kMbWarning);
    return false;
  }
  if (!testByteAccess && !testInput) return true;
  // A C stream: a C++ one would start the C++ locale, in every process that opens a file.
  std::FILE* in = std::fopen(path.c_str(), "rb");
  if (in == nullptr) {
    // Saved at once, because building the message may overwrite errno.
    const int why = errno;
    if (!quiet)
      ShowMessageBox(FillPathPlaceholder(EngineText(509, 1), path) + " " + QString::fromLocal8Bit(std::strerror(why)),
                     kMbWarning);
    return false;
  }
  std::fclose(in);
  return true;
}

// Judges by a sample of at most the first 10000 bytes; files under 2 or over 100000 bytes are
// refused unread.
bool neIsTextFile(const std::string& path) {
  if (!neCheckFile(path, true, true, false)) return false;
  std::error_code ec;
  const auto size = std::filesystem::file_size(path, ec);
  if (ec || size < 2 || size > 100000) return false;
  const size_t n = size < 10000 ? static_cast<size_t>(size) : 10000;
  std::vector<char> bytes(n);
  std::ifstream in(path, std::ios::binary);
  if (!in.read(bytes.data(), static_cast<std::streamsize>(n))) return false;
  size_t blanks = 0, breaks = 0, controls = 0;
  for (char c : bytes) {
    // Where char is signed, bytes from 128 up would be negative and count as control bytes.
    const unsigned char b = static_cast<unsigned char>(c);
    if (b == 32) {
      ++blanks;
    } else if (b == 10 || b == 13) {
      ++breaks;
    } else if (b < 32) {
      // Tabs land here too: 6 in a 1000-byte sample give 6 * 200 = 1200 > 1000, which is not text.
      ++controls;
    }
  }
  // More than 0.5 percent control bytes: not text (exactly 0.5 percent passes).
  if (controls * 200 > n) return false;
  // A sample of more than 100 bytes needs at least one blank or line break; a shorter one may be a
  // single word.
  return blanks > 0 || breaks > 0 || n < 101;
}

std::string neReadTextFile(const std::string& path) {
  if (!neCheckFile(path, true, true, false)) return std::string();
  std::ifstream in(path, std::ios::binary);
  const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  // A line ends at CR LF, LF or a lone CR (the files of older systems), and the lines are
  // joined again with CR LF.
  std::string result, line;
  // The break goes before a line, not after it, so "A\nB\n" becomes "A\r\nB" without a final
  // break.
  const auto endLine = [&result, &line] {
    if (!result.empty()) result += "\r\n";
    result += line;
    line.clear();
  };
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\r' || c == '\n') {
      // Skips the LF of a CR LF pair, which would otherwise end a second, empty line.
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      endLine();
    } else {
      line += c;
    }
  }
  // The last line may have no break after it.
  if (!line.empty()) endLine();
  return result;
}

// Strict mode changes the answer for two kinds only: a button whose "doing" is 4 and a related
// grid then hold no value. Kinds not listed count as holding one.
bool neElementHoldsValue(const FormElement& element, bool strict) {
  switch (element.kind) {
    case kElLabel:
    case kElActionButton:
    case kElActionText:
    case kElShape:
    case kElImage:
      return false;
    case kElButton:
      return !(strict && ParGetNum(element.props, "doing") == 4);
    case kElRelatedGrid:
      return !strict;
    default:
      return true;
  }
}

std::string neMakeFormItemRef(int32_t formId, int32_t itemId) {
  return std::to_string(formId) + "*" + std::to_string(itemId);
}

// Any other non-blank text is true, even "no".
bool neTextIsTrue(const std::string& text) {
  if (text == "0" || text == "-") return false;
  const std::string trimmed = TrimBlanks(text);
  if (trimmed.empty()) return false;
  return LowerText(text) != "false";
}

// A value already there wins. Form 3, field 12, descending is stored as "3;12z"; ascending lacks
// the "z".
void neSetSortPropIfEmpty(std::string& props, const std::string& key, int32_t formId, int32_t fieldId,
                          bool descending) {
  if (!ParGet(props, key).empty()) return;
  ParSet(props, key, std::to_string(formId) + ";" + std::to_string(fieldId) + (descending ? "z" : ""));
}

void neSetSortPropIfEmpty(std::string& props, const std::string& key, int32_t formId, int32_t fieldId,
                          const std::string& descending) {
  const bool set = descending == "1" || descending == "-1" || LowerText(descending) == "true";
  neSetSortPropIfEmpty(props, key, formId, fieldId, set);
}

// ---- Lookups over the open database's forms and queries

int32_t Engine::FindFormIndex(int32_t formId) const {
  // Slot 1 gives index 0. The second limit keeps a too large formCount inside the table.
  for (int k = 1; k <= HeadData.formCount && k <= kMaxForms; ++k) {
    if (FormTable[k].id == formId) return k - 1;
  }
  return -1;
}

bool Engine::neFormExists(int32_t formId) const { return FindFormIndex(formId) >= 0; }

// The count is clamped to the vector's size, so the span stays within it. Adding or removing
// elements can invalidate the span.
std::span<const FormElement> ElementsInUse(const UserForm& form) {
  return std::span<const FormElement>(form.elements).first(
      static_cast<size_t>(std::clamp<int>(form.elementCount, 0, static_cast<int>(form.elements.size()))));
}

std::span<FormElement> ElementsInUse(UserForm& form) {
  return std::span<FormElement>(form.elements).first(
      static_cast<size_t>(std::clamp<int>(form.elementCount, 0, static_cast<int>(form.elements.size()))));
}

bool Engine::neFormHasElement(int32_t formId, int32_t elementId) const {
  const int32_t index = FindFormIndex(formId);
  if (index < 0) return false;
  for (const FormElement& el : ElementsInUse(FormTable[index + 1]))
    if (el.id == elementId) return true;
  return false;
}

bool Engine::neQueryIdExists(int32_t queryId) const {
  for (int i = 0; i < HeadData.queryCount && i < kQuerySlots; ++i) {
    if (HeadData.queries[i].id == queryId) return true;
  }
  return false;
}

// For "12*5", formId becomes 12 and templateIndex the position of text template 5 in that form. A
// missing or leading star leaves both at -1.
void Engine::neParseFormItemRef(const std::string& ref, int32_t& formId, int16_t& templateIndex) const {
  formId = -1;
  templateIndex = -1;
  const size_t star = ref.find('*');
  if (star == std::string::npos || star == 0) return;
  formId = static_cast<int32_t>(ccTextToNumber(ref.substr(0, star)));
  const int32_t itemId = static_cast<int32_t>(ccTextToNumber(ref.substr(star + 1)));
  const int32_t index = FindFormIndex(formId);
  // formId keeps the parsed number even when no such form exists, so neFormIndexOfRef looks it up
  // again.
  if (index < 0) return;
  const UserForm& f = FormTable[index + 1];
  for (int i = 0; i < f.textTemplateCount && i < static_cast<int>(f.textTemplates.size()); ++i) {
    if (f.textTemplates[i].id == itemId) {
      templateIndex = static_cast<int16_t>(i);
      return;
    }
  }
}

int16_t Engine::neTemplateIndexOfRef(const std::string& ref) const {
  int32_t formId = 0;
  int16_t index = 0;
  neParseFormItemRef(ref, formId, index);
  return index;
}

int32_t Engine::neFormIndexOfRef(const std::string& ref) const {
  int32_t formId = 0;
  int16_t index = 0;
  neParseFormItemRef(ref, formId, index);
  return FindFormIndex(formId);
}

// Valid means that the form and its text template exist, not just that the text is well formed.
bool Engine::neIsValidTemplateRef(const std::string& ref) const { return neTemplateIndexOfRef(ref) >= 0; }

int32_t neFieldIdByName(const UserForm& form, std::string_view name) {
  std::vector<FieldNameCandidate> candidates;
  // Elements that hold no value are passed along too, marked as such; the non-strict test counts
  // related grids as holding one.
  for (const FormElement& el : ElementsInUse(form)) candidates.push_back({el.id, el.name, neElementHoldsValue(el, false)});
  return GetFieldIdByName(name, candidates);
}

}  // namespace qen
