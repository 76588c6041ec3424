// The vCard reader keeps true: every input gives a list of cards (maybe empty) without
// reading past its end, and what it gives is valid UTF-8.
#include "platform/mailstore/vcard.h"

#include <algorithm>
#include <cctype>

namespace platform::mailstore {

namespace vcard_detail {

// The cast to unsigned char is needed because tolower is undefined for negative values, which
// bytes from 0x80 up have where char is signed.
std::string Lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// The lead byte tells how many continuation bytes must follow. In "Caf\xE9" the last byte asks for
// two more and none are left, so the text is refused and TextValue reads it as Latin-1.
bool ValidUtf8(std::string_view s) {
  size_t i = 0;
  while (i < s.size()) {
    const auto b = static_cast<unsigned char>(s[i]);
    int more = 0;
    if (b < 0x80) more = 0;
    else if ((b & 0xE0) == 0xC0 && b >= 0xC2) more = 1;
    else if ((b & 0xF0) == 0xE0) more = 2;
    else if ((b & 0xF8) == 0xF0 && b <= 0xF4) more = 3;
    else return false;
    // The remaining length includes the lead byte, hence ">="; this check keeps the index in the
    // loop below within the text.
    if (static_cast<size_t>(more) >= s.size() - i) return false;
    for (int k = 1; k <= more; ++k)
      if ((static_cast<unsigned char>(s[i + static_cast<size_t>(k)]) & 0xC0) != 0x80) return false;
    i += static_cast<size_t>(more) + 1;
  }
  return true;
}

// Bytes of a single-byte page (a vCard 2.1 CHARSET, or bytes that are not UTF-8) read as
// Latin-1, so that what is given on is always UTF-8.
std::string Latin1ToUtf8(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (char ch : s) {
    const auto b = static_cast<unsigned char>(ch);
    if (b < 0x80) {
      out += ch;
    } else {
      // A byte from 0x80 up becomes two: 0xF6 gives 0xC0 | 3 = 0xC3 and 0x80 | 0x36 = 0xB6, the
      // UTF-8 form of "ö".
      out += static_cast<char>(0xC0 | (b >> 6));
      out += static_cast<char>(0x80 | (b & 0x3F));
    }
  }
  return out;
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// Turns "=F6" into the byte 0xF6. An "=" without two hex digits after it is kept as it stands.
// Soft line breaks do not arrive here, as Unfold has already joined them.
std::string QuotedPrintable(std::string_view s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '=' && s.size() - i > 2) {
      const int hi = HexValue(s[i + 1]), lo = HexValue(s[i + 2]);
      if (hi >= 0 && lo >= 0) {
        out += static_cast<char>(hi * 16 + lo);
        i += 2;
        continue;
      }
    }
    out += s[i];
  }
  return out;
}

// The character after a backslash is consumed together with it, so an escaped backslash followed
// by "n" gives a backslash and "n", not a newline. A lone backslash at the end is kept.
std::string Unescape(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\\' && i + 1 < s.size()) {
      const char n = s[++i];
      out += (n == 'n' || n == 'N') ? '\n' : n;
    } else {
      out += s[i];
    }
  }
  return out;
}

std::string Trim(std::string_view s) {
  size_t b = 0, e = s.size();
  while (b < e && (s[b] == ' ' || s[b] == '\t')) ++b;
  while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t')) --e;
  return std::string(s.substr(b, e - b));
}

struct Line {
  std::string name;                 // lower case, without its group
  std::vector<std::string> params;  // lower case, as "key=value" or a bare word
  std::string value;                // raw
};

