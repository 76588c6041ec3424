// Reading an install script: a tokenizer and one small state machine per section.
#include <string_view>

#include "errors.h"
#include "install_script.h"
#include "utilities.h"

namespace pakstow {

namespace script_reader {

enum class Tok { LineEnd, Open, Close, Word, Quoted, Equals, Semicolon, Blank, End };

struct Token {
  Tok kind;
  std::string text;
};

// Splits the text into tokens. It holds only a view, so the text must outlive it. Line ends and
// blanks come out as tokens, because a line end closes a pair and the readers decide where blanks
// are allowed.
class Tokenizer {
 public:
  explicit Tokenizer(std::string_view text) : text_(text) {}

  int line() const { return line_; }
  int column() const { return column_; }

  Token Next() {
    if (at_ >= text_.size()) return {Tok::End, {}};
    const char c = text_[at_];
    if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
      Advance();
      while (at_ < text_.size() && text_[at_] == c) Advance();
      // Only a run of the same character is joined, so CR LF gives two LineEnd tokens. The second
      // arrives when the pair or entry is already closed and is skipped there.
      return {(c == '\r' || c == '\n') ? Tok::LineEnd : Tok::Blank, {}};
    }
    if (c == '#') return Comment();
    if (c == '"') {
      Advance();
      return Quoted(std::string());
    }
    switch (c) {
      case ';': Advance(); return {Tok::Semicolon, {}};
      case '=': Advance(); return {Tok::Equals, {}};
      case '[': Advance(); return {Tok::Open, {}};
      case ']': Advance(); return {Tok::Close, {}};
      default: break;
    }
    std::string word(1, c);
    Advance();
    while (at_ < text_.size()) {
      const char n = text_[at_];
      if (std::string_view("\t\n\r ;=[]").find(n) != std::string_view::npos) break;
      if (n == '#') return Comment();  // the comment swallows the word
      if (n == '"') {
        Advance();
        // A quote inside a word continues it: ab"c d" becomes one Quoted token with the text abc
        // d.
        return Quoted(std::move(word));
      }
      word += n;
      Advance();
    }
    return {Tok::Word, std::move(word)};
  }

 private:
  void Advance() {
    const char c = text_[at_];
    if (c == '\n' && at_ > 0 && text_[at_ - 1] == '\r') {
      // the LF of a CR LF pair: one line end
    } else if (c == '\r' || c == '\n') {
      ++line_;
      column_ = 0;
    } else {
      ++column_;
    }
    ++at_;
  }

  Token Comment() {
    while (at_ < text_.size() && text_[at_] != '\r' && text_[at_] != '\n') Advance();
    // Takes one line-end character along and returns LineEnd, so a comment that follows a value
    // and a blank closes the pair as a line end would.
    if (at_ < text_.size()) Advance();
    return {Tok::LineEnd, {}};
  }

  Token Quoted(std::string text) {
    for (;;) {
      if (at_ >= text_.size() || text_[at_] == '\r' || text_[at_] == '\n')
        throw script_syntax_error("Closing '\"' expected!!!");
      const char c = text_[at_];
      Advance();
      if (c == '"') return {Tok::Quoted, std::move(text)};
      text += c;
    }
  }

