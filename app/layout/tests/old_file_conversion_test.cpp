// Opening a file of the oldest head version: icons get the transparent colour, form
// backgrounds move into the picture library, and forms (report forms included) become
// layout areas shown by templates.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include "app/engine/engine_utils.h"
#include "app/engine/stored_pictures.h"
#include "app/engine/tests/format_writer.h"
#include "app/layout/tests/layout_fixture.h"
#include "platform/dialogs/dialogs.h"

namespace qen::test {
namespace {

constexpr int32_t kOldestHead = 0x10000001;

class OldFileConversionTest : public LayoutTest {
 protected:
  void TearDown() override {
    platform::dialogs::ScriptedAnswers quiet;
    Eng().neCloseDB();
    LayoutTest::TearDown();
  }
  // A stored file of the picture; its element id.
  int32_t StorePicture(const QImage& image, const char* name) {
    const std::string path = Path(name);
    EXPECT_TRUE(image.save(QString::fromStdString(path), "BMP"));
    int32_t id = 0;
    EXPECT_TRUE(Eng().neFileElementOp(1, path, id));
    return id;
  }
  static QImage Drawn(int32_t id) {
    QImage image(16, 16, QImage::Format_RGB32);
    image.fill(Qt::black);
    QPainter painter(&image);
    EXPECT_EQ(ffLoadEltoHDC(&id, &painter), 1);
    return image;
  }
  static const LayoutArea* Area(int32_t id) {
    const std::optional<int> index = FindAreaIndex(id);
    return index ? &Eng().LayoutAreas[static_cast<size_t>(*index)] : nullptr;
  }
  static std::vector<std::string> Contents(const LayoutArea& area) {
    std::vector<std::string> out;
    for (int i = 0; i < ElementsInUse(area); ++i) {
      const LayoutElement& el = area.elements[static_cast<size_t>(i)];
      out.push_back(el.kind == kLayoutText ? "text " + ParGet(el.props, "text") : "field " + ParGet(el.props, "field"));
    }
    return out;
  }
};

TEST_F(OldFileConversionTest, IconsBackgroundsAndReportFormsAreBroughtUpToDate) {
  Engine& e = Eng();
  // An icon on the old grey background with a white corner, a red mark and two greys just
  // outside the old background's range.
  QImage icon(16, 16, QImage::Format_RGB32);
  icon.fill(QColor(190, 190, 190));
  icon.setPixelColor(0, 0, Qt::white);
  QPainter(&icon).fillRect(4, 4, 8, 8, QColor(200, 0, 0));
  icon.setPixelColor(15, 15, QColor(200, 200, 200));
  icon.setPixelColor(14, 15, QColor(187, 187, 187));
  icon.setPixelColor(13, 15, QColor(190, 190, 254));
  const int32_t iconId = StorePicture(icon, "bed.bmp");
  // An icon whose element holds no picture keeps its bytes.
  const int32_t brokenIcon = ParGetNum(StoreFile(QByteArray("no picture"), "none.bmp"), "file_id");
  const std::vector<uint8_t> brokenBytes = ReadRaw(brokenIcon);
  QImage back(40, 30, QImage::Format_RGB32);
  back.fill(QColor(0, 120, 0));
  const int32_t backId = StorePicture(back, "back.bmp");

  HeadFixture head;
  head.version = kOldestHead;
  head.formCount = 3;
  head.icons = {"<ico>bed", "<ico>broken"};
  head.iconIds = {iconId, brokenIcon};
  FormsFixture forms;
  forms.version = kOldestHead;
  forms.storedFormCount = 3;
  FormFixture rooms;
  rooms.id = 1;
  rooms.backgroundPicture = "*comment:old*addedfrom:c:\\pics*fileid:" + std::to_string(backId) + "*modified:37000";
  rooms.elements = {{1, 1, "Room label", "", "", 0, 0}, {2, 2, "Number", "", "", 0, 0}};
  FormFixture guests;
  guests.id = 2;
  guests.backgroundPicture = "*fileid:999999";  // no such file: the reference stays
  guests.elements = {{2, 5, "Name", "", "", 0, 0}};
  FormFixture report;  // a report form of form 1
  report.id = 3;
  report.oldElementId = 1;
  report.elements = {{1, 1, "Total", "", "", 0, 0}, {2, 7, "Sum", "", "", 0, 0}};
  forms.forms = {rooms, guests, report};
  ASSERT_TRUE(UpdateRaw(kHeadElementId, HeadBytes(head).data()));
  ASSERT_TRUE(UpdateRaw(kFormsElementId, FormsBytes(forms).data()));
  e.CloseStoreFile();

  RegisterLayoutEngineHosts();
  {
    platform::dialogs::ScriptedAnswers script;
    script.Add(platform::dialogs::Answer::Press(platform::dialogs::kYes));
    e.neLoadDB(path_, false);
  }
  ASSERT_FALSE(e.NoDatabaseOpen);

  // Icons: the grey background and white are magenta now; everything else is as it was.
  const QImage converted = Drawn(iconId);
  const QColor magenta(255, 0, 255);
  EXPECT_EQ(converted.pixelColor(1, 1), magenta);
  EXPECT_EQ(converted.pixelColor(0, 0), magenta);
  EXPECT_EQ(converted.pixelColor(8, 8), QColor(200, 0, 0));
  EXPECT_EQ(converted.pixelColor(15, 15), QColor(200, 200, 200));
  EXPECT_EQ(converted.pixelColor(14, 15), QColor(187, 187, 187));
  EXPECT_EQ(converted.pixelColor(13, 15), QColor(190, 190, 254));
  EXPECT_EQ(ReadRaw(brokenIcon), brokenBytes);

  // The background is a library picture now, under the key the form keeps.
  const DatabaseHead& h = e.HeadData;
  int found = -1;
  for (int i = 0; i < h.pictureCount; ++i)
    if (h.pictureNames[static_cast<size_t>(i)] == "Form Back 0") found = i;
  ASSERT_GE(found, 0);
  EXPECT_EQ(h.pictureIds[static_cast<size_t>(found)], backId);
  const std::string key = h.pictureKeys[static_cast<size_t>(found)];
  EXPECT_EQ(key.rfind("pp", 0), 0u);
  EXPECT_EQ(key.back(), '0');
  EXPECT_EQ(e.FormTable[1].backgroundPicture, key);
  EXPECT_EQ(e.FormTable[2].backgroundPicture, "*fileid:999999");
  EXPECT_EQ(e.neGetPictureIdByName(key), backId);

  // The report form is gone; its layout became a template of the form it reported on.
  ASSERT_EQ(h.formCount, 2);
  EXPECT_EQ(e.FormTable[1].id, 1);
  EXPECT_EQ(e.FormTable[2].id, 2);
  ASSERT_EQ(TemplatesInUse(), 3);
  const auto slotZero = [&](const std::string& name) -> const LayoutArea* {
    const int t = [&] {
      for (int i = 0; i < TemplatesInUse(); ++i)
        if (e.LayoutTemplates[static_cast<size_t>(i)].name == name) return i;
      return -1;
    }();
    if (t < 0) return nullptr;
    EXPECT_EQ(ParGetNum(e.LayoutTemplates[static_cast<size_t>(t)].props, "formid"), name == "Tmp1" ? 2 : 1) << name;
    return Area(e.LayoutTemplates[static_cast<size_t>(t)].areaIds[0]);
  };
  const LayoutArea* reportArea = slotZero("Tmp2");
  ASSERT_NE(reportArea, nullptr);
  EXPECT_EQ(reportArea->formId, 1);
  EXPECT_EQ(Contents(*reportArea), (std::vector<std::string>{"text Total", "field 7"}));
  const LayoutArea* roomsArea = slotZero("Tmp0");
  ASSERT_NE(roomsArea, nullptr);
  EXPECT_EQ(roomsArea->formId, 1);
  EXPECT_EQ(Contents(*roomsArea), (std::vector<std::string>{"text Room label", "field 2"}));
  const LayoutArea* guestsArea = slotZero("Tmp1");
  ASSERT_NE(guestsArea, nullptr);
  EXPECT_EQ(guestsArea->formId, 2);
  // Every area belongs to one slot: the areas the templates were made with in slot 0 went.
  EXPECT_EQ(AreasInUse(), 3 * kAreaSlots);

  // The file was written in the current format: opening it again converts nothing more.
  e.neCloseDB();
  e.neLoadDB(path_, true);
  ASSERT_FALSE(e.NoDatabaseOpen);
  EXPECT_EQ(TemplatesInUse(), 3);
  EXPECT_EQ(e.HeadData.formCount, 2);
  EXPECT_EQ(e.FormTable[1].backgroundPicture, key);
}

TEST_F(OldFileConversionTest, FormulaListsLeaveTheirRecordsWhileTheFileOpens) {
  Engine& e = Eng();
  DbRecord list;
  int32_t id = 0;
  e.neCreateElement(id, kRecordTypeWord);
  list.id = id;
  list.fieldIds = {3, 7};
  list.values = {"a+b", "c*2"};
  ASSERT_TRUE(e.neWriteRecord(list));
  HeadFixture head;
  head.version = 0x10000003;
  FormsFixture forms;
  forms.version = 0x10000003;
  FormFixture form;
  form.oldElementId = id;
  forms.forms = {form};
  ASSERT_TRUE(UpdateRaw(kHeadElementId, HeadBytes(head).data()));
  ASSERT_TRUE(UpdateRaw(kFormsElementId, FormsBytes(forms).data()));
  e.CloseStoreFile();
  {
    platform::dialogs::ScriptedAnswers script;
    script.Add(platform::dialogs::Answer::Press(platform::dialogs::kYes));
    e.neLoadDB(path_, false);
  }
  ASSERT_FALSE(e.NoDatabaseOpen);
  EXPECT_EQ(e.FormTable[1].formulaCount, 2);
  EXPECT_EQ(e.FormTable[1].formulaTexts[1], "c*2");
  EXPECT_FALSE(e.neIsRecordElement(id));
}

TEST_F(OldFileConversionTest, LegacyAttachmentReferencesGiveTheirFileId) {
  const struct {
    const char* reference;
    int32_t id;
  } cases[] = {
      {"*comment:a*addedfrom:b*fileid:42", 42},
      {"*comment:a*fileid:42*modified:99", 42},
      {"*fileid: 17 ", 17},
      {"*modified:5*fileid:42", 0},  // cut before the id
      {"no reference at all", 0},
      {"*fileid:99999999999", 0},
      {"*fileid:12.5", 12},
  };
  for (const auto& c : cases) EXPECT_EQ(GetLegacyAttachmentFileId(c.reference), c.id) << c.reference;
}

}  // namespace
}  // namespace qen::test
