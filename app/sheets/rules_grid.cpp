/*
 * Turns a rule set into grid rows, and button presses or double clicks into changes of that rule
 * set. Each row carries a hidden key made of a four-character kind and a rule index. An action
 * reads the key of the current row, changes the rule it names and rebuilds the rows, so keys and
 * row positions hold only until the next refill. Opening brackets, closing brackets and the AND/OR
 * flag are kept as properties of the rule they follow, which is why inserting, deleting and
 * pasting move them between neighbours. Copied rules pass through one static buffer that all
 * editors share.
 */
#include "app/sheets/rules_grid.h"

#include <QFontMetrics>
#include <QPushButton>

#include <algorithm>

#include "app/core/language_texts.h"
#include "app/core/messages.h"
#include "app/core/property_string.h"
#include "app/core/settings.h"
#include "app/core/text_helpers.h"
#include "app/core/text_lookup.h"
#include "app/engine/engine.h"
#include "app/engine/queries.h"
#include "app/sheets/sheet_dialog_support.h"
#include "app/sheets/sheet_grid.h"
#include "platform/ui/form_controls.h"
#include "platform/codepage/codepage.h"
#include "platform/dialogs/dialogs.h"
#include "platform/ui/record_grid.h"
#include "platform/ui/units.h"

namespace qen {

namespace rules_grid_detail {

// These numbers must match the order in which tsRulesFill adds the columns.
constexpr int kTextColumn = 0;
constexpr int kKeyColumn = 1;

int32_t Prop(const Rule& r, const char* key) { return ParGetNum(r.props, key); }
void SetProp(Rule& r, const char* key, int32_t value) { ParSet(r.props, key, std::to_string(value)); }

// A shorter or empty key comes back whole, so callers can compare the kind without first checking
// for a missing row.
std::string Kind(const std::string& key) { return key.substr(0, std::min<size_t>(4, key.size())); }

// Returns the position of the new row, which tsRulesFill needs to colour the row or to append a
// connector to its text.
int AddRow(ui::RecordGrid& grid, const std::string& text, const std::string& key) {
  const int p = grid.addRow(0);
  grid.setCell(p, kTextColumn, platform::codepage::Current().ToQString(text));
  grid.setCell(p, kKeyColumn, QString::fromStdString(key));
  grid.setRowFilled(p, true);
  return p;
}

// Makes sure there is one slot beyond ruleCount, then clamps n to the rules in use, so an index
// past the end yields the last rule. The resize can move the vector, so a reference taken earlier
// may no longer hold after the list has grown.
Rule& RuleAt(RuleSet& rs, int32_t n) {
  if (rs.rules.size() < static_cast<size_t>(rs.ruleCount) + 1) rs.rules.resize(static_cast<size_t>(rs.ruleCount) + 1);
  return rs.rules[static_cast<size_t>(std::clamp<int32_t>(n, 0, std::max<int32_t>(0, rs.ruleCount - 1)))];
}

}  // namespace rules_grid_detail

// The buffer is created at the first call and holds copies, so its rules do not depend on the rule
// set they came from.
std::vector<Rule>& RuleBuffer() {
  static std::vector<Rule> buffer;
  return buffer;
}

std::string tsRulesRowKey(const ui::RecordGrid& grid, int position) {
  return grid.cell(position, rules_grid_detail::kKeyColumn).toString().toStdString();
}

std::string tsRulesCurrentKey(const ui::RecordGrid& grid) {
  const int p = grid.currentRow();
  return p < 0 ? std::string() : tsRulesRowKey(grid, p);
}

// When no row has the key, the current row stays as it is.
void tsRulesSelectKey(ui::RecordGrid& grid, const std::string& key) {
  for (int p = 0; p < grid.rowCount(); ++p) {
    if (tsRulesRowKey(grid, p) == key) {
      grid.setCurrentRow(p);
      return;
    }
  }
}

// Walks the rules in order and writes up to four rows for each: the rule, its closing brackets, a
// separate connector and its opening brackets. A bracket row stands for all brackets of its kind
// on that rule, not for a single one.
void tsRulesFill(ui::RecordGrid& grid, RuleSet& rs) {
  using namespace rules_grid_detail;
  // Position and scroll state have to be read before the rows are removed; they are applied again
  // at the end.
  const int current = grid.currentRow();
  const int32_t currentIndex = current >= 0 ? grid.rowIndexAt(current) : 0;
  const int firstVisible = std::max(0, grid.firstVisibleRow());
  grid.setRedraw(false);
  grid.Tag.clear();
  grid.setFillCallback({});
  grid.removeAllRows();
  grid.removeAllColumns();
  grid.setHeadingRows(0);
  grid.addColumn("text");
  grid.setColumnHidden(grid.addColumn("key"), true);
  grid.setStretchLastColumn(true);
  grid.setGridLines(0, 0);
  const int sample = QFontMetrics(grid.font()).boundingRect(QStringLiteral("Aaqwjgdaert")).height();
  grid.setDefaultRowHeightTwips((sample + 4) * ui::kTwipsPerPixelY);

  // The list gets three slots but only the first counts as used; it becomes the comment rule that
  // carries the bracket status.
  if (rs.ruleCount <= 0 || rs.rules.empty()) {
    rs.rules.assign(3, Rule{});
    SetProp(rs.rules[0], "comment", 1);
    rs.rules[0].fieldId = 0;
    rs.ruleCount = 1;
  }
  const int count = std::min<int>(rs.ruleCount, static_cast<int>(rs.rules.size()));
  // The level is the number of brackets open at this point. If rule 0 has br_o 1 and rule 2 has
  // br_c 1, the "(" row is written at level 0, rules 1 and 2 at level 1, and the ")" row at level
  // 0 again.
  int level = 0;
  for (int i = 0; i < count; ++i) {
    const Rule& r = rs.rules[static_cast<size_t>(i)];
    const int32_t c = Prop(r, "br_c");
    const int32_t o = Prop(r, "br_o");
    int last;
    if (i == 0 && Prop(r, "comment") == 1) {
      bool ok = true;
      const std::string status = CheckRuleBrackets(rs, ok);
      last = AddRow(grid, status, "comm0");
      // The colour is packed from the low byte up: 200, 255, 200 when the brackets are in order,
      // 255, 200, 200 when they are not.
      grid.setRowBackColour(last, ok ? 200 + 256 * 255 + 65536 * 200 : 255 + 256 * 200 + 65536 * 200);
    } else {
      last = AddRow(grid, MakeIndentText(level, 0, "") + RuleToText(rs.formId, r), "rule" + std::to_string(i));
    }
    if (c > 0) {
      // The level drops before the row is written, so the closing bracket lines up with its
      // opening one. The lower limit of 0 keeps surplus closing brackets from giving a negative
      // indent.
      level = std::max(0, level - c);
      last = AddRow(grid, MakeIndentText(level, c, ")"), "br_c" + std::to_string(i));
    }
    // The flag isor links a rule to the one after it, so the last rule shows a connector only if
    // an opening bracket follows it.
    if (i != count - 1 || o > 0) {
      const std::string connector = txtGetBytes(2600, Prop(r, "isor") == 1 ? 1 : 0);
      // Between a closing and an opening bracket the connector gets a row of its own. Otherwise it
      // is appended to the row written last, the rule or its closing bracket; the first rule gets
      // no such text.
      if (c > 0 && o > 0) {
        AddRow(grid, MakeIndentText(level, 0, "") + connector, "isor" + std::to_string(i));
      } else if (i != 0) {
        const QString text = grid.cell(last, kTextColumn).toString();
        grid.setCell(last, kTextColumn, text + QLatin1Char(' ') + platform::codepage::Current().ToQString(connector));
      }
    }
    if (o > 0) {
      AddRow(grid, MakeIndentText(level, o, "("), "br_o" + std::to_string(i));
      level += o;
    }
  }
  if (grid.rowCount() > 0) {
    // Row 0 is the fallback for when the earlier row no longer exists. The top row is limited to
    // the last row because the list may have become shorter.
    grid.setCurrentRow(0);
    const int again = grid.positionOfRowIndex(currentIndex);
    if (again >= 0) grid.setCurrentRow(again);
    grid.setTopRow(std::min(firstVisible, grid.rowCount() - 1));
    // Reduces the selection to the current row, so a selection of several rows does not survive a
    // refill.
    grid.selectRange(grid.currentRow(), grid.currentRow());
  }
  grid.setRedraw(true);
  grid.refresh();
}

RulesEditor::RulesEditor(QWidget* parent) : QWidget(parent), grid_(new ui::RecordGrid(this)) {
  setObjectName(QStringLiteral("RulesEditor"));
  grid_->setObjectName(QStringLiteral("RulesGrid"));
  const QString captions[7] = {Caption(1244, 0), QString(), Caption(1244, 1), Caption(1244, 2),
                               Caption(1244, 3), QStringLiteral("("), QStringLiteral(")")};
  // Button 1 is created although it stays hidden, so that the array index, the object name and the
  // action number remain the same for each button.
  for (int i = 0; i < 7; ++i) {
    auto* b = new ui::CommandButton(captions[i], this);
    b->setObjectName(QStringLiteral("ruleButt(%1)").arg(i));
    // Without this, Qt could let the Enter key press one of these buttons when the editor sits in
    // a dialog.
    b->setAutoDefault(false);
    if (i == 1) b->hide();  // the add button's menu entry of the other hosts
    connect(b, &QPushButton::clicked, this, [this, i] { tsRulesAction(i); });
    ruleButt_[static_cast<size_t>(i)] = b;
  }
  const char* bufferTags[3] = {"cut", "copy", "paste"};
  const QString bufferCaptions[3] = {Caption(1245, 0), Caption(1245, 1), Caption(1245, 2)};
  for (int i = 0; i < 3; ++i) {
    auto* b = new ui::CommandButton(bufferCaptions[i], this);
    b->setObjectName(QStringLiteral("ruleBuffButt(%1)").arg(i));
    b->setProperty("Tag", QString::fromLatin1(bufferTags[i]));
    b->setAutoDefault(false);
    connect(b, &QPushButton::clicked, this, [this, b] { tsRulesBuffer(b->property("Tag").toString().toStdString()); });
    ruleBuffButt_[static_cast<size_t>(i)] = b;
  }
  connect(grid_, &QAbstractItemView::doubleClicked, this, [this] { tsRulesEditRow(); });
  // Connected only after the buttons exist, because the handler uses their pointers.
  connect(grid_, &ui::RecordGrid::rowChanged, this, [this](int) { tsRulesUpdateButtons(); });
  setRuleSet(nullptr);
}

void RulesEditor::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // Buttons in a row under the grid, the buffer buttons at the right; all narrower
  // together when the editor is narrow.
  const int h = ui::twipsToPixelsY(375);
  const int gap = ui::twipsToPixelsX(60);
  grid_->setGeometry(0, 0, width(), std::max(0, height() - h - gap));
  const int main[] = {0, 2, 3, 4, 5, 6};
  auto natural = [](int i) { return i >= 5 ? ui::twipsToPixelsX(375) : ui::twipsToPixelsX(900); };
  const int bufferWidth = ui::twipsToPixelsX(855);
  // In twips the full row needs 4 * 900 + 2 * 375 + 3 * 855 for the buttons and 10 * 60 for gaps,
  // 7515 together. In a narrower editor the button widths shrink by the same factor, down to 0.3;
  // the gaps keep their size.
  int needed = 3 * bufferWidth + 8 * gap + 2 * gap;
  for (int i : main) needed += natural(i);
  const double scale = needed > width() ? std::max(0.3, width() / static_cast<double>(needed)) : 1.0;
  int x = 0;
  for (int i : main) {
    const int w = static_cast<int>(natural(i) * scale);
    ruleButt_[static_cast<size_t>(i)]->setGeometry(x, height() - h, w, h);
    x += w + gap;
  }
  int right = width();
  for (int i = 2; i >= 0; --i) {
    const int w = static_cast<int>(bufferWidth * scale);
    right -= w;
    ruleBuffButt_[static_cast<size_t>(i)]->setGeometry(right, height() - h, w, h);
    right -= gap;
  }
}

