// The rule-set grid editor: a rule set shown row by row (the comment row with the bracket
// status, one row per rule, rows for closing brackets, connectors and opening brackets),
// with buttons that add, edit and delete rules, switch AND/OR and add brackets, and a
// program-wide rule buffer to copy, cut and paste rules between rule sets. Every change is
// made in the rule set given; the host stores it.
//
// Row keys: "comm0", "rule<i>", "br_c<i>", "isor<i>", "br_o<i>" (i = the rule's index).
#pragma once

#include <QWidget>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

class QPushButton;

namespace qen {

struct Rule;
struct RuleSet;
namespace ui {
class RecordGrid;
}

// The rule buffer shared by every rules editor until the program ends.
std::vector<Rule>& RuleBuffer();

// Rebuilds the rows from the rule set (an empty set gets its comment rule), keeping the
// current row and the first visible row.
void tsRulesFill(ui::RecordGrid& grid, RuleSet& ruleSet);
std::string tsRulesCurrentKey(const ui::RecordGrid& grid);
void tsRulesSelectKey(ui::RecordGrid& grid, const std::string& key);
std::string tsRulesRowKey(const ui::RecordGrid& grid, int position);

// The editor a host dialog places: RulesGrid, ruleButt(0..6) (0 add, 2 edit, 3 delete, 4
// AND/OR, 5 opening bracket, 6 closing bracket) and ruleBuffButt(0..2) (cut, copy, paste).
class RulesEditor : public QWidget {
  Q_OBJECT

 public:
  explicit RulesEditor(QWidget* parent = nullptr);

  // The rule set edited; nullptr leaves the editor empty and disabled.
  void setRuleSet(RuleSet* ruleSet);
  RuleSet* ruleSet() const { return ruleSet_; }

  int tsRulesAction(int action);
  // kind "var": a variable condition, "formula": a formula condition, else a field condition.
  void tsRulesAddRule(const std::string& kind);
  void tsRulesEditRow();
  void tsRulesBuffer(const std::string& action);
  void tsRulesUpdateButtons();
  void tsRulesUpdateBufferButton();

  ui::RecordGrid& grid() const { return *grid_; }
  QPushButton* ruleButt(int index) const { return ruleButt_[static_cast<size_t>(index)]; }
  QPushButton* ruleBuffButt(int index) const { return ruleBuffButt_[static_cast<size_t>(index)]; }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void refill();
  ui::RecordGrid* grid_;
  std::array<QPushButton*, 7> ruleButt_{};
  std::array<QPushButton*, 3> ruleBuffButt_{};
  RuleSet* ruleSet_ = nullptr;
};

}  // namespace qen
