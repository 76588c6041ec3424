// The object properties dialog driven through its openers and controls against a new
// database: each mode's frame, every mode storing exactly what it loaded when confirmed
// unchanged, one change per page, and Cancel keeping the opener's data.
#include <QRegularExpression>
#include <algorithm>
#include <map>
#include <QListWidget>
#include <QTableWidget>
#include <QTest>

#include "app/commands/action_editor.h"
#include "app/commands/commands_hosts.h"
#include "app/commands/input_form.h"
#include "app/commands/list_picker.h"
#include "app/commands/user_functions.h"
#include "app/core/language_texts.h"
#include "app/core/property_string.h"
#include "app/engine/engine.h"
#include "app/engine/engine_hosts.h"
#include "app/engine/queries.h"
#include "app/importexport/mail_template.h"
#include "app/properties/options_controls.h"
#include "app/properties/options_form.h"
#include "app/properties/tests/heading_check.h"
#include "app/properties/tests/options_test_support.h"
#include "app/properties/tests/properties_fixture.h"
#include "app/scripts/action_text.h"
#include "app/scripts/script_text.h"
#include "app/scripts/variables.h"
#include "platform/ui/dialog_driver.h"
#include "platform/ui/form_controls.h"
#include "platform/ui/tree_view.h"
#include "platform/ui/tab_strip.h"
#include "platform/ui/tests/ui_test_support.h"

namespace qen::test {
namespace {

using platform::dialogs::Answer;

// A property string from name/value pairs.
std::string Props(std::initializer_list<std::pair<const char*, const char*>> pairs) {
  std::string text;
  for (const auto& [name, value] : pairs) ParSet(text, name, value);
  return text;
}

// The list picker's answer: the entry with the key chosen, or the picker cancelled.
Answer PickEntry(const QString& key) {
  return Answer::Modal(1, [key](QDialog& d) {
    ui::ListView* lv = static_cast<SelectFieldForm&>(d).lv1;
    lv->clearSelection();
    for (int i = 0; i < lv->topLevelItemCount(); ++i)
      if (lv->topLevelItem(i)->data(0, Qt::UserRole).toString() == key)
        lv->setCurrentItem(lv->topLevelItem(i), 0, QItemSelectionModel::Select);
    ui::DialogDriver::clickButton(d, "OkButt");
  });
}
Answer CancelPicker() {
  return Answer::Modal(1, [](QDialog& d) { ui::DialogDriver::clickButton(d, "CancelButt"); });
}

// The text dialog typed into and confirmed; the three-choice dialog answered with choice i.
Answer Type(const QString& text) {
  return Answer::Modal(1, [text](QDialog& d) {
    ui::DialogDriver::setField(d, "Text1", text);
    ui::DialogDriver::clickButton(d, "OkButt");
  });
}
Answer Choice(int i) {
  return Answer::Modal(1, [i](QDialog& d) {
    auto& form = static_cast<InputForm&>(d);
    if (i == 0)
      form.OkButt->click();
    else
      form.TValOpt[i]->click();
  });
}

class OptionsFormTest : public PropertiesTest {
 protected:
  void SetUp() override {
    PropertiesTest::SetUp();
    Engine& e = Eng();
    // One query the pages may name.
    const size_t slot = static_cast<size_t>(e.HeadData.queryCount);
    e.HeadData.queries[slot] = QueryDef{"Late guests", false, 0, 0, kQueryId, ""};
    e.HeadData.queryCount = static_cast<int16_t>(slot + 1);
    e.neLoadRoot(kTopFolderId, e.RootNow, false, true);
  }

  // The folder as the file holds it.
  static RootRecord StoredFolder() {
    RootRecord folder;
    EXPECT_TRUE(Eng().neReadRoot(kTopFolderId, folder));
    return folder;
  }