// Only the pointer is kept, so the host must keep the rule set alive until it passes another one
// or nullptr.
void RulesEditor::setRuleSet(RuleSet* ruleSet) {
  ruleSet_ = ruleSet;
  // Without a rule set there is nothing to edit: the editor stays empty and inactive
  // while the rest of its dialog goes on working.
  setEnabled(ruleSet_ != nullptr);
  if (!ruleSet_) {
    grid_->removeAllRows();
    return;
  }
  refill();
  tsRulesUpdateBufferButton();
}

void RulesEditor::refill() {
  if (!ruleSet_) return;
  tsRulesFill(*grid_, *ruleSet_);
  tsRulesUpdateButtons();
}

void RulesEditor::tsRulesUpdateButtons() {
  const std::string key = tsRulesCurrentKey(*grid_);
  const std::string kind = rules_grid_detail::Kind(key);
  const int32_t n = NumberAfterPrefix(key);
  const std::string last = grid_->rowCount() > 0 ? tsRulesRowKey(*grid_, grid_->rowCount() - 1) : std::string();
  // The rule set is tested too, because this also runs as the handler for row changes, when there
  // may be none.
  const bool any = !key.empty() && ruleSet_;
  ruleButt_[2]->setEnabled(any && kind != "comm");
  ruleButt_[3]->setEnabled(any && kind != "comm" && kind != "isor");
  // AND/OR needs something after the current rule. It is off on the last row, and also on a rule
  // whose closing bracket is the last row: with "rule3" current and "br_c3" last there is nothing
  // left to connect.
  ruleButt_[4]->setEnabled(any && kind != "comm" && last != "br_c" + std::to_string(n) && last != key);
  // An opening bracket is allowed on the comment row as well, since that is how one is placed
  // before the first condition.
  ruleButt_[5]->setEnabled(any);
  // Three rules are the comment rule and two conditions.
  ruleButt_[6]->setEnabled(any && kind != "comm" && ruleSet_->ruleCount >= 3);
}

