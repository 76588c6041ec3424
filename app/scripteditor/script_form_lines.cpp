// The script editor's line list and the commands that change it: adding, editing,
// deleting, cutting, copying, pasting, moving and folding lines, the structure check,
// the HTML export, the Debug menu and the user-function and variable commands.
#include <QApplication>
#include <QDateTime>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QTableWidget>
#include <QTime>
#include <QTreeWidget>
#include <QUrl>

#include <algorithm>
#include <cmath>

#include "app/commands/action_editor.h"
#include "app/commands/commands_hosts.h"
#include "app/commands/dialog_protocol.h"
#include "app/commands/dialog_state.h"
#include "app/commands/input_form.h"
#include "app/commands/options_wrappers.h"
#include "app/commands/user_functions.h"
#include "app/commands/value_dialogs.h"
#include "app/core/language_texts.h"
#include "app/core/messages.h"
#include "app/core/property_string.h"
#include "app/core/settings.h"
#include "app/core/text_helpers.h"
#include "app/engine/engine.h"
#include "app/engine/object_lists.h"
#include "app/engine/queries.h"
#include "app/core/conversions/number_text.h"
#include "app/scripteditor/script_editor_state.h"
#include "app/scripteditor/script_form.h"
#include "app/scripteditor/script_lines.h"
#include "app/scripteditor/select_act_form.h"
#include "app/scripts/action_runner.h"
#include "app/scripts/script_hosts.h"
#include "platform/codepage/codepage.h"
#include "platform/ui/form_controls.h"