  static constexpr int32_t kQueryId = 2001;
};

TEST_F(OptionsFormTest, EachModeShowsItsTabsButtonsAndCaption) {
  struct Case {
    int16_t mode;
    QStringList tabs;
    bool apply, help;
    QString caption;  // empty: the opener sets it
    const char* page;
  };
  const Case cases[] = {
      {2, {"areaeditor"}, false, false, txtGet(1653), "arFrame"},
      {3, {"rs_gen", "rs_lay", "rs_prn"}, false, false, QString(), "RSFrame1"},
      {4, {"rootp", "rootp3"}, false, true, txtGet(250) + ": " + QString::fromStdString(Eng().RootNow.name), "RootFrame1"},
      {6, {"imf_props"}, false, false, txtGet(152), "ImageFieldFrame"},
      {11, {"inputrec"}, true, true, txtGet(193, 2), "RecInputFrame"},
      {12, {"fileset"}, true, false, txtGet(2240), "FilesFrame"},
      {13, {"ufprops"}, false, false, txtGet(2210), "UFFrame"},
      {14, {"va"}, true, false, txtGet(305, 1), "VAFrame"},
      {16, {"access"}, false, false, txtGet(2500), "AccessFrame"},
  };
  // One instance for every mode: each start shows only its own mode's tabs.
  OptionsForm form;
  form.SetCancelMark("1");
  for (const Case& k : cases) {
    form.SetMode(QString::number(k.mode));
    form.Trigger();
    EXPECT_EQ(form.TabKeys(), k.tabs) << k.mode;
    EXPECT_EQ(form.SelectedTabKey(), k.tabs.first()) << k.mode;
    EXPECT_EQ(form.controls().ApplyButt->isEnabled(), k.apply) << k.mode;
    EXPECT_EQ(form.controls().HelpButt->isVisibleTo(&form), k.help) << k.mode;
    if (!k.caption.isEmpty()) {
      EXPECT_EQ(form.windowTitle(), k.caption) << k.mode;
    }
    EXPECT_EQ(form.CancelMark(), "") << k.mode;
    // Only the selected tab's page shows.
    int shown = 0;
    for (QWidget* frame : form.findChildren<QWidget*>(QRegularExpression("Frame[0-9]?$"), Qt::FindDirectChildrenOnly))
      shown += frame->isVisibleTo(&form) ? 1 : 0;
    EXPECT_EQ(shown, 1) << k.mode;
    EXPECT_TRUE(form.findChild<QWidget*>(k.page)->isVisibleTo(&form)) << k.mode;
    // The button column keeps one left edge 100 twips from the right border.
    const int right = ClientTwips(&form).width();
    for (auto* b : {form.controls().OkButt, form.controls().CancelButt, form.controls().ApplyButt})
      EXPECT_NEAR(TwipsGeometry(b).right() + 1, right - 100, 15) << k.mode;
    // Cancel of the layout editor's page puts its settings back: none were changed here.
    if (k.mode == 2) form.controls().CancelButt->setValue(true);
  }
  // A number without pages says so and leaves an empty strip; OK and Cancel still close.
  answers_.Add(Answer::Press(platform::dialogs::kOk));
  form.SetMode("8");
  form.Trigger();
  EXPECT_TRUE(form.TabKeys().isEmpty());
  EXPECT_EQ(BoxTexts().value(0), "Error: Options");
  form.controls().CancelButt->setValue(true);
  EXPECT_TRUE(form.Cancelled());
}

// Confirming a page without touching it stores every key exactly as it was loaded.
TEST_F(OptionsFormTest, ConfirmingUnchangedStoresEveryKeyByteForByte) {
  Engine& e = Eng();
  const std::string query = std::to_string(kQueryId);
  // The folder with every key its pages read, and a sparse one.
  const std::string fullFolder =
      Props({{"info", "Guests of 2025"}, {"root_content_type", "2"}, {"html_text", "<b>[name]</b>"},
             {"root_query", query.c_str()}, {"root_norecmsg", "Nothing here"}, {"root_script_run", "1"},
             {"root_script", "script\x01x = 1"}, {"root_toolbar_show", "1"}, {"root_toolbar", "bar text"},
             {"other", "kept"}});
  for (const std::string& props : {fullFolder, Props({{"root_content_type", "0"}}), Props({{"root_toolbar_show", "7"}, {"root_content_type", "9"}})}) {
    e.RootNow.props = props;
    e.RootNow.name = "Rooms";
    e.RootNow.color = 0x336699;
    e.RootNow.icon = "";
    ASSERT_TRUE(e.neSaveRoot(e.RootNow.id, e.RootNow));
    answers_.Add(PressOptionsButton("OkButt"));
    ShowOptions(4);
    const RootRecord stored = StoredFolder();
    EXPECT_EQ(stored.props, props);
    EXPECT_EQ(stored.name, "Rooms");
    EXPECT_EQ(stored.color, 0x336699);
  }

  // The folder-tree view in the database's own settings.
  for (const std::string& props : {Props({{"treeview_html", "<a href=x>Go</a>"}, {"treeview_wb", "1"}}), Props({{"x", "1"}})}) {
    e.HeadData.props = props;
    answers_.Add(PressOptionsButton("OkButt"));
    ShowOptions(14);
    EXPECT_EQ(e.HeadData.props, props);
  }

  // Texts handed in by an opener.
  struct TextCase {
    int16_t mode, kind;
    std::string text;
  };
  const std::string sep = FileSetSeparator();
  const TextCase texts[] = {
      {5, 2, "math ### ###0.00"},
      {5, 1, "time hh:nn"},
      {5, 1, "not a known format"},
      {5, 3, "date dd.mm.yyyy"},
      {5, 5, "bool Yes/No"},
      {5, 1, ""},
      {11, 0,
       Props({{"inputrec_blockfolder", "1"}, {"inputrec_blocknew", "0"}, {"inputrec_allowquery", "1"},
              {"inputrec_query_id", query.c_str()}, {"inputrec_query_comment", "Type a name"},
              {"rel_rectype", "0"}, {"rel_root", "3"}})},
      {11, 0, Props({{"rel_rectype", "5"}})},
      {11, 1, Props({{"inputrec_blocknew", "1"}, {"inputrec_formid", "0"}})},
      {12, 0, ""},
      {12, 0, "Current Record" + sep + "current_rec" + sep + "" + sep + "*"},
      {12, 0, "Mask '*.pdf', Current Record" + sep + "current_rec" + sep + sep + "*.pdf\r\n" + "/tmp/a.txt" + sep +
                  "file" + sep + "/tmp/a.txt" + sep + "*"},
      // Image field: conversion choice, resize choice, largest side; stored values outside
      // the choices or the size limits come back as they were.
      {6, 0, "1;1;"},
      {6, 0, "0;2;800"},
      {6, 0, "2;0;1200"},
      {6, 0, "7;-1;99999"},
      {6, 0, ";;"},
  };
  for (const TextCase& k : texts) {
    std::string text = k.text;
    answers_.Add(PressOptionsButton("OkButt"));
    EXPECT_EQ(RunOptionsPage(k.mode, text, k.kind), "") << k.mode << " " << k.text;
    EXPECT_EQ(text, k.text) << k.mode;
  }

  // Access rights: an owner, own levels, levels per group.
  const std::string group0 = "!g" + std::to_string(e.Groups[0].id);
  const std::string group1 = "!g" + std::to_string(e.Groups[1].id);
  for (const std::string& access : {Props({{"!o", "1"}, {"!c", "1"}, {group1.c_str(), "2"}, {group0.c_str(), "1"}}),
                                    Props({{"!o", "1"}, {"!c", "0"}, {group1.c_str(), "1"}})}) {
    std::string edited = access;
    answers_.Add(PressOptionsButton("OkButt"));
    EXPECT_TRUE(RunAccessDialog(edited, std::string(), "Rooms"));
    EXPECT_EQ(edited, access);
  }
}

TEST_F(OptionsFormTest, FolderPageStoresChangesOnlyOnOk) {
  Engine& e = Eng();
  e.RootNow.props = Props({{"html_text", "<p>Hi</p>"}, {"info", "old"}});
  ASSERT_TRUE(e.neSaveRoot(e.RootNow.id, e.RootNow));
  const std::string before = StoredFolder().props;

  // Cancel after edits leaves the folder untouched, also its missing content type.
  answers_.Add(PressOptionsButton("CancelButt", [](OptionsForm& form) {
    OptionsControls& c = form.controls();
    // Without a stored type a folder with an HTML page opens on the page option.
    EXPECT_TRUE(c.RootContOpt[1]->Value());
    EXPECT_TRUE(c.RootHTMLText->isEnabled());
    EXPECT_FALSE(c.RootHTMLButt[3]->isEnabled());
    c.RootNamText->setText("Renamed");
    c.RootInfText->setText("new");
    ui::test::saveGallery(form, "OptionsForm", "folder");
    form.controls().MainTab->setSelectedIndex(1);
    ui::test::saveGallery(form, "OptionsForm", "folder_content");
  }));
  ShowOptions(4);
  EXPECT_EQ(StoredFolder().props, before);
  EXPECT_NE(StoredFolder().name, "Renamed");

  // OK stores the edits: the guessed type, the comment, the unchecked script flag.
  answers_.Add(PressOptionsButton("OkButt", [](OptionsForm& form) {
    OptionsControls& c = form.controls();
    c.RootNamText->setText("Renamed");
    c.RootInfText->setText("new");
    c.RootContOpt[0]->setValue(true);
    c.RootToolbarCombo->setListIndex(2);
    EXPECT_FALSE(c.RootToolbarButt->isEnabled());
  }));
  ShowOptions(4);
  const RootRecord stored = StoredFolder();
  EXPECT_EQ(stored.name, "Renamed");
  EXPECT_EQ(ParGet(stored.props, "info"), "new");
  EXPECT_EQ(ParGet(stored.props, "root_content_type"), "0");
  EXPECT_EQ(ParGet(stored.props, "root_toolbar_show"), "2");
  EXPECT_EQ(ParGet(stored.props, "html_text"), "<p>Hi</p>");
}

// A folder renamed on its page reaches the copies this one serves, as a rename in the tree
// does; a copy that serves nobody sends nothing.
TEST_F(OptionsFormTest, AFolderRenamedOnItsPageIsAnnouncedToTheServedCopies) {
  Engine& e = Eng();
  std::vector<std::pair<std::string, std::string>> sent;
  Hosts().netToAllClients = [&sent](int32_t, const std::string& code, const std::string& data) {
    sent.emplace_back(code, data);
  };
  const struct {
    int16_t netMode;
    const char* name;
    bool announced;
  } cases[] = {{0, "Visitors", false}, {1, "Travellers", true}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    sent.clear();
    e.NetMode = k.netMode;
    const QString name = QString::fromLatin1(k.name);
    answers_.Add(PressOptionsButton("OkButt", [name](OptionsForm& form) { form.controls().RootNamText->setText(name); }));
    ShowOptions(4);
    e.NetMode = 0;
    const RootRecord stored = StoredFolder();
    ASSERT_EQ(stored.name, k.name);
    ASSERT_EQ(sent.size(), k.announced ? 1u : 0u);
    if (!k.announced) continue;
    const char sep = 8;
    EXPECT_EQ(sent[0].first, "DBCH");
    EXPECT_EQ(sent[0].second, std::string("root_changed") + sep + std::to_string(kTopFolderId) + sep + k.name + sep +
                                  std::to_string(stored.color) + sep + stored.icon);
  }
  Hosts().netToAllClients = nullptr;
}

TEST_F(OptionsFormTest, ChoosingQueryContentWithoutAQueryAsksAndFallsBackOnCancel) {
  Engine& e = Eng();
  e.RootNow.props = Props({{"root_content_type", "0"}});
  ASSERT_TRUE(e.neSaveRoot(e.RootNow.id, e.RootNow));
  answers_.Add(PressOptionsButton("OkButt", [this](OptionsForm& form) {
    OptionsControls& c = form.controls();
    // The query chooser opens at once; cancelled, the records option comes back.
    answers_.Add(CancelPicker());
    c.RootContOpt[2]->setValue(true);
    EXPECT_TRUE(c.RootContOpt[0]->Value());
    EXPECT_EQ(c.RootContOpt[2]->text(), txtGet(270, 2));
  }));
  ShowOptions(4);
  EXPECT_EQ(ParGet(StoredFolder().props, "root_content_type"), "0");
  EXPECT_EQ(ParGet(StoredFolder().props, "root_query"), "");
}

TEST_F(OptionsFormTest, TreeViewApplyWritesTheDatabaseSettings) {
  Engine& e = Eng();
  e.HeadData.props.clear();
  answers_.Add(PressOptionsButton("CancelButt", [&e](OptionsForm& form) {
    form.controls().VACheck->setValue(1);
    form.controls().VAText->setText("<a href='x'>Rooms</a>");
    ui::test::saveGallery(form, "OptionsForm", "treeview");
    // Apply writes at once; the later Cancel takes nothing back.
    form.controls().ApplyButt->setValue(true);
    EXPECT_EQ(ParGet(e.HeadData.props, "treeview_wb"), "1");
  }));
  ShowOptions(14);
  EXPECT_EQ(ParGet(e.HeadData.props, "treeview_html"), "<a href='x'>Rooms</a>");
}

TEST_F(OptionsFormTest, AccessGridLevelsOwnerAndCancel) {
  Engine& e = Eng();
  ASSERT_GE(e.groupCount, 2);
  // A group below full rights; the first group is the system group with full rights.
  e.Groups[1].accessLevel = 1;
  const std::string key = "!g" + std::to_string(e.Groups[1].id);
  std::string access = Props({{"!o", "1"}, {"!c", "0"}, {key.c_str(), "1"}});
  answers_.Add(PressOptionsButton("OkButt", [&](OptionsForm& form) {
    OptionsControls& c = form.controls();
    EXPECT_EQ(form.windowTitle(), "Rooms");
    EXPECT_EQ(c.aInfoLab[0]->Caption(), QString::fromStdString(e.Users[0].name));
    EXPECT_FALSE(c.aGrid->isVisibleTo(&form));
    c.NoParentAccessCheck->setValue(1);
    EXPECT_TRUE(c.aGrid->isVisibleTo(&form));
    ExpectHeading(form, "aSepPic", txtGet(2510));
    ui::test::saveGallery(form, "OptionsForm", "access");
    struct Click {
      int column;
      const char* level;
    };
    // Write implies read; taking read away takes write too.
    const Click clicks[] = {{1, "2"}, {0, ""}, {0, "1"}, {1, "2"}, {1, "1"}};
    for (const Click& k : clicks) {
      form.AccessCellClick(1, k.column);
      EXPECT_EQ(ParGet(form.AccessText, key), k.level) << k.column;
    }
    // The full-rights group's row takes no level.
    const std::string before = form.AccessText;
    form.AccessCellClick(0, 1);
    EXPECT_EQ(form.AccessText, before);
  }));
  EXPECT_TRUE(RunAccessDialog(access, std::string(), "Rooms"));
  EXPECT_EQ(ParGet(access, "!c"), "1");
  EXPECT_EQ(ParGet(access, key), "1");

  // Cancel hands nothing back; an owner that names no user shows nobody.
  std::string unknown = Props({{"!o", "999"}});
  answers_.Add(PressOptionsButton("CancelButt", [](OptionsForm& form) {
    EXPECT_EQ(form.controls().aInfoLab[0]->Caption(), "");
    form.controls().NoParentAccessCheck->setValue(1);
  }));
  EXPECT_FALSE(RunAccessDialog(unknown, std::string(), "Rooms"));
  EXPECT_EQ(unknown, Props({{"!o", "999"}}));

  // A user below full rights sees the owner but cannot change it.
  e.CurrentGroupIndex = 1;
  answers_.Add(PressOptionsButton("CancelButt", [](OptionsForm& form) { EXPECT_FALSE(form.controls().aButt[0]->isEnabled()); }));
  RunAccessDialog(access, std::string(), "Rooms");
}

TEST_F(OptionsFormTest, FormatPageTabsExamplesAndSample) {
  struct Case {
    int16_t kind;
    std::string format;
    QStringList tabs;
    QString opened;
  };
  const QStringList all = {"form0", "form1", "form2", "form3", "form4", "form5"};
  const Case cases[] = {
      {1, "time hh:nn", all, "form2"}, {1, "", all, "form0"},          {1, "junk", all, "form0"},
      {2, "date yyyy", all, "form0"},  {3, "date dd", {"form1"}, "form1"}, {4, "", {"form2"}, "form2"},
      {5, "bool Y/N", {"form3"}, "form3"},
  };
  for (const Case& k : cases) {
    std::string text = k.format;
    answers_.Add(PressOptionsButton("CancelButt", [&k](OptionsForm& form) {
      EXPECT_EQ(form.TabKeys(), k.tabs) << k.format;
      EXPECT_EQ(form.SelectedTabKey(), k.opened) << k.format;
      // The second entry offers the current format, which fills the format box.
      EXPECT_TRUE(form.controls().FormatExList->List(1).endsWith(QString::fromStdString(k.format)));
      EXPECT_EQ(form.controls().FormatText->text(), QString::fromStdString(k.format));
      // Each kind's page brings a value its formats apply to.
      static const std::map<QString, QString> kTestValues = {
          {"form0", "12345.6789"}, {"form3", "1"}, {"form4", "Hello World!"}};
      if (auto v = kTestValues.find(k.opened); v != kTestValues.end()) {
        EXPECT_EQ(form.controls().FTestText->text(), v->second) << k.format;
      }
      EXPECT_EQ(form.controls().FormatLab[1]->Caption(), txtGet(1591, 1));
      // Today's date and the time now read back through their formats.
      if (k.opened == "form1") {
        EXPECT_EQ(form.controls().FormatSampleText->text(), QDate::currentDate().toString("dd")) << k.format;
      }
      if (k.opened == "form2" && !k.format.empty()) {
        EXPECT_TRUE(QTime::fromString(form.controls().FormatSampleText->text(), "hh:mm").isValid()) << k.format;
      }
    }));
    RunOptionsPage(5, text, k.kind);
  }

  // The record-list tab lists the picked form's fields: an empty format starts with the
  // first of them, the cursor at its start; a record-list format stays as it is.
  const UserForm& firstForm = Eng().FormTable[1];
  QStringList fields;
  for (const FormElement& el : firstForm.elements)
    if (GetFieldValueKind(firstForm, el.id, false) > 0) fields << QString::fromStdString(el.name);
  ASSERT_FALSE(fields.isEmpty());
  struct ListCase {
    std::string format;
    QString text;
    int cursor;
  };
  const ListCase listCases[] = {{"", "rset |" + fields[0] + "|, ", 0}, {"rset |Name|", "rset |Name|", 11}};
  for (const ListCase& k : listCases) {
    std::string text = k.format;
    if (Eng().HeadData.formCount > 1) answers_.Add(PickEntry(QStringLiteral("ffff%1").arg(firstForm.id)));
    answers_.Add(PressOptionsButton("CancelButt", [&k, &fields](OptionsForm& form) {
      OptionsControls& c = form.controls();
      c.MainTab->setSelectedIndex(5);
      ASSERT_EQ(form.SelectedTabKey(), "form5");
      EXPECT_EQ(c.FormatText->text(), k.text);
      EXPECT_EQ(c.FormatText->cursorPosition(), k.cursor);
      EXPECT_EQ(c.FormatExList->ListCount(), fields.size());
      EXPECT_EQ(c.FormatExList->List(0), fields[0]);
      EXPECT_EQ(c.FTestText->text(), "0");
      EXPECT_EQ(c.FormatLab[1]->Caption(), txtGet(1591, 2));
      // A double click on a field puts its reference at the caret, and the caret stays in
      // the format box for typing on.
      c.FormatText->end(false);
      QListWidget* list = c.FormatExList;
      const QPoint at = list->visualItemRect(list->item(0)).center();
      ui::test::doubleClick(list->viewport(), at);
      EXPECT_EQ(c.FormatText->text(), k.text + "|" + fields[0] + "|");
      EXPECT_EQ(form.focusWidget(), c.FormatText);
    }));
    RunOptionsPage(5, text, 1);
  }

  // The first entry empties the format; the result follows the format and the test value.
  std::string format = "math #0.00";
  answers_.Add(PressOptionsButton("OkButt", [](OptionsForm& form) {
    OptionsControls& c = form.controls();
    c.FTestText->setText("3.14159");
    EXPECT_EQ(c.FormatSampleText->text(), "3.14");
    c.FormatExList->setListIndex(0);
    EXPECT_EQ(c.FormatText->text(), "");
    EXPECT_EQ(c.FormatSampleText->text(), "3.14159");
    c.FormatExList->setListIndex(2);
    EXPECT_EQ(c.FormatText->text(), c.FormatExList->List(2));
    ui::test::saveGallery(form, "OptionsForm", "format");
    c.FormatText->setText("math #0");
  }));
  EXPECT_EQ(RunOptionsPage(5, format, 2), "");
  EXPECT_EQ(format, "math #0");

  // Cancel after edits hands back the format as it was.
  answers_.Add(PressOptionsButton("CancelButt", [](OptionsForm& form) { form.controls().FormatText->setText("math 0"); }));
  EXPECT_EQ(RunOptionsPage(5, format, 2), "1");
  EXPECT_EQ(format, "math #0");
}

TEST_F(OptionsFormTest, RecordInputOptions) {
  const std::string query = std::to_string(kQueryId);
  // An action parameter without a record type never lets the user create records.
  std::string options;
  answers_.Add(PressOptionsButton("OkButt", [](OptionsForm& form) {
    OptionsControls& c = form.controls();
    EXPECT_TRUE(c.InputRecCombo->isVisibleTo(&form));
    EXPECT_FALSE(c.InputRecCheck[1]->isEnabled());
    EXPECT_EQ(c.InputRecCheck[1]->Value(), 1);
    EXPECT_FALSE(c.InputRecButt[0]->isEnabled());
    EXPECT_EQ(c.InputRecLab[1]->Caption(), "???");
    c.InputRecCheck[0]->setValue(1);
    ui::test::saveGallery(form, "OptionsForm", "inputrec");
  }));
  EXPECT_EQ(RunOptionsPage(11, options, 1), "");
  EXPECT_EQ(ParGet(options, "inputrec_blockfolder"), "1");
  EXPECT_EQ(ParGet(options, "inputrec_blocknew"), "1");

  // A designer field: the record type is known, the box stays free.
  options.clear();
  answers_.Add(PressOptionsButton("CancelButt", [](OptionsForm& form) {
    EXPECT_FALSE(form.controls().InputRecCombo->isVisibleTo(&form));
    EXPECT_TRUE(form.controls().InputRecCheck[1]->isEnabled());
  }));
  RunOptionsPage(11, options, 0);

  // The quick search picks its query at once; Cancel hands back none of it, not even what
  // the page wrote at once or what Apply stored.
  std::string original = Props({{"rel_rectype", "0"}});
  std::string edited = original;
  answers_.Add(PressOptionsButton("CancelButt", [this, &query](OptionsForm& form) {
    OptionsControls& c = form.controls();
    answers_.Add(PickEntry("ffff" + QString::fromStdString(query)));
    c.InputRecCheck[2]->setValue(1);
    EXPECT_EQ(ParGet(form.InputOptionsText, "inputrec_query_id"), query);
    EXPECT_EQ(c.InputRecLab[1]->Caption(), "Late guests");
    c.ApplyButt->setValue(true);
    EXPECT_EQ(ParGet(form.InputOptionsText, "inputrec_allowquery"), "1");
  }));
  EXPECT_EQ(RunOptionsPage(11, edited, 0), "1");
  EXPECT_EQ(edited, original);

  // Checking the quick search and cancelling the chooser leaves the box clear.
  answers_.Add(PressOptionsButton("OkButt", [this](OptionsForm& form) {
    answers_.Add(CancelPicker());
    form.controls().InputRecCheck[2]->setValue(1);
    EXPECT_EQ(form.controls().InputRecCheck[2]->Value(), 0);
  }));
  EXPECT_EQ(RunOptionsPage(11, edited, 0), "");
  EXPECT_EQ(ParGet(edited, "inputrec_allowquery"), "");
}

TEST_F(OptionsFormTest, FileSetEntriesAreAddedMaskedRemovedAndRefusedTwice) {
  const std::string sep = FileSetSeparator();
  ASSERT_EQ(sep, std::string(90, ' ') + ">");
  std::string files;
  answers_.Add(PressOptionsButton("OkButt", [this](OptionsForm& form) {
    // The current record twice: the second is refused.
    answers_.Add(Choice(0));
    form.FilesAddClick(1);
    answers_.Add(Choice(0));
    answers_.Add(Answer::Press(platform::dialogs::kOk));
    form.FilesAddClick(1);
    EXPECT_EQ(form.controls().FilesList->ListCount(), 1);
    // Another mask makes it a different entry, which may then be added once more.
    form.controls().FilesList->setListIndex(0);
    answers_.Add(Type("*.pdf"));
    form.FilesMaskClick();
    answers_.Add(Choice(0));
    form.FilesAddClick(1);
    // A file by path.
    answers_.Add(Type("/tmp/report.txt"));
    form.FilesAddClick(0);
    EXPECT_EQ(form.controls().FilesList->ListCount(), 3);
    ui::test::saveGallery(form, "OptionsForm", "fileset");
    // No selection: the mask button says so, the remove button only beeps.
    form.controls().FilesList->setCurrentRow(-1);
    answers_.Add(Answer::Press(platform::dialogs::kOk));
    form.FilesMaskClick();
    form.FilesDelClick();
    EXPECT_EQ(form.controls().FilesList->ListCount(), 3);
    form.controls().FilesList->setListIndex(1);
    form.FilesDelClick();
  }));
  EXPECT_EQ(RunOptionsPage(12, files, 0), "");
  EXPECT_EQ(files, "Mask '*.pdf', Current Record" + sep + "current_rec" + sep + sep + "*.pdf\r\n/tmp/report.txt" +
                       sep + "file" + sep + "/tmp/report.txt" + sep + "*");
  const QStringList texts = BoxTexts();
  EXPECT_TRUE(texts.contains(txtGet(2246)));
  EXPECT_TRUE(texts.contains(txtGet(2246, 1)));

  // Lines with missing fields come back whole (mask "*"); descriptions are recomputed.
  std::string damaged = "whatever" + sep + "current_rec";
  answers_.Add(PressOptionsButton("OkButt"));
  RunOptionsPage(12, damaged, 0);
  EXPECT_EQ(damaged, "Current Record" + sep + "current_rec" + sep + sep + "*");
  // Cancel keeps the text.
  std::string kept = "x" + sep + "file" + sep + "/a" + sep + "*";
  answers_.Add(PressOptionsButton("CancelButt", [](OptionsForm& form) { form.controls().FilesList->Clear(); }));
  EXPECT_EQ(RunOptionsPage(12, kept, 0), "1");
  EXPECT_EQ(kept, "x" + sep + "file" + sep + "/a" + sep + "*");
}

TEST_F(OptionsFormTest, RuleSetPageKeepsItsCopyAndANestedRunItsOwnDialog) {
  Engine& e = Eng();
  const int32_t formId = e.FormTable[1].id;
  ASSERT_GT(formId, 0);
  RuleSet set;
  set.formId = formId;
  set.ruleCount = 1;
  set.rules = {Rule{0, 1, "Kiel", "", ""}};
  const std::string original = RuleSetToText(set);

  // Confirmed unchanged: the same text; the tab strip gives way to the rule frame.
  std::string text = original;
  answers_.Add(PressOptionsButton("OkButt", [](OptionsForm& form) {
    EXPECT_FALSE(form.controls().MainTab->isVisibleTo(&form));
    EXPECT_TRUE(form.controls().RuleSetFrame->isVisibleTo(&form));
    EXPECT_TRUE(form.controls().HelpButt->isVisibleTo(&form));
    ui::test::saveGallery(form, "OptionsForm", "ruleset");
  }));
  EXPECT_EQ(RunOptionsPage(7, text, 0), "");
  EXPECT_EQ(text, original);

  // Another record type drops the rules only after a Yes.
  struct Case {
    int answer;
    int32_t form;
    bool kept;
  };
  const Case cases[] = {{platform::dialogs::kNo, formId, true}, {platform::dialogs::kCancel, formId, true},
                        {platform::dialogs::kYes, 0, false}};
  for (const Case& k : cases) {
    text = original;
    answers_.Add(PressOptionsButton("OkButt", [this, &k](OptionsForm& form) {
      answers_.Add(Answer::Press(k.answer));
      form.controls().RuleSetFormCombo->setListIndex(0);
    }));
    RunOptionsPage(7, text, 0);
    RuleSet back;
    ASSERT_TRUE(RuleSetFromText(back, text, false));
    EXPECT_EQ(back.formId, k.form) << k.answer;
    // An emptied set keeps only the comment rule the grid gives every set.
    const bool kept = std::any_of(back.rules.begin(), back.rules.begin() + std::max<int16_t>(back.ruleCount, 0),
                                  [](const Rule& r) { return r.operand == "Kiel"; });
    EXPECT_EQ(kept, k.kept) << k.answer;
  }

  // A rule set edited while the page is open (a nested rule row) gets its own dialog; the
  // outer dialog stays and hands back its own rule set.
  text = original;
  std::string inner = RuleSetToText(RuleSet{});
  answers_.Add(PressOptionsButton("OkButt", [this, &inner](OptionsForm& outer) {
    answers_.Add(PressOptionsButton("OkButt", [&outer](OptionsForm& nested) { EXPECT_NE(&nested, &outer); }));
    EXPECT_EQ(RunOptionsPage(7, inner, 0), "");
    EXPECT_TRUE(outer.controls().RuleSetFrame->isVisibleTo(&outer));
  }));
  EXPECT_EQ(RunOptionsPage(7, text, 0), "");
  EXPECT_EQ(text, original);

  // Cancel keeps the caller's rule set even after the rules were changed.
  answers_.Add(PressOptionsButton("CancelButt", [this](OptionsForm& form) {
    answers_.Add(Answer::Press(platform::dialogs::kYes));
    form.controls().RuleSetFormCombo->setListIndex(0);
  }));
  EXPECT_EQ(RunOptionsPage(7, text, 0), "1");
  EXPECT_EQ(text, original);
}

// The folder's HTML text is edited with the database's global names and, when the folder
// opens with a script, that script's own names on offer; the editor sees the dialog as
// shown on a folder only while it is.
TEST_F(OptionsFormTest, TheHtmlTextEditorIsOfferedTheGlobalAndOpeningScriptNames) {
  Engine& e = Eng();
  e.HeadData.variables = "total\r\ncount";
  const std::vector<ScriptLine> lines = {{kLineAction, BuildActionString("var_str", {"item", "", "x"}), std::string()},
                                         {kLineAction, BuildActionString("var_str", {"total", "", "y"}), std::string()},
                                         {kLineAction, BuildActionString("beep", {}), Props({{"varname", "row"}})}};
  const std::string script = BuildActionString("script", {BuildScriptText(3, lines)});
  struct Case {
    std::string opening;
    std::vector<std::string> local;
  };
  const Case cases[] = {
      {script, {"item", "row"}},                           // a global name is no local one
      {BuildActionString("beep", {}), {}},                 // not a script
      {BuildActionString("script", {"x"}), {}},            // a script text too short to hold a line
  };
  for (const Case& k : cases) {
    e.RootNow.props = Props({{"root_content_type", "1"}, {"html_text", "<p>[$total]</p>"}, {"root_script_run", "1"}});
    ParSet(e.RootNow.props, "root_script", k.opening);
    ASSERT_TRUE(e.neSaveRoot(e.RootNow.id, e.RootNow));
    VarNameLists offered;
    bool folderShown = false;
    CHosts().textFormulaEditor = [&](std::string& text, int32_t, const std::string&) {
      offered = OptionsVarNameLists();
      folderShown = CHosts().optionsFolderShown();
      text += "[$count]";
      return true;
    };
    answers_.Add(PressOptionsButton("OkButt", [](OptionsForm& form) { form.controls().RootHTMLButt[0]->click(); }));
    ShowOptions(4);
    EXPECT_TRUE(folderShown);
    EXPECT_EQ(offered.Global.Names, (std::vector<std::string>{"total", "count"}));
    EXPECT_EQ(offered.Local.Names, k.local) << k.opening;
    EXPECT_EQ(ParGet(StoredFolder().props, "html_text"), "<p>[$total]</p>[$count]");
  }
  EXPECT_FALSE(CHosts().optionsFolderShown()) << "the dialog is gone";
  // Another mode of the dialog is no folder.
  bool folderShown = true;
  CHosts().textFormulaEditor = [&](std::string&, int32_t, const std::string&) {
    folderShown = CHosts().optionsFolderShown();
    return false;
  };
  answers_.Add(PressOptionsButton("CancelButt", [](OptionsForm& form) { form.controls().VAButt->click(); }));
  ShowOptions(14);
  EXPECT_FALSE(folderShown);
}

// The text opener reaches every mode; those that edit an object rather than a text (a
// report style, a user function) and numbers without pages say so and keep the text.
TEST_F(OptionsFormTest, TheTextOpenerRefusesModesWithoutATextPage) {
  for (int16_t mode : {3, 8, 9, 13, 15, 17, -1}) {
    std::string text = "keep";
    answers_.Add(Answer::Press(platform::dialogs::kOk));
    EXPECT_EQ(RunOptionsPage(mode, text, 0), "1") << mode;
    EXPECT_EQ(text, "keep");
  }
  EXPECT_EQ(BoxTexts(), QStringList(7, "Error: Options"));
  // Access rights through it: the property string in and out.
  std::string access = Props({{"!o", "1"}, {"!c", "1"}});
  const std::string before = access;
  answers_.Add(PressOptionsButton("CancelButt"));
  EXPECT_EQ(RunOptionsPage(16, access, 0), "1");
  EXPECT_EQ(access, before);
}

TEST_F(OptionsFormTest, ImageFieldChoicesAndSize) {
  struct Case {
    std::string text;
    std::function<void(OptionsControls&)> steps;
    std::string result;
  };
  const Case cases[] = {
      {"1;1;", [](OptionsControls& c) { c.JPEGOption[2]->setValue(true); }, "2;1;"},
      {"0;0;640", [](OptionsControls& c) {
         EXPECT_FALSE(c.ImSizeText->isEnabled());
         c.SizeOption[2]->setValue(true);
         EXPECT_TRUE(c.ImSizeText->isEnabled());
         c.ImSizeText->setText("500");
       }, "0;2;500"},
      // The size is held to 10..2000 pixels.
      {"0;2;640", [](OptionsControls& c) { c.ImSizeText->setText("99999"); }, "0;2;2000"},
      {"0;2;640", [](OptionsControls& c) { c.ImSizeText->setText("5"); }, "0;2;10"},
      {"0;2;640", [](OptionsControls& c) { c.ImSizeText->setText("12x"); }, "0;2;12"},
      // A stored choice outside 0..2 selects nothing until the user chooses.
      {"9;1;", [](OptionsControls& c) {
         for (auto* o : c.JPEGOption) EXPECT_FALSE(o->Value());
         c.JPEGOption[0]->setValue(true);
       }, "0;1;"},
      // A text without its separators comes back in the three-part form.
      {"2", [](OptionsControls& c) { EXPECT_TRUE(c.JPEGOption[2]->Value()); }, "2;;"},
  };
  for (const Case& k : cases) {
    std::string text = k.text;
    answers_.Add(PressOptionsButton("OkButt", [&k](OptionsForm& form) {
      k.steps(form.controls());
      if (k.result == "0;2;500") ui::test::saveGallery(form, "OptionsForm", "imagefield");
    }));
    EXPECT_EQ(RunOptionsPage(6, text, 0), "") << k.text;
    EXPECT_EQ(text, k.result) << k.text;
  }
  // Cancel keeps the caller's text.
  std::string text = "1;1;300";
  answers_.Add(PressOptionsButton("CancelButt", [](OptionsForm& form) {
    form.controls().SizeOption[2]->setValue(true);
    form.controls().ImSizeText->setText("900");
  }));
  EXPECT_EQ(RunOptionsPage(6, text, 0), "1");
  EXPECT_EQ(text, "1;1;300");
}

// The parameter page of a user function through the program's editor entry: names are
// trimmed and lower-cased, empty ones drop out without leaving gaps.
TEST_F(OptionsFormTest, UserFunctionPageStoresItsParameters) {
  Engine& e = Eng();
  e.UserFunctionTable.resize(1);
  e.userFunctionCount = 1;
  UserFunctionEntry& entry = e.UserFunctionTable[0];
  entry.name = "nights";
  entry.props = Props({{"retval", "1"}, {"retdesc", "Count"}, {"parn", "2"}, {"parname0", "from"}, {"pardesc0", "First day"},
                       {"parname1", "to"}, {"pardesc1", "Last day"}});

  // Unchanged, the page gives back what it showed.
  UserFunctionPage page = UserFunctionPageOf(entry);
  UserFunctionPage shown = page;
  answers_.Add(PressOptionsButton("OkButt", [](OptionsForm& form) {
    OptionsControls& c = form.controls();
    EXPECT_EQ(form.TabKeys(), QStringList({"ufprops"}));
    EXPECT_EQ(c.ufNameText->text(), "nights");
    EXPECT_EQ(c.ufRetCheck->Value(), 1);
    EXPECT_EQ(c.ufParText[1]->text(), "to");
    EXPECT_EQ(c.ufParDescText[0]->text(), "First day");
    EXPECT_EQ(c.ufParText[2]->text(), "");
  }));
  ASSERT_TRUE(RunUserFunctionDialog(page));
  EXPECT_EQ(page.name, shown.name);
  EXPECT_EQ(page.retval, shown.retval);
  EXPECT_EQ(page.retdesc, shown.retdesc);
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(page.rows[i].name, shown.rows[i].name) << i;
    EXPECT_EQ(page.rows[i].description, shown.rows[i].description) << i;
  }