void RulesEditor::tsRulesUpdateBufferButton() { ruleBuffButt_[2]->setEnabled(!RuleBuffer().empty()); }

int RulesEditor::tsRulesAction(int action) {
  using namespace rules_grid_detail;
  if (!ruleSet_) return 0;
  RuleSet& rs = *ruleSet_;
  const std::string key = tsRulesCurrentKey(*grid_);
  const std::string kind = Kind(key);
  const int32_t n = NumberAfterPrefix(key);
  switch (action) {
    case 0: tsRulesAddRule(std::string()); break;
    case 2: tsRulesEditRow(); break;
    case 3: {
      if (key.empty()) break;
      bool removedLast = false;
      // On a bracket row, one press removes one bracket; the row disappears when the number
      // reaches 0.
      if (kind == "br_o") {
        SetProp(RuleAt(rs, n), "br_o", std::max(0, Prop(RuleAt(rs, n), "br_o") - 1));
      } else if (kind == "br_c") {
        SetProp(RuleAt(rs, n), "br_c", std::max(0, Prop(RuleAt(rs, n), "br_c") - 1));
      } else if (kind == "rule" && n > 0 && n < rs.ruleCount) {
        Rule& before = rs.rules[static_cast<size_t>(n) - 1];
        const Rule& gone = rs.rules[static_cast<size_t>(n)];
        // A preceding rule without brackets takes over those of the deleted rule and its
        // connector. In "( A and B )", deleting B moves the closing bracket to A. This has to
        // happen before DeleteRule, while both references are still valid.
        if (Prop(before, "br_o") + Prop(before, "br_c") == 0) {
          SetProp(before, "br_o", Prop(gone, "br_o"));
          SetProp(before, "br_c", Prop(gone, "br_c"));
          SetProp(before, "isor", Prop(gone, "isor"));
        }
        DeleteRule(rs, n);
        // Tested after the deletion: with 5 rules, deleting index 4 leaves a count of 4, equal to
        // n, so the last rule was removed and the cursor goes to the new last row.
        removedLast = n == rs.ruleCount && rs.ruleCount > 0;
      }
      refill();
      if (removedLast) {
        grid_->moveLast();
        grid_->setFocus();
      }
      break;
    }
    case 4:
      if (key.empty()) break;
      // A value other than 1 counts as AND, so the first switch gives 1 and the next one 0.
      SetProp(RuleAt(rs, n), "isor", 1 - (Prop(RuleAt(rs, n), "isor") == 1 ? 1 : 0));
      refill();
      break;
    case 5:
    case 6: {
      if (key.empty()) break;
      const char* which = action == 5 ? "br_o" : "br_c";
      // The bracket is placed after the rule: "(" pressed on rule 2 opens before rule 3.
      SetProp(RuleAt(rs, n), which, Prop(RuleAt(rs, n), which) + 1);
      refill();
      tsRulesSelectKey(*grid_, std::string(which) + std::to_string(n));
      grid_->setFocus();
      break;
    }
    default: break;
  }
  tsRulesUpdateButtons();
  return 0;
}

