// The import page, from the main window's import command: choosing the source (with and
// without the backup copy first), importing the whole other database through the further
// list, the source that is not taken when its backup was asked for and not made, and the
// records of one folder; then the import of a first-version file.
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

#include "app/commands/folder_picker.h"
#include "app/commands/input_form.h"
#include "app/commands/list_picker.h"
#include "app/core/conversions/number_text.h"
#include "app/core/language_texts.h"
#include "app/core/property_string.h"
#include "app/engine/engine_utils.h"
#include "app/engine/object_lists.h"
#include "app/engine/queries.h"
#include "app/engine/relations.h"
#include "app/importexport/firstversion_stream.h"
#include "app/importexport/import_state.h"
#include "app/wizards/tests/wizards_fixture.h"
#include "platform/ui/form_controls.h"
#include "platform/ui/record_grid.h"
#include "platform/os/fault_file.h"
#include "platform/ui/tree_view.h"
#include "store/src/testing.h"

namespace qen::test {
namespace {

using platform::dialogs::Answer;

class ImportWizardTest : public WizardsTest {
 protected:
  void SetUp() override {
    WizardsTest::SetUp();
    if (HasFatalFailure()) return;
    StartWithSample();
    source_ = dir_.filePath("lodging.qen");
    ASSERT_TRUE(QFile::copy(program_ + "Quenmain/empty.qen", source_));
    QFile(source_).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
  }
  static bool HasForm(const std::string& name) {
    Engine& e = Eng();
    for (int i = 1; i <= e.HeadData.formCount; ++i)
      if (e.FormTable[static_cast<size_t>(i)].name == name) return true;
    return false;
  }
  // A query of the form of the first folder, added to this database's table.
  static QueryDef AddQuery(const std::string& name) {
    Engine& e = Eng();
    DatabaseHead& h = e.HeadData;
    QueryDef query;
    query.name = name;
    query.formId = e.FormTable[1].id;
    query.ruleSetId = AddRuleSet(query.formId);
    query.id = h.nextQueryId++;
    h.queries[static_cast<size_t>(h.queryCount++)] = query;
    return query;
  }
  // This database saved and copied as "other.qen", the other database an import reads from;
  // this one is open again afterwards. Empty when it could not be copied.
  QString SaveAsOtherDatabase() {
    Engine& e = Eng();
    if (!e.neSaveHead() || !e.neSaveAllFR()) return QString();
    const std::string path = e.HeadData.filePath;
    e.CloseStoreFile();
    const QString other = dir_.filePath("other.qen");
    const bool copied = QFile::copy(QString::fromStdString(path), other);
    e.OpenStoreFile(path);
    return copied ? other : QString();
  }
  QString source_;
};

TEST_F(ImportWizardTest, ImportsTheWholeOtherDatabaseThroughTheFurtherList) {
  const int formsBefore = Eng().HeadData.formCount;
  ASSERT_FALSE(HasForm("Hotel"));
  answers_.Add(Answer::Modal(QDialog::Rejected, [&](QDialog& d) {
    auto& w = dynamic_cast<WizardForm&>(d);
    EXPECT_TRUE(w.ImportDBText->text().isEmpty());
    for (size_t i = 1; i < w.ImportButt.size(); ++i) EXPECT_FALSE(w.ImportButt[i]->isEnabled());
    // The source, without a backup.
    answers_.Add(Answer::Text(source_)).Add(Answer::Press(platform::dialogs::kNo));
    w.ImportButt[0]->click();
    EXPECT_EQ(w.ImportDBText->text(), source_);
    for (size_t i = 1; i < w.ImportButt.size(); ++i) EXPECT_TRUE(w.ImportButt[i]->isEnabled());
    EXPECT_TRUE(ui::test::saveGallery(w, "WizardForm", "14_ImportFrame"));
    // More... > the whole database, confirmed.
    answers_.Add(Answer::Modal(QDialog::Accepted, [](QDialog& picker) {
      dynamic_cast<SelectFieldForm&>(picker).lv1->setSelectedKey("ffff6");
    }));
    answers_.Add(Answer::Press(platform::dialogs::kYes));
    w.ImportButt[8]->click();
    w.FinButt->click();
  }));
  window_->MenuCommand("mnuImRes", 0);
  EXPECT_TRUE(HasForm("Hotel"));
  EXPECT_TRUE(HasForm("Booking"));
  EXPECT_GT(Eng().HeadData.formCount, formsBefore);
  EXPECT_GT(FolderNamed("Bookings"), 0);
}

// The whole other database imported through the further list and the window left with
// Finish: the copies' query searches the copy of its folder, and the copy of a guest linked
// to a room links to the copy of that room; nothing is told of references not brought.
// Guests of one folder imported before the whole import are fixed before it starts afresh:
// the copy of the linked guest loses the link to the room not brought (and the user is
// told), rather than keeping the other database's id, which here names the original room.
// Imported after it, they link to the room the whole import brought. Either way the whole
// import's copies keep their references.
TEST_F(ImportWizardTest, TheWholeImportsReferencesNameTheCopiesAfterThePageIsLeft) {
  Engine& e = Eng();
  const int32_t guests = FolderNamed("Guests"), rooms = FolderNamed("Rooms");
  ASSERT_GT(guests, 0);
  ASSERT_GT(rooms, 0);
  RootRecord guestFolder, roomFolder;
  e.neLoadRoot(guests, guestFolder, false, true);
  e.neLoadRoot(rooms, roomFolder, false, true);
  ASSERT_FALSE(guestFolder.recordIds.empty());
  ASSERT_GE(roomFolder.recordIds.size(), 2u);
  const size_t guestAt = 0, roomAt = 1;
  DbRecord guest, room;
  e.neLoadYqRec(guestFolder.recordIds[guestAt], guest, true);
  e.neLoadYqRec(roomFolder.recordIds[roomAt], room, true);
  ASSERT_TRUE(neAddLinkPair(guest, room.id, room.formId, 0));
  ASSERT_TRUE(e.neWriteRecord(guest));
  const QueryDef query = AddQuery("Guests of the season");
  ParSet(e.HeadData.queries[static_cast<size_t>(e.HeadData.queryCount - 1)].props, "folder", std::to_string(guests));
  const QString source = SaveAsOtherDatabase();
  ASSERT_FALSE(source.isEmpty());
  // The folders of a name under the top folder, in the tree's order.
  const auto foldersNamed = [&e](const std::string& name) {
    RootRecord top;
    e.neLoadRoot(kTopFolderId, top, false, true);
    std::vector<int32_t> found;
    for (int32_t id : top.subFolderIds) {
      RootRecord f;
      e.neLoadRoot(id, f, false, true);
      if (f.name == name) found.push_back(id);
    }
    return found;
  };
  const auto recordAt = [&e](int32_t folder, size_t at) {
    RootRecord f;
    e.neLoadRoot(folder, f, false, true);
    DbRecord r;
    if (at < f.recordIds.size()) e.neLoadYqRec(f.recordIds[at], r, true);
    return r;
  };

  enum Order { kWholeOnly, kGuestsThenWhole, kWholeThenGuests };
  for (const Order order : {kWholeOnly, kGuestsThenWhole, kWholeThenGuests}) {
    const size_t toldBefore = answers_.Log().size();
    const size_t guestFoldersBefore = foldersNamed("Guests").size();
    answers_.Add(Answer::Modal(QDialog::Rejected, [&](QDialog& d) {
      auto& w = dynamic_cast<WizardForm&>(d);
      answers_.Add(Answer::Text(source)).Add(Answer::Press(platform::dialogs::kNo));
      w.ImportButt[0]->click();
      const auto importGuests = [&] {
        answers_.Add(Answer::Modal(1, [&](QDialog& picker) {
          auto& p = static_cast<SelectRootForm&>(picker);
          p.RootList_NodeClick(QStringLiteral("root%1").arg(guests));
          p.OkButt->click();
        }));
        w.ImportButt[2]->click();
      };
      if (order == kGuestsThenWhole) importGuests();
      answers_.Add(Answer::Modal(QDialog::Accepted, [](QDialog& picker) {
        dynamic_cast<SelectFieldForm&>(picker).lv1->setSelectedKey("ffff6");
      }));
      answers_.Add(Answer::Press(platform::dialogs::kYes));
      if (order == kGuestsThenWhole) answers_.Add(Answer::Press(platform::dialogs::kOk));
      w.ImportButt[8]->click();
      if (order == kWholeThenGuests) importGuests();
      w.FinButt->click();
    }));
    window_->MenuCommand("mnuImRes", 0);
    EXPECT_EQ(answers_.Remaining(), 0) << order;
    QString told;
    for (size_t i = toldBefore; i < answers_.Log().size(); ++i) told += answers_.Log()[i].text + "\n";
    EXPECT_FALSE(told.contains("folder that was not imported")) << order << told.toStdString();
    EXPECT_EQ(told.contains("1 reference to a record that was not imported"), order == kGuestsThenWhole)
        << told.toStdString();

    // The new Guests folders in the order made; the whole import's Rooms is the last one.
    std::vector<int32_t> guestCopies = foldersNamed("Guests");
    guestCopies.erase(guestCopies.begin(), guestCopies.begin() + static_cast<std::ptrdiff_t>(guestFoldersBefore));
    ASSERT_EQ(guestCopies.size(), order == kWholeOnly ? 1u : 2u) << order;
    const std::vector<int32_t> roomCopies = foldersNamed("Rooms");
    ASSERT_GE(roomCopies.size(), 2u);
    const int32_t guestsCopy = order == kWholeThenGuests ? guestCopies.front() : guestCopies.back();
    const int32_t roomsCopy = roomCopies.back();
    ASSERT_GE(e.HeadData.queryCount, 1);
    const QueryDef& copied = e.HeadData.queries[static_cast<size_t>(e.HeadData.queryCount - 1)];
    EXPECT_EQ(copied.name, query.name);
    EXPECT_EQ(ParGet(copied.props, "folder"), std::to_string(guestsCopy)) << order;
    const DbRecord guestCopy = recordAt(guestsCopy, guestAt), roomCopy = recordAt(roomsCopy, roomAt);
    ASSERT_GT(guestCopy.id, 0);
    ASSERT_GT(roomCopy.id, 0);
    EXPECT_TRUE(neFindLinkPair(guestCopy, roomCopy.id, roomCopy.formId, 0)) << order;
    EXPECT_FALSE(neFindLinkPair(guestCopy, room.id, room.formId, 0)) << order;
    if (order != kWholeOnly) {
      const DbRecord alone = recordAt(order == kWholeThenGuests ? guestCopies.back() : guestCopies.front(), guestAt);
      ASSERT_GT(alone.id, 0);
      EXPECT_NE(alone.id, guest.id);
      EXPECT_FALSE(neFindLinkPair(alone, room.id, room.formId, 0)) << order;
      EXPECT_EQ(neFindLinkPair(alone, roomCopy.id, roomCopy.formId, 0), order == kWholeThenGuests);
    }
  }
}

// A timer, a user function and an import preset of the other database, each picked from
// the other database's own list, through the import page's timer button or its More...
// list: the copy joins this database under an id of this database's (a user function
// whose id is taken here already is added when the user says so). A cancelled pick
// imports nothing.
TEST_F(ImportWizardTest, ATimerAUserFunctionAndAPresetArePickedInTheOtherDatabase) {
  Engine& e = Eng();
  DatabaseHead& h = e.HeadData;
  // The other database: this one with a user function, a timer, an import preset and a
  // query more; this one then does without the timer, the preset and the query.
  AddUserFunction();
  e.UserFunctionTable[static_cast<size_t>(e.userFunctionCount - 1)].name = "Check-out bill";
  const int32_t timerId = AddTimer();
  e.TimerTable[static_cast<size_t>(e.timerCount - 1)].name = "Night audit";
  const int32_t presetId = ++h.nextPresetId;
  std::string preset;
  ParSet(preset, "id", std::to_string(presetId));
  ParSet(preset, "name", "Guests from the booking site");
  ParSet(preset, "isimport", "True");
  h.presets[static_cast<size_t>(h.presetCount++)] = preset;
  const QueryDef query = AddQuery("Guests arriving today");
  const QString other = SaveAsOtherDatabase();
  ASSERT_FALSE(other.isEmpty());
  --e.timerCount;
  --h.presetCount;
  --h.queryCount;
  ASSERT_TRUE(e.neSaveHead());
  ASSERT_TRUE(e.neSaveAllFR());
  const int32_t functionId = e.UserFunctionTable[static_cast<size_t>(e.userFunctionCount - 1)].id;

  struct Kind {
    std::function<int()> count;
    std::function<int32_t()> lastId;
    std::function<std::string()> lastName;
    // Where the main window offers the imported one: the caption of the menu entry.
    std::function<QString()> offered;
  };
  const Kind timers{[&] { return int{e.timerCount}; },
                    [&] { return e.TimerTable[static_cast<size_t>(e.timerCount - 1)].id; },
                    [&] { return e.TimerTable[static_cast<size_t>(e.timerCount - 1)].name; },
                    nullptr};
  const Kind functions{[&] { return int{e.userFunctionCount}; },
                       [&] { return e.UserFunctionTable[static_cast<size_t>(e.userFunctionCount - 1)].id; },
                       [&] { return e.UserFunctionTable[static_cast<size_t>(e.userFunctionCount - 1)].name; },
                       nullptr};
  const Kind presets{[&] { return int{h.presetCount}; },
                     [&] { return static_cast<int32_t>(ccTextToNumber(ParGet(h.presets[static_cast<size_t>(h.presetCount - 1)], "id"))); },
                     [&] { return ParGet(h.presets[static_cast<size_t>(h.presetCount - 1)], "name"); },
                     nullptr};
  const Kind queries{[&] { return int{h.queryCount}; }, [&] { return h.queries[static_cast<size_t>(h.queryCount - 1)].id; },
                     [&] { return h.queries[static_cast<size_t>(h.queryCount - 1)].name; },
                     [&]() -> QString {
                       // The Queries menu's entry of the last query, when it is offered.
                       ui::MenuArray& entries = *c().array("mnuRep2");
                       const int last = h.queryCount - 1;
                       if (!entries.exists(last) || !entries(last)->action()->isVisible()) return QString();
                       return entries(last)->Caption();
                     }};
  struct Case {
    const char* what;
    size_t button;        // the import page's button
    QString further;      // the entry of the More... list, when that button is More...
    const Kind* kind;
    QString pick;         // the key picked in the other database's list; empty: cancelled
    bool asked;           // the id is taken here: "add as a new one" is answered
    int32_t sourceId;
    bool keepsId;         // a query keeps an id this database does not use; the others get one of its own
    std::string name;
  };
  const std::vector<Case> cases = {
      {"a timer picked and then cancelled", 5, QString(), &timers, QString(), false, timerId, false, ""},
      {"a timer", 5, QString(), &timers, QStringLiteral("ffff%1").arg(timerId), false, timerId, false, "Night audit"},
      {"a user function", 8, QStringLiteral("ffff1"), &functions, QStringLiteral("ffff%1").arg(functionId), true, functionId,
       false, "Check-out bill"},
      {"a query", 3, QString(), &queries, QStringLiteral("ffff%1").arg(query.id), false, query.id, true,
       "Guests arriving today"},
      {"an import preset", 8, QStringLiteral("ffff4"), &presets, QStringLiteral("ffff%1").arg(presetId), false, presetId,
       false, "Guests from the booking site"},
  };
  answers_.Add(Answer::Modal(QDialog::Rejected, [&](QDialog& d) {
    auto& w = dynamic_cast<WizardForm&>(d);
    answers_.Add(Answer::Text(other)).Add(Answer::Press(platform::dialogs::kNo));
    w.ImportButt[0]->click();
    ASSERT_EQ(w.ImportDBText->text(), other);
    for (const Case& c : cases) {
      SCOPED_TRACE(c.what);
      const int before = c.kind->count();
      if (!c.further.isEmpty()) {
        answers_.Add(Answer::Modal(QDialog::Accepted, [key = c.further](QDialog& picker) {
          dynamic_cast<SelectFieldForm&>(picker).lv1->setSelectedKey(key);
        }));
      }
      if (c.pick.isEmpty()) {
        answers_.Add(Answer::Modal(QDialog::Rejected, [](QDialog& picker) {
          dynamic_cast<SelectFieldForm&>(picker).CancelButt->click();
        }));
      } else {
        answers_.Add(Answer::Modal(QDialog::Accepted, [key = c.pick](QDialog& picker) {
          dynamic_cast<SelectFieldForm&>(picker).lv1->setSelectedKey(key);
        }));
      }
      if (c.asked) {
        answers_.Add(Answer::Modal(QDialog::Accepted, [](QDialog& question) {
          dynamic_cast<InputForm&>(question).OkButt->click();
        }));
      }
      w.ImportButt[c.button]->click();
      EXPECT_EQ(answers_.Remaining(), 0) << "not every window the import should show was shown";
      if (c.pick.isEmpty()) {
        EXPECT_EQ(c.kind->count(), before);
        continue;
      }
      ASSERT_EQ(c.kind->count(), before + 1);
      EXPECT_EQ(c.kind->lastName(), c.name);
      EXPECT_EQ(c.kind->lastId() == c.sourceId, c.keepsId);
      if (c.kind->offered) {
        EXPECT_EQ(c.kind->offered().toStdString(), c.name) << "the main window does not offer it";
      }
    }
    w.CancelButt->click();
  }));
  window_->MenuCommand("mnuImRes", 0);
}

// The form button with a form this database also has: the user chooses to replace it and
// is shown the fields of the two forms, each field once, before saying Yes. The captions
// named like their fields are no fields and are not listed.
TEST_F(ImportWizardTest, ReplacingAFormListsEachFieldOfTheTwoFormsOnce) {
  Engine& e = Eng();
  UserForm& guest = e.FormTable[1];
  ASSERT_EQ(guest.name, "Guest");
  const auto addField = [&guest](int16_t kind, const std::string& name) {
    const int at = guest.elementCount;
    Eng().neInitFormElement(0, at, kind);
    guest.elementCount = static_cast<int16_t>(at + 1);
    guest.elements[static_cast<size_t>(at)].name = name;
  };
  // The other database's Guest has an e-mail field; this one has an arrival field with its
  // caption instead.
  addField(kElText, "Email");
  const QString other = SaveAsOtherDatabase();
  ASSERT_FALSE(other.isEmpty());
  --guest.elementCount;
  addField(kElText, "Arrival");
  addField(kElLabel, "Arrival");

  QString shown;
  answers_.Add(Answer::Modal(QDialog::Rejected, [&](QDialog& d) {
    auto& w = dynamic_cast<WizardForm&>(d);
    answers_.Add(Answer::Text(other)).Add(Answer::Press(platform::dialogs::kNo));
    w.ImportButt[0]->click();
    ASSERT_EQ(w.ImportDBText->text(), other);
    // The form button: Guest picked in the other database, "Replace", the fields read, Yes.
    answers_.Add(Answer::Modal(QDialog::Accepted, [](QDialog& picker) {
      dynamic_cast<SelectFieldForm&>(picker).lv1->setSelectedKey("ffff1");
    }));
    answers_.Add(Answer::Modal(QDialog::Accepted, [](QDialog& question) {
      auto& choice = dynamic_cast<InputForm&>(question);
      choice.TValOpt[1]->click();
      choice.OkButt->click();
    }));
    answers_.Add(Answer::PressLooking(platform::dialogs::kYes, [&] { shown = answers_.Log().back().text; }));
    w.ImportButt[1]->click();
    EXPECT_EQ(answers_.Remaining(), 0) << "not every window the import should show was shown";
    w.CancelButt->click();
  }));
  window_->MenuCommand("mnuImRes", 0);
  EXPECT_EQ(shown.toStdString(),
            "The fields of the two forms:\r\n"
            "\r\nName >> Name (in both forms)"
            "\r\nCity >> City (in both forms)"
            "\r\nPhone >> Phone (in both forms)"
            "\r\nRoom type >> Room type (in both forms)"
            "\r\nNights >> Nights (in both forms)"
            "\r\nRegular guest >> Regular guest (in both forms)"
            "\r\nNotes >> Notes (in both forms)"
            "\r\nArrival (only in this form)"
            "\r\nEmail (only in the imported form)");
  // Yes replaced this database's Guest by the other's.
  std::vector<std::string> names;
  for (const FormElement& el : qen::ElementsInUse(e.FormTable[1])) names.push_back(el.name);
  EXPECT_NE(std::find(names.begin(), names.end(), "Email"), names.end());
  EXPECT_EQ(std::find(names.begin(), names.end(), "Arrival"), names.end());
}

// A query of the other database picked while this one holds the most queries it can: the
// import says so and adds nothing.
TEST_F(ImportWizardTest, AQueryImportedIntoAFullQueryTableIsRefusedWithTheReason) {
  Engine& e = Eng();
  DatabaseHead& h = e.HeadData;
  const QueryDef query = AddQuery("Guests arriving today");
  const QString other = SaveAsOtherDatabase();
  ASSERT_FALSE(other.isEmpty());
  // This one without that query, its table filled with others up to its last place.
  --h.queryCount;
  while (h.queryCount < kQuerySlots - 1) {
    QueryDef filler = query;
    filler.id = h.nextQueryId++;
    filler.name = "Filler " + std::to_string(h.queryCount);
    h.queries[static_cast<size_t>(h.queryCount++)] = filler;
  }
  ASSERT_TRUE(e.neSaveHead());
  ASSERT_TRUE(e.neSaveAllFR());
  answers_.Add(Answer::Modal(QDialog::Rejected, [&](QDialog& d) {
    auto& w = dynamic_cast<WizardForm&>(d);
    answers_.Add(Answer::Text(other)).Add(Answer::Press(platform::dialogs::kNo));
    w.ImportButt[0]->click();
    answers_.Add(Answer::Modal(QDialog::Accepted, [key = QStringLiteral("ffff%1").arg(query.id)](QDialog& picker) {
      dynamic_cast<SelectFieldForm&>(picker).lv1->setSelectedKey(key);
    }));
    answers_.Add(Answer::Press(platform::dialogs::kOk));
    const size_t shown = answers_.Log().size();
    w.ImportButt[3]->click();
    ASSERT_EQ(answers_.Remaining(), 0) << "the refusal was not told";
    EXPECT_EQ(answers_.Log().back().text.toStdString(), txtGet(1212, 0).toStdString());
    EXPECT_GT(answers_.Log().size(), shown);
    w.CancelButt->click();
  }));
  window_->MenuCommand("mnuImRes", 0);
  EXPECT_EQ(h.queryCount, kQuerySlots - 1);
  for (int i = 0; i < h.queryCount; ++i) EXPECT_NE(h.queries[static_cast<size_t>(i)].name, query.name);
}

TEST_F(ImportWizardTest, ABackupAskedForAndNotMadeLeavesTheSourceUntaken) {
  const QString backup = dir_.filePath("before-import.qen");
  const QString other = CopyOfSample("other.qen");
  ASSERT_FALSE(other.isEmpty());
  answers_.Add(Answer::Modal(QDialog::Rejected, [&](QDialog& d) {
    auto& w = dynamic_cast<WizardForm&>(d);
    // Yes to the backup, then the save dialog cancelled: nothing accepted.
    answers_.Add(Answer::Text(source_)).Add(Answer::Press(platform::dialogs::kYes)).Add(Answer::Cancel());
    w.ImportButt[0]->click();
    EXPECT_TRUE(w.ImportDBText->text().isEmpty());
    EXPECT_FALSE(w.ImportButt[1]->isEnabled());
    // Cancel at the question: nothing either.
    answers_.Add(Answer::Text(source_)).Add(Answer::Press(platform::dialogs::kCancel));
    w.ImportButt[0]->click();
    EXPECT_TRUE(w.ImportDBText->text().isEmpty());
    // Yes with a file: the copy is made, then the source is taken.
    answers_.Add(Answer::Text(source_)).Add(Answer::Press(platform::dialogs::kYes)).Add(Answer::Text(backup));
    w.ImportButt[0]->click();
    EXPECT_EQ(w.ImportDBText->text(), source_);
    EXPECT_FALSE(TheImport().records.used);
    // Over that backup on a full disk: the copy is not made, the earlier backup stays as it
    // was, and the user is told before another source is taken.
    QFile file(backup);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray earlier = file.readAll();
    file.close();
    os::FaultInjectingFileSystem faults(os::DefaultFileSystem());
    vaultrin::testing::SetFileSystem(&faults);
    faults.FailWrite(1, os::FaultInjectingFileSystem::WriteFault::kDiskFull, true);
    answers_.Add(Answer::Text(other)).Add(Answer::Press(platform::dialogs::kYes)).Add(Answer::Text(backup));
    answers_.Add(Answer::Press(platform::dialogs::kYes)).Add(Answer::Press(platform::dialogs::kOk));
    w.ImportButt[0]->click();
    vaultrin::testing::SetFileSystem(nullptr);
    faults.Clear();
    EXPECT_GE(faults.faults(), 1);
    EXPECT_EQ(answers_.Remaining(), 0);
    EXPECT_EQ(answers_.Log().back().text.toStdString(), FillPlaceholder(txtGet(1990, 2), backup).toStdString());
    EXPECT_EQ(w.ImportDBText->text(), source_);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), earlier);
    file.close();
    w.CancelButt->click();
  }));
  window_->MenuCommand("mnuImRes", 0);
  EXPECT_TRUE(QFileInfo(backup).isFile());
  EXPECT_GT(QFileInfo(backup).size(), 1000);
  EXPECT_EQ(QDir(dir_.path()).entryList({QStringLiteral("*before-import*")}, QDir::Files).join(", ").toStdString(),
            "before-import.qen");
}

