// A small database for the field-value, rule-set, condition and query tests: one form of
// every value kind and records in the top folder.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "app/core/property_string.h"
#include "app/engine/queries.h"
#include "app/engine/tests/engine_fixture.h"

namespace qen::test {

// Field ids of the test form.
enum TestField : int32_t {
  kName = 10,      // text
  kAmount = 11,    // number
  kDay = 12,       // date
  kClock = 13,     // time
  kCalc = 14,      // formula
  kLink = 15,      // record link showing kName of the linked record
  kDone = 16,      // check box
  kOther = 17,     // text
  kLinkCalc = 18,  // record link showing kLink of the linked record
};
constexpr int32_t kTestForm = 1;

class QueryTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    Engine& e = Eng();
    ASSERT_TRUE(e.neCreateNewDatabase());
    e.RootNow = RootRecord{};
    e.RootNow.id = -1;
    e.RecordNow = DbRecord{};
    e.RecordNow.id = -1;
    e.CurrentUserIndex = -1;
    QHosts() = QueryHosts{};
    QueryResultLimit() = kMaxQueryResults;
    ClearRuleSets();
    UserForm& f = e.FormTable[1];
    f.id = kTestForm;
    f.name = "Items";
    f.mainFieldId = kName;
    f.elements.clear();
    AddElement(kName, kElText, "Name", {{"ttype", "0"}});
    AddElement(kAmount, kElText, "Amount", {{"ttype", "5"}});
    AddElement(kDay, kElText, "Day", {{"ttype", "3"}});
    AddElement(kClock, kElText, "Clock", {{"ttype", "4"}});
    AddElement(kCalc, kElText, "Calc", {{"ttype", "2"}});
    AddElement(kLink, kElButton, "Link", {{"doing", "3"}, {"rel_rectype", "1"}, {"rel_recfield", "10"}});
    AddElement(kDone, kElCheck, "Done", {});
    AddElement(kOther, kElText, "Other", {{"ttype", "0"}});
    AddElement(kLinkCalc, kElButton, "LinkLink", {{"doing", "3"}, {"rel_rectype", "1"}, {"rel_recfield", "15"}});
    e.HeadData.formCount = 1;
  }

  void TearDown() override {
    QHosts() = QueryHosts{};
    QueryResultLimit() = kMaxQueryResults;
    EngineTest::TearDown();
  }

  static void AddElement(int32_t id, int16_t kind, const std::string& name,
                         const std::vector<std::pair<std::string, std::string>>& props) {
    AddFormElement(id, kind, name, props);
  }
  static FormElement& Element(int32_t id) {
    for (FormElement& el : Eng().FormTable[1].elements)
      if (el.id == id) return el;
    throw std::runtime_error("no element");
  }

  // A record of the test form in the given folder (not yet listed there: see List).
  static DbRecord MakeRecord(std::vector<std::pair<int32_t, std::string>> fields, int32_t form = kTestForm) {
    std::sort(fields.begin(), fields.end());
    DbRecord r;
    r.formId = form;
    r.folderId = kTopFolderId;
    for (auto& [id, v] : fields) {
      r.fieldIds.push_back(id);
      r.values.push_back(v);
    }
    int32_t id = 0;
    Eng().neCreateElement(id, kRecordTypeWord);
    r.id = id;
    EXPECT_TRUE(Eng().neWriteRecord(r));
    return r;
  }
  // Rewrites a record after changing its values.
  static void Save(DbRecord& r) { EXPECT_TRUE(Eng().neWriteRecord(r)); }

  // Lists the records in the folder (in this order) and writes the folder.
  static void List(int32_t folderId, const std::vector<int32_t>& ids) {
    Engine& e = Eng();
    RootRecord folder;
    ASSERT_TRUE(e.neReadRoot(folderId, folder));
    folder.recordIds = ids;
    ASSERT_TRUE(e.neWriteRoot(folderId, folder));
    e.RootCache.clear();
    e.RootCacheIndex.Clear();
    e.RootNow = RootRecord{};
    e.RootNow.id = -1;
  }

  // A rule set in the table holding the given rules after the header.
  static int32_t MakeRuleSet(const std::vector<Rule>& rules, const std::string& headerProps = "") {
    const int32_t id = AddRuleSet(kTestForm);
    RuleSet& rs = Eng().RuleSets[static_cast<size_t>(FindRuleSetIndex(id))];
    Rule header;
    header.props = headerProps;
    rs.rules = {header};
    rs.rules.insert(rs.rules.end(), rules.begin(), rules.end());
    rs.ruleCount = static_cast<int16_t>(rs.rules.size());
    return id;
  }
  static RuleSet& RuleSetOf(int32_t id) { return Eng().RuleSets[static_cast<size_t>(FindRuleSetIndex(id))]; }

  static Rule MakeRule(int32_t field, int16_t op, const std::string& operand, const std::string& props = "") {
    Rule r;
    r.fieldId = field;
    r.op = op;
    r.operand = operand;
    r.props = props;
    return r;
  }
};

}  // namespace qen::test