// Works on a copy and stores it only when the host's rule editor returns true, so a cancelled edit
// leaves the rule set unchanged. On bracket and connector rows it switches AND/OR instead.
void RulesEditor::tsRulesEditRow() {
  if (!ruleSet_) return;
  RuleSet& rs = *ruleSet_;
  const std::string key = tsRulesCurrentKey(*grid_);
  if (rules_grid_detail::Kind(key) != "rule") {
    tsRulesAction(4);
    return;
  }
  const int32_t n = NumberAfterPrefix(key);
  if (n <= 0 || n >= rs.ruleCount) return;
  Rule edited = rs.rules[static_cast<size_t>(n)];
  if (QHosts().editRule && QHosts().editRule(edited, Eng().FindFormIndex(rs.formId), true)) {
    rs.rules[static_cast<size_t>(n)] = edited;
    refill();
  }
}

void RulesEditor::tsRulesAddRule(const std::string& kind) {
  using namespace rules_grid_detail;
  if (!ruleSet_) return;
  RuleSet& rs = *ruleSet_;
  const std::string key = tsRulesCurrentKey(*grid_);
  // The new rule goes directly behind the rule that owns the current row.
  int32_t pos = key.empty() ? 1000 : NumberAfterPrefix(key);
  Rule added;
  added.op = 3;
  added.fieldId = 0;
  if (kind == "var") {
    const std::optional<QString> name = platform::dialogs::Prompt(ProgramTitle(), txtGet(2150, 1), QString());
    if (!name) return;
    added.fieldId = -102;
    added.secondText = platform::codepage::B(*name);
  } else if (kind == "formula") {
    // A new formula condition starts from an empty formula; it is always added (an
    // earlier cancel of the formula editor has nothing to say about it).
    added.fieldId = -101;
    added.secondText = Base64Encode(std::string());
  }
  // Checked before the rule editor opens, so that nobody fills in a condition for which there is
  // no room.
  if (rs.ruleCount >= kMaxRules) {
    ShowMessageBox(FillPlaceholder(txtGetBytes(1212, 4), static_cast<double>(kMaxRules)), kMbWarning);
    return;
  }
  if (!QHosts().editRule || !QHosts().editRule(added, Eng().FindFormIndex(rs.formId), false)) return;
  if (!InsertRule(rs, false, -1, pos, true)) return;
  rs.rules[static_cast<size_t>(pos) + 1] = added;
  // On a rule row the new rule belongs in front of the brackets that follow it, so it takes them
  // over: with B current in "( A and B )", adding C gives "( A and B and C )". On the ")" row the
  // brackets stay with B and C lands outside them.
  if (Kind(key) == "rule") {
    Rule& at = rs.rules[static_cast<size_t>(pos)];
    Rule& fresh = rs.rules[static_cast<size_t>(pos) + 1];
    SetProp(fresh, "br_o", Prop(at, "br_o"));
    SetProp(fresh, "br_c", Prop(at, "br_c"));
    SetProp(at, "br_o", 0);
    SetProp(at, "br_c", 0);
  }
  refill();
  tsRulesSelectKey(*grid_, "rule" + std::to_string(pos + 1));
  grid_->setFocus();
  tsRulesUpdateButtons();
}