  answers_.Add(PressOptionsButton("OkButt", [](OptionsForm& form) {
    OptionsControls& c = form.controls();
    c.ufNameText->setText("stay");
    c.ufRetCheck->setValue(0);
    c.ufParText[0]->setText(" Total ");
    c.ufParDescText[0]->setText(" all nights ");
    c.ufParText[1]->setText("");
    c.ufParText[2]->setText("x");
    c.ufParDescText[2]->setText("factor");
    ui::test::saveGallery(form, "OptionsForm", "userfunction");
  }));
  EditUserFunctionParams(0);
  EXPECT_EQ(entry.name, "stay");
  EXPECT_EQ(ParGet(entry.props, "retval"), "0");
  EXPECT_EQ(ParGet(entry.props, "parn"), "2");
  EXPECT_EQ(ParGet(entry.props, "parname0"), "total");
  EXPECT_EQ(ParGet(entry.props, "pardesc0"), "all nights");
  EXPECT_EQ(ParGet(entry.props, "parname1"), "x");
  EXPECT_EQ(ParGet(entry.props, "pardesc1"), "factor");

  // Cancel leaves the function alone.
  const std::string props = entry.props;
  answers_.Add(PressOptionsButton("CancelButt", [](OptionsForm& form) { form.controls().ufNameText->setText("gone"); }));
  EditUserFunctionParams(0);
  EXPECT_EQ(entry.name, "stay");
  EXPECT_EQ(entry.props, props);
}

}  // namespace
}  // namespace qen::test
