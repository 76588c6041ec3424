// What the script editor shows and checks of a list of script lines, without widgets:
// the display text, colours and icon of one line, the nesting depths of all lines in one
// pass, the structure check that refuses a script before it is handed back, and the
// HTML page that the editor exports.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/scripts/script_text.h"

namespace qen {

struct LineRgb {
  int r = 0, g = 0, b = 0;
  bool operator==(const LineRgb& o) const { return r == o.r && g == o.g && b == o.b; }
};

inline constexpr LineRgb kLineWhite{255, 255, 255};
inline constexpr LineRgb kLineBlack{0, 0, 0};
inline constexpr LineRgb kLineBlue{0, 0, 240};
inline constexpr LineRgb kCommentBack{240, 240, 240};
inline constexpr LineRgb kCommentText{0, 140, 0};
inline constexpr LineRgb kJumpText{0, 150, 0};
inline constexpr LineRgb kDebugLineBack{255, 150, 150};

// One row of the line list.
struct LineView {
  std::string text;     // the display text without the indentation
  int depth = 0;        // nesting depth used for the indentation (never below 0)
  std::string icon;     // icon key; "" for none
  LineRgb back = kLineWhite;
  LineRgb fore = kLineBlack;
  bool folded = false;  // first row of a folded block (drawn underlined)
  bool hidden = false;  // folded away
  bool breakpoint = false;
};

// The nesting depth of every line, as ScriptLineDepth gives it line by line, in one pass.
std::vector<int16_t> ScriptDepths(const std::vector<ScriptLine>& lines, int32_t count);

// The row of line i. `depths` holds ScriptDepths of the same lines.
LineView DescribeScriptLine(const std::vector<ScriptLine>& lines, int32_t count, int32_t i,
                            const std::vector<int16_t>& depths);
// Column 2 of a row: two blanks per depth, then the text, with every line break of the
// text followed by the same indentation.
std::string IndentedLineText(const LineView& view);
// Column 0 of a row: the line number, with "B" for a breakpoint.
std::string LineNumberText(int32_t i, bool breakpoint);

// The first structural fault of a script: the line to make current and the message.
struct ScriptFault {
  int32_t line = -1;
  int textId = 0, textSub = 0;
  std::string message;
};
// Labels and jumps, then the blocks. Blocks are checked with a stack of the open blocks,
// each remembering whether its else was seen, so every unbalanced or misplaced block line
// is refused and named.
std::optional<ScriptFault> CheckScriptLines(const std::vector<ScriptLine>& lines, int32_t count);

// The exported page of the rows as the list shows them (indented text of column 2 and the
// row's text colour). Every text is escaped.
struct HtmlRow {
  std::string text;
  LineRgb fore;
};
std::string BuildScriptHtml(const std::vector<HtmlRow>& rows);

// Fold and unfold of the block at the current line; the lines' "hidden" marks change.
// `moveToEndIf`: from a line that is no end-if, the next shown end-if becomes current.
// Answers whether it folded or unfolded; `current` may move; `message` gets the text id
// and sub of an information to show (0 none).
struct ToggleResult {
  bool done = false;
  int32_t current = -1;
  int messageId = 0, messageSub = 0;
};
ToggleResult ToggleScriptBlock(std::vector<ScriptLine>& lines, int32_t count, int32_t current, bool moveToEndIf);

}  // namespace qen