void RulesEditor::tsRulesBuffer(const std::string& action) {
  using namespace rules_grid_detail;
  if (!ruleSet_) return;
  RuleSet& rs = *ruleSet_;
  if (action == "copy" || action == "cut") {
    // The old contents go first, so copying with no rule row selected empties the buffer.
    RuleBuffer().clear();
    for (int p = 0; p < grid_->rowCount(); ++p) {
      const std::string key = tsRulesRowKey(*grid_, p);
      // Bracket and connector rows in the selection are skipped; brackets travel only as
      // properties of the copied rules.
      if (Kind(key) != "rule" || !grid_->isRowSelected(p)) continue;
      const int32_t n = NumberAfterPrefix(key);
      if (n >= 0 && n < rs.ruleCount) RuleBuffer().push_back(rs.rules[static_cast<size_t>(n)]);
    }
    // The last copied rule gives up its brackets, because when pasting onto a rule row that place
    // receives the brackets of the target rule.
    if (!RuleBuffer().empty()) {
      SetProp(RuleBuffer().back(), "br_o", 0);
      SetProp(RuleBuffer().back(), "br_c", 0);
    }
    if (action == "cut") tsRulesAction(3);
  } else if (action == "paste") {
    const std::string key = tsRulesCurrentKey(*grid_);
    const bool onRule = Kind(key) == "rule";
    int32_t pos = key.empty() ? 1000 : NumberAfterPrefix(key);
    int32_t keptOpen = 0, keptClose = 0;
    // Noted before the loop advances pos, so the brackets can be returned to the rule they came
    // from.
    const int32_t owner = std::min<int32_t>(pos, rs.ruleCount - 1);
    // As when adding, a paste onto a rule row goes in front of its brackets: they are lifted off
    // here and set on the last pasted rule.
    if (onRule) {
      Rule& at = RuleAt(rs, pos);
      keptOpen = Prop(at, "br_o");
      keptClose = Prop(at, "br_c");
      SetProp(at, "br_o", 0);
      SetProp(at, "br_c", 0);
    }
    // Stays false if the loop never reaches the last buffered rule, which includes an empty
    // buffer; the lifted brackets then go back to their owner.
    bool placed = !onRule;
    const std::vector<Rule> buffer = RuleBuffer();
    for (size_t b = 0; b < buffer.size(); ++b) {
      if (!InsertRule(rs, false, -1, pos, true)) break;
      Rule copy = buffer[b];
      if (b + 1 == buffer.size() && onRule) {
        SetProp(copy, "br_o", keptOpen);
        SetProp(copy, "br_c", keptClose);
        placed = true;
      }
      rs.rules[static_cast<size_t>(pos) + 1] = copy;
      // Moves on to the rule just placed, so the next one follows it and the buffer order is kept.
      ++pos;
    }
    // A paste stopped by the rule limit gives the brackets back, so they stay balanced.
    if (!placed) {
      Rule& at = RuleAt(rs, owner);
      SetProp(at, "br_o", keptOpen);
      SetProp(at, "br_c", keptClose);
    }
    refill();
  }
  tsRulesUpdateBufferButton();
}

}  // namespace qen
