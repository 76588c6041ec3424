// Importing one print template or one text-output template from a source database made by
// our own code: where the copy lands (new, replacing, unbound), which target objects its
// references name afterwards, and the questions on the way.
#include <gtest/gtest.h>

#include <QImage>

#include <functional>

#include "app/commands/input_form.h"
#include "app/core/property_string.h"
#include "app/core/text_lookup.h"
#include "app/engine/engine_utils.h"
#include "app/engine/picture_library.h"
#include "app/importexport/import_database.h"
#include "app/importexport/import_state.h"
#include "app/importexport/tests/import_fixture.h"
#include "app/importexport/textout_templates.h"
#include "app/layout/layout_tables.h"
#include "platform/dialogs/dialogs.h"
#include "platform/ui/form_controls.h"

namespace qen::test {
namespace {

using platform::dialogs::Answer;
using platform::dialogs::Kind;
using platform::dialogs::ScriptedAnswers;

// The answer to a two-option choice: the option's index, or -1 to close the dialog.
Answer Choose(int option) {
  return Answer::Modal(1, [option](QDialog& d) {
    if (option < 0) {
      d.close();
      return;
    }
    static_cast<InputForm&>(d).TValOpt[static_cast<size_t>(option)]->click();
  });
}

class TemplateImportTest : public ImportTest {
 protected:
  void SetUp() override {
    ImportTest::SetUp();
    InSource([&] { BuildSourceTemplates(); });
    BeginImport();
    // "Items" has its counterpart "Other" in the target (as after importing or matching
    // the form); "People" has none.
    TheImport().forms.Set(src.items, tgt.other);
  }

  // Runs the step with the source open as the database, then reopens the target.
  void InSource(const std::function<void()>& step) {
    SaveAndSwitchTo(source_);
    step();
    SaveAndSwitchTo(path_);
    Eng().NoDatabaseOpen = false;
  }

  void BuildSourceTemplates() {
    Engine& e = Eng();
    const std::string file = Path("red.png");
    QImage red(4, 4, QImage::Format_RGB32);
    red.fill(Qt::red);
    ASSERT_TRUE(red.save(QString::fromStdString(file)));
    ASSERT_TRUE(AddLibraryPicture(file, "k1", "Red"));

    // A print template of "Items": its records area shows the picture and two tables,
    // one of "Items" and one of "People".
    const int t = CreateTemplateForForm(src.items, std::string());
    LayoutTemplate& lt = e.LayoutTemplates[static_cast<size_t>(t)];
    lt.name = "Item list";
    ParSet(lt.props, "margin", "7");
    layoutId = lt.id;
    for (int k = 0; k < kAreaSlots; ++k) sourceAreas[static_cast<size_t>(k)] = lt.areaIds[static_cast<size_t>(k)];
    LayoutArea& records = e.LayoutAreas[static_cast<size_t>(*FindAreaIndex(lt.areaIds[0]))];
    records.height = 1234;
    for (int i = 0; i < 3; ++i) AddAreaElement(records, i);
    records.elementCount = 3;
    ParSet(records.elements[0].props, "pic", "Red");
    records.elements[0].kind = kLayoutImage;
    records.elements[1].kind = kLayoutData;
    ParSet(records.elements[1].props, "ts_form_id", std::to_string(src.items));
    records.elements[1].formula = "[Key]";
    ParSet(records.elements[2].props, "ts_form_id", std::to_string(src.people));
    LayoutArea& footer = e.LayoutAreas[static_cast<size_t>(*FindAreaIndex(lt.areaIds[kSlotPageFooter]))];
    footer.height = 99;
    // A template of "People", which has no counterpart.
    peopleLayoutId = e.LayoutTemplates[static_cast<size_t>(CreateTemplateForForm(src.people, "People list"))].id;

    // Text-output templates: one of "Items" whose id lies beyond anything the target's
    // "Other" has given, one of "People".
    UserForm& items = e.FormTable[static_cast<size_t>(e.FindFormIndex(src.items)) + 1];
    items.nextTextTemplateId = 5;
    AddFormTextTemplate(static_cast<int16_t>(e.FindFormIndex(src.items)), kTextOutText);
    FormTextTemplate& tt = items.textTemplates[static_cast<size_t>(items.textTemplateCount - 1)];
    tt.name = "Item letter";
    tt.areas[0] = "Dear [Key]";
    tt.areas[2] = "Bye";
    ParSet(tt.props, "ext", "csv");
    textId = tt.id;
    AddFormTextTemplate(static_cast<int16_t>(e.FindFormIndex(src.people)), kTextOutHtml);
    const UserForm& people = e.FormTable[static_cast<size_t>(e.FindFormIndex(src.people)) + 1];
    peopleTextId = people.textTemplates[static_cast<size_t>(people.textTemplateCount - 1)].id;
  }