  std::string_view text_;
  size_t at_ = 0;
  int line_ = 0;
  int column_ = 0;
};

SectionHandler MakeHandler(std::string name) {
  Trim(name);
  ToLower(name);
  SectionHandler h;
  if (name == "general") {
    h.kind = SectionKind::General;
    // The listed keys are the ones StorePair accepts in this section, and a key the script leaves
    // out stays present with an empty value.
    for (const char* key : {"dir_source", "dir_install", "file_run", "file_base", "file_icon", "file_name",
                            "attr_company", "attr_file_version", "attr_internal_name", "attr_product_name",
                            "file_distr_name", "error_file_is_busy", "window_timeout", "uninstall_icon",
                            "uninstall_name", "error_uninstall_folder", "create_uninstall"})
      h.pairs[key] = "";
  } else if (name == "files") {
    h.kind = SectionKind::Files;
    h.accept_unknown = true;
  } else if (name == "data") {
    h.kind = SectionKind::Data;
    h.accept_unknown = true;
  } else if (name == "texts") {
    h.kind = SectionKind::Texts;
    for (const char* key : {"crc_error", "install_wait", "no_space", "file_is_busy", "uninstall_folder"})
      h.pairs[key] = "";
  } else {
    throw script_syntax_error("Unknown section: " + name);
  }
  return h;
}

void StorePair(SectionHandler& h) {
  std::string key = LowerCopy(TrimCopy(h.key));
  std::string value = TrimCopy(h.value);
  const auto it = h.pairs.find(key);
  if (it == h.pairs.end() && !h.accept_unknown) throw script_syntax_error("Unknown key: " + key);
  // An empty stored value counts as not yet set, which is how the keys filled in by MakeHandler
  // can be assigned; a key given as "" may therefore be given again.
  if (it != h.pairs.end() && !it->second.empty()) throw script_syntax_error("Duplicated key: " + key);
  h.pairs[key] = value;
}

void ReadFlags(std::string value, uint32_t& flags) {
  static const std::pair<const char*, uint32_t> kFlags[] = {
      {"RegSvr", RegSvr}, {"AlwaysRewrite", AlwaysRewrite}, {"Never_Uninstall", Never_Uninstall},
      {"NoRegError", NoRegError}};
  uint32_t seen = 0;
  // The loop ends at the first empty piece, so it relies on TakeToken cutting from value what it
  // returns; value is this function's own copy.
  while (true) {
    const std::string piece = TakeToken(value, " ,");
    if (piece.empty()) break;
    uint32_t bit = 0;
    for (const auto& [name, b] : kFlags)
      if (EqualsNoCase(piece, name)) bit = b;
    if (bit == 0) throw script_syntax_error("Unknown flag: " + piece);
    if (seen & bit) throw script_syntax_error("Flag already set: " + piece);
    seen |= bit;
    flags |= bit;
  }
}

void StoreFilesPair(SectionHandler& h) {
  const std::string key = TrimCopy(h.key);
  const std::string value = TrimCopy(h.value);
  // An entry_state of 0 means that no pair of this entry is stored yet, and the first one must be
  // Source. Dest, Id and Flags may then follow in any order, and a repeated one replaces the
  // earlier value.
  if (h.entry_state == 0) {
    if (!EqualsNoCase(key, "source")) throw script_syntax_error("'Source = ...' expected!!!");
    h.entry.source = value;
    h.entry.flags = 0;
    return;
  }
  if (EqualsNoCase(key, "dest")) {
    h.entry.dest = value;
  } else if (EqualsNoCase(key, "id")) {
    h.entry.id = value;
  } else if (EqualsNoCase(key, "flags")) {
    h.entry.flags = 0;
    ReadFlags(value, h.entry.flags);
  } else {
    throw script_syntax_error("'Flags  = ...' or 'Id = ' expected!!!");
  }
}

// The pair machine's states 0 to 2; true when the token was taken.
bool PairStates(SectionHandler& h, const Token& t) {
  // The states run 0, 2, 1, 3: key, equals sign, value, pair complete. For "a = b" the word a
  // leads to 2, the sign to 1 and the word b to 3, where Feed takes over.
  switch (h.pair_state) {
    case 0:
      if (t.kind == Tok::LineEnd || t.kind == Tok::Blank) return true;
      if (t.kind != Tok::Word) throw script_syntax_error("Key name expected!!!");
      h.key = t.text;
      h.pair_state = 2;
      return true;
    case 2:
      if (t.kind == Tok::Blank) return true;
      if (t.kind != Tok::Equals) throw script_syntax_error("Expected '='!!!");
      h.pair_state = 1;
      return true;
    case 1:
      if (t.kind == Tok::Blank) return true;
      if (t.kind != Tok::Word && t.kind != Tok::Quoted) throw script_syntax_error("Expected value!!!");
      h.value = t.text;
      h.pair_state = 3;
      return true;
    default:
      return false;
  }
}

// A pair is stored only when the token that ends it arrives: a line end outside Files, a semicolon
// or line end inside. Storing sets pair_state back to 0, so the next word starts a new key.
void Feed(SectionHandler& h, const Token& t) {
  if (PairStates(h, t)) return;
  if (t.kind == Tok::Blank) return;
  if (h.kind != SectionKind::Files) {
    if (t.kind != Tok::LineEnd) throw script_syntax_error("Multiword values must be quoted!!!");
    StorePair(h);
    h.pair_state = 0;
    return;
  }
  if (h.entry_state == 0) {
    if (t.kind != Tok::Semicolon) throw script_syntax_error("'; Dest = ' expected!!!");
    StoreFilesPair(h);
    h.pair_state = 0;
    h.entry_state = 1;
    return;
  }
  // The line end closes the entry, so "Source = a; Dest = b" becomes one element of entries. A
  // line end right after a semicolon does not get here, as PairStates skips it in state 0, so an
  // entry may go on in the next line.
  if (t.kind == Tok::LineEnd) {
    StoreFilesPair(h);
    h.entries.push_back(h.entry);
    h.entry = ScriptFileEntry{};
    h.pair_state = 0;
    h.entry_state = 0;
  } else if (t.kind == Tok::Semicolon) {
    StoreFilesPair(h);
    h.pair_state = 0;
  } else {
    throw script_syntax_error("Newline or 'Dest=...' or 'Flags=...' or 'Id=...' expected!!!");
  }
}

}  // namespace script_reader