// One content line; false when it has no colon (damage).
bool SplitLine(const std::string& text, Line& line) {
  // A colon inside a quoted parameter does not end the head. Only the first one outside quotes
  // counts, so a value such as "mailto:a@x" keeps its own colon.
  bool quoted = false;
  size_t colon = std::string::npos;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '"') quoted = !quoted;
    else if (text[i] == ':' && !quoted) {
      colon = i;
      break;
    }
  }
  if (colon == std::string::npos) return false;
  const std::string head = text.substr(0, colon);
  line.value = text.substr(colon + 1);
  size_t start = 0;
  bool first = true;
  quoted = false;
  // The loop runs one step past the end so that the last part, which has no ";" after it, is
  // stored as well.
  for (size_t i = 0; i <= head.size(); ++i) {
    if (i < head.size() && head[i] == '"') quoted = !quoted;
    if (i == head.size() || (head[i] == ';' && !quoted)) {
      std::string part = Lower(head.substr(start, i - start));
      if (first) {
        // "item1.email" gives "email": what stands before the last dot is the group.
        const size_t dot = part.rfind('.');
        line.name = dot == std::string::npos ? part : part.substr(dot + 1);
        first = false;
      } else {
        part.erase(std::remove(part.begin(), part.end(), '"'), part.end());
        line.params.push_back(part);
      }
      start = i + 1;
    }
  }
  return true;
}

// Key and value must be given in lower case, as SplitLine stores them. For "type=internet,pref"
// the list after "=" is tried entry by entry, so ("type", "pref") matches.
bool HasParam(const Line& line, std::string_view key, std::string_view value) {
  for (const std::string& p : line.params) {
    if (p == value) return true;  // vCard 2.1 bare parameters ("QUOTED-PRINTABLE", "PREF")
    const size_t eq = p.find('=');
    if (eq == std::string::npos || p.compare(0, eq, key) != 0) continue;
    std::string_view list = std::string_view(p).substr(eq + 1);
    while (!list.empty()) {
      const size_t comma = list.find(',');
      if (list.substr(0, comma) == value) return true;
      if (comma == std::string_view::npos) break;
      list.remove_prefix(comma + 1);
    }
  }
  return false;
}

std::string TextValue(const Line& line) {
  std::string v = line.value;
  // Quoted-printable is undone first because its bytes are in the line's charset; converting
  // before that would see only the ASCII "=F6".
  if (HasParam(line, "encoding", "quoted-printable")) v = QuotedPrintable(v);
  // A declared charset other than utf-8 is read as Latin-1, whichever it is.
  bool latin = false;
  for (const std::string& p : line.params)
    if (p.rfind("charset=", 0) == 0 && p != "charset=utf-8") latin = true;
  if (latin || !ValidUtf8(v)) v = Latin1ToUtf8(v);
  return v;
}

// The lines of the input, unfolded.
std::vector<std::string> Unfold(std::string_view bytes) {
  std::vector<std::string> lines;
  size_t i = 0;
  bool softBreak = false;  // a quoted-printable line ended with "="
  while (i < bytes.size()) {
    size_t end = bytes.find('\n', i);
    if (end == std::string_view::npos) end = bytes.size();
    std::string_view raw = bytes.substr(i, end - i);
    if (!raw.empty() && raw.back() == '\r') raw.remove_suffix(1);
    i = end + 1;
    // A line that starts with a blank continues the one before, and just that one blank is
    // dropped: "Jo" and " hn" give "John".
    if (!lines.empty() && !raw.empty() && (raw[0] == ' ' || raw[0] == '\t')) {
      lines.back().append(raw.substr(1));
    } else if (softBreak && !lines.empty()) {
      lines.back().append(raw);
    } else {
      lines.emplace_back(raw);
    }
    const std::string& last = lines.back();
    // The encoding is looked for only before the first colon, so an "=" that ends a base64 value
    // is not taken for a soft break. The min covers lines without a colon, where find gives npos.
    softBreak = !last.empty() && last.back() == '=' &&
                Lower(last.substr(0, std::min<size_t>(last.find(':'), last.size()))).find("quoted-printable") !=
                    std::string::npos;
    if (softBreak) lines.back().pop_back();
  }
  return lines;
}

}  // namespace vcard_detail