  static const LayoutArea& Area(int32_t id) {
    const std::optional<int> at = FindAreaIndex(id);
    EXPECT_TRUE(at.has_value()) << "no area " << id;
    return Eng().LayoutAreas[static_cast<size_t>(at.value_or(0))];
  }
  static UserForm& TargetForm(int32_t id) { return Eng().FormTable[static_cast<size_t>(Eng().FindFormIndex(id)) + 1]; }

  // The copy of the source's "Item list" at the template index, bound to the form.
  void ExpectItemListCopy(int index, int32_t form) {
    const LayoutTemplate& t = Eng().LayoutTemplates[static_cast<size_t>(index)];
    EXPECT_EQ(t.name, "Item list");
    EXPECT_EQ(ParGet(t.props, "margin"), "7");
    EXPECT_EQ(ParGet(t.props, "formid"), std::to_string(form));
    for (int k = 0; k < kAreaSlots; ++k) EXPECT_EQ(Area(t.areaIds[static_cast<size_t>(k)]).formId, form) << k;
    const LayoutArea& records = Area(t.areaIds[0]);
    EXPECT_EQ(records.height, 1234);
    ASSERT_EQ(records.elementCount, 3);
    EXPECT_EQ(ParGet(records.elements[0].props, "pic"), "Red");
    EXPECT_EQ(records.elements[1].formula, "[Key]");
    EXPECT_EQ(ParGet(records.elements[1].props, "ts_form_id"), std::to_string(tgt.other));
    EXPECT_EQ(ParGet(records.elements[2].props, "ts_form_id"), "-1");  // "People" has no counterpart
    EXPECT_EQ(Area(t.areaIds[kSlotPageFooter]).height, 99);
  }