// Records of one folder of another database, through the import page: the picker lists
// the other database's folders, and a cancel there imports nothing; the records arrive in
// a new folder that stands in the tree with the source folder's name, and the main window
// shows that folder with the new records.
TEST_F(ImportWizardTest, RecordsOfAFolderArriveInANewFolderThatIsShown) {
  Engine& e = Eng();
  const QString other = CopyOfSample("other.qen");
  ASSERT_FALSE(other.isEmpty());
  const int32_t sourceFolder = e.RootNow.id;
  ASSERT_EQ(e.RootNow.parentId, kTopFolderId);
  const std::string name = e.RootNow.name;
  const std::vector<int32_t> sourceRecords = e.RootNow.recordIds;
  ASSERT_FALSE(sourceRecords.empty());
  answers_.Add(Answer::Modal(QDialog::Rejected, [&](QDialog& d) {
    auto& w = dynamic_cast<WizardForm&>(d);
    answers_.Add(Answer::Text(other)).Add(Answer::Press(platform::dialogs::kNo));
    w.ImportButt[0]->click();
    // A cancelled folder picker imports nothing.
    answers_.Add(Answer::Modal(1, [](QDialog& picker) { static_cast<SelectRootForm&>(picker).CancelButt->click(); }));
    w.ImportButt[2]->click();
    EXPECT_EQ(e.RootNow.id, sourceFolder);
    EXPECT_EQ(FolderNamed(name), sourceFolder);
    // The folder of the other database, chosen in the folder picker, which lists the
    // other database's folders.
    answers_.Add(Answer::Modal(1, [&](QDialog& picker) {
      auto& p = static_cast<SelectRootForm&>(picker);
      EXPECT_NE(p.RootList->Node(QStringLiteral("root%1").arg(sourceFolder)), nullptr);
      p.RootList_NodeClick(QStringLiteral("root%1").arg(sourceFolder));
      p.OkButt->click();
    }));
    w.ImportButt[2]->click();
    w.CancelButt->click();
  }));
  window_->MenuCommand("mnuImRes", 0);
  const int32_t made = e.RootNow.id;
  ASSERT_NE(made, sourceFolder);
  RootRecord folder;
  e.neLoadRoot(made, folder, false, true);
  EXPECT_EQ(folder.name, name);
  ASSERT_EQ(folder.recordIds.size(), sourceRecords.size());
  // The tree's node names the folder and shows its icon; it is the one selected.
  ui::TreeView& tree = *c().MainList;
  QTreeWidgetItem* node = tree.Node(QStringLiteral("root%1").arg(made));
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(node->text(0).toStdString(), name);
  EXPECT_EQ(tree.SelectedKey(), QStringLiteral("root%1").arg(made));
  // The record list shows the new records, not those of the folder shown before.
  ui::RecordGrid& grid = *c().MainGrid;
  std::vector<int32_t> listed;
  for (int p = 0; p < grid.rowCount(); ++p)
    if (grid.rowType(p) == ui::RowType::Record) listed.push_back(grid.rowRecordId(p));
  std::vector<int32_t> expected = folder.recordIds;
  std::sort(listed.begin(), listed.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(listed, expected);
}

// Records of one folder whose relations reach records of another folder: those records
// stay behind, so the relations are taken out, and leaving the page says how many.
TEST_F(ImportWizardTest, RelationsToRecordsLeftBehindAreToldWhenThePageIsLeft) {
  Engine& e = Eng();
  const int32_t sourceFolder = e.RootNow.id;
  ASSERT_FALSE(e.RootNow.recordIds.empty());
  RootRecord top;
  e.neLoadRoot(kTopFolderId, top, false, true);
  int32_t elsewhere = 0;
  for (int32_t id : top.subFolderIds) {
    RootRecord f;
    e.neLoadRoot(id, f, false, true);
    if (id != sourceFolder && !f.recordIds.empty()) elsewhere = f.recordIds.front();
  }
  ASSERT_GT(elsewhere, 0);
  DbRecord other;
  e.neLoadYqRec(elsewhere, other, true);
  DbRecord linked;
  e.neLoadYqRec(e.RootNow.recordIds.front(), linked, true);
  ASSERT_TRUE(neAddLinkPair(linked, elsewhere, other.formId, 0));
  ASSERT_TRUE(e.neWriteRecord(linked));
  const QString source = SaveAsOtherDatabase();
  ASSERT_FALSE(source.isEmpty());
  answers_.Add(Answer::Modal(QDialog::Rejected, [&](QDialog& d) {
    auto& w = dynamic_cast<WizardForm&>(d);
    answers_.Add(Answer::Text(source)).Add(Answer::Press(platform::dialogs::kNo));
    w.ImportButt[0]->click();
    answers_.Add(Answer::Modal(1, [&](QDialog& picker) {
      auto& p = static_cast<SelectRootForm&>(picker);
      p.RootList_NodeClick(QStringLiteral("root%1").arg(sourceFolder));
      p.OkButt->click();
    }));
    w.ImportButt[2]->click();
    answers_.Add(Answer::Press(platform::dialogs::kOk));
    w.CancelButt->click();
  }));
  window_->MenuCommand("mnuImRes", 0);
  ASSERT_NE(e.RootNow.id, sourceFolder);
  QString told;
  for (const auto& box : answers_.Log()) told += box.text + "\n";
  EXPECT_TRUE(told.contains("1 reference to a record that was not imported (a relation or link to it is removed)"))
      << told.toStdString();
  // The imported copy of the linked record keeps no relation to a record of this database
  // that merely has the old id.
  for (int32_t id : e.RootNow.recordIds) {
    DbRecord r;
    e.neLoadYqRec(id, r, true);
    EXPECT_FALSE(neFindLinkPair(r, elsewhere, other.formId, 0)) << id;
  }
}

// A first-version file's folders, through the main window's import command: each new
// folder stands in the tree under its own name, not the name it was made with.
TEST_F(ImportWizardTest, FirstVersionFoldersStandInTheTreeUnderTheirNames) {
  const std::string file = dir_.filePath("old.9zk").toStdString();
  LegacyStreamWriter w;
  w.Code(11).I16(0).I16(1).I16(2).I16(3).Font("Arial", false, false, 8).I16(0).I16(1);
  w.Str("Old letters").I16(-1).Str("").I16(0);
  ASSERT_TRUE(w.Save(file));
  answers_.Add(Answer::Text(QString::fromStdString(file)));
  window_->MenuCommand("mnuImWKQ", 0);
  const int32_t made = FolderNamed("Old letters");
  ASSERT_GT(made, 0);
  QTreeWidgetItem* node = c().MainList->Node(QStringLiteral("root%1").arg(made));
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(node->text(0), QStringLiteral("Old letters"));
}

}  // namespace
}  // namespace qen::test