// Damage does not stop the reading: a bad line is skipped and the cards around it are kept. Only
// the first problem is stored, and only if the caller's string is empty; problem may be null.
std::vector<VCard> ReadVCards(std::string_view bytes, std::string* problem) {
  using namespace vcard_detail;
  std::vector<VCard> cards;
  const auto note = [&](const std::string& what) {
    if (problem != nullptr && problem->empty()) *problem = what;
  };
  if (bytes.size() > kMaxVCardFileSize) {
    note("the file is larger than an address book card can be");
    return cards;
  }
  bool inCard = false;
  int depth = 0;  // cards inside a card (vCard 2.1 AGENT) are passed over
  VCard card;
  std::string nameParts;
  // Closes the current card. FN wins over the name built from N, whichever came first in the card,
  // and the state is reset so that nothing leaks into the next card.
  const auto finish = [&] {
    if (card.fn.empty()) card.fn = nameParts;
    if (card.kind.empty()) card.kind = "individual";
    cards.push_back(std::move(card));
    card = VCard();
    nameParts.clear();
    inCard = false;
  };
  size_t lineNumber = 0;
  for (const std::string& text : Unfold(bytes)) {
    // Counts lines after unfolding, blank ones included, so a folded line is one number.
    ++lineNumber;
    if (Trim(text).empty()) continue;
    Line line;
    if (!SplitLine(text, line)) {
      note("line " + std::to_string(lineNumber) + " has no value");
      continue;
    }
    const std::string value = Trim(line.value);
    if (line.name == "begin" && Lower(value) == "vcard") {
      // A BEGIN inside a card only raises the depth, and its END lowers it again, so the fields
      // after the inner card still go to the outer one.
      if (inCard) ++depth;
      inCard = true;
      continue;
    }
    if (line.name == "end" && Lower(value) == "vcard") {
      if (depth > 0) --depth;
      else if (inCard) finish();
      continue;
    }
    if (!inCard) {
      note("line " + std::to_string(lineNumber) + " stands outside a card");
      continue;
    }
    // Stands after the BEGIN and END handling, which must go on seeing the lines of inner cards to
    // keep the depth right.
    if (depth > 0) continue;
    if (line.name == "fn") {
      card.fn = Trim(Unescape(TextValue(line)));
    } else if (line.name == "n") {
      // Family;Given;Additional;Prefix;Suffix -> "Given Family"
      std::vector<std::string> parts;
      std::string one;
      const std::string v = TextValue(line);
      for (size_t k = 0; k <= v.size(); ++k) {
        // Splitting comes before unescaping, so "\;" stays inside its part. "Doe;Jane;;;" gives
        // five parts, the last three empty, and then "Jane Doe".
        if (k == v.size() || (v[k] == ';' && (k == 0 || v[k - 1] != '\\'))) {
          parts.push_back(Trim(Unescape(one)));
          one.clear();
        } else {
          one += v[k];
        }
      }
      std::string joined = parts.size() > 1 ? parts[1] : std::string();
      if (!parts.empty() && !parts[0].empty()) joined += (joined.empty() ? "" : " ") + parts[0];
      nameParts = joined;
    } else if (line.name == "email") {
      std::string address = Trim(Unescape(TextValue(line)));
      if (Lower(address.substr(0, 7)) == "mailto:") address = address.substr(7);
      if (address.empty()) continue;
      // A preferred address goes to the front, so emails[0] is the preferred one; with several,
      // the last read comes first. A bare PREF matches as well.
      if (HasParam(line, "pref", "1") || HasParam(line, "type", "pref")) card.emails.insert(card.emails.begin(), address);
      else card.emails.push_back(address);
    } else if (line.name == "kind" || line.name == "x-addressbookserver-kind") {
      card.kind = Lower(Trim(TextValue(line)));
    } else if (line.name == "member" || line.name == "x-addressbookserver-member") {
      const std::string member = Trim(TextValue(line));
      if (!member.empty()) card.members.push_back(member);
    } else if (line.name == "uid") {
      card.uid = Trim(Unescape(TextValue(line)));
    }
  }
  // Input cut off before END still gives its card, even when it stops inside an inner one.
  if (inCard) {
    note("the last card has no END line");
    finish();
  }
  return cards;
}

}  // namespace platform::mailstore