  int32_t layoutId = 0, peopleLayoutId = 0, textId = 0, peopleTextId = 0;
  std::array<int32_t, kAreaSlots> sourceAreas{};
};

TEST_F(TemplateImportTest, ALayoutTemplateArrivesBoundToTheTargetForm) {
  Engine& e = Eng();
  // The target already has a template of the same id, but its areas have other ids: the
  // copy is added without a question.
  AddArea();
  const int mine = CreateTemplateForForm(tgt.own, "Mine");
  ASSERT_EQ(e.LayoutTemplates[static_cast<size_t>(mine)].id, layoutId);
  ASSERT_NE(e.LayoutTemplates[static_cast<size_t>(mine)].areaIds[0], sourceAreas[0]);
  const int templatesBefore = TemplatesInUse(), areasBefore = AreasInUse();
  ASSERT_FALSE(e.PictureNameExists("Red"));

  ScriptedAnswers script;
  int32_t id = layoutId;
  bool unbound = false;
  ASSERT_TRUE(wkqImportLayoutTemplate(source_, id, unbound));
  EXPECT_TRUE(script.Log().empty());
  ASSERT_EQ(TemplatesInUse(), templatesBefore + 1);
  ASSERT_EQ(AreasInUse(), areasBefore + kAreaSlots);
  const int added = TemplatesInUse() - 1;
  EXPECT_EQ(e.LayoutTemplates[static_cast<size_t>(added)].id, id);
  EXPECT_NE(id, layoutId);
  ExpectItemListCopy(added, tgt.other);
  // Its areas are the six new ones of the target, in order, and its picture came along.
  for (int k = 0; k < kAreaSlots; ++k)
    EXPECT_EQ(e.LayoutTemplates[static_cast<size_t>(added)].areaIds[static_cast<size_t>(k)],
              e.LayoutAreas[static_cast<size_t>(areasBefore + k)].id);
  EXPECT_TRUE(e.PictureNameExists("Red"));
  // The target's own template is untouched.
  EXPECT_EQ(e.LayoutTemplates[static_cast<size_t>(mine)].name, "Mine");
  EXPECT_EQ(ParGet(e.LayoutTemplates[static_cast<size_t>(mine)].props, "formid"), std::to_string(tgt.own));
}

TEST_F(TemplateImportTest, ALayoutTemplateWithTheSameAreasAsksWhetherToReplace) {
  // Answer 1 replaces in place; answer 0 and cancelling both add a new copy.
  for (const int answer : {1, 0, -1}) {
    SCOPED_TRACE(answer);
    TearDown();
    SetUp();
    Engine& e = Eng();
    const int mine = CreateTemplateForForm(tgt.own, "Mine");
    for (int k = 0; k < kAreaSlots; ++k)
      ASSERT_EQ(e.LayoutTemplates[static_cast<size_t>(mine)].areaIds[static_cast<size_t>(k)], sourceAreas[static_cast<size_t>(k)]);
    const int templatesBefore = TemplatesInUse(), areasBefore = AreasInUse();
    ScriptedAnswers script;
    script.Add(Choose(answer));
    int32_t id = layoutId;
    bool unbound = false;
    ASSERT_TRUE(wkqImportLayoutTemplate(source_, id, unbound));
    EXPECT_EQ(script.Remaining(), 0);
    ASSERT_EQ(script.Log().size(), 1u);
    EXPECT_EQ(script.Log()[0].kind, Kind::Modal);
    if (answer == 1) {
      EXPECT_EQ(id, layoutId);
      EXPECT_EQ(TemplatesInUse(), templatesBefore);
      EXPECT_EQ(AreasInUse(), areasBefore);
      ExpectItemListCopy(mine, tgt.other);
    } else {
      EXPECT_NE(id, layoutId);
      ASSERT_EQ(TemplatesInUse(), templatesBefore + 1);
      EXPECT_EQ(AreasInUse(), areasBefore + kAreaSlots);
      ExpectItemListCopy(TemplatesInUse() - 1, tgt.other);
      EXPECT_EQ(e.LayoutTemplates[static_cast<size_t>(mine)].name, "Mine");
    }
  }
}

TEST_F(TemplateImportTest, UnboundRefusedAndMissing) {
  Engine& e = Eng();
  const int templatesBefore = TemplatesInUse(), areasBefore = AreasInUse();
  {
    // Unbound: form 0 everywhere until the caller sets it; the form map is not asked,
    // so even the template of "People" comes.
    ScriptedAnswers script;
    int32_t id = peopleLayoutId;
    bool unbound = true;
    ASSERT_TRUE(wkqImportLayoutTemplate(source_, id, unbound));
    EXPECT_TRUE(script.Log().empty());
    const LayoutTemplate& t = e.LayoutTemplates[static_cast<size_t>(FindTemplateIndex(id))];
    EXPECT_EQ(t.name, "People list");
    EXPECT_EQ(ParGet(t.props, "formid"), "0");
    for (int k = 0; k < kAreaSlots; ++k) EXPECT_EQ(Area(t.areaIds[static_cast<size_t>(k)]).formId, 0);
  }
  {
    // Bound, the template of a form without counterpart is refused with a message.
    ScriptedAnswers script;
    int32_t id = peopleLayoutId;
    bool unbound = false;
    EXPECT_FALSE(wkqImportLayoutTemplate(source_, id, unbound));
    ASSERT_EQ(script.Log().size(), 1u);
    EXPECT_EQ(script.Log()[0].text.toStdString(), txtGetBytes(1830, 0));
  }
  {
    // A template id the source does not have, and a source that does not exist.
    ScriptedAnswers script;
    int32_t id = 4242;
    bool unbound = false;
    EXPECT_FALSE(wkqImportLayoutTemplate(source_, id, unbound));
    id = layoutId;
    EXPECT_FALSE(wkqImportLayoutTemplate(Path("missing.qen"), id, unbound));
  }
  EXPECT_EQ(TemplatesInUse(), templatesBefore + 1);
  EXPECT_EQ(AreasInUse(), areasBefore + kAreaSlots);
  EXPECT_EQ(e.HeadData.filePath, path_);
}

TEST_F(TemplateImportTest, ATextTemplateKeepsItsIdInAFormWithoutIt) {
  Engine& e = Eng();
  const int16_t before = TargetForm(tgt.other).textTemplateCount;
  ScriptedAnswers script;
  EXPECT_TRUE(wkqImportFormTextTemplate(source_, neMakeFormItemRef(src.items, textId)));
  EXPECT_TRUE(script.Log().empty());
  const UserForm& other = TargetForm(tgt.other);
  ASSERT_EQ(other.textTemplateCount, before + 1);
  const FormTextTemplate& t = other.textTemplates[static_cast<size_t>(other.textTemplateCount - 1)];
  EXPECT_EQ(t.id, textId);
  EXPECT_EQ(t.name, "Item letter");
  EXPECT_EQ(TemplateKind(t), kTextOutText);
  EXPECT_EQ(t.areas[0], "Dear [Key]");
  EXPECT_EQ(t.areas[2], "Bye");
  EXPECT_EQ(ParGet(t.props, "ext"), "csv");
  EXPECT_EQ(other.nextTextTemplateId, textId + 1);
  EXPECT_TRUE(e.neIsValidTemplateRef(neMakeFormItemRef(tgt.other, textId)));
}

TEST_F(TemplateImportTest, ATextTemplateWhoseIdIsTakenAsksAddOrReplace) {
  struct Case {
    int answer;
    int added;          // templates more than before
    bool replaced;      // the target's template now holds the copy
  };
  const Case cases[] = {{0, 1, false}, {1, 0, true}, {-1, 0, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer);
    TearDown();
    SetUp();
    // The target's "Other" already has a template of the copy's id.
    const int16_t at = static_cast<int16_t>(Eng().FindFormIndex(tgt.other));
    TargetForm(tgt.other).nextTextTemplateId = textId;
    AddFormTextTemplate(at, kTextOutHtml);
    UserForm& other = TargetForm(tgt.other);
    other.textTemplates[static_cast<size_t>(other.textTemplateCount - 1)].name = "Own letter";
    const int16_t before = other.textTemplateCount;
    const int32_t counter = other.nextTextTemplateId;
    ScriptedAnswers script;
    script.Add(Choose(c.answer));
    const bool result = wkqImportFormTextTemplate(source_, neMakeFormItemRef(src.items, textId));
    EXPECT_EQ(result, c.answer >= 0);
    ASSERT_EQ(script.Log().size(), 1u);
    const UserForm& after = TargetForm(tgt.other);  // the tables were read again
    ASSERT_EQ(after.textTemplateCount, before + c.added);
    const FormTextTemplate& own = after.textTemplates[static_cast<size_t>(before - 1)];
    EXPECT_EQ(own.id, textId);
    EXPECT_EQ(own.name, c.replaced ? "Item letter" : "Own letter");
    EXPECT_EQ(own.areas[0], c.replaced ? "Dear [Key]" : "");
    if (c.added) {
      // The copy got the next free id, and the ids stay unique.
      const FormTextTemplate& copy = after.textTemplates[static_cast<size_t>(before)];
      EXPECT_EQ(copy.name, "Item letter");
      EXPECT_EQ(copy.areas[0], "Dear [Key]");
      EXPECT_EQ(copy.id, counter);
      EXPECT_EQ(after.nextTextTemplateId, counter + 1);
    }
  }
}

TEST_F(TemplateImportTest, ATextTemplateOfAFormWithoutCounterpartIsRefused) {
  const int16_t beforeOwn = TargetForm(tgt.own).textTemplateCount, beforeOther = TargetForm(tgt.other).textTemplateCount;
  ScriptedAnswers script;
  EXPECT_FALSE(wkqImportFormTextTemplate(source_, neMakeFormItemRef(src.people, peopleTextId)));
  ASSERT_EQ(script.Log().size(), 1u);
  EXPECT_EQ(script.Log()[0].text.toStdString(), txtGetBytes(1835, 0));
  // A reference naming no source template changes nothing either.
  EXPECT_FALSE(wkqImportFormTextTemplate(source_, neMakeFormItemRef(src.items, 99)));
  EXPECT_EQ(TargetForm(tgt.own).textTemplateCount, beforeOwn);
  EXPECT_EQ(TargetForm(tgt.other).textTemplateCount, beforeOther);
}

}  // namespace
}  // namespace qen::test