std::vector<SectionHandler> ReadInstallScript(const std::string& text_in) {
  using namespace script_reader;
  // The text ends at its first zero byte, as the caller's zero-terminated text does.
  const std::string_view text(text_in.c_str());
  Tokenizer tokenizer(text);
  std::vector<SectionHandler> handlers;
  // State 0 is before the first section, 1 between the brackets and 2 in a section's body.
  int state = 0;
  std::string section_name;
  // Syntax errors from the tokenizer and the section readers get their position here. It is where
  // the tokenizer stands, past the token that failed, and is counted from 1.
  try {
    bool fed_final = false;
    while (!fed_final) {
      Token t = tokenizer.Next();
      if (t.kind == Tok::End) {
        // The end of the text counts as a line end, so a last pair without a newline is still
        // stored.
        t = {Tok::LineEnd, {}};
        fed_final = true;
      }
      switch (state) {
        case 0:
          if (t.kind == Tok::LineEnd || t.kind == Tok::Blank) break;
          if (t.kind != Tok::Open) throw script_syntax_error("Section expected!!!");
          section_name.clear();
          state = 1;
          break;
        case 1:
          if (t.kind == Tok::Word) {
            section_name = t.text;
          } else if (t.kind == Tok::Close) {
            handlers.push_back(MakeHandler(section_name));
            state = 2;
          } else {
            throw script_syntax_error("Section name must be like [SecName]!!!");
          }
          break;
        default:
          if (t.kind == Tok::Open) {
            section_name.clear();
            state = 1;
          } else {
            // There is a last handler to feed because state 2 is first entered after one was
            // added.
            Feed(handlers.back(), t);
          }
          break;
      }
    }
  } catch (const script_syntax_error& e) {
    // The message goes in last, so that a "%%" in a key or flag the script names stays text.
    throw script_syntax_error(e.what() + Fill("\nLine: %%\nCol: %%", int64_t{tokenizer.line() + 1},
                                              int64_t{tokenizer.column() + 1}));
  }
  return handlers;
}

}  // namespace pakstow
