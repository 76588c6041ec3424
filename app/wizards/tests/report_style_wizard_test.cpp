// The report-style pages: a new print template in a style of the template database the
// build makes, from the printer dialog's new-template joint, and an empty one; checked in
// the templates and areas read back from the stored head.
#include <QListWidget>
#include <QTest>

#include <set>

#include "app/core/property_string.h"
#include "app/core/settings.h"
#include "app/layout/layout_tables.h"
#include "app/layout/print_job.h"
#include "app/wizards/tests/wizards_fixture.h"
#include "platform/ui/form_controls.h"
#include "platform/ui/tests/ui_test_support.h"

namespace qen::test {
namespace {

using platform::dialogs::Answer;

TEST(ReportColumnTest, ColumnsShareThePageAndRoundHalvesToEven) {
  struct Case {
    int32_t width;
    int count, n;
    int32_t x, w;
  };
  for (const Case& c : {Case{10000, 3, 0, 0, 3320}, Case{10000, 3, 1, 3420, 3220}, Case{10000, 3, 2, 6740, 3220},
                        Case{10040, 1, 0, 0, 10000}, Case{10045, 2, 0, 0, 5002}, Case{10047, 2, 0, 0, 5004},
                        Case{10045, 2, 1, 5102, 4902}}) {
    const ReportColumn got = ReportColumnAt(c.width, c.count, c.n);
    EXPECT_EQ(got.x, c.x) << c.width << "/" << c.count << "/" << c.n;
    EXPECT_EQ(got.width, c.w) << c.width << "/" << c.count << "/" << c.n;
  }
}

class ReportStyleWizardTest : public WizardsTest {
 protected:
  void SetUp() override {
    WizardsTest::SetUp();
    if (HasFatalFailure()) return;
    StartWithSample();
    templates_ = GetUserDataFolder() + "templates.qen";
    QFile::remove(templates_);
    ASSERT_TRUE(QFile::copy(QCoreApplication::applicationDirPath() + "/Quenmain/templates.qen", templates_))
        << "the build makes the template database (target qen_sample_databases)";
    QFile(templates_).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    Engine& e = Eng();
    for (int i = 1; i <= e.HeadData.formCount; ++i)
      if (e.FormTable[static_cast<size_t>(i)].name == "Guest") guest_ = e.FormTable[static_cast<size_t>(i)];
    ASSERT_GT(guest_.id, 0);
  }
  void TearDown() override {
    QFile::remove(templates_);
    WizardsTest::TearDown();
  }
  static const LayoutTemplate* Named(const std::string& name) {
    Engine& e = Eng();
    for (int t = 0; t < TemplatesInUse(); ++t)
      if (e.LayoutTemplates[static_cast<size_t>(t)].name == name) return &e.LayoutTemplates[static_cast<size_t>(t)];
    return nullptr;
  }
  static void Select(QListWidget* list, const QString& text) {
    const QList<QListWidgetItem*> found = list->findItems(text, Qt::MatchExactly);
    ASSERT_EQ(found.size(), 1) << text.toStdString();
    found.front()->setSelected(true);
  }
  // Every template and area as stored, for comparing before and after.
  static std::string Dump() {
    Engine& e = Eng();
    std::string out;
    for (int t = 0; t < TemplatesInUse(); ++t) {
      const LayoutTemplate& lt = e.LayoutTemplates[static_cast<size_t>(t)];
      out += std::to_string(lt.id) + lt.name + lt.props + "\n";
      for (int32_t id : lt.areaIds) {
        const std::optional<int> a = FindAreaIndex(id);
        if (!a) continue;
        const LayoutArea& area = e.LayoutAreas[static_cast<size_t>(*a)];
        out += std::to_string(area.id) + ":" + std::to_string(area.formId) + area.props;
        for (int i = 0; i < ElementsInUse(area); ++i) {
          const LayoutElement& el = area.elements[static_cast<size_t>(i)];
          out += std::to_string(el.id) + "," + std::to_string(el.x) + "," + std::to_string(el.width) + el.props;
        }
        out += "\n";
      }
    }
    return out;
  }
  QString templates_;
  UserForm guest_;
};

TEST_F(ReportStyleWizardTest, AStyleFromThePrinterDialogLaysOutTheChosenFieldsAsColumnsBesideTheUsersTemplates) {
  Engine& e = Eng();
  const int templatesBefore = TemplatesInUse();
  ASSERT_GE(templatesBefore, 1);
  const std::string usersOwn = Dump();
  std::vector<int32_t> fields;
  answers_.Add(Answer::Modal(QDialog::Rejected, [&](QDialog& d) {
    auto& w = dynamic_cast<WizardForm&>(d);
    EXPECT_EQ(w.ShownPage(), w.UseWizFrame);
    EXPECT_TRUE(w.UseWizOpt[1]->isChecked());
    EXPECT_FALSE(w.FFCombo->isEnabled());
    EXPECT_EQ(w.FFCombo->ItemData(w.FFCombo->ListIndex()), guest_.id);
    EXPECT_TRUE(ui::test::saveGallery(w, "WizardForm", "3_UseWizFrame"));
    w.NextButt->click();
    EXPECT_EQ(w.ShownPage(), w.FormFieldsFrame);
    // Columns need fields.
    answers_.Add(Answer::Press(platform::dialogs::kOk));
    w.NextButt->click();
    EXPECT_EQ(w.WizardStep, 1);
    Select(w.FFList, "Name");
    Select(w.FFList, "City");
    Select(w.FFList, "Nights");
    // Nights before City: the list's order is the columns' order.
    w.FFList->setCurrentRow(w.FFList->row(w.FFList->findItems("Nights", Qt::MatchExactly).front()),
                            QItemSelectionModel::NoUpdate);
    while (w.FFList->currentItem()->text() == "Nights" && w.FFList->currentRow() > 1) w.FFButt[0]->click();
    for (int r = 0; r < w.FFList->count(); ++r)
      if (w.FFList->item(r)->isSelected()) fields.push_back(w.FFList->item(r)->data(Qt::UserRole).toInt());
    EXPECT_TRUE(ui::test::saveGallery(w, "WizardForm", "3_FormFieldsFrame"));
    w.NextButt->click();
    EXPECT_EQ(w.ShownPage(), w.tmpFrame[0]);
    ASSERT_EQ(w.tmpSelCombo->ListCount(), 2);
    EXPECT_EQ(w.tmpSelCombo->List(0), "Plain list");
    // Each style shows its own look: the boxed table's grey header and framed cells, the
    // plain list's bare rows, each with its own title and the chosen fields as columns.
    w.tmpSelCombo->setListIndex(1);
    EXPECT_TRUE(ui::test::saveGallery(w, "WizardForm", "3_tmpFrame0"));
    const QImage boxed = w.tmpViewPic->grab().toImage();
    w.tmpSelCombo->setListIndex(0);
    EXPECT_TRUE(ui::test::saveGallery(w, "WizardForm", "3_tmpFrame0_plain"));
    const QImage plain = w.tmpViewPic->grab().toImage();
    EXPECT_NE(boxed, plain) << "the two styles' previews look alike";
    // The header's grey ground fills its cells (a few hundred pixels); elsewhere that grey
    // shows only at the soft edges of letters.
    const auto filled = [](const QImage& image, QColor colour) {
      int n = 0;
      for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
          if (image.pixelColor(x, y) == colour) ++n;
      return n >= 200;
    };
    EXPECT_TRUE(filled(boxed, QColor(224, 224, 224))) << "the boxed table's header background";
    EXPECT_FALSE(filled(plain, QColor(224, 224, 224)));
    w.NextButt->click();
    EXPECT_EQ(w.ShownPage(), w.tmpFrame[1]);
    EXPECT_FALSE(w.TmpEditCheck->isHidden());
    EXPECT_TRUE(w.tmpFCombo->isHidden());
    w.tmpNamText->selectAll();
    ui::test::typeText(w.tmpNamText, QStringLiteral("G\u00E4ste in Spalten"));
    w.TmpEditCheck->setValue(1);
    EXPECT_TRUE(ui::test::saveGallery(w, "WizardForm", "3_tmpFrame1"));
    w.FinButt->click();
  }));
  int32_t editedArea = 0;
  CHosts().layoutEditor = [&](int32_t areaId) { editedArea = areaId; };
  ASSERT_TRUE(LHosts().templateWizard);
  ASSERT_TRUE(LHosts().templateWizard(guest_.id));
  ASSERT_EQ(fields.size(), 3u);

  ASSERT_TRUE(e.neLoadHead());
  ASSERT_EQ(TemplatesInUse(), templatesBefore + 1);
  // The style shares its ids with the sample's own template, which stays as it was.
  EXPECT_EQ(Dump().substr(0, usersOwn.size()), usersOwn);
  const LayoutTemplate* made = Named("G\xE4ste in Spalten");
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(ParGet(made->props, "formid"), std::to_string(guest_.id));
  // Ticked, the layout editor opens on the new template's first area.
  EXPECT_EQ(editedArea, made->areaIds[0]);
  // Its title is the name it was given, not the style's.
  const LayoutArea* titleArea = TemplateArea(*made, kSlotTitle);
  ASSERT_NE(titleArea, nullptr);
  ASSERT_GE(ElementsInUse(*titleArea), 1);
  EXPECT_EQ(ParGet(titleArea->elements[0].props, "text"), "G\xE4ste in Spalten");
  const LayoutArea* records = TemplateArea(*made, kSlotRecords);
  const LayoutArea* header = TemplateArea(*made, kSlotRecordsHeader);
  ASSERT_NE(records, nullptr);
  ASSERT_NE(header, nullptr);
  for (int slot = 0; slot < kAreaSlots; ++slot) EXPECT_EQ(TemplateArea(*made, slot)->formId, guest_.id) << slot;
  ASSERT_EQ(ElementsInUse(*records), 3);
  ASSERT_EQ(ElementsInUse(*header), 3);
  const int32_t xs[3] = {0, 3420, 6740}, widths[3] = {3320, 3220, 3220};
  const char* names[3] = {"Name", "Nights", "City"};
  for (size_t n = 0; n < 3; ++n) {
    const LayoutElement& data = records->elements[n];
    const LayoutElement& title = header->elements[n];
    EXPECT_EQ(data.kind, kLayoutData);
    EXPECT_EQ(ParGet(data.props, "field"), std::to_string(fields[n]));
    EXPECT_EQ(data.x, xs[n]);
    EXPECT_EQ(data.width, widths[n]);
    // The style's samples give the rest: their place down the area, height and look.
    EXPECT_EQ(data.y, 30);
    EXPECT_EQ(data.height, 300);
    EXPECT_EQ(title.kind, kLayoutText);
    EXPECT_EQ(ParGet(title.props, "text"), names[n]);
    EXPECT_EQ(title.x, xs[n]);
    EXPECT_EQ(title.height, 330);
    EXPECT_EQ(ParGet(title.props, "font"), "True\rFalse\rDejaVu Sans\r9");
  }
  // The samples themselves are gone (three elements each, above), and each copy has an id
  // of its own within its area.
  for (const LayoutArea* area : {records, header}) {
    std::set<int32_t> ids;
    for (int i = 0; i < ElementsInUse(*area); ++i) ids.insert(area->elements[static_cast<size_t>(i)].id);
    EXPECT_EQ(ids.size(), 3u);
  }
}

TEST_F(ReportStyleWizardTest, AnEmptyTemplateTakesTwoStepsAndAMissingStyleDatabaseOffersOnlyThat) {
  Engine& e = Eng();
  ASSERT_TRUE(QFile::remove(templates_));
  const int templatesBefore = TemplatesInUse();
  answers_.Add(Answer::Modal(QDialog::Rejected, [&](QDialog& d) {
    auto& w = dynamic_cast<WizardForm&>(d);
    EXPECT_TRUE(w.FFCombo->isEnabled());
    EXPECT_EQ(w.FFCombo->ItemData(w.FFCombo->ListIndex()), e.FormTable[1].id);
    // No style to copy: the style path stops at the style page.
    w.NextButt->click();
    Select(w.FFList, "Name");
    w.NextButt->click();
    EXPECT_EQ(w.tmpSelCombo->ListCount(), 0);
    answers_.Add(Answer::Press(platform::dialogs::kOk));
    w.NextButt->click();
    EXPECT_EQ(w.WizardStep, 2);
    w.BackButt->click();
    w.BackButt->click();
    w.UseWizOpt[0]->click();
    w.NextButt->click();
    EXPECT_EQ(w.WizardStep, 3);
    EXPECT_TRUE(w.TmpEditCheck->isHidden());
    EXPECT_FALSE(w.tmpFCombo->isHidden());
    w.BackButt->click();
    EXPECT_EQ(w.WizardStep, 0);
    w.NextButt->click();
    for (int k = 0; k < w.tmpFCombo->ListCount(); ++k)
      if (w.tmpFCombo->ItemData(k) == guest_.id) w.tmpFCombo->setListIndex(k);
    w.tmpNamText->setText("Blank for guests");
    w.FinButt->click();
  }));
  ASSERT_TRUE(ShowWizard(3, "", ""));
  ASSERT_TRUE(e.neLoadHead());
  ASSERT_EQ(TemplatesInUse(), templatesBefore + 1);
  const LayoutTemplate* made = Named("Blank for guests");
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(ParGet(made->props, "formid"), std::to_string(guest_.id));
  for (int slot = 0; slot < kAreaSlots; ++slot) {
    const LayoutArea* area = TemplateArea(*made, slot);
    ASSERT_NE(area, nullptr) << slot;
    EXPECT_EQ(area->formId, guest_.id);
    EXPECT_EQ(ElementsInUse(*area), 0);
  }
  EXPECT_EQ(ParGet(TemplateArea(*made, 0)->props, "onlyform"), "1");
}

// On the start page a double click on a choice takes it and goes on, as Enter on it does.
TEST_F(ReportStyleWizardTest, ADoubleClickOrEnterOnAStartChoiceGoesOnWithIt) {
  bool ran = false;
  answers_.Add(Answer::Modal(QDialog::Rejected, [&](QDialog& d) {
    auto& w = dynamic_cast<WizardForm&>(d);
    ran = true;
    w.show();
    ASSERT_EQ(w.ShownPage(), w.UseWizFrame);
    // The empty start: its page of the name and form comes next.
    ui::test::doubleClick(w.UseWizOpt[0], QPoint(6, w.UseWizOpt[0]->height() / 2));
    EXPECT_TRUE(w.UseWizOpt[0]->isChecked());
    EXPECT_EQ(w.WizardStep, 3);
    EXPECT_EQ(w.ShownPage(), w.tmpFrame[1]);
    w.BackButt->click();
    ASSERT_EQ(w.ShownPage(), w.UseWizFrame);
    // The start from a form's fields, chosen and then Enter: the field page.
    w.UseWizOpt[1]->click();
    w.UseWizOpt[1]->setFocus();
    QTest::keyClick(w.UseWizOpt[1], Qt::Key_Return);
    EXPECT_EQ(w.WizardStep, 1);
    EXPECT_EQ(w.ShownPage(), w.FormFieldsFrame);
    w.CancelButt->click();
  }));
  EXPECT_FALSE(ShowWizard(3, "", ""));
  EXPECT_TRUE(ran);
}

TEST_F(ReportStyleWizardTest, AStyleThatCannotBeCopiedChangesNothingAndKeepsTheWindowOpen) {
  Engine& e = Eng();
  const std::string before = Dump();
  answers_.Add(Answer::Modal(QDialog::Rejected, [&](QDialog& d) {
    auto& w = dynamic_cast<WizardForm&>(d);
    w.NextButt->click();
    Select(w.FFList, "Name");
    w.NextButt->click();
    ASSERT_GT(w.tmpSelCombo->ListCount(), 0);
    w.NextButt->click();
    // The template database goes away after the styles were listed.
    ASSERT_TRUE(QFile::remove(templates_));
    answers_.Add(Answer::Press(platform::dialogs::kOk)).Add(Answer::Press(platform::dialogs::kOk));
    w.FinButt->click();
    // Said, and the window is ready for another choice.
    EXPECT_EQ(answers_.Log().back().text, txtGet(1951, 6));
    EXPECT_TRUE(w.isEnabled());
    EXPECT_TRUE(w.FinButt->isEnabled());
    w.CancelButt->click();
  }));
  EXPECT_FALSE(ShowWizard(3, "", ""));
  ASSERT_TRUE(e.neLoadHead());
  EXPECT_EQ(Dump(), before);
}

}  // namespace
}  // namespace qen::test
