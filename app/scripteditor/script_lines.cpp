/*
 * Turns a list of script lines into display rows, checks jumps and block nesting, writes the rows
 * as HTML and folds blocks. ScriptDepths runs first: its raw depths go into DescribeScriptLine for
 * the indentation, and ToggleScriptBlock uses them to find the line that opens a block. The fold
 * state lives in the "hidden" property of the lines, which ToggleScriptBlock writes and
 * DescribeScriptLine reads back to build a summary. The leading blanks made by IndentedLineText
 * are what BuildScriptHtml turns into a margin.
 */
#include "app/scripteditor/script_lines.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "app/core/language_texts.h"
#include "app/core/property_string.h"
#include "app/core/text_helpers.h"
#include "app/core/conversions/number_text.h"
#include "app/scripts/action_catalog.h"
#include "app/scripts/action_describe.h"
#include "app/scripts/action_text.h"
#include "app/scripts/text_formula.h"
#include "app/scripts/variables.h"

namespace qen {

namespace script_lines_detail {

// Rounds the mark to an integer so that callers can compare it exactly. A folded run starts at a
// mark of 1 and ends at a mark of 0, so another value such as 2 continues a run but does not start
// one.
int HiddenOf(const ScriptLine& line) {
  return static_cast<int>(std::lround(ccTextToNumber(ParGet(line.Props, "hidden"))));
}

bool IsCondition(int16_t tip) { return tip == kLineIf || tip == kLineElseIf || tip == kLineQuestion; }

std::string Text(int id, int sub) { return txtGetBytes(id, sub); }

// Parameters are read by position, up to p[3] for "for_int"; an action name other than these three
// gives an empty text.
std::string LoopText(const std::string& actionText) {
  const ActionRecord a = ParseActionString(actionText);
  const auto& p = a.Params;
  if (a.Name == "for_list") return Text(1797, 3) + MakeVarReference(p[0]) + Text(1797, 4) + p[1];
  if (a.Name == "for_recs") return Text(1797, 5) + MakeVarReference(p[0]);
  if (a.Name == "for_int")
    return Text(1797, 6) + MakeVarReference(p[0]) + Text(1797, 7) + p[1] + Text(1797, 8) + p[2] + Text(1797, 9) + p[3];
  return std::string();
}

// The text of a line alone (no folding summary, no else prefix).
std::string PlainText(const ScriptLine& line, LineView& view) {
  switch (line.Tip) {
    case kLineAction: {
      std::string text = DescribeAction(line.Text, true);
      const ActionRecord a = ParseActionString(line.Text);
      const ActionCatalogEntry& entry = CatalogEntryAt(FindActionCatalogEntry(a.Name));
      // Actions whose catalog name starts with "var_" get neither the "variable = " prefix nor an
      // icon from here.
      const bool variableAction = entry.Name.rfind("var_", 0) == 0;
      if (!variableAction) {
        const std::string var = ParGet(line.Props, "varname");
        if (!var.empty()) text = MakeVarReference(var) + " = " + text;
        view.icon = ActionTypeIconKey(entry.Caption);
      }
      return text;
    }
    case kLineIf:
    case kLineElseIf:
      return Text(1798, 0) + " " + DescribeActionParam(161, line.Text) + " " + Text(1798, 3);
    case kLineQuestion:
      return FillPlaceholder(Text(1798, 6), line.Text) + " " + Text(1798, 3);
    case kLineEndIf:
      return Text(1798, 4) + " ";
    case kLineElse:
      return std::string();
    case kLineComment:
      view.back = kCommentBack;
      view.fore = kCommentText;
      return line.Text;
    case kLineGoto:
      view.icon = "goto";
      view.fore = kJumpText;
      return FillPlaceholder(Text(1797, 0), line.Text);
    case kLineLabel:
      view.icon = "gotolab";
      view.fore = kJumpText;
      return line.Text + ":";
    case kLineLoop:
      view.icon = "cycle1";
      return LoopText(line.Text);
    case kLineLoopEnd:
      view.icon = "cycle2";
      return Text(1797, 1);
    case kLineStop:
      view.icon = "delete";
      return Text(1797, 2);
    default:
      return std::string();
  }
}

}  // namespace script_lines_detail

// A closer is counted before its own depth is taken and an opener after, so both ends of a block
// get the same depth: if, action, end-if gives 0, 1, 0. Branch lines change neither counter and
// keep the depth of the body. Surplus closers give negative depths.
std::vector<int16_t> ScriptDepths(const std::vector<ScriptLine>& lines, int32_t count) {
  const int32_t n = std::min<int32_t>(count, static_cast<int32_t>(lines.size()));
  std::vector<int16_t> depths(static_cast<size_t>(std::max(n, 0)));
  int openers = 0;  // openers before the line
  int closers = 0;  // closers up to and including the line
  for (int32_t i = 0; i < n; ++i) {
    const int role = ScriptLineBlockKind(lines[static_cast<size_t>(i)]);
    if (role == 2) ++closers;
    const int depth = std::clamp(openers - closers, -32768, 32767);
    depths[static_cast<size_t>(i)] = static_cast<int16_t>(depth);
    if (role == 1) ++openers;
  }
  return depths;
}

LineView DescribeScriptLine(const std::vector<ScriptLine>& lines, int32_t count, int32_t i,
                            const std::vector<int16_t>& depths) {
  using namespace script_lines_detail;
  LineView view;
  if (i < 0 || i >= count || static_cast<size_t>(i) >= lines.size()) return view;
  const ScriptLine& line = lines[static_cast<size_t>(i)];
  view.depth = static_cast<size_t>(i) < depths.size() ? depths[static_cast<size_t>(i)] : 0;
  const int role = ScriptLineBlockKind(line);
  // Set before PlainText runs, so that the colours it picks for comments and jumps win.
  if (role >= 1 && role <= 3) view.fore = kLineBlue;
  std::string text = PlainText(line, view);
  // The summary belongs to a shown condition directly followed by a hidden line. It lists at most
  // two lines: hidden actions a, b, c give " {a; b...}".
  if (IsCondition(line.Tip) && i + 1 < count && HiddenOf(line) == 0 &&
      HiddenOf(lines[static_cast<size_t>(i + 1)]) == 1) {
    view.folded = true;
    text += " {";
    int listed = 0;
    for (int32_t j = i + 1; j < count; ++j) {
      const ScriptLine& next = lines[static_cast<size_t>(j)];
      if (HiddenOf(next) == 0) break;
      if (next.Tip == kLineIf || next.Tip == kLineElseIf || next.Tip == kLineElse) {
        text += "...";
        break;
      }
      // Skipped ahead of the limit test, so a closing end-if after two listed lines does not add
      // "...".
      if (next.Tip == kLineComment || next.Tip == kLineEndIf) continue;
      if (listed == 2) {
        text += "...";
        break;
      }
      if (listed > 0) text += "; ";
      // A throwaway view, so the icon and colours of a listed line do not overwrite those of the
      // folded row.
      LineView inner;
      text += PlainText(next, inner);
      ++listed;
    }
    text += "}";
  }
  // The raw depth of a branch is that of the body, so one level is taken off to align it with its
  // opening line. For a plain else, PlainText gives an empty string and the prefix is the whole
  // text.
  if (role == 3) {
    text = Text(1798, 5) + " " + text;
    view.depth -= 1;
  }
  if (view.depth < 0) view.depth = 0;
  view.text = text;
  view.hidden = HiddenOf(line) == 1;
  view.breakpoint = ParGet(line.Props, "break") == "1";
  return view;
}

std::string IndentedLineText(const LineView& view) {
  const std::string indent(static_cast<size_t>(2 * std::max(view.depth, 0)), ' ');
  std::string text = view.text;
  // The detour through a marker keeps the second replacement from searching for the "\r\n" that it
  // inserts itself.
  ReplaceText(text, "\r\n", "#RETURN#", false);
  ReplaceText(text, "#RETURN#", "\r\n" + indent, false);
  return indent + text;
}

std::string LineNumberText(int32_t i, bool breakpoint) { return std::to_string(i + 1) + (breakpoint ? "B" : ""); }

std::optional<ScriptFault> CheckScriptLines(const std::vector<ScriptLine>& lines, int32_t count) {
  const int32_t n = std::min<int32_t>(count, static_cast<int32_t>(lines.size()));
  auto fault = [](int32_t line, int id, int sub, const std::string& fill = std::string()) {
    ScriptFault f{line, id, sub, txtGetBytes(id, sub)};
    if (!fill.empty() || f.message.find("[*]") != std::string::npos) f.message = FillPlaceholder(f.message, fill);
    return std::optional<ScriptFault>(f);
  };
  // Labels are gathered in a pass of their own so that a jump may lead forward. The "$" on both
  // sides keeps a jump to "end" from matching a label "weekend", and lower case makes the
  // comparison ignore case.
  std::string labels = "$";
  for (int32_t i = 0; i < n; ++i) {
    const ScriptLine& l = lines[static_cast<size_t>(i)];
    if (l.Tip == kLineLabel) labels += "$" + LowerText(l.Text) + "$";
  }
  for (int32_t i = 0; i < n; ++i) {
    const ScriptLine& l = lines[static_cast<size_t>(i)];
    if (l.Tip == kLineGoto && labels.find("$" + LowerText(l.Text) + "$") == std::string::npos)
      return fault(i, 1789, 1, l.Text);
  }
  // The line is kept because a wrong closer is reported at the opener, and the type because if and
  // loop blocks need different closers.
  struct Open {
    int32_t line;
    int16_t tip;
    bool elseSeen;
  };
  std::vector<Open> open;
  for (int32_t i = 0; i < n; ++i) {
    const int16_t tip = lines[static_cast<size_t>(i)].Tip;
    switch (tip) {
      case kLineIf:
      case kLineQuestion:
      case kLineLoop:
        open.push_back({i, tip, false});
        break;
      case kLineElse:
      case kLineElseIf:
        // A branch belongs to the innermost open condition; a loop has no branches.
        if (open.empty() || open.back().tip == kLineLoop) return fault(i, 1785, 3);
        if (open.back().elseSeen) return tip == kLineElse ? fault(i, 1785, 2) : fault(i, 1781, 5);
        if (tip == kLineElse) open.back().elseSeen = true;
        break;
      case kLineEndIf:
        if (open.empty()) return fault(i, 1781, 2);
        if (open.back().tip == kLineLoop) return fault(open.back().line, 1781, 6);
        open.pop_back();
        break;
      case kLineLoopEnd:
        if (open.empty()) return fault(i, 1781, 2);
        if (open.back().tip != kLineLoop) return fault(open.back().line, 1781, 7);
        open.pop_back();
        break;
      default:
        break;
    }
  }
  if (!open.empty()) return fault(open.front().line, 1781, 1);
  return std::nullopt;
}

std::string BuildScriptHtml(const std::vector<HtmlRow>& rows) {
  std::string page = "<HTML><HEAD><TITLE>" + HtmlEscapeText(txtGetBytes(2625, 1), -1, true) + "</TITLE>\r\n";
  page += "</HEAD>\r\n<BODY>\r\n";
  page += "<table width=100% border=0 cellspacing=1 cellpadding=1>\r\n";
  int r = 0;
  for (const HtmlRow& row : rows) {
    ++r;
    // Leading blanks become the left margin: depth 2 arrives as 4 blanks and gives 10 + 10 * 4 =
    // 50.
    size_t blanks = 0;
    while (blanks < row.text.size() && row.text[blanks] == ' ') ++blanks;
    std::string text = HtmlEscapeText(row.text.substr(blanks), -1, true);
    // Must follow the escaping, or the inserted tag would be escaped too.
    ReplaceText(text, "\r\n", "<BR>", false);
    // Six hex digits and the terminator need 7 bytes; the masks hold each channel to two digits.
    char colour[8];
    std::snprintf(colour, sizeof colour, "%02X%02X%02X", row.fore.r & 0xFF, row.fore.g & 0xFF, row.fore.b & 0xFF);
    page += "\r\n<tr><td valign=top width=30><b>" + std::to_string(r) + "</b><td><p style='color:#" + colour +
            " ;margin-top:2; margin-bottom:2; margin-left:" + std::to_string(10 + 10 * blanks) + "'>" + text;
  }
  page += "\r\n</table></HTML>";
  return page;
}

ToggleResult ToggleScriptBlock(std::vector<ScriptLine>& lines, int32_t count, int32_t current, bool moveToEndIf) {
  using script_lines_detail::HiddenOf;
  ToggleResult result;
  result.current = current;
  count = std::min<int32_t>(count, static_cast<int32_t>(lines.size()));
  if (current < 0 || current >= count) return result;
  // Unfolding takes precedence and clears the whole hidden run, so blocks folded inside it open as
  // well.
  if (current < count - 1 && HiddenOf(lines[static_cast<size_t>(current + 1)]) == 1) {
    for (int32_t j = current + 1; j < count; ++j) {
      ScriptLine& l = lines[static_cast<size_t>(j)];
      if (HiddenOf(l) == 0) break;
      ParSet(l.Props, "hidden", "0");
    }
    result.done = true;
    return result;
  }
  int32_t cur = current;
  if (moveToEndIf) {
    // The search starts at the current line, so a shown end-if stays current. Otherwise the first
    // shown one below is taken, even if it closes a nested block.
    for (int32_t j = cur; j < count; ++j) {
      const ScriptLine& l = lines[static_cast<size_t>(j)];
      if (l.Tip == kLineEndIf && HiddenOf(l) == 0) {
        cur = j;
        break;
      }
    }
  }
  result.current = cur;
  if (lines[static_cast<size_t>(cur)].Tip != kLineEndIf) return result;
  const std::vector<int16_t> depths = ScriptDepths(lines, count);
  const int16_t d = depths[static_cast<size_t>(cur)];
  int32_t k = -1;
  // Branches carry the body's raw depth, so the nearest earlier line at the end-if's depth is the
  // opener and not an else: depths 0, 1, 1, 1, 0 lead from index 4 to 0.
  for (int32_t j = cur - 1; j >= 0; --j) {
    if (depths[static_cast<size_t>(j)] == d) {
      k = j;
      break;
    }
  }
  result.done = true;
  if (k < 0) {
    result.messageId = 1785;
    result.messageSub = 4;
    return result;
  }
  // The opener stays shown to carry the summary, while the end-if is hidden with the body.
  for (int32_t j = k + 1; j <= cur; ++j) ParSet(lines[static_cast<size_t>(j)].Props, "hidden", "1");
  result.current = k;
  return result;
}

}  // namespace qen
