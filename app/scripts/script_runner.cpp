// The script interpreter: walks a line list, runs action lines through the dispatcher,
// chooses branches, follows go-to lines, repeats loop bodies (each body its own line
// list) and keeps the state the debugger shows. Scripts whose blocks do not balance end
// with an error message instead of reading outside the lines or the depth table.
#include <array>
#include <cmath>
#include <cstdlib>

#include "app/core/id_lists.h"
#include "app/core/language_texts.h"
#include "app/core/messages.h"
#include "app/core/property_string.h"
#include "app/engine/engine.h"
#include "app/engine/field_changes.h"
#include "app/engine/queries.h"
#include "app/scripts/action_families.h"
#include "app/scripts/action_runner.h"
#include "app/scripts/script_hosts.h"
#include "app/scripts/text_formula.h"

namespace qen {

namespace script_runner_detail {

// Depths 0 to 127 are accepted. The flag table has one slot more, because a block opened at depth
// 127 keeps its flag at index 128.
constexpr int kMaxDepth = 128;

// A rule text that cannot be parsed or compiled counts as false, so the branch is passed over and
// the script goes on.
bool Condition(const ScriptLine& line, DbRecord& record, VarStore& variables) {
  RuleSet ruleSet;
  if (!RuleSetFromText(ruleSet, line.Text, false)) return false;
  ConditionTree tree = CompileRuleSet(ruleSet, record.id, {}, true, &variables);
  if (tree.failed) return false;
  return EvaluateCondition(record, tree, &variables);
}

// Reports the reason in the log and in a message box but stops nothing itself; the caller must
// leave its line loop afterwards.
void Malformed(const std::string& why) {
  LogActionError("Script stopped: " + why);
  ShowMessageBox("The script cannot run: " + why, kMbWarning);
}

// Progress display of one loop line. Nothing appears during the first two seconds, so short loops
// do not flicker. The destructor makes the closing call even when an action throws, and makes none
// if nothing was shown.
struct Progress {
  double t0 = ScriptSeconds();
  bool shown = false;
  void Step(double k, double n) {
    if (ScriptSeconds() - t0 > 2.0 && n > 0) {
      shown = true;
      SetProgressDisplay(k * 100.0 / n, txtGetBytes(2670, 1));
    }
  }
  ~Progress() {
    if (shown) SetProgressDisplay(200, std::string());
  }
};

}  // namespace script_runner_detail

// Makes a line list the one the debugger shows. RunScriptLines calls it when a script starts, and
// again after an action that ran another script, whose own call had replaced this state.
void SaveScriptDebugState(const std::vector<ScriptLine>& lines, int32_t count, int32_t offset) {
  ScriptRunState& s = ScriptRun();
  s.DebugLines = lines;
  s.DebugLineCount = count;
  s.DebugLineOffset = offset;
  s.DebugStateSaved = true;
}

// Answers 0 without asking when debug mode is off. Otherwise step mode is cleared first, so
// stepping goes on only if the answer turns it on again.
int StartScriptDebugger(VarStore& variables) {
  ScriptRunState& s = ScriptRun();
  if (ccTextToNumber(ParGet(Eng().HeadData.props, "script_debug_mode")) == 0) return 0;
  if (s.ScriptStepMode) s.ScriptStepMode = false;
  s.DebugVarStore = variables;
  // Without a debugger window the action runs (answer 1).
  const int answer = SHosts().runDebugger ? SHosts().runDebugger(variables) : 1;
  switch (answer) {
    case 2:
    case 3: s.ScriptStepMode = true; break;
    // Answer 4 ends the current line list and keeps stepping in whatever called it; RunScriptLines
    // clears LeaveScript when it acts on it. Answer 5 ends the calling lists as well.
    case 4:
      s.LeaveScript = true;
      s.ScriptStepMode = true;
      break;
    case 5: s.StopAllScripts = true; break;
    default: break;
  }
  return answer;
}

// The offset -1 marks a script of its own, as opposed to a loop body inside one. Empty or
// unparsable text runs nothing.
void RunScriptText(const std::string& script, DbRecord& record, void* window, VarStore& variables) {
  std::vector<ScriptLine> lines;
  if (script.empty() || !ParseScriptText(script, lines)) return;
  RunScriptLines(lines, record, window, variables, -1);
}

// Runs one line list and calls itself for each pass of a loop body. For a body, offset is the
// index of its first line in the enclosing list; -1 means a new script.
void RunScriptLines(std::vector<ScriptLine>& lines, DbRecord& record, void* window, VarStore& variables,
                    int32_t offset) {
  using namespace script_runner_detail;
  ScriptRunState& s = ScriptRun();
  Engine& e = Eng();
  const int32_t count = static_cast<int32_t>(lines.size());
  int32_t jumps = 0;
  ++s.ScriptDepth;
  // The trace's kind-1 line "Starting Script. Lines = n" is dropped, so it is not built.
  if (s.ScriptDepth == 1) ++FieldChangeBatch();
  // The result is kept so that a nested run on the same record does not remove an id that an outer
  // run added.
  const bool added = IdListAdd(e.SkipSaveRecordIds, record.id);
  std::vector<ScriptLine> ownLines;
  int32_t ownCount = 0, ownOffset = 0;
  if (offset == -1) {
    SaveScriptDebugState(lines, count, 0);
    ownLines = lines;
    ownCount = count;
  } else {
    // Offsets add up through nested loops: a loop at index 4 gives its body offset 5, and a loop
    // at index 2 of that body adds 3, so its first line shows as index 8.
    s.DebugLineOffset += offset;
    ownLines = s.DebugLines;
    ownCount = s.DebugLineCount;
    ownOffset = s.DebugLineOffset;
  }
  std::array<bool, kMaxDepth + 1> branchTaken{};
  // Depths and block ends depend only on the lines, which do not change during the run.
  std::vector<int16_t> depths(static_cast<size_t>(count));
  {
    int depth = 0;
    for (int32_t i = 0; i < count; ++i) {
      const int role = ScriptLineBlockKind(lines[static_cast<size_t>(i)]);
      if (role == 2) --depth;
      // An else line gets the depth of its block's contents, one more than the opening line.
      // Clamping to 16 bits keeps bad depths negative or above the limit, so the check in the main
      // loop still catches them.
      depths[static_cast<size_t>(i)] = static_cast<int16_t>(std::clamp(depth, -32768, 32767));
      if (role == 1) ++depth;
    }
  }
  // The end of the list runs on every way out, errors of an action included.
  auto finish = [&] {
    // Must come before ScriptDepth is lowered, since the outermost run is recognised by depth 1.
    // Nested runs leave their field changes for it to flush.
    if (s.ScriptDepth == 1) FlushFieldChanges();
    if (offset != -1) s.DebugLineOffset -= offset;
    s.ScriptRunEnded = true;
    if (added) IdListRemove(e.SkipSaveRecordIds, record.id);
    --s.ScriptDepth;
  };
  try {
    for (int32_t i = 0; i < count; ++i) {
      if (s.StopAllScripts) break;
      const int depth = depths[static_cast<size_t>(i)];
      if (depth < 0 || depth >= kMaxDepth) {
        Malformed(depth < 0 ? "a closing line at line " + std::to_string(i + 1) + " has no opening line"
                            : "blocks are nested more than " + std::to_string(kMaxDepth) + " deep");
        break;
      }
      int role = ScriptLineBlockKind(lines[static_cast<size_t>(i)]);
      if (branchTaken[static_cast<size_t>(depth)] && role == 3) {
        const int32_t end = FindBlockBranch(lines, count, i, false);
        branchTaken[static_cast<size_t>(depth)] = false;
        if (end < 0) break;  // no end line: nothing after the taken branch belongs to it
        i = end;
        role = ScriptLineBlockKind(lines[static_cast<size_t>(i)]);
      }
      s.DebugCurrentLine = s.DebugLineOffset + i;
      ScriptLine& line = lines[static_cast<size_t>(i)];
      bool conditional = false;
      bool result = false;
      // A break inside the switch leaves just the switch, so this flag carries the wish to end the
      // list to the check after it.
      bool leave = false;
      switch (line.Tip) {
        case kLineAction: {
          bool stop = ParGet(line.Props, "break") == "1" || s.ScriptStepMode;
          // Cleared before the action and set by any script run that finishes inside it, which
          // tells whether the debugger state must be restored.
          s.ScriptRunEnded = false;
          const std::string answer = RunActionStringFor(line.Text, record, window, variables, stop);
          if (s.ScriptRunEnded) SaveScriptDebugState(ownLines, ownCount, ownOffset);
          if (s.LeaveScript) {
            // Clearing the flag here limits its effect to this list. In a loop body that ends the
            // current pass, and the loop continues with the next one.
            s.LeaveScript = false;
            leave = true;
            break;
          }
          if (s.StopAllScripts) {
            leave = true;
            break;
          }
          const std::string varName = ParGet(line.Props, "varname");
          if (!varName.empty()) SetVarValue(variables, varName, answer, false);
          break;
        }
        case kLineIf:
        case kLineElseIf:
          conditional = true;
          result = Condition(line, record, variables);
          break;
        case kLineQuestion:
          conditional = true;
          result = ShowMessageBox(ExpandTextFormula(line.Text, record, &variables), kMbYesNo + kMbQuestion) == kIdYes;
          break;
        case kLineGoto: {
          // The question comes at the 102nd jump, and agreeing restarts the count. Loop bodies
          // count separately, as each pass is its own run.
          if (jumps > 100) {
            if (ShowMessageBox("Too many go to jumps. Continue executing the script?", kMbYesNo) != kIdYes) {
              leave = true;
              break;
            }
            jumps = 0;
          }
          const std::string label = LowerText(line.Text);
          // Labels are compared without regard to case and the first match wins. The search covers
          // this list alone, so a jump in a loop body cannot leave it; an unknown label falls
          // through to the next line.
          for (int32_t k = 0; k < count; ++k) {
            if (lines[static_cast<size_t>(k)].Tip == kLineLabel && LowerText(lines[static_cast<size_t>(k)].Text) == label) {
              i = k;
              break;
            }
          }
          ++jumps;
          break;
        }
        case kLineLoop: {
          int32_t end = -1;
          for (int32_t k = i + 1; k < count; ++k) {
            // Comparing depths passes over the ends of inner loops, which lie deeper.
            if (lines[static_cast<size_t>(k)].Tip == kLineLoopEnd && depths[static_cast<size_t>(k)] == depth) {
              end = k;
              break;
            }
          }
          if (end < 0) break;  // no loop end: the lines after it run once as ordinary lines
          std::vector<ScriptLine> body(lines.begin() + i + 1, lines.begin() + end);
          const ActionRecord loop = ParseActionString(line.Text);
          Progress progress;
          const int32_t bodyOffset = i + 1;
          if (!body.empty()) {
            if (loop.Name == "for_int") {
              // Bounds and step are worked out once, before the first pass. The 64-bit counter
              // lets a loop up to 2147483647 step past its limit and end instead of overflowing.
              const int64_t from = RoundToInt32(ccTextToNumber(ExpandTextFormula(loop.Params[1], record, &variables)));
              const int64_t to = RoundToInt32(ccTextToNumber(ExpandTextFormula(loop.Params[2], record, &variables)));
              int64_t step = RoundToInt32(ccTextToNumber(ExpandTextFormula(loop.Params[3], record, &variables)));
              if (step == 0) step = 1;
              const double n = static_cast<double>(std::llabs(to)) + 1;
              for (int64_t k = from; step > 0 ? k <= to : k >= to; k += step) {
                progress.Step(static_cast<double>(k), n);
                // The counter itself stays outside the script, so a body that changes the variable
                // does not alter the number of passes. From 1 to 10 with step 4 gives 1, 5 and 9.
                SetVarValue(variables, loop.Params[0], std::to_string(k), false);
                RunScriptLines(body, record, window, variables, bodyOffset);
                if (s.StopAllScripts) break;
              }
            } else if (loop.Name == "for_list") {
              const std::string list = ExpandTextFormula(loop.Params[1], record, &variables);
              std::vector<std::string> items;
              size_t start = 0;
              // An empty text gives no passes, while a trailing CR LF gives a last pass with an
              // empty item.
              while (!list.empty()) {
                const size_t cut = list.find("\r\n", start);
                items.push_back(list.substr(start, cut == std::string::npos ? std::string::npos : cut - start));
                if (cut == std::string::npos) break;
                start = cut + 2;
              }
              for (size_t k = 0; k < items.size(); ++k) {
                progress.Step(static_cast<double>(k), static_cast<double>(items.size()));
                SetVarValue(variables, loop.Params[0], items[k], false);
                RunScriptLines(body, record, window, variables, bodyOffset);
                if (s.StopAllScripts) break;
              }
            } else if (loop.Name == "for_recs") {
              std::vector<int32_t> ids;
              try {
                IdListSplit(GetVarValue(variables, loop.Params[0], false, false, false), ids);
              } catch (...) {
                // A variable that does not hold a readable id list gives no passes.
                ids.clear();
              }
              for (size_t k = 0; k < ids.size(); ++k) {
                if (!e.RecordVisible(ids[k])) continue;  // records the user may not see are skipped
                progress.Step(static_cast<double>(k), static_cast<double>(ids.size()) + 1);
                DbRecord loaded;
                DbRecord& each = RecordToWorkOn(ids[k], record, loaded);
                RunScriptLines(body, each, window, variables, bodyOffset);
                // Saving comes before the stop check, so changes made in a pass that stopped all
                // scripts are still written.
                if (each.changed) e.neSaveYqRec(window, record, each);
                if (s.StopAllScripts) break;
              }
            }
          }
          i = end;
          break;
        }
        case kLineStop: leave = true; break;
        default: break;
      }
      if (leave) break;
      if (conditional) {
        if (depth + 1 > kMaxDepth) {
          Malformed("blocks are nested more than " + std::to_string(kMaxDepth) + " deep");
          break;
        }
        if (!result) {
          const int32_t next = FindBlockBranch(lines, count, i, true);
          branchTaken[static_cast<size_t>(depth) + 1] = false;
          if (next < 0) {
            Malformed("the block opened at line " + std::to_string(i + 1) + " has no end line");
            break;
          }
          // One line before the target, because the loop's increment follows. An else-if found
          // there then tests its own condition.
          i = next - 1;
        } else if (role == 3) {
          // An else-if already lies at the depth of the block's contents, so its own index is the
          // flag its sibling branches read; an opening line needs the next one.
          branchTaken[static_cast<size_t>(depth)] = true;
        } else {
          branchTaken[static_cast<size_t>(depth) + 1] = true;
        }
      }
    }
  } catch (...) {
    // Counters, offsets and the skip list are shared by all runs, so they are restored before the
    // error goes on to the caller.
    finish();
    throw;
  }
  finish();
}

}  // namespace qen
