// Lookups over forms and elements: ids, controls of a kind, parts, formulas, signatures.
#include "app/runforms/form_lookups.h"
#include "app/runforms/tests/form_fixture.h"

namespace qen::test {
namespace {

using namespace runforms;

// Checks the form lookups against one small form of four elements and two sheets, which SetUp
// writes over the form the base fixture made. The lookups take a zero-based form index, so index 0
// in the calls is the form held in FormTable[1]. Each test changes the engine's form in place and
// reads it back through the lookups.
class FormLookupsTest : public FormFixture {
 protected:
  // Text, label, text, text (ids 12, 13, 14, 15) on the database's form.
  void SetUp() override {
    FormFixture::SetUp();
    UserForm& form = Eng().FormTable[1];
    form.elements.clear();
    const std::pair<int32_t, int16_t> els[] = {{12, kElText}, {13, kElLabel}, {14, kElText}, {15, kElText}};
    const char* names[] = {"Name", "Note", "City", "Zip"};
    for (size_t i = 0; i < 4; ++i) {
      FormElement el;
      el.id = els[i].first;
      el.kind = els[i].second;
      el.name = names[i];
      form.elements.push_back(el);
    }
    // The count is held apart from the vector, so both have to change together, as they do again
    // where the elements are cleared.
    form.elementCount = 4;
    form.sheets.resize(2);
    form.sheets[0].id = 7;
    form.sheets[1].id = 9;
    form.sheetCount = 2;
  }
};

TEST_F(FormLookupsTest, ElementsControlsAndParts) {
  const UserForm& form = Eng().FormTable[1];
  EXPECT_EQ(frFindForm(formId_), 0);
  EXPECT_EQ(frFindForm(4711), -1);
  EXPECT_EQ(frFindEl(14, form), 2);
  EXPECT_EQ(frFindEl(99, form), -1);
  EXPECT_EQ(frGetEl(form, 99).kind, kElLabel);
  EXPECT_EQ(frGetEl(form, 99).id, 0);
  EXPECT_EQ(frGetElName(13, formId_), "Note");
  EXPECT_EQ(frGetElName(99, formId_), "???");
  EXPECT_EQ(frGetElName(13, 4711), "???");
  EXPECT_EQ(frCountElsOfKind(0, kElText), 3);
  // Controls are numbered per kind: the texts sit at elements 0, 2 and 3, so element 3 is text
  // control 2, and text control 1 is element 2.
  EXPECT_EQ(frGetCtlByEl(0, kElText, 3), 2);
  EXPECT_EQ(frGetElByCtl(0, kElText, 1), 2);
  EXPECT_EQ(frGetCtlByEl(0, kElText, 1), 0);  // element 1 is a label
  int16_t kind = 0, control = 0;
  frGetElKindPos(14, form, kind, control);
  EXPECT_EQ(kind, kElText);
  EXPECT_EQ(control, 1);
  frGetElKindPos(99, form, kind, control);
  EXPECT_EQ(kind, -1);
  EXPECT_EQ(control, -1);
  EXPECT_EQ(frFindFormPart(0, 9), 1);
  // An unknown sheet id gives 0, the same result as the first sheet, not -1.
  EXPECT_EQ(frFindFormPart(0, 8), 0);
  // Form indexes outside the forms find nothing.
  EXPECT_EQ(frCountElsOfKind(-1, kElText), 0);
  EXPECT_EQ(frCountElsOfKind(40, kElText), 0);
  EXPECT_EQ(frGetElByCtl(-5, kElText, 0), 0);
}

TEST_F(FormLookupsTest, FormulasSignaturesAndTextLines) {
  UserForm& form = Eng().FormTable[1];
  form.formulaCount = 0;
  form.formulaIds.clear();
  form.formulaTexts.clear();
  frSetElFormula(form, 14, "1+1");
  EXPECT_EQ(form.formulaCount, 1);
  frSetElFormula(form, 14, "2+2");
  EXPECT_EQ(form.formulaCount, 1);
  EXPECT_EQ(frGetElFormula(form, 14), "2+2");
  EXPECT_EQ(frGetElFormula(form, 12), "");

  // Each entry joins id, kind, name and position: 12, 2, Name, 0 gives "122Name0".
  EXPECT_EQ(frGetFormSignature(form), "*122Name0*131Note1*142City2*152Zip3");
  std::swap(form.elements[0], form.elements[1]);
  EXPECT_EQ(frGetFormSignature(form).substr(0, 10), "*131Note0*");
  form.elements.clear();
  form.elementCount = 0;
  EXPECT_EQ(frGetFormSignature(form), "");

  struct Case {
    std::string text;
    int line;
    std::string expected;
  };
  // Lines count from 0, and a line past the end reads as empty, just like a blank one.
  const Case cases[] = {{"ab\r\ncd", 0, "ab"}, {"ab\r\ncd", 1, "cd"}, {"ab\r\n", 1, ""},
                        {"ab\r\n", 2, ""},      {"abc", 0, "abc"},    {"", 0, ""},
                        {"a\r\n\r\nb", 1, ""},  {"a\r\n\r\nb", 2, "b"}};
  for (const Case& c : cases) EXPECT_EQ(frGetTextLine(c.text, c.line), c.expected) << c.line;
}

}  // namespace
}  // namespace qen::test
