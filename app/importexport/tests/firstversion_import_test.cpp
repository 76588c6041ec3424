// First-version files written by our own stream writer, imported into a new database.
#include <gtest/gtest.h>

#include <QDialog>
#include <QImage>

#include "app/core/property_string.h"
#include "app/engine/attachments.h"
#include "app/engine/field_changes.h"
#include "app/engine/queries.h"
#include "app/engine/tests/operations_fixture.h"
#include "app/importexport/firstversion_import.h"
#include "app/importexport/firstversion_stream.h"
#include "platform/dialogs/dialogs.h"
#include "platform/ui/dialog_driver.h"
#include "platform/ui/tests/ui_test_support.h"

namespace qen::test {
namespace {

using platform::dialogs::Answer;
using platform::dialogs::ScriptedAnswers;

// The password typed into the program's input window.
Answer Type(const QString& text) {
  // The text is captured by value because the lambda runs only when the import opens its input
  // box, after Type has returned.
  return Answer::Modal(1, [text](QDialog& d) {
    EXPECT_TRUE(ui::DialogDriver::setField(d, "Text1", text));
    EXPECT_TRUE(ui::DialogDriver::clickButton(d, "OkButt"));
  });
}

// One element as the test lists it. The kind, 0 to 6, decides which group it is written in and
// which of extra and code reach the file; a label's tip, for instance, goes out only for kind 1.
struct El {
  int kind = 0;
  std::string name = {};
  std::string extra = {};   // label tip or combo list
  int16_t code = 0;         // text type or button action
  bool transparent = false;
  int16_t alignment = 0;
  int32_t fore = 0;
};

// One first-version file: forms with element groups, records, folders.
class FileBuilder {
 public:
  // Codes 21 and 22 select the extended layout, which adds one value to each form and three to
  // each element. The password, if there is one, must directly follow the code.
  explicit FileBuilder(int32_t code, const std::string& password = {}) : extended_(code == 21 || code == 22) {
    w_.Code(code);
    if (!password.empty()) w_.Password(password);
  }
  // Elements grouped by kind; each group gets the dropped last record as well.
  FileBuilder& Forms(const std::vector<std::pair<std::string, std::vector<El>>>& forms) {
    w_.I16(static_cast<int16_t>(forms.size()));
    for (const auto& [name, els] : forms) {
      // The form's colour 0xC0C0C0 differs from the 0xFFFFFF that Element gives each element, so a
      // test can tell which of the two an imported element took.
      w_.I16(0).I32(0xC0C0C0).I16(1).I16(3000).Str("defaultX" "note.ico").Str(name).I16(5000).I32(7).I32(8).I16(1);
      if (extended_) w_.I16(0);
      for (int kind = 0; kind <= 6; ++kind) {
        std::vector<El> group;
        for (const El& e : els)
          if (e.kind == kind) group.push_back(e);
        if (group.empty()) {
          // The number before a group is its last index, not its size, so -1 stands for an empty
          // group.
          w_.I16(-1);
          continue;
        }
        group.push_back(El{kind, "dropped"});
        // With the extra record, the number written equals the count of real elements: two texts
        // give a group of three and the number 2, and the reader has to read records 0 to 2 and
        // drop the last.
        w_.I16(static_cast<int16_t>(group.size() - 1));
        for (const El& e : group) Element(e);
      }
    }
    // These values stand once after all the forms, not after each, and the record and folder
    // counts come next.
    w_.I16(1).I16(2).I16(3).Font("Arial", false, false, 8);
    return *this;
  }
  // Call this after Forms. The caller must then append exactly that many records, followed by that
  // many folder entries, through W().
  FileBuilder& Counts(int16_t records, int16_t folders) {
    w_.I16(records).I16(folders);
    return *this;
  }
  LegacyStreamWriter& W() { return w_; }
  bool Save(const std::string& path) { return w_.Save(path); }