namespace qen {

using platform::codepage::B;
using platform::codepage::Q;

namespace script_form_lines_detail {

QColor Colour(const LineRgb& c) { return QColor(c.r, c.g, c.b); }

// Maps a line's icon key to a one-character glyph. An empty key gives no glyph, and a key not
// named here falls back to the small right-pointing triangle, so a new key still shows something.
QString IconGlyph(const std::string& key) {
  if (key.empty()) return QString();
  if (key == "goto") return QStringLiteral("\u2192");
  if (key == "gotolab") return QStringLiteral("\u25CF");
  if (key == "cycle1") return QStringLiteral("\u21BB");
  if (key == "cycle2") return QStringLiteral("\u21BA");
  if (key == "delete") return QStringLiteral("\u25A0");
  return QStringLiteral("\u25B8");
}

// The number column is as wide as the widest number it can show, the breakpoint mark
// included, so that from line 100 or 1000 on a number is not cut short and its mark hidden.
// The width a cell of the list needs to show the text whole, margins included.
int CellWidth(const QTableWidget& list, const QString& text) {
  // The style option has its own font field, which initFrom does not fill, so the list's font is
  // set by hand. Without the HasDisplay flag the style would leave the text out of the size.
  QStyleOptionViewItem option;
  option.initFrom(&list);
  option.font = list.font();
  option.fontMetrics = QFontMetrics(option.font);
  option.features = QStyleOptionViewItem::HasDisplay;
  option.text = text;
  return list.style()->sizeFromContents(QStyle::CT_ItemViewItem, &option, QSize(), &list).width();
}

void FitNumberColumn(QTableWidget& list, int32_t lineCount) {
  // Rows are numbered from 0, so the widest number is taken to be lineCount - 1: a script of 101
  // lines is measured with 100 plus the breakpoint mark. The inner max keeps an empty list at 0
  // instead of -1.
  list.setColumnWidth(0, std::max(kNumberColumnPixels, CellWidth(list, Q(LineNumberText(std::max(lineCount - 1, 0), true)))));
}

// The number of user functions that can be indexed: the stored count, held between 0 and the
// table's real size. An index from 0 up to but not including Count() is therefore within
// UserFunctionTable, which the range checks below rely on.
int32_t Count() {
  const Engine& e = Eng();
  return std::clamp<int32_t>(e.userFunctionCount, 0, static_cast<int32_t>(e.UserFunctionTable.size()));
}

}  // namespace script_form_lines_detail

// Gives -1 when the list has no rows; a filled list without a current row counts as row 0. Adding
// and pasting insert at this value plus one, so in an empty script the new line lands at index 0.
int32_t ScriptForm::sLineNow() const {
  if (sLineList->rowCount() == 0) return -1;
  return std::max(sLineList->currentRow(), 0);
}

void ScriptForm::SelectScriptLine(int32_t i) {
  if (i < 0 || i >= sLineList->rowCount()) return;
  sLineList->setCurrentCell(i, 2);
  // Through the list's own scrolling, which scrolls up and down only.
  sLineList->scrollTo(sLineList->model()->index(i, 2));
}

void ScriptForm::DrawScriptLine(int32_t i) {
  if (i < 0 || i >= sLineList->rowCount()) return;
  // Only one row is rewritten, but the depths are worked out for the whole script, because
  // DescribeScriptLine takes the full depth list.
  const std::vector<int16_t> depths = ScriptDepths(EditedLines, EditedLineCount);
  ShowLineRow(i, DescribeScriptLine(EditedLines, EditedLineCount, i, depths));
  FitTextColumn();
}

void ScriptForm::ShowLineRow(int32_t i, const LineView& v) {
  using namespace script_form_lines_detail;
  // Returns the row's item for a column and creates it when there is none, as after clearContents
  // in RefreshLineList. The table owns an item once it is set, so nothing here has to delete it.
  auto cell = [this, i](int c) {
    QTableWidgetItem* item = sLineList->item(i, c);
    if (item == nullptr) {
      item = new QTableWidgetItem();
      sLineList->setItem(i, c, item);
    }
    return item;
  };
  QTableWidgetItem* number = cell(0);
  number->setText(Q(LineNumberText(i, v.breakpoint)));
  number->setBackground(QColor(255, 255, 200));
  QTableWidgetItem* icon = cell(1);
  icon->setText(IconGlyph(v.icon));
  // The icon key itself is kept beside the glyph, since several keys can share the fallback glyph
  // and could not be told apart from the cell text.
  icon->setData(Qt::UserRole, Q(v.icon));
  icon->setBackground(QColor(255, 255, 200));
  QTableWidgetItem* text = cell(2);
  // Script text breaks lines with CR LF while the cell gets a bare LF; HtmlPage turns it back when
  // it reads the cells.
  text->setText(Q(IndentedLineText(v)).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
  text->setBackground(Colour(v.back));
  text->setForeground(Colour(v.fore));
  QFont f = sLineList->font();
  f.setBold(false);
  f.setUnderline(v.folded);
  text->setFont(f);
  sLineList->setRowHidden(i, v.hidden);
  // Hidden rows do not widen the column. The width can only grow here; it starts again from 0 in
  // RefreshLineList, so shortening the widest line through DrawScriptLine leaves the column wide
  // until the next full refresh.
  if (!v.hidden) textColumnWidth_ = std::max(textColumnWidth_, CellWidth(*sLineList, text->text()));
}

void ScriptForm::FitTextColumn() {
  // What is left of the visible width after the number and icon columns. With a 600 pixel viewport
  // and columns of 28 and 22 the fill is 550; a widest line of 700 then wins and the list scrolls
  // sideways.
  const int fill = sLineList->viewport()->width() - sLineList->columnWidth(0) - sLineList->columnWidth(1);
  sLineList->setColumnWidth(2, std::max(fill, textColumnWidth_));
}

// Rebuilds all rows from EditedLines and selects row s. It must run after any change to the number
// or order of lines, because sLineNow and the selection are read from the list and are used as
// indexes into EditedLines.
void ScriptForm::RefreshLineList(int32_t s) {
  sLineList->setUpdatesEnabled(false);
  sLineList->clearContents();
  sLineList->setRowCount(EditedLineCount);
  // One pass of the depths for the whole list (a row by row depth would be quadratic).
  const std::vector<int16_t> depths = ScriptDepths(EditedLines, EditedLineCount);
  textColumnWidth_ = 0;
  for (int32_t i = 0; i < EditedLineCount; ++i) ShowLineRow(i, DescribeScriptLine(EditedLines, EditedLineCount, i, depths));
  // An s outside the list selects the last line. Deleting row 4 of 5 lines asks for row 4 again,
  // which is gone, so row 3 becomes current.
  if (EditedLineCount > 0) SelectScriptLine(s >= 0 && s < sLineList->rowCount() ? s : EditedLineCount - 1);
  const bool any = EditedLineCount >= 1;
  mnuEdit->setEnabled(any);
  DelLineButt->setEnabled(any);
  // Cut, copy and delete need a line to work on. Paste, index 2, is left out because it depends on
  // the clipboard and is set at the end of EditCommand.
  for (int k : {0, 1, 3}) mnuEdit2[static_cast<size_t>(k)]->setEnabled(any);
  // The number column is fitted before the text column, whose fill width is computed from what the
  // number column leaves.
  script_form_lines_detail::FitNumberColumn(*sLineList, EditedLineCount);
  FitTextColumn();
  sLineList->setUpdatesEnabled(true);
  EmptyScriptPic->setVisible(EditedLineCount == 0);
}

// Builds a line of the given type, asking for its content where the type has any, and inserts it
// below the current line. A cancelled dialog leaves the script untouched. With noRefresh the
// caller must call RefreshLineList and SetScriptVars itself; until then the current row does not
// move, so a second add would land above the first.
void ScriptForm::AddScriptLine(int16_t type, std::string option, bool noRefresh) {
  const int32_t cur = sLineNow();
  ScriptLine line;
  line.Tip = type;
  bool cancelled = false;
  DialogState& d = Dialogs();
  SelectActForm& chooser = SharedSelectActForm();
  switch (type) {
    case kLineAction:
      // An option such as "ufun12" carries a function id, not a table index, and makes the call to
      // function 12 directly, without opening the action chooser.
      if (option.rfind("ufun", 0) == 0) {
        line.Text = BuildActionString("ufunction", {std::to_string(NumberAfterPrefix(option))});
        break;
      }
      // The window's own filter replaces the plain "no_var" option when one is set; other options,
      // such as "only_var", are passed on as they are.
      if (option == "no_var" && !ChooserFilter.empty()) option = ChooserFilter;
      [[fallthrough]];
    case kLineLoop: {
      // A loop line goes through the same chooser as an action, but with the fixed filter "for",
      // and its varname property is stored empty.
      std::string filter = type == kLineLoop ? std::string("for") : option;
      // The chooser is shared and its variable box is read back after the dialog, so it is emptied
      // first; otherwise a name left from an earlier line could end up in this one.
      chooser.VarText->setText(QString());
      const std::string chosen = EditActionWithVarLists(std::string(), ScriptVarNames, 0, filter);
      cancelled = ActionEditCancel() == "1" || chosen.empty();
      line.Text = chosen;
      ParSet(line.Props, "varname", type == kLineLoop ? std::string() : LowerText(TrimBlanks(B(chooser.VarText->Text()))));
      break;
    }
    case kLineIf:
    case kLineElseIf: {
      RuleSet rules;
      InitRuleSet(rules, 0, -1);
      if (EditRuleSet(rules)) line.Text = RuleSetToText(rules);
      else cancelled = true;
      break;
    }
    case kLineQuestion:
      line.Text = EditTextFormula(txtGetBytes(1786, 2), 0, std::string(), txtGetBytes(1786, 1));
      cancelled = d.gInputCancel == "1";
      break;
    case kLineComment:
      line.Text = AskText(txtGetBytes(1786, 0), std::string(), false, std::string(), true);
      cancelled = d.gInputCancel == "1";
      break;
    case kLineGoto:
    case kLineLabel:
      line.Text = TrimBlanks(AskText(txtGetBytes(1789, 0), std::string(), false, std::string(), false));
      cancelled = line.Text.empty() || d.gInputCancel == "1";
      break;
    // The remaining types have no content to ask for and are inserted with empty text.
    default:
      break;
  }
  if (cancelled) return;
  const size_t at = static_cast<size_t>(cur + 1);
  // Brings the vector to exactly EditedLineCount entries before inserting, so that the count and
  // the vector's size still agree after both grow by one.
  EditedLines.resize(static_cast<size_t>(EditedLineCount));
  EditedLines.insert(EditedLines.begin() + static_cast<std::ptrdiff_t>(at), line);
  ++EditedLineCount;
  if (!noRefresh) {
    RefreshLineList(cur + 1);
    SetScriptVars();
  }
}

void ScriptForm::DeleteScriptLine(int32_t index, bool noRefresh) {
  if (index < 0 || index >= EditedLineCount) return;
  EditedLines.erase(EditedLines.begin() + index);
  --EditedLineCount;
  if (noRefresh) return;
  RefreshLineList(index);
  // A variable only the deleted line set leaves the tree with it.
  SetScriptVars();
}

// The selected rows in ascending order, each once. EditCommand deletes from the back of this list,
// which is correct only because it is sorted and free of duplicates.
std::vector<int32_t> ScriptForm::SelectedLineIndices() const {
  std::vector<int32_t> rows;
  for (const QModelIndex& i : sLineList->selectionModel()->selectedRows()) rows.push_back(i.row());
  std::sort(rows.begin(), rows.end());
  rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
  return rows;
}

// Runs the edit command and then, for any index, updates the paste item and the variable tree. The
// clipboard is cleared only once a selection is known to exist, so a cut or copy with nothing
// selected keeps the earlier contents.
void ScriptForm::EditCommand(int index) {
  std::vector<ScriptLine>& clip = LineClipboard();
  if (index == 0 || index == 1) {
    const std::vector<int32_t> rows = SelectedLineIndices();
    if (rows.empty()) {
      ShowMessageBox(txtGet(1788, 0), kMbWarning);
    } else {
      clip.clear();
      for (int32_t r : rows) clip.push_back(EditedLines[static_cast<size_t>(r)]);
      if (index == 0) {
        // Deletes from the highest row down, so the lower indexes stay valid. For rows 2, 5 and 7
        // it removes 7 and 5 without a refresh, then 2 with one, which leaves row 2 selected.
        for (size_t k = rows.size(); k-- > 0;) DeleteScriptLine(rows[k], k != 0);
      }
    }
  } else if (index == 2) {
    const int32_t cur = sLineNow();
    EditedLines.resize(static_cast<size_t>(EditedLineCount));
    // The whole clipboard goes in below the current line in its own order: with row 2 current and
    // three lines copied, they become rows 3 to 5 and row 3 is selected.
    EditedLines.insert(EditedLines.begin() + (cur + 1), clip.begin(), clip.end());
    EditedLineCount += static_cast<int32_t>(clip.size());
    RefreshLineList(cur + 1);
  } else if (index == 3) {
    const std::vector<int32_t> rows = SelectedLineIndices();
    // With one selected row or none, delete acts on the current line, so unlike cut and copy it
    // needs no selection and shows no warning.
    if (rows.size() <= 1) {
      DeleteScriptLine(sLineNow(), false);
    } else {
      for (size_t k = rows.size(); k-- > 0;) DeleteScriptLine(rows[k], k != 0);
    }
  }
  mnuEdit2[2]->setEnabled(!clip.empty());
  SetScriptVars();
}

void ScriptForm::EditCurrentLine() {
  const int32_t cur = sLineNow();
  if (cur < 0 || cur >= EditedLineCount) return;
  ScriptLine& line = EditedLines[static_cast<size_t>(cur)];
  DialogState& d = Dialogs();
  SelectActForm& chooser = SharedSelectActForm();
  switch (line.Tip) {
    case kLineAction: {
      std::string filter;
      // The line's variable name is put into the chooser before it opens and read back only if the
      // edit was not cancelled, so cancelling keeps both text and name.
      chooser.VarText->setText(Q(ParGet(line.Props, "varname")));
      const std::string edited = EditActionWithVarLists(line.Text, ScriptVarNames, 0, filter);
      if (ActionEditCancel() != "1") {
        line.Text = edited;
        ParSet(line.Props, "varname", LowerText(TrimBlanks(B(chooser.VarText->Text()))));
      }
      break;
    }
    case kLineIf:
    case kLineElseIf: {
      RuleSet rules;
      RuleSetFromText(rules, line.Text, false);
      if (EditRuleSet(rules)) line.Text = RuleSetToText(rules);
      break;
    }
    case kLineComment:
      line.Text = AskText(txtGetBytes(1786, 0), line.Text, false, std::string(), true);
      break;
    case kLineQuestion:
      line.Text = EditTextFormula(line.Text, 0, std::string(), txtGetBytes(1786, 1));
      break;
    case kLineGoto:
    case kLineLabel: {
      const std::string answer = TrimBlanks(AskText(txtGetBytes(1789, 0), line.Text, false, std::string(), false));
      // An empty name would leave a jump or label without a target, so it is treated like a cancel
      // and the old text stays.
      if (!answer.empty() && d.gInputCancel != "1") line.Text = answer;
      break;
    }
    case kLineLoop: {
      std::string filter = "for";
      chooser.VarText->setText(QString());
      const std::string edited = EditActionWithVarLists(line.Text, ScriptVarNames, 0, filter);
      if (ActionEditCancel() != "1") line.Text = edited;
      break;
    }
    default:
      ShowMessageBox(txtGet(1781, 3), kMbInformation);
      break;
  }
  DrawScriptLine(cur);
  SetScriptVars();
}

void ScriptForm::MoveLine(int index) {
  const int32_t cur = sLineNow();
  const int32_t target = index == 0 ? cur - 1 : cur + 1;
  // Catches the first line moved up, the last moved down and an empty script, where the current
  // row is -1.
  if (cur < 0 || target < 0 || target >= EditedLineCount) {
    QApplication::beep();
    return;
  }
  std::swap(EditedLines[static_cast<size_t>(cur)], EditedLines[static_cast<size_t>(target)]);
  RefreshLineList(target);
}

bool ScriptForm::ToggleBlock(bool moveToEndIf) {
  const ToggleResult r = ToggleScriptBlock(EditedLines, EditedLineCount, sLineNow(), moveToEndIf);
  // The list is rebuilt also when nothing was folded but the result names another current line, so
  // that the selection follows it.
  if (r.done || r.current != sLineNow()) {
    const int32_t keep = r.current;
    RefreshLineList(keep);
  }
  if (r.messageId != 0) ShowMessageBox(txtGet(r.messageId, r.messageSub), kMbInformation);
  return r.done;
}

void ScriptForm::LineListDoubleClick() {
  if (DebuggerMode) return;
  // A double click first tries to fold or unfold a block; only when ToggleBlock reports that
  // nothing was done does it open the line for editing.
  if (!ToggleBlock(false)) {
    PendingPopupCommand = "editline";
    ProcessPopupCommand();
  }
}

bool ScriptForm::CheckScript() {
  const std::optional<ScriptFault> fault = CheckScriptLines(EditedLines, EditedLineCount);
  if (!fault) return true;
  // The faulty line is selected before the message opens, so the user sees it while reading.
  SelectScriptLine(fault->line);
  ShowMessageBox(fault->message, kMbWarning);
  return false;
}

std::string ScriptForm::HtmlPage() const {
  std::vector<HtmlRow> rows;
  // The page is made from the cells, not from EditedLines, so it carries the indentation and
  // colours last drawn, and lines hidden by folding are included. A row without a text item
  // becomes an empty row.
  for (int r = 0; r < sLineList->rowCount(); ++r) {
    const QTableWidgetItem* item = sLineList->item(r, 2);
    HtmlRow row;
    if (item != nullptr) {
      row.text = B(item->text().replace(QStringLiteral("\n"), QStringLiteral("\r\n")));
      const QColor c = item->foreground().color();
      row.fore = LineRgb{c.red(), c.green(), c.blue()};
    }
    rows.push_back(row);
  }
  return BuildScriptHtml(rows);
}

QString ScriptForm::ExportHtml() {
  const QTime now = QTime::currentTime();
  // The file name holds the tenths of a second since midnight: 10:00:00.250 is 36000250 ms and
  // gives script360002.htm. An existing file of that name is overwritten. An empty result means
  // the file could not be opened for writing.
  const long tenths = static_cast<long>(now.msecsSinceStartOfDay() / 100);
  const QString path = QDir(GetTempFolder()).filePath(QStringLiteral("script%1.htm").arg(tenths));
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return QString();
  const std::string page = HtmlPage();
  file.write(page.data(), static_cast<qint64>(page.size()));
  file.close();
  if (CHosts().openDocument) CHosts().openDocument(path);
  else QDesktopServices::openUrl(QUrl::fromLocalFile(path));
  return path;
}

void ScriptForm::DebugMenuClick(int index) {
  if (index == 0 || index == 1) {
    // If ScriptClose refuses, nothing is saved or run. Otherwise the script is saved before the
    // action parameters are fetched below.
    if (!ScriptClose()) return;
    SaveScript();
    // Stepping asks for stops: with stopping switched off the interpreter would run the
    // script through and the command would seem to do nothing.
    if (index == 1) SetDebugMode(1);
    RunningFromEditor = true;
    ScriptRunState& s = ScriptRun();
    s.ScriptStepMode = index == 1;
    ActionParams params = CurrentActionRecord().Params;
    VarStore variables;
    bool debugStop = false;
    void* window = SHosts().mainWindow ? SHosts().mainWindow() : nullptr;
    DbRecord& record = Eng().RecordNow;
    ExecuteAction("script", params, record, window, variables, debugStop);
    // Both flags describe this run only and are reset before Init loads the designer view again.
    RunningFromEditor = false;
    s.ScriptStepMode = false;
    Init("script_designer", std::string(), 0, std::string());
  } else if (index == 3) {
    const int32_t cur = sLineNow();
    if (cur < 0) return;
    ScriptLine& line = EditedLines[static_cast<size_t>(cur)];
    if (line.Tip != kLineAction) {
      ShowMessageBox(txtGet(2392, 0), kMbInformation);
      return;
    }
    const int was = static_cast<int>(std::lround(ccTextToNumber(ParGet(line.Props, "break"))));
    // Flips the breakpoint: 0 becomes "1" and 1 becomes "0". The row is redrawn for its mark, and
    // debug mode is switched on whichever way the breakpoint went.
    ParSet(line.Props, "break", std::to_string(1 - was));
    DrawScriptLine(cur);
    SetDebugMode(1);
  } else if (index == 5) {
    SetDebugMode(1 - static_cast<int>(std::lround(ccTextToNumber(ParGet(Eng().HeadData.props, "script_debug_mode")))));
  }
}

void ScriptForm::ProcessAddChoice() {
  if (PendingAddChoice == 0) return;
  const int c = PendingAddChoice;
  // Cleared before the line is added, because adding can open a dialog, and a second call during
  // it must not add the line again.
  PendingAddChoice = 0;
  if (c < 100) {
    // Choices are stored one higher than the line type, as 0 means no choice: 1 gives type 0. The
    // second range starts at 100, where 100 to 104 give types 8 to 12; anything above is ignored.
    AddScriptLine(static_cast<int16_t>(c - 1), std::string());
  } else if (c - 100 >= 0 && c - 100 <= 4) {
    AddScriptLine(static_cast<int16_t>(8 + c - 100), std::string());
  }
}

void ScriptForm::ProcessPopupCommand() {
  if (PendingPopupCommand.empty()) return;
  const std::string command = PendingPopupCommand;
  PendingPopupCommand.clear();
  // The tag is split after four characters: "varg:total" gives kind "varg" and rest ":total",
  // "ufun3" gives "ufun" and "3", and "ufncs" gives "ufnc". For variables the rest still begins
  // with the colon, which is skipped below.
  const std::string kind = PopupTag.substr(0, 4);
  const std::string rest = PopupTag.size() > 4 ? PopupTag.substr(4) : std::string();
  auto expandGlobal = [this] {
    SetScriptVars();
    if (QTreeWidgetItem* g = FindNode(ScriptTree, QStringLiteral("glob"))) g->setExpanded(true);
  };
  if (command == "editline") {
    EditCurrentLine();
  } else if (command == "new") {
    if (kind == "ufnc") {
      CreateUserFunction();
    } else if (kind == "glob") {
      const std::string name = LowerText(TrimBlanks(AskText(txtGetBytes(2275, 0), std::string())));
      if (Dialogs().gInputCancel != "1" && AddGlobalVarName(name)) expandGlobal();
    } else if (kind == "locl") {
      AddScriptLine(kLineAction, "only_var");
    }
  } else if (command == "glob") {
    if (AddGlobalVarName(rest.substr(rest.empty() ? 0 : 1))) expandGlobal();
  } else if (command == "del" && kind == "varg") {
    std::string& names = Eng().HeadData.variables;
    const std::string name = rest.substr(rest.empty() ? 0 : 1);
    // Framing the list with line breaks lets the name match as a whole entry, ignoring case, even
    // at either end. Removing b from a, b, c replaces the framed b with one break, leaving a and
    // c; the outer breaks are then cut off.
    std::string framed = "\r\n" + names + "\r\n";
    const std::string lowered = LowerText(framed);
    const std::string needle = "\r\n" + LowerText(name) + "\r\n";
    size_t at;
    std::string low = lowered;
    while ((at = low.find(needle)) != std::string::npos) {
      framed.replace(at, needle.size(), "\r\n");
      // The lowered copy gets the same replacement, so that positions found in it still fit the
      // framed text on the next pass.
      low.replace(at, needle.size(), "\r\n");
    }
    names = framed.size() > 4 ? framed.substr(2, framed.size() - 4) : std::string();
    expandGlobal();
  } else if (command == "del" && kind == "ufun") {
    const int32_t index = static_cast<int32_t>(std::lround(ccTextToNumber(rest)));
    Engine& e = Eng();
    if (index < 0 || index >= script_form_lines_detail::Count()) return;
    // The function open in this window is not erased here; DeleteEditedFunction asks and then ends
    // the window with the result "del".
    if (e.UserFunctionTable[static_cast<size_t>(index)].id == EditedFunctionId) {
      DeleteEditedFunction();
      return;
    }
    const std::string question = FillPlaceholder(txtGetBytes(2206, 1), e.UserFunctionTable[static_cast<size_t>(index)].name);
    if (ShowMessageBox(question, kMbYesNoCancel | kMbQuestion) != kIdYes) return;
    // Erasing moves each later function down one index, so with function 2 gone the old 3 is now
    // 2. The tree keys hold such indexes, hence the lists must be refreshed straight after.
    e.UserFunctionTable.erase(e.UserFunctionTable.begin() + index);
    --e.userFunctionCount;
    RefreshFunctionLists();
    UpdateWindowCaption();
  } else if (command == "edit" && kind == "ufun") {
    const int32_t index = static_cast<int32_t>(std::lround(ccTextToNumber(rest)));
    if (index < 0 || index >= script_form_lines_detail::Count()) return;
    EditUserFunction(Eng().UserFunctionTable[static_cast<size_t>(index)].id);
    RefreshFunctionLists();
    UpdateWindowCaption();
  }
}

bool ScriptForm::PrepareTreePopup(QTreeWidget* tree) {
  // Edit, delete and new start visible but disabled, and the branches below enable what suits the
  // node. A local variable instead hides all three and shows only the make-global item, so the
  // result tests that one by visibility.
  for (QAction* a : {mnuPEdit, mnuPDel, mnuPNew}) {
    a->setEnabled(false);
    a->setVisible(true);
  }
  mnuPGlob->setVisible(false);
  QTreeWidgetItem* node = tree->currentItem();
  if (node == nullptr) return false;
  const QString key = node->data(0, Qt::UserRole).toString();
  if (tree == ScriptTree) {
    if (key == QLatin1String("glob") || key == QLatin1String("locl")) {
      mnuPNew->setEnabled(true);
      mnuPNew->setData(key);
    } else if (key.startsWith(QLatin1String("varg"))) {
      mnuPDel->setEnabled(true);
      mnuPDel->setData(QStringLiteral("varg:") + node->text(0));
    } else if (key.startsWith(QLatin1String("varl"))) {
      mnuPGlob->setVisible(true);
      for (QAction* a : {mnuPEdit, mnuPDel, mnuPNew}) a->setVisible(false);
      mnuPGlob->setData(QStringLiteral("varl:") + node->text(0));
    }
  } else if (tree == ScriptUFTree) {
    if (key == QLatin1String("ufncs")) {
      mnuPNew->setEnabled(true);
      mnuPNew->setData(QStringLiteral("ufncs"));
    } else if (key.startsWith(QLatin1String("ufun"))) {
      mnuPDel->setEnabled(true);
      mnuPEdit->setEnabled(true);
      mnuPDel->setData(key);
      mnuPEdit->setData(key);
    }
  }
  return mnuPEdit->isEnabled() || mnuPDel->isEnabled() || mnuPNew->isEnabled() || mnuPGlob->isVisible();
}

void ScriptForm::TreeDoubleClick(QTreeWidget* tree) {
  QTreeWidgetItem* node = tree->currentItem();
  if (node == nullptr || DebuggerMode) return;
  const QString key = node->data(0, Qt::UserRole).toString();
  if (tree == ScriptTree && key.startsWith(QLatin1String("var"))) {
    DialogState& d = Dialogs();
    // Offers the clicked variable's name as a preset input for the add, and takes the preset count
    // back to 0 afterwards so it does not linger for later dialogs.
    d.gPresetInputCount = 1;
    d.gPresetInputText = B(node->text(0));
    AddScriptLine(kLineAction, "only_var");
    d.gPresetInputCount = 0;
  } else if (tree == ScriptUFTree && key.startsWith(QLatin1String("ufun"))) {
    const int32_t index = key.mid(4).toInt();
    if (index < 0 || index >= script_form_lines_detail::Count()) return;
    // The tree key holds a table index while AddScriptLine expects an id after the same "ufun"
    // prefix, so the index is translated here.
    AddScriptLine(kLineAction, "ufun" + std::to_string(Eng().UserFunctionTable[static_cast<size_t>(index)].id));
    // The add selected the new call, so the edit command now opens exactly that line.
    PendingPopupCommand = "editline";
    ProcessPopupCommand();
  }
}

void ScriptForm::RefreshFunctionLists() {
  SetScriptTree();
  // The script designer lists every script of the database, a user function's among them.
  if (DesignerMode) SetBrowseList();
}

void ScriptForm::CreateUserFunction() {
  const std::string name =
      AskText(txtGetBytes(2202, 1), "My Function " + std::to_string(script_form_lines_detail::Count() + 1));
  if (Dialogs().gInputCancel == "1") return;
  AddUserFunction();
  Engine& e = Eng();
  // The count is read again after AddUserFunction, and the last entry of the table receives the
  // name. With three functions before, the suggested name was "My Function 4" and the index used
  // here is 3.
  const int32_t last = script_form_lines_detail::Count() - 1;
  if (last < 0) return;
  e.UserFunctionTable[static_cast<size_t>(last)].name = name;
  EditUserFunction(e.UserFunctionTable[static_cast<size_t>(last)].id);
  RefreshFunctionLists();
  if (QTreeWidgetItem* root = FindNode(ScriptUFTree, QStringLiteral("ufncs"))) root->setExpanded(true);
}

void ScriptForm::OpenUserFunction() {
  const int32_t id = PickUserFunction(0, std::string());
  if (id > 0) EditUserFunction(id);
  RefreshFunctionLists();
  UpdateWindowCaption();
}

void ScriptForm::InsertUserFunctionCall() {
  const int32_t id = PickUserFunction(0, std::string());
  if (id > 0) AddScriptLine(kLineAction, "ufun" + std::to_string(id));
}

void ScriptForm::DeleteEditedFunction() {
  const int32_t index = EditedFunctionIndex();
  if (index < 0) return;
  const std::string question = FillPlaceholder(txtGetBytes(2206, 1), Eng().UserFunctionTable[static_cast<size_t>(index)].name);
  if (ShowMessageBox(question, kMbYesNoCancel | kMbQuestion) != kIdYes) return;
  ClearVarNameLists(EditorVarNameLists());
  Hide(QStringLiteral("del"));
}

void ScriptForm::EditFunctionProps() {
  const int32_t index = EditedFunctionIndex();
  if (index < 0) return;
  // This call takes the table index, whereas EditUserFunction takes the id.
  EditUserFunctionParams(static_cast<int16_t>(index));
  UpdateWindowCaption();
  SetScriptTree();
}

}  // namespace qen
