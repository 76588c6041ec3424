/*
 * Turns script lines into one flat text and back, and works out block nesting from the line types.
 * Building and parsing must agree on the field order; Base64 keeps byte 5 out of the contents, so
 * it can separate the fields. Depth and branch search both rest on ScriptLineBlockKind, so a new
 * block type has to be classed there.
 */
#include "app/scripts/script_text.h"

#include "app/core/text_lookup.h"
#include "app/core/conversions/number_text.h"

namespace qen {

std::string BuildScriptText(int32_t count, const std::vector<ScriptLine>& lines) {
  std::string text = "2";
  for (int32_t i = 0; i < count && i < static_cast<int32_t>(lines.size()); ++i) {
    const ScriptLine& l = lines[static_cast<size_t>(i)];
    text += '\x05';
    text += std::to_string(l.Tip);
    text += '\x05';
    text += Base64Encode(l.Text);
    text += '\x05';
    text += Base64Encode(l.Props);
  }
  return text;
}

bool ParseScriptText(const std::string& text, std::vector<ScriptLine>& lines) {
  std::vector<std::string> fields;
  size_t start = 0;
  while (true) {
    const size_t end = text.find('\x05', start);
    fields.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  if (fields.size() < 3) return false;
  // Version 1 lines take two fields, others three, after the leading version field: eight fields
  // of version 2 give (8 - 1) / 3 = 2 lines, with one field left over.
  const int w = ccTextToNumber(fields[0]) == 1 ? 2 : 3;
  // Only whole lines are read: a partial last line never reads past the last field.
  const size_t n = (fields.size() - 1) / static_cast<size_t>(w);
  lines.assign(n, ScriptLine{});
  for (size_t j = 0; j < n; ++j) {
    const size_t i = j * static_cast<size_t>(w);
    // A line kind that no 16-bit number holds is a damaged text, not a line to run.
    const double tip = ccTextToNumber(fields[i + 1]);
    // Written as a negation so that NaN is rejected too. Unlike the return for too few fields,
    // this one empties lines.
    if (!(tip > -32768.5 && tip < 32767.5)) {
      lines.clear();
      return false;
    }
    lines[j].Tip = RoundToInt16(tip);
    lines[j].Text = Base64Decode(fields[i + 2]);
    if (w == 3) lines[j].Props = Base64Decode(fields[i + 3]);
  }
  return true;
}

int ScriptLineBlockKind(const ScriptLine& line) {
  switch (line.Tip) {
    case kLineIf:
    case kLineQuestion:
    case kLineLoop: return 1;
    case kLineEndIf:
    case kLineLoopEnd: return 2;
    case kLineElse:
    case kLineElseIf: return 3;
    default: return 0;
  }
}

// Walks back to the first line. An opener at position itself is not counted but a closer there is,
// so If, action, EndIf get depths 0, 1, 0.
int16_t ScriptLineDepth(const std::vector<ScriptLine>& lines, int32_t /*count*/, int32_t position) {
  int depth = 0;
  if (position >= static_cast<int32_t>(lines.size())) position = static_cast<int32_t>(lines.size()) - 1;
  for (int32_t k = position; k >= 0; --k) {
    const int role = ScriptLineBlockKind(lines[static_cast<size_t>(k)]);
    if (k != position && role == 1) ++depth;
    if (role == 2) --depth;
  }
  if (depth > 32767) depth = 32767;
  if (depth < -32768) depth = -32768;
  return static_cast<int16_t>(depth);
}

// Starts at level 1, as if position were the block's opener. With wantBranch, If, If, Else, EndIf,
// Else, EndIf searched from 0 gives 4: the inner Else is met at level 2. Without it the result is
// 5, and -1 means the block never closes.
int32_t FindBlockBranch(const std::vector<ScriptLine>& lines, int32_t count, int32_t position, bool wantBranch) {
  int level = 1;
  if (count > static_cast<int32_t>(lines.size())) count = static_cast<int32_t>(lines.size());
  for (int32_t k = position + 1; k < count; ++k) {
    const int role = ScriptLineBlockKind(lines[static_cast<size_t>(k)]);
    if (role == 1) ++level;
    if (role == 2) --level;
    if (wantBranch && level == 1 && role == 3) return k;
    if (level == 0) return k;
  }
  return -1;
}

}  // namespace qen