 private:
  void Element(const El& e) {
    w_.I16(300).I16(1200).I16(100).I16(200).Str(e.name).I16(1).I32(e.fore).I32(0xFFFFFF).Bool(e.transparent).I16(e.alignment);
    if (extended_) w_.I32(0).Bool(false).I16(0);
    w_.Font("Tahoma", true, false, 9);
    // Each kind ends with its own fields, and a wrong width here would shift everything that
    // follows. For a text the type is the second number, for a button the action is the only one;
    // kind 6 takes the default branch.
    switch (e.kind) {
      case 0: w_.I16(0).I16(0); break;
      case 1: w_.Str(e.extra); break;
      case 2: w_.I16(0).I16(e.code); break;
      case 3: w_.I16(e.code); break;
      case 4: w_.Str(e.extra); break;
      case 5: w_.I16(0).I16(0); break;
      default: w_.I16(0); break;
    }
  }
  LegacyStreamWriter w_;
  bool extended_;
};

class FirstVersionTest : public OperationsTest {
 protected:
  void SetUp() override {
    ui::test::app();
    OperationsTest::SetUp();
    file_ = Path("old.9zk");
  }
  // Two forms: "Contacts" (label, text, text, button, button, combo, check, picture) and
  // "Notes" (multi-line text).
  FileBuilder Standard(int32_t code, const std::string& password = {}) {
    FileBuilder b(code, password);
    // The listed order is not the file's order: Forms regroups by kind, so "Photo", listed last
    // with kind 0, is written first.
    b.Forms({{"Contacts",
              {{1, "Caption", "a tip"},
               {2, "Name"},
               {2, "Secret", "", 1},
               {3, "Go", "", 5, false, 0, 0x0000FF},
               {3, "Back", "", -2},
               {4, "Kind", "friend\r\nfamily"},
               {5, "Active"},
               {0, "Photo"}}},
             {"Notes", {{6, "Body"}}}});
    return b;
  }
  // Writes one record's values in ascending kind order, as the groups stand in the file. Labels
  // have no value and neither does the dropped record of a group. Form and folder are zero-based
  // positions in the file's own tables. The name hides the fixture's inherited Record, so tests
  // that read a record back must call OperationsTest::Record.
  static void Record(LegacyStreamWriter& w, int16_t form, int16_t folder, const std::string& picture, const std::string& name,
                     int16_t combo, bool flag) {
    w.I16(form).I16(folder);
    if (form == 0) {
      w.Str(picture);                          // kind 0
      w.Str(name).Str("pw");                   // kind 2
      w.Str("b1").Str("b2");                   // kind 3
      w.I16(combo);                            // kind 4
      w.Bool(flag);                            // kind 5
    } else {
      w.Str("body of " + name);                // kind 6
    }
  }
  // Looks only at the direct subfolders of the given folder and returns -1 when none has the name.
  static int32_t FolderNamed(const std::string& name, int32_t under) {
    for (int32_t id : Folder(under).subFolderIds)
      if (Folder(id).name == name) return id;
    return -1;
  }
  std::string file_;
};

TEST_F(FirstVersionTest, FormsFoldersAndRecordsArrive) {
  // 11 covers the plain layout and 21 the extended one; the same results are expected from both.
  for (int32_t code : {11, 21}) {
    SCOPED_TRACE(code);
    // Each code gets a new database. Tearing down first keeps the calls paired with the SetUp and
    // TearDown that the test framework makes around the test.
    TearDown();
    SetUp();
    // A picture beside the file, one that a rooted path names.
    QImage image(4, 4, QImage::Format_RGB32);
    image.fill(Qt::red);
    ASSERT_TRUE(image.save(QString::fromStdString(Path("face.png"))));
    FileBuilder b = Standard(code);
    b.Counts(3, 3);
    LegacyStreamWriter& w = b.W();
    // Folder 1 is "Parent", the second entry of the folder table below. Combo value 1 is the
    // zero-based line of "friend\r\nfamily", so "family" is expected.
    Record(w, 0, 1, "\\face.png", "Ann", 1, true);
    Record(w, 0, 1, "/etc/passwd", "Bob", 5, false);
    Record(w, 1, 0, "", "Cy", 0, false);
    // The child comes before its parent: it is made in a later pass.
    w.Str("Child").I16(1).Str("x").I16(0);
    // A parent of -1 means the top folder; other values are positions in this table, so the 1
    // stored with "Child" points at this entry.
    w.Str("Parent").I16(-1).Str("x").I16(0);
    w.Str("Top2").I16(-1).Str("x").I16(0);
    ASSERT_TRUE(b.Save(file_));
    Engine& e = Eng();
    const int32_t before = e.HeadData.formCount;
    // No answers are queued, so the empty log checked after the import shows that a good file
    // raises no box.
    ScriptedAnswers script;
    ASSERT_TRUE(ImportLegacyDatabaseFile(file_));
    EXPECT_EQ(script.Log().size(), 0u);
    ASSERT_EQ(e.HeadData.formCount, before + 2);
    // FormTable is used from index 1, so the first imported form is at before + 1 and "Notes" at
    // before + 2.
    const UserForm& contacts = e.FormTable[static_cast<size_t>(before) + 1];
    EXPECT_EQ(contacts.name, "Contacts");
    ASSERT_EQ(contacts.elementCount, 8);  // the dropped last record of each group is gone
    auto el = [&](const std::string& name) -> const FormElement& {
      for (const FormElement& x : contacts.elements)
        if (x.name == name) return x;
      // An unknown name fails the test, yet the lambda still has to return a valid reference,
      // hence the first element.
      ADD_FAILURE() << name;
      return contacts.elements[0];
    };
    EXPECT_EQ(ParGet(el("Caption").props, "tip"), "a tip");
    EXPECT_EQ(ParGet(el("Secret").props, "ttype"), "1");
    EXPECT_EQ(ParGet(el("Name").props, "ttype"), "0");
    const FormElement& go = el("Go");
    // The file stores false and alignment 0 for this button, so both values checked here are set
    // by the import. Its action code 5 likewise becomes "1", while the -2 of "Back" is kept.
    EXPECT_TRUE(go.transparent);
    EXPECT_EQ(go.alignment, 2);
    EXPECT_EQ(go.foreColor, Rgb(0, 0, 255));
    EXPECT_EQ(ParGet(go.props, "doing"), "1");
    EXPECT_EQ(ParGet(el("Back").props, "doing"), "-2");
    EXPECT_EQ(el("Photo").backColor, 0xC0C0C0);
    EXPECT_EQ(contacts.mainFieldId, el("Name").id);  // the first text, not the label
    EXPECT_EQ(el("Name").font.name, "Tahoma");

    const int32_t parent = FolderNamed("Parent", kTopFolderId);
    ASSERT_GT(parent, 0);
    const int32_t child = FolderNamed("Child", parent);
    ASSERT_GT(child, 0);
    EXPECT_GT(FolderNamed("Top2", kTopFolderId), 0);
    const RootRecord p = Folder(parent);
    ASSERT_EQ(p.recordIds.size(), 2u);
    const DbRecord ann = OperationsTest::Record(p.recordIds[0]);
    EXPECT_EQ(GetRecordField(ann, el("Name").id), "Ann");
    EXPECT_EQ(GetRecordField(ann, el("Kind").id), "family");
    EXPECT_EQ(GetRecordField(ann, el("Active").id), "1");
    EXPECT_EQ(GetRecordField(ann, el("Go").id), "b1");
    EXPECT_TRUE(neHasFileValue(GetRecordField(ann, el("Photo").id)));
    const DbRecord bob = OperationsTest::Record(p.recordIds[1]);
    EXPECT_EQ(GetRecordField(bob, el("Kind").id), "");   // line 5 of a two-line list
    EXPECT_EQ(GetRecordField(bob, el("Photo").id), "");  // nothing outside the file's folder
    // A cleared check box arrives as an empty field, not as "0".
    EXPECT_EQ(GetRecordField(bob, el("Active").id), "");
    const RootRecord c = Folder(child);
    ASSERT_EQ(c.recordIds.size(), 1u);
    EXPECT_EQ(GetRecordField(OperationsTest::Record(c.recordIds[0]), e.FormTable[static_cast<size_t>(before) + 2].elements[0].id),
              "body of Cy");
  }
}

TEST_F(FirstVersionTest, FailuresEndInTheFailureBoxAndLeaveNoHalfForms) {
  Engine& e = Eng();
  const int32_t before = e.HeadData.formCount;
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    int lines;
  };
  std::vector<Case> cases;
  {
    LegacyStreamWriter w;
    w.Code(13);
    cases.push_back({"wrong code", w.Bytes(), 2});
  }
  {
    FileBuilder b = Standard(11);
    std::vector<uint8_t> bytes = b.W().Bytes();
    // No counts were added, so the bytes hold little but forms and half of them ends in the middle
    // of one.
    bytes.resize(bytes.size() / 2);  // ends inside the forms
    cases.push_back({"cut short", bytes, 2});
  }
  {
    LegacyStreamWriter w;
    // The values follow the form header up to the icon string, so 200000 stands where the form's
    // name begins and is taken for its length.
    w.Code(11).I16(1).I16(0).I32(0).I16(1).I16(1).Str(std::string()).I32(200000);
    cases.push_back({"a string too long", w.Bytes(), 2});
  }
  {
    FileBuilder b = Standard(22, "right");
    b.Counts(0, 0);
    cases.push_back({"wrong password", b.W().Bytes(), 3});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FILE* f = std::fopen(file_.c_str(), "wb");
    std::fwrite(c.bytes.data(), 1, c.bytes.size(), f);
    std::fclose(f);
    ScriptedAnswers script;
    // Queued for every case, though only the last file is written with a password.
    script.Add(Type("wrong"));
    EXPECT_FALSE(ImportLegacyDatabaseFile(file_));
    ASSERT_FALSE(script.Log().empty());
    // The password box is logged too, so the failure box is the last entry and not always the
    // first.
    const QString text = script.Log().back().text;
    // Lines are parted by a carriage return, so a box of two lines holds one.
    EXPECT_EQ(text.count('\r') + 1, c.lines) << text.toStdString();
    EXPECT_TRUE(text.startsWith(txtGet(500, 0)));
    // The count must be back at its old value even when the reading failed partway through the
    // forms.
    EXPECT_EQ(e.HeadData.formCount, before);
  }
  // The right password reads the same file; an empty one ends quietly.
  FileBuilder b = Standard(22, "right");
  b.Counts(0, 0);
  ASSERT_TRUE(b.Save(file_));
  {
    ScriptedAnswers script;
    script.Add(Answer::Cancel());
    EXPECT_FALSE(ImportLegacyDatabaseFile(file_));
    // The one entry is the password box itself; cancelling it brings no failure box.
    EXPECT_EQ(script.Log().size(), 1u);
  }
  ScriptedAnswers script;
  script.Add(Type("right"));
  EXPECT_TRUE(ImportLegacyDatabaseFile(file_));
  EXPECT_EQ(e.HeadData.formCount, before + 2);
  // 30 forms now (with the new database's own): a file with no forms still does not fit.
  while (e.HeadData.formCount < 31) {
    // The count is raised first because neInitForm takes a zero-based index: going from 7 to 8
    // forms initialises index 7.
    ++e.HeadData.formCount;
    e.neInitForm(e.HeadData.formCount - 1);
  }
  LegacyStreamWriter none;
  none.Code(11).I16(0);
  ASSERT_TRUE(none.Save(file_));
  ScriptedAnswers full;
  EXPECT_FALSE(ImportLegacyDatabaseFile(file_));
  // This log belongs to the last import alone. Its first box must be text 349, about the full
  // table, although the file ends right after its form count.
  ASSERT_EQ(full.Log().size(), 2u);
  EXPECT_EQ(full.Log()[0].text, txtGet(349, 0));
}

TEST_F(FirstVersionTest, AFolderTableThatNeverReachesTheTopEnds) {
  FileBuilder b = Standard(11);
  b.Counts(1, 3);
  LegacyStreamWriter& w = b.W();
  // The record lies in entry 0, "Loop A", a folder that is never made; the import must still
  // succeed.
  Record(w, 1, 0, "", "lost", 0, false);
  w.Str("Loop A").I16(1).Str("").I16(0);  // A and B are each other's parent
  w.Str("Loop B").I16(0).Str("").I16(0);
  w.Str("Fine").I16(-1).Str("").I16(0);
  ASSERT_TRUE(b.Save(file_));
  ScriptedAnswers script;
  EXPECT_TRUE(ImportLegacyDatabaseFile(file_));
  // Neither folder's parent ever exists, so making folders in passes has to stop once a pass makes
  // none, or this test would hang. The names left over keep their table order.
  EXPECT_EQ(LegacyLeftOvers(), (std::vector<std::string>{"Loop A", "Loop B"}));
  EXPECT_GT(FolderNamed("Fine", kTopFolderId), 0);
  EXPECT_EQ(FolderNamed("Loop A", kTopFolderId), -1);
  ASSERT_EQ(script.Log().size(), 1u);
  EXPECT_TRUE(script.Log()[0].text.contains("Loop A"));
}

TEST_F(FirstVersionTest, PathsAndIcons) {
  QImage image(2, 2, QImage::Format_RGB32);
  image.fill(Qt::blue);
  ASSERT_TRUE(image.save(QString::fromStdString(Path("pic.png"))));
  // canonicalPath resolves symbolic links and returns an empty string for a file that does not
  // exist, so the picture has to be saved first.
  const std::string folder = QFileInfo(QString::fromStdString(Path("pic.png"))).canonicalPath().toStdString();
  struct Case {
    std::string stored, expected;
  };
  // A stored path counts only by a picture found beside the database file: "C:\Old\pic.png"
  // resolves to the local pic.png, and anything else gives an empty string.
  const Case cases[] = {
      {"\\pic.png", folder + "/pic.png"},
      {"pic.png", folder + "/pic.png"},
      {"C:\\Old\\pic.png", folder + "/pic.png"},
      {"\\..\\..\\etc\\passwd", ""},
      {"/etc/hostname", ""},
      {"\\old.9zk", ""},  // a file there, but no picture
      {"", ""},
  };
  // Creates old.9zk, so that its case meets an existing file and not a missing one.
  FILE* f = std::fopen(file_.c_str(), "wb");
  std::fclose(f);
  for (const Case& c : cases) EXPECT_EQ(ResolveLegacyPath(c.stored, file_), c.expected) << c.stored;
  EXPECT_EQ(MapLegacyIcon("default", "<ico>root"), "<ico>root");
  // An icon name that cannot be found gives back the second argument, just as the plain "default"
  // does.
  EXPECT_EQ(MapLegacyIcon("defaultXnosuchicon.ico", "<ico>root"), "<ico>root");
}

TEST(FirstVersionStream, ValuesRoundTripAndTheEndIsAFailure) {
  LegacyStreamWriter w;
  w.Code(22).Password("pw").I16(-5).I32(123456).Str("text").Bool(true);
  LegacyStreamReader r;
  r.OpenBytes(w.Bytes());
  int32_t code = 0;
  // The code is read before the password is set, in the order it was written; the values after it
  // need the password.
  r.cppInputH4(code);
  EXPECT_EQ(code, 22);
  r.cppSetPassword("pw");
  int16_t a = 0;
  int32_t b = 0;
  r.cppInput2(a);
  r.cppInput4(b);
  EXPECT_EQ(a, -5);
  EXPECT_EQ(b, 123456);
  EXPECT_EQ(LegacyReadString(r), "text");
  EXPECT_TRUE(LegacyReadBool(r));
  // Every value has been consumed, so one more read must throw instead of handing back a zero or
  // the old content of a.
  EXPECT_THROW(r.cppInput2(a), LegacyStreamError);
  r.cppCloseInput();
  r.cppCloseInput();  // a second close does no harm
}

}  // namespace
}  // namespace qen::test
