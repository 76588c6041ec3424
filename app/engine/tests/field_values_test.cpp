// Formula values and field value texts: kinds, date, time and number texts, special
// fields, record links that show themselves, and the engine as the formula host.
#include <QDate>
#include <QLocale>

#include <clocale>

#include "app/core/language_texts.h"
#include "app/formula/compiler.h"
#include "app/core/conversions/number_text.h"
#include "app/formula/evaluator.h"
#include "app/formula/formula_host.h"
#include "app/engine/tests/database_samples.h"
#include "app/engine/tests/query_fixture.h"

namespace qen::test {
namespace {

// Checks how stored field texts turn into formula values, value kinds, display texts and number
// texts, using a small sample form and records made for each test. The fixture adds nothing of its
// own to QueryTest. Most tests store a record, then read it through FieldValueText, which picks
// the road by field, number mode and the unformatted flag, following links and evaluating formulas
// as it goes. Form elements, the read tracking state, the formula value cache, the display
// separator and the formula host are shared state, so a test that changes one affects the reads
// after it.
class FieldValuesTest : public QueryTest {};

TEST_F(FieldValuesTest, FormulaValuesKeepSourceAndCompiledForm) {
  // A plain text without the formula marker still compiles to something that evaluates, here to
  // its own number.
  CompiledFormula seven = neGetCompiledFormula("7");
  EXPECT_EQ(ccEvalForRecordNoContext(FormulaRecord{}, -1, seven), "7");

  CompiledFormula compiled;
  ASSERT_EQ(ccCompile("2*(3+4)", compiled).code, kCompileGood);
  // The value carries both source and compiled form in one text, so each must come back out
  // unchanged: the source for editing, the compiled form to give 14 without compiling again.
  const std::string value = neMakeFormulaValue("2*(3+4)", compiled);
  EXPECT_TRUE(neIsFormulaValue(value));
  EXPECT_EQ(neGetFormulaSource(value), "2*(3+4)");
  EXPECT_EQ(neGetCompiledFormula(value), compiled);
  EXPECT_EQ(ccEvalForRecordNoContext(FormulaRecord{}, -1, neGetCompiledFormula(value)), "14");

  // A formula value needs the leading \x08*math: marker and a later *opt:, with the source between
  // them. Any other text yields the number it starts with, so -3.25xyz gives -3.25, and 0 when it
  // starts with none.
  struct Case {
    std::string text;
    bool formula;
    std::string source;
  } cases[] = {
      {"12.5", false, "12.5"},
      {"abc", false, "0"},
      {"-3.25xyz", false, "-3.25"},
      {"*opt:12", false, "0"},                               // no marker: a plain value
      {std::string("\x08*math:1+1"), false, "0"},            // no "*opt:"
      {std::string("\x08*math:a*opt:"), true, "a"},
  };
  // Whatever the process writes numbers with, sources keep the point.
  SetDisplayDecimalSeparator(',');
  // The returned pointer belongs to the C library and a later setlocale may overwrite its text,
  // hence the copy into a string before the locale changes.
  const char* old = std::setlocale(LC_NUMERIC, nullptr);
  const std::string oldLocale = old ? old : "C";
  std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(neIsFormulaValue(c.text), c.formula);
    EXPECT_EQ(neGetFormulaSource(c.text), c.source);
  }
  // Both settings hold for the whole process; left as they are, later tests would read and write
  // numbers with a comma.
  std::setlocale(LC_NUMERIC, oldLocale.c_str());
  SetDisplayDecimalSeparator('.');
}

TEST_F(FieldValuesTest, DefaultFormQueryFillsTheSlot) {
  Engine& e = Eng();
  const int32_t nextId = e.HeadData.nextQueryId;
  const int16_t rules = e.ruleSetCount;
  // The new query takes the current nextQueryId and moves the counter on by one. Its rule set is
  // appended, so its index equals the rule set count from before the call.
  neAddFormQuery(e.HeadData, 3, kTestForm);
  const QueryDef& q = e.HeadData.queries[3];
  EXPECT_EQ(q.name, txtGetBytes(12, 3));
  EXPECT_TRUE(q.flag);
  EXPECT_EQ(q.id, nextId);
  EXPECT_EQ(e.HeadData.nextQueryId, nextId + 1);
  EXPECT_EQ(ParGet(q.props, "folder"), "3");
  EXPECT_EQ(ParGet(q.props, "show_by_id"), "10");
  EXPECT_EQ(ParGet(q.props, "sort_by_id"), "10");
  EXPECT_EQ(ParGet(q.props, "ts_name"), "For Query " + std::to_string(nextId));
  EXPECT_FALSE(ParGet(q.props, "actionss").empty());
  EXPECT_EQ(e.ruleSetCount, rules + 1);
  EXPECT_EQ(FindRuleSetIndex(q.ruleSetId), rules);
}

// The kind comes from the element's type and properties: a text element with ttype 6 has none,
// while a button with doing 5 counts as a number. A field id that is not on the form also gives
// kValueNone.
TEST_F(FieldValuesTest, KindsFollowElementsAndLinks) {
  AddElement(30, kElText, "Odd", {{"ttype", "6"}});
  AddElement(31, kElPicture, "Pic", {});
  AddElement(32, kElLabel, "Label", {});
  AddElement(33, kElButton, "Auto", {{"doing", "5"}});
  const UserForm& f = Eng().FormTable[1];
  const std::pair<int32_t, int16_t> kinds[] = {
      {kName, kValueText}, {kAmount, kValueNumber}, {kDay, kValueDate}, {kClock, kValueTime},
      {kCalc, kValueFormula}, {kLink, kValueRecordLink}, {kDone, kValueFlag}, {30, kValueNone},
      {31, kValueImage}, {32, kValueNone}, {33, kValueNumber}, {999, kValueNone},
  };
  for (const auto& [field, kind] : kinds) EXPECT_EQ(GetFieldValueKind(f, field, false), kind) << field;
  // With the last argument true, a link reports the kind of the field it shows in the linked
  // record instead of kValueRecordLink.
  EXPECT_EQ(GetFieldValueKind(f, kLink, true), kValueText);  // the linked record's name
  // A link whose shown field is itself a link is followed only once.
  EXPECT_EQ(GetFieldValueKind(f, kLinkCalc, true), kValueRecordLink);

  // Three grades of difference: 0 for the same kind, 1 for two differing text-like kinds, 2 when a
  // picture meets text.
  EXPECT_EQ(ValueKindsDiffer(kValueImage, kValueText), 2);
  EXPECT_EQ(ValueKindsDiffer(kValueText, kValueDate), 1);
  EXPECT_EQ(ValueKindsDiffer(kValueImage, kValueImage), 0);

  // Normalizing rewrites the text in place to the stored form: 3,50 becomes 3.5 and 1:30 becomes
  // 01:30:00. A false flag is stored as empty, not 0, and a label, having no value kind, keeps
  // nothing. Plain text keeps its spaces.
  struct Norm {
    int32_t field;
    std::string in, out;
  } norms[] = {
      {kDay, "1999-12-31", "1999-12-31"}, {kDay, "31.12.1999", "1999-12-31"}, {kClock, "1:30", "01:30:00"},
      {kAmount, "3,50", "3.5"},           {kDone, "True", "1"},               {kDone, "0", ""},
      {kLink, "424242", ""},              {kName, "  as is ", "  as is "},   {32, "x", ""},
  };
  for (const Norm& n : norms) {
    std::string v = n.in;
    NormalizeFieldValue(f, n.field, v);
    EXPECT_EQ(v, n.out) << n.field << " " << n.in;
  }
}

TEST_F(FieldValuesTest, StoredFieldsAreFoundByHalvingAndReadsAreTracked) {
  DbRecord empty;
  EXPECT_EQ(FindFieldIndex(empty, 5), -1);
  EXPECT_EQ(GetRecordField(empty, 5), "");
  DbRecord r = MakeRecord({{-10, "x"}, {kName, "a"}, {kAmount, "2"}, {kDay, "2020-01-01"}});
  // Halving relies on ascending field ids. Each stored id is probed, then one above the last and
  // one below the first, where the search runs off either end.
  for (size_t i = 0; i < r.fieldIds.size(); ++i) EXPECT_EQ(FindFieldIndex(r, r.fieldIds[i]), static_cast<int16_t>(i));
  EXPECT_EQ(FindFieldIndex(r, 11 - 1 + 100), -1);
  EXPECT_EQ(FindFieldIndex(r, -11), -1);

  FieldReadTrackingState& t = FieldReadTracking();
  // Reads are noted on behalf of field kCalc of this record. A read of the same record adds
  // &field:reader&, once however often it is repeated, and the reader's own field is left out. A
  // read of another record adds *record:reader*, naming the record rather than the field, hence
  // *77:14*.
  t = FieldReadTrackingState{true, r.id, kCalc, ""};
  GetRecordField(r, kName);
  GetRecordField(r, kName);
  GetRecordField(r, kCalc);
  DbRecord other;
  other.id = 77;
  GetRecordField(other, kName);
  t.on = false;
  EXPECT_EQ(t.dependencies, "&10:14&*77:14*");
}

// In number mode a date becomes its serial and a time its hours, so 01:30:00 gives 1.5. Magnitudes
// are capped at 1E+100 with the sign kept. Field -41 gives the filen count and -51 the number of
// ids listed in field -20, while -10 shows as empty although its raw text is stored.
TEST_F(FieldValuesTest, DisplayAndNumberTexts) {
  DbRecord r = MakeRecord({{kName, "Ann"}, {kAmount, "1E+101"}, {kDay, "1999-12-31"}, {kClock, "01:30:00"},
                           {kOther, "-2E+200"}, {-10, Props("filen", "2")}, {-20, "5 6 7"}});
  const std::string shortDate = QLocale::system().toString(QDate(1999, 12, 31), QLocale::ShortFormat).toStdString();
  struct Case {
    int32_t field;
    bool asNumber, unformatted;
    std::string expected;
  } cases[] = {
      {kDay, false, false, shortDate},
      {kDay, false, true, "1999-12-31"},
      {kDay, true, false, NumberTextPoint(ccDateSerial(1999, 12, 31))},
      {kClock, true, false, "1.5"},
      {kClock, false, false, "01:30:00"},
      {kAmount, true, false, "1E+100"},
      {kOther, true, false, "-1E+100"},
      {kName, false, false, "Ann"},
      {-7, false, false, std::to_string(r.id)},
      {-3, false, false, "1"},
      {-60, false, false, ""},
      {-10, false, false, ""},
      {-41, false, false, "2"},
      {-51, false, false, "3"},
      {-99, false, false, ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(FieldValueText(r, c.field, c.asNumber, c.unformatted, ""), c.expected) << c.field << " " << c.asNumber;
  EXPECT_EQ(GetRecordField(r, -10), Props("filen", "2"));

  // A text format gets the stored text itself.
  std::string seen;
  QHosts().applyTextFormat = [&](const std::string& text, const std::string& format) {
    seen = text;
    return "<" + format + ">";
  };
  // Set only now, so the table above ran without a format. The stub wraps the format in angle
  // brackets, which shows that its result is what the caller gets.
  ParSet(Element(kDay).props, "tformat", "dd/mm");
  EXPECT_EQ(FieldValueText(r, kDay, false, false, ""), "<dd/mm>");
  EXPECT_EQ(seen, "1999-12-31");
}

// A formula date read again within one batch of evaluations comes from the batch's cache;
// it is shown as the same date and takes the field's text format like a fresh one.
TEST_F(FieldValuesTest, ACachedFormulaDateTakesTheFieldsTextFormat) {
  DbRecord r = MakeRecord({{kName, "Ann"}});
  // The record stores nothing in kCalc, so the date can only come from this entry, which is found
  // by record and field id.
  FormulaValueCache.push_back({r.id, kCalc, ccDateSerial(1999, 12, 31), true});
  const std::string shortDate = FieldValueText(r, kCalc, false, false, "");
  EXPECT_EQ(shortDate, QLocale::system().toString(QDate(1999, 12, 31), QLocale::ShortFormat).toStdString());
  std::string seen;
  QHosts().applyTextFormat = [&](const std::string& text, const std::string& format) {
    seen = text;
    return "<" + format + ">";
  };
  ParSet(Element(kCalc).props, "tformat", "dd/mm");
  EXPECT_EQ(FieldValueText(r, kCalc, false, false, ""), "<dd/mm>");
  // Unlike a stored date field, which hands over its 1999-12-31 text, a formula date reaches the
  // formatter as the short local date.
  EXPECT_EQ(seen, shortDate);
  EXPECT_EQ(FieldValueText(r, kCalc, false, true, ""), shortDate);  // unformatted
  // The cache outlives the test; a leftover entry could answer for a later record with the same
  // id.
  FormulaValueCache.clear();
}

TEST_F(FieldValuesTest, NumberModeRecognisesDatesThatHoldTheirYear) {
  // The parser fills in the current year, so the serial to be ruled out at the end has to be built
  // from today's year.
  const int year = QDate::currentDate().year();
  DbRecord r = MakeRecord({{kName, "31.12.1999"}, {kOther, "12.5"}});
  EXPECT_EQ(FieldValueText(r, kName, true, false, ""), NumberTextPoint(ccDateSerial(1999, 12, 31)));
  EXPECT_EQ(FieldValueText(r, kOther, true, false, ""), "12.5");
  // Without a year the parser places the text in the current year, and it is no date.
  r.values[0] = "3/4";
  Save(r);
  const std::string t = FieldValueText(r, kName, true, false, "");
  EXPECT_NE(t, NumberTextPoint(ccDateSerial(year, 3, 4)));
}

TEST_F(FieldValuesTest, RecordLinksThatShowThemselvesAreCut) {
  // a shows b's link field, which shows a's link field again.
  DbRecord a = MakeRecord({{kName, "A"}});
  DbRecord b = MakeRecord({{kName, "B"}, {kLinkCalc, std::to_string(a.id)}});
  // Ids and values are parallel lists set by hand here, so the ids must be given in ascending
  // order.
  a.fieldIds = {kName, kLinkCalc};
  a.values = {"A", std::to_string(b.id)};
  Save(a);
  Eng().neRefreshCachedRecord(a.id);
  const std::string loop = txtGetBytes(1062, 2);
  EXPECT_EQ(FieldValueText(a, kLinkCalc, false, false, ""), "");  // b's kLink is empty
  // Now the walk goes from a's kLinkCalc to b's kLink, then to a's kName. It meets record a twice
  // but not the same field of it, so it ends with a text and is not cut.
  b.fieldIds = {kName, kLink, kLinkCalc};
  b.values = {"B", std::to_string(a.id), std::to_string(a.id)};
  Save(b);
  Eng().neRefreshCachedRecord(b.id);
  EXPECT_EQ(FieldValueText(a, kLinkCalc, false, false, ""), "A");  // b links to a's name

  // A record that links to itself through its own link-to-link field.
  DbRecord c = MakeRecord({{kName, "C"}});
  c.fieldIds = {kName, kLinkCalc};
  c.values = {"C", std::to_string(c.id)};
  Save(c);
  Eng().neRefreshCachedRecord(c.id);
  // The field now shows itself in the linked record, and c links to c, so following it would never
  // end by itself.
  ParSet(Element(kLinkCalc).props, "rel_recfield", std::to_string(kLinkCalc));
  EXPECT_EQ(FieldValueText(c, kLinkCalc, false, false, ""), loop);
  // Number mode has no loop text; its nesting still ends.
  EXPECT_EQ(FieldValueText(c, kLinkCalc, true, false, ""), "0");
}

TEST_F(FieldValuesTest, FormulaFieldsAreEvaluatedThroughTheEngineHost) {
  // FieldValueText needs this host to evaluate the stored formula, and the calls below then use
  // the same host directly.
  RegisterEngineFormulaHost();
  CompiledFormula compiled;
  ASSERT_EQ(ccCompile("6*7", compiled).code, kCompileGood);
  DbRecord r = MakeRecord({{kName, "Zed"}, {kCalc, neMakeFormulaValue("6*7", compiled)}});
  EXPECT_EQ(FieldValueText(r, kCalc, false, false, ""), "42");
  EXPECT_EQ(FieldValueText(r, kCalc, true, false, ""), "42");

  FormulaHost& host = GetFormulaHost();
  FormulaRecord fr = host.LoadRecord(r.id);
  EXPECT_EQ(fr.formId, kTestForm);
  EXPECT_EQ(host.FieldValueText(fr, kName, true), "Zed");
  EXPECT_EQ(host.FieldValueText(fr, -7, true), std::to_string(r.id));
  EXPECT_TRUE(host.IsRecord(r.id));
  EXPECT_FALSE(host.IsRecord(kTopFolderId));
  EXPECT_TRUE(host.IsFolder(kTopFolderId));
  EXPECT_EQ(host.ElementName(kTestForm, kAmount), "Amount");
  EXPECT_EQ(host.ElementProperty(kTestForm, kAmount, "ttype"), "5");
  // The host is set for the whole process, so it is taken out again before other tests run.
  SetFormulaHost(nullptr);
}

}  // namespace
}  // namespace qen::test
