// Scripts as stored: typed lines in a ScriptText ("2", then per line byte 5, the type, byte
// 5, Base64 of the text, byte 5, Base64 of the line's property string; version "1" has no
// property field), and the block structure the interpreter and the editor share.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qen {

enum ScriptLineType : int16_t {
  kLineAction = 1,
  kLineIf = 2,
  kLineEndIf = 3,
  kLineElse = 4,
  kLineElseIf = 5,
  kLineComment = 6,
  kLineQuestion = 7,
  kLineGoto = 8,
  kLineLabel = 9,
  kLineLoop = 10,
  kLineLoopEnd = 11,
  kLineStop = 12,
};

struct ScriptLine {
  int16_t Tip = 0;
  std::string Text;
  std::string Props;  // "break", "varname", "hidden"
};

std::string BuildScriptText(int32_t count, const std::vector<ScriptLine>& lines);
// False (lines unchanged) for fewer than three fields. A version other than 1 or 2 reads
// as version 2; a partial last line is dropped.
bool ParseScriptText(const std::string& text, std::vector<ScriptLine>& lines);
// 1 opens a block, 2 closes one, 3 is a further branch, 0 none.
int ScriptLineBlockKind(const ScriptLine& line);
int16_t ScriptLineDepth(const std::vector<ScriptLine>& lines, int32_t count, int32_t position);
int32_t FindBlockBranch(const std::vector<ScriptLine>& lines, int32_t count, int32_t position, bool wantBranch);

}  // namespace qen
