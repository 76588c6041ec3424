// Creating, cloning, deleting and moving records, and the limits checked before anything
// is added.
#include <algorithm>
#include <functional>
#include <optional>

#include "app/core/messages.h"
#include "app/core/text_helpers.h"
#include "app/core/text_lookup.h"
#include "app/engine/queries.h"
#include "app/engine/tests/operations_fixture.h"
#include "platform/os/fault_file.h"
#include "store/include/vaultrin.h"
#include "store/src/testing.h"

namespace qen::test {
namespace {

using platform::dialogs::Answer;
using platform::dialogs::ScriptedAnswers;

class RecordOperationsTest : public OperationsTest {
 protected:
  // Element bytes of a stored file, for comparing copies.
  static std::vector<uint8_t> FileBytes(int32_t id) { return ReadRaw(id); }
  static int32_t ElementCount() {
    int32_t n = 0;
    ffProGetElN(&n);
    return n;
  }
  // Record elements with an id from `from` on (the store hands out ids in rising order).
  static int32_t RecordsFrom(int32_t from) {
    int32_t found = 0;
    for (int32_t id = from; id <= ElementCount() + 1; ++id) found += Eng().neIsRecordElement(id) ? 1 : 0;
    return found;
  }
  // An automatic-number button, a combo box and a date field on the database's form.
  static void AddFormElements(const std::string& counter) {
    UserForm& form = Eng().FormTable[1];
    FormElement button;
    button.id = 7;
    button.kind = kElButton;
    ParSet(button.props, "doing", "5");
    ParSet(button.props, "rec_uid", counter);
    FormElement combo;
    combo.id = 8;
    combo.kind = kElCombo;
    ParSet(combo.props, "liststr", "A\r\nB");
    FormElement date;
    date.id = 12;
    date.kind = kElText;
    ParSet(date.props, "ttype", "3");
    form.elements = {button, combo, date};
    form.elementCount = 3;
  }
};

// The store's own check of the whole file finds nothing to report.
void ExpectStoreSound() {
  char problems[4096] = {};
  int32_t cap = sizeof problems, n = 0;
  ffCheckStore(problems, &cap, &n);
  EXPECT_STREQ(problems, "");
}

TEST_F(RecordOperationsTest, FolderLimitsCountRecordsAndSubFolders) {
  RootRecord folder;
  folder.id = 50;
  struct Case {
    const char* what;
    int32_t held;
    int32_t adding;
    bool silent;
    std::string props;
    bool allowed;
    std::string message;
  };
  const std::string full = FillPlaceholder(EngineText(800, 0), 1000000.0) + "|";
  std::string pictures;
  ParSet(pictures, "root_content_type", "2");
  const std::vector<Case> cases = {
      {"999,999 take one more", 999999, 1, false, "", true, ""},
      {"999,999 refuse two", 999999, 2, false, "", false, full},
      {"full and silent", 1000000, 1, true, "", false, ""},
      {"a folder showing no records", 0, 1, false, pictures, false, EngineText(2397) + "|"},
      {"the same, silent", 0, 1, true, pictures, false, ""},
  };
  for (const Case& c : cases) {
    folder.recordIds.assign(static_cast<size_t>(c.held), 9);
    folder.props = c.props;
    ScriptedAnswers script;
    EXPECT_EQ(CheckCanAddRecords(folder, c.adding, c.silent, false), c.allowed) << c.what;
    EXPECT_EQ(Texts(script), c.message) << c.what;
  }
  // The top folder takes no records, and says so even when asked to be silent.
  folder.id = kTopFolderId;
  folder.recordIds.clear();
  ScriptedAnswers script;
  EXPECT_FALSE(CheckCanAddRecords(folder, 1, true, false));
  EXPECT_EQ(Texts(script), EngineText(557) + "|");

  folder.subFolderIds.assign(511, 9);
  EXPECT_TRUE(CheckCanAddFolders(folder, 1, false));
  folder.subFolderIds.assign(512, 9);
  ScriptedAnswers folders;
  EXPECT_FALSE(CheckCanAddFolders(folder, 1, false));
  EXPECT_EQ(Texts(folders), FillPlaceholder(EngineText(800, 1), 512.0) + "|");
}

TEST_F(RecordOperationsTest, DiskCheckRefusesAFullFileAndAsksWhenTheDiskIsNearlyFull) {
  struct Case {
    const char* what;
    double fileSize;
    double freeSpace;
    int answer;  // 0: no question expected
    bool allowed;
  };
  const std::vector<Case> cases = {
      {"file of exactly the limit", 4000000000.0, 1e12, 0, true},
      {"file one byte over", 4000000001.0, 1e12, 0, false},
      {"exactly 50,000,000 free", 1000.0, 50000000.0, 0, true},
      {"one byte short, Yes", 1000.0, 49999999.0, kIdYes, true},
      {"one byte short, No", 1000.0, 49999999.0, kIdNo, false},
      {"one byte short, Cancel", 1000.0, 49999999.0, kIdCancel, false},
      {"free space unknown", 1000.0, -1.0, 0, true},
  };
  for (const Case& c : cases) {
    TheDiskProbes().fileSize = [&c] { return c.fileSize; };
    TheDiskProbes().freeSpace = [&c] { return c.freeSpace; };
    ScriptedAnswers script;
    if (c.answer != 0) script.Add(Answer::Press(c.answer));
    EXPECT_EQ(CheckDiskSpace(), c.allowed) << c.what;
    if (c.answer != 0) {
      ASSERT_EQ(script.Log().size(), 1u) << c.what;
      EXPECT_EQ(script.Log()[0].text.toStdString(), FillPlaceholder(EngineText(525, 1), 50.0)) << c.what;
      EXPECT_EQ(script.Log()[0].style, kMbYesNoCancel + kMbWarning) << c.what;
    } else if (!c.allowed) {
      EXPECT_EQ(Texts(script), FillPlaceholder(EngineText(525, 0), 3814.0) + "|") << c.what;
    } else {
      EXPECT_TRUE(script.Log().empty()) << c.what;
    }
  }
  // A client copy leaves the check to the serving copy.
  TheDiskProbes().fileSize = [] { return 5e9; };
  Eng().NetMode = 2;
  EXPECT_TRUE(CheckDiskSpace());
  Eng().NetMode = 0;

  // Without probes the store and the file system answer: a real, positive free space.
  TheDiskProbes() = DiskProbes{};
  EXPECT_GT(GetDatabaseFreeSpace(), 0.0);
  EXPECT_GT(GetDatabaseFileSize(), 0.0);
}

TEST_F(RecordOperationsTest, NewRecordGetsItsDefaultsAndIsFiledInTheFolder) {
  Engine& e = Eng();
  AddFormElements("41");
  const int32_t folderId = MakeFolder(kTopFolderId, "S");
  std::string values;
  ParSet(values, "el12", Base64Encode("7.3.2024"));

  const DbRecord r = CreateRecord(folderId, e.FormTable[1].id, -1, true, true, values);
  ASSERT_GT(r.id, 0);
  EXPECT_TRUE(RecordCreated);
  const DbRecord stored = Record(r.id);
  EXPECT_EQ(stored.folderId, folderId);
  EXPECT_EQ(GetRecordField(stored, 7), "42");
  EXPECT_EQ(ParGet(e.FormTable[1].elements[0].props, "rec_uid"), "42");
  EXPECT_EQ(GetRecordField(stored, 8), "A");
  EXPECT_EQ(GetRecordField(stored, 12), "2024-03-07");
  // Nobody logged in: the group has no "owner" setting, so the first user owns it.
  EXPECT_EQ(ParGet(GetRecordField(stored, kAccessFieldId), "!o"), std::to_string(e.Users[0].id));
  EXPECT_EQ(Folder(folderId).recordIds, std::vector<int32_t>{r.id});

  // The next record takes the next number; a single-line list gives no default.
  e.FormTable[1].elements[1].props.clear();
  ParSet(e.FormTable[1].elements[1].props, "liststr", "A");
  const DbRecord second = CreateRecord(folderId, e.FormTable[1].id, -1, true, true, "");
  EXPECT_EQ(GetRecordField(Record(second.id), 7), "43");
  EXPECT_EQ(GetRecordField(Record(second.id), 8), "");
  EXPECT_EQ(Folder(folderId).recordIds, (std::vector<int32_t>{r.id, second.id}));
}

// A value given to a new record is stored as its field takes it, by the field's settings as
// they are when the record is made: records made one after another on one form follow a
// field whose settings changed in between (a setting changed for one of the same length, an
// element of another kind or id in the same place, an element added).
TEST_F(RecordOperationsTest, GivenValuesAreStoredAsEachFieldNowTakesThem) {
  Engine& e = Eng();
  const int32_t folderId = MakeFolder(kTopFolderId, "Kinds");
  const int32_t linked = MakeRecord(folderId, {{1, "linked"}});
  const int32_t picture = MakeStoredFile("picture bytes");
  auto element = [](int32_t id, int16_t kind, const std::vector<std::pair<const char*, std::string>>& settings) {
    FormElement el;
    el.id = id;
    el.kind = kind;
    for (const auto& [name, value] : settings) ParSet(el.props, name, value);
    return el;
  };
  auto fileValue = [](int32_t id) { return "file_id" + std::string(1, kPropSep) + std::to_string(id); };
  std::string nonAscii;
  for (int k = 0; k < 400; ++k) nonAscii += "Zoë — 東京 ✓ ";
  const std::string padded = std::string(1, '\0') + "a" + std::string(2, '\0');  // bytes base64 pads
  struct Case {
    int32_t field;
    std::optional<std::string> given;  // none: not among the given values
    std::string stored;                // "" and absent alike
  };
  struct Round {
    const char* what;
    std::vector<FormElement> elements;
    std::vector<Case> cases;
  };
  const std::vector<FormElement> first = {
      element(20, kElText, {{"ttype", "0"}}),
      element(21, kElText, {{"ttype", "3"}}),
      element(22, kElText, {{"ttype", "4"}}),
      element(23, kElText, {{"ttype", "5"}}),
      element(24, kElText, {{"ttype", "2"}}),
      element(25, kElCheck, {}),
      element(26, kElCombo, {{"liststr", "A\r\nB"}}),
      element(27, kElMultiLine, {}),
      element(28, kElPicture, {}),
      element(29, kElButton, {{"doing", "3"}}),
      element(30, kElText, {{"ttype", "9"}}),
      element(31, kElList, {}),
  };
  std::vector<FormElement> second = first;
  second[0].props.clear();
  ParSet(second[0].props, "ttype", "5");  // text to number: the same length of settings
  second[3].props.clear();
  ParSet(second[3].props, "ttype", "0");  // number to text
  second[5] = element(25, kElText, {{"ttype", "0"}});  // a flag replaced by a text field
  second[6].props.clear();
  ParSet(second[6].props, "liststr", "X\r\nY");
  second[1].id = 41;  // the date field's place taken by another id
  ParSet(second[2].props, "initdatetime", "1");  // the time now, where no time is given
  second.push_back(element(42, kElText, {{"ttype", "3"}}));
  const std::vector<Round> rounds = {
      {"as the fields are first",
       first,
       {{20, "plain", "plain"},
        {20, "", ""},
        {20, nonAscii, nonAscii},
        {20, padded, padded},
        {21, "7.3.2024", "2024-03-07"},
        {21, "no date", ""},
        {22, "07:05:09", "07:05:09"},
        {22, "late", ""},
        {23, "12.50", "12.5"},
        {23, "007", "7"},
        {23, "-0", "0"},
        {24, "42", "42"},
        {25, "yes", "1"},
        {25, "False", ""},
        {25, "0", ""},
        {26, std::nullopt, "A"},
        {27, "ä\r\nö", "ä\r\nö"},
        {28, fileValue(picture), fileValue(picture)},
        {28, fileValue(picture + 1000), ""},
        {29, std::to_string(linked), std::to_string(linked)},
        {29, "999999", ""},
        {30, "anything", ""},
        {31, "one line", "one line"}}},
      {"after their settings changed",
       second,
       {{20, "12.50", "12.5"},
        {20, "007", "7"},
        {23, "007", "007"},
        {23, nonAscii, nonAscii},
        {25, "yes", "yes"},
        {26, std::nullopt, "X"},
        {26, "B", "B"},
        {21, "7.3.2024", ""},  // no longer on the form
        {41, "7.3.2024", "2024-03-07"},
        {42, "8.3.2024", "2024-03-08"},
        {22, "07:05:09", "07:05:09"}}},
  };
  for (const Round& round : rounds) {
    SCOPED_TRACE(round.what);
    e.FormTable[1].elements = round.elements;
    e.FormTable[1].elementCount = static_cast<int16_t>(round.elements.size());
    // Each case in a record of its own (a field takes one value a record), all of a round made
    // one after another on the same form.
    for (const Case& c : round.cases) {
      SCOPED_TRACE("field " + std::to_string(c.field) + " given \"" + c.given.value_or("(none)").substr(0, 40) + "\"");
      std::string values;
      if (c.given) ParSet(values, "el" + std::to_string(c.field), Base64Encode(*c.given));
      const DbRecord r = CreateRecord(folderId, e.FormTable[1].id, -1, true, true, values);
      ASSERT_GT(r.id, 0);
      e.CacheIndex.Set(r.id, -1);  // as the file holds it
      const DbRecord stored = Record(r.id);
      EXPECT_EQ(GetRecordField(stored, c.field), c.stored);
      EXPECT_EQ(GetRecordField(r, c.field), c.stored);  // the record handed back alike
    }
  }
  // The time field that now takes the time of making: every record of the second round has it.
  const DbRecord last = Record(Folder(folderId).recordIds.back());
  const std::string now = GetRecordField(last, 22);
  EXPECT_EQ(now, "07:05:09");
  DbRecord before = Record(Folder(folderId).recordIds[Folder(folderId).recordIds.size() - 2]);
  const std::string madeAt = GetRecordField(before, 22);
  ASSERT_EQ(madeAt.size(), 8u) << madeAt;
  EXPECT_TRUE(madeAt[2] == ':' && madeAt[5] == ':') << madeAt;
  // A value is the element's only under the element's own name, "el" and its id; of two under
  // one name the first counts.
  const struct {
    std::vector<std::pair<std::string, std::string>> given;
    std::string stored;
  } named[] = {
      {{{"el27", "own"}}, "own"},
      {{{"el027", "no"}}, ""},
      {{{"el+27", "no"}}, ""},
      {{{"el-27", "no"}}, ""},
      {{{"EL27", "no"}}, ""},
      {{{"el27 ", "no"}}, ""},
      {{{"el4294967323", "no"}}, ""},  // 2^32 + 27
      {{{"el2", "no"}, {"el", "no"}, {"el27", "yes"}}, "yes"},
      {{{"el27", "first"}, {"el27", "second"}}, "first"},
  };
  for (const auto& c : named) {
    std::string values;
    for (const auto& [name, value] : c.given)
      values += (values.empty() ? "" : std::string(1, kPropSep)) + name + kPropSep + Base64Encode(value);
    SCOPED_TRACE(values);
    const DbRecord r = CreateRecord(folderId, e.FormTable[1].id, -1, true, true, values);
    ASSERT_GT(r.id, 0);
    EXPECT_EQ(GetRecordField(r, 27), c.stored);
  }
  ExpectStoreSound();
}

TEST_F(RecordOperationsTest, ANewRecordIsWrittenOnceInOnePiece) {
  Engine& e = Eng();
  AddFormElements("41");
  const int32_t folderId = MakeFolder(kTopFolderId, "S");
  std::string values;
  ParSet(values, "el12", Base64Encode("7.3.2024"));
  const DbRecord r = CreateRecord(folderId, e.FormTable[1].id, -1, true, true, values);
  ASSERT_GT(r.id, 0);
  int32_t id = r.id, size = 0, slack = 0, previous = 0, next = 0, address = 0;
  ASSERT_EQ(ffProGetLayoutEl(&id, &size, &slack, &previous, &next, &address), 1);
  EXPECT_EQ(next, 0);
  EXPECT_EQ(slack, 0);
  EXPECT_EQ(static_cast<size_t>(size), 4 + RecordToData(Record(r.id)).size());
  // The element names its own id, read back from the file.
  DbRecord fresh;
  e.neLoadYqRec(r.id, fresh, true);
  EXPECT_EQ(fresh.id, r.id);
  EXPECT_EQ(GetRecordField(fresh, 12), "2024-03-07");
  EXPECT_EQ(GetRecordField(fresh, 7), "42");

  // Straight through the engine: the file grows by the record and its frame, nothing more.
  DbRecord bare;
  Engine::neInitRecord(bare);
  bare.formId = e.FormTable[1].id;
  bare.fieldIds = {1};
  bare.values = {"abc"};
  const uint32_t before = static_cast<uint32_t>(ffProGetFileSize(nullptr));
  ASSERT_TRUE(e.neCreateRecordElement(bare));
  EXPECT_EQ(static_cast<uint32_t>(ffProGetFileSize(nullptr)) - before, 4 + RecordToData(bare).size() + 8);
  EXPECT_EQ(Record(bare.id).values, std::vector<std::string>{"abc"});
}

// Every way a record comes about ends with it in one piece of the file (as the generated
// databases hold records, so that a walk reads each with one read) and reading back what
// was written; the folder's list, rewritten longer for each record filed, too.
TEST_F(RecordOperationsTest, RecordsMadeAnyWayAreOnePieceAndReadBack) {
  Engine& e = Eng();
  const int32_t form = e.FormTable[1].id;
  const int32_t folderId = MakeFolder(kTopFolderId, "Roads");
  for (int k = 0; k < 30; ++k) MakeRecord(folderId, {{1, "filler " + std::to_string(k)}});
  auto pieces = [](int32_t id) {
    int n = 0;
    for (int32_t piece = id; piece > 0 && n < 1000; ++n) {
      int32_t size = 0, slack = 0, previous = 0, next = 0, address = 0;
      if (ffProGetLayoutEl(&piece, &size, &slack, &previous, &next, &address) != 1) return -1;
      piece = next;
    }
    return n;
  };
  auto written = [&e](DbRecord r, const std::string& value) {
    StoreFieldValue(r, 1, value);
    EXPECT_TRUE(e.neWriteRecord(r));
    return r.id;
  };
  const std::string longer(3000, 'v');
  struct Road {
    const char* name;
    std::function<int32_t()> make;
    std::string value;  // of field 1 as read back
  };
  const Road roads[] = {
      {"made empty, then written (record window, peers)",
       [&] {
         DbRecord r = NewRecordElement(form);
         r.folderId = folderId;
         return written(r, "typed in");
       },
       "typed in"},
      {"created whole with its values (new-record command, imports)",
       [&] {
         std::string values;
         ParSet(values, "el1", Base64Encode("given"));
         return CreateRecord(folderId, form, -1, true, true, values).id;
       },
       "given"},
      {"created, then given a long value (scripts, the record window's save)",
       [&] { return written(CreateRecord(folderId, form, -1, true, true, std::string()), longer); }, longer},
      {"cloned",
       [&] {
         std::vector<int32_t> copies;
         const int32_t source = MakeRecord(folderId, {{1, "original"}});
         EXPECT_TRUE(CloneRecords({source}, folderId, -1, true, &copies));
         return copies.empty() ? 0 : copies[0];
       },
       "original"},
      {"rewritten several times, each longer",
       [&] {
         const int32_t id = MakeRecord(folderId, {{1, "a"}});
         for (int k = 1; k <= 6; ++k) written(Record(id), std::string(static_cast<size_t>(k) * 400, 'w'));
         return id;
       },
       std::string(2400, 'w')},
      {"its values replaced by longer ones (as a move to another form does)",
       [&] {
         DbRecord r = Record(MakeRecord(folderId, {{1, "short"}}));
         r.fieldIds.clear();
         r.values.clear();
         StoreFieldValue(r, 2, std::string(500, 'f'));
         return written(r, "moved");
       },
       "moved"},
  };
  for (const Road& road : roads) {
    SCOPED_TRACE(road.name);
    const int32_t id = road.make();
    ASSERT_GT(id, 0);
    EXPECT_EQ(pieces(id), 1);
    e.CacheIndex.Set(id, -1);  // read from the file, not the engine's copy
    DbRecord back;
    e.neLoadYqRec(id, back, true);
    EXPECT_EQ(GetRecordField(back, 1), road.value);
  }
  EXPECT_EQ(pieces(folderId), 1);
  EXPECT_GE(Folder(folderId).recordIds.size(), 36u);
  ExpectStoreSound();
}

namespace {

struct FolderPlace {
  int32_t address = 0, size = 0, slack = 0, next = 0;
};

FolderPlace PlaceOfElement(int32_t id) {
  FolderPlace p;
  int32_t previous = 0;
  EXPECT_EQ(ffProGetLayoutEl(&id, &p.size, &p.slack, &previous, &p.next, &p.address), 1);
  return p;
}

// The folder element's length, and the length its counts give.
std::pair<int64_t, int64_t> FolderLengths(int32_t id, const RootRecord& f) {
  int32_t capacity = 0, got = 0, total = 0;
  uint8_t none = 0;
  EXPECT_EQ(ffReadElStart(&id, &none, &capacity, &got, &total), 1);
  const int64_t counted = 4 + 4 + static_cast<int64_t>(f.props.size()) + 4 + 4 + static_cast<int64_t>(f.icon.size()) +
                          4 + 4 + static_cast<int64_t>(f.name.size()) + 4 + 16 +
                          4 * static_cast<int64_t>(f.subFolderIds.size() + f.recordIds.size());
  return {total, counted};
}

}  // namespace

// Records created one by one are filed by adding each id at the end of the folder's list in
// the file, in the room the list keeps: the list is not written again for every record (its
// place changes only when the room is used up, a few times for a thousand records), and the
// folder reads back every id in order, from the file and from the engine's copies alike.
TEST_F(RecordOperationsTest, NewRecordsAreAddedToTheirFoldersListWithoutRewritingIt) {
  Engine& e = Eng();
  const int32_t form = e.FormTable[1].id;
  const int32_t folderId = MakeFolder(kTopFolderId, "Many");
  RootRecord shown;
  e.neLoadRoot(folderId, shown, false, true);
  e.RootNow = shown;  // the folder shown in the main window
  std::vector<int32_t> made;
  std::vector<int32_t> places;
  for (int k = 0; k < 1500; ++k) {
    std::string values;
    ParSet(values, "el1", Base64Encode("r" + std::to_string(k)));
    const int32_t id = CreateRecord(folderId, form, -1, true, true, values).id;
    ASSERT_GT(id, 0) << k;
    made.push_back(id);
    const FolderPlace p = PlaceOfElement(folderId);
    EXPECT_EQ(p.next, 0) << k;
    if (places.empty() || places.back() != p.address) places.push_back(p.address);
  }
  EXPECT_LE(places.size(), 12u) << "the folder's list was written again for many of its records";
  EXPECT_EQ(Folder(folderId).recordIds, made);
  RootRecord loaded;
  e.neLoadRoot(folderId, loaded, false, false);
  EXPECT_EQ(loaded.recordIds, made);
  EXPECT_EQ(e.RootNow.recordIds, made);
  const auto [total, counted] = FolderLengths(folderId, Folder(folderId));
  EXPECT_EQ(total, counted);
  for (size_t k : {size_t{0}, size_t{777}, made.size() - 1}) {
    e.CacheIndex.Set(made[k], -1);
    EXPECT_EQ(GetRecordField(Record(made[k]), 1), "r" + std::to_string(k));
  }
  ExpectStoreSound();
}

// A folder whose element is not what its counts say (an id added past the count, as an
// addition cut short leaves it), or whose copies in memory differ from the file, is not
// added to blindly: the new record is filed, the list holds exactly the folder's records,
// and the element exactly its lists.
TEST_F(RecordOperationsTest, AFolderNotAsItsCountsSayIsWrittenWhole) {
  Engine& e = Eng();
  const int32_t form = e.FormTable[1].id;
  struct Case {
    const char* name;
    std::function<void(int32_t folderId)> spoil;
  } cases[] = {
      {"an id past the count",
       [](int32_t folderId) {
         const int32_t stray = 999999, four = 4;
         ASSERT_EQ(ffAppendEl(&folderId, &stray, &four), 1);
       }},
      {"a cached copy that lacks the last record",
       [&e](int32_t folderId) {
         RootRecord f;
         e.neLoadRoot(folderId, f, false, true);
         f.recordIds.pop_back();
         e.neCacheRoot(f, false);
       }},
      {"the folder shown, with a list that lacks the last record",
       [&e](int32_t folderId) {
         e.neLoadRoot(folderId, e.RootNow, false, true);
         e.RootNow.recordIds.pop_back();
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int32_t folderId = MakeFolder(kTopFolderId, c.name);
    std::vector<int32_t> made;
    for (int k = 0; k < 3; ++k) made.push_back(CreateRecord(folderId, form, -1, true, true, std::string()).id);
    c.spoil(folderId);
    made.push_back(CreateRecord(folderId, form, -1, true, true, std::string()).id);
    ASSERT_GT(made.back(), 0);
    const RootRecord back = Folder(folderId);
    EXPECT_EQ(back.recordIds, made);
    RootRecord loaded;
    e.neLoadRoot(folderId, loaded, false, false);
    EXPECT_EQ(loaded.recordIds, made);
    if (e.RootNow.id == folderId) {
      EXPECT_EQ(e.RootNow.recordIds, made);
    }
    const auto [total, counted] = FolderLengths(folderId, back);
    EXPECT_EQ(total, counted);
  }
}

// Records made one after another read their folder once; a change to the folder in
// between (by any other road) is seen by the next record: it is filed in the folder as it
// now is, or refused when the folder now refuses records.
TEST_F(RecordOperationsTest, AFolderChangedBetweenTwoNewRecordsIsTakenAsItNowIs) {
  Engine& e = Eng();
  const int32_t form = e.FormTable[1].id;
  struct Case {
    const char* name;
    std::function<void(int32_t folderId, std::vector<int32_t>& listed)> change;
    bool refused;
  } cases[] = {
      {"renamed",
       [&e](int32_t folderId, std::vector<int32_t>&) {
         RootRecord f = Folder(folderId);
         f.name = "a much longer name than before";
         ASSERT_TRUE(e.neSaveRoot(folderId, f));
       },
       false},
      {"a record deleted from it",
       [&e](int32_t folderId, std::vector<int32_t>& listed) {
         RootRecord f = Folder(folderId);
         ASSERT_EQ(DeleteRecordsPermanently(f, {listed[1]}), 1u);
         ASSERT_TRUE(e.neSaveRoot(folderId, f));
         listed.erase(listed.begin() + 1);
       },
       false},
      {"closed to records",
       [&e](int32_t folderId, std::vector<int32_t>&) {
         RootRecord f = Folder(folderId);
         ParSet(f.props, "root_content_type", "1");
         ASSERT_TRUE(e.neSaveRoot(folderId, f));
       },
       true},
      {"the database closed and opened again",
       [&e](int32_t, std::vector<int32_t>&) {
         const std::string path = e.HeadData.filePath;
         e.neCloseDB();
         e.neLoadDB(path, true);
         ASSERT_FALSE(e.NoDatabaseOpen);
       },
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int32_t folderId = MakeFolder(kTopFolderId, c.name);
    std::vector<int32_t> listed;
    for (int k = 0; k < 3; ++k) listed.push_back(CreateRecord(folderId, form, -1, true, true, std::string()).id);
    c.change(folderId, listed);
    const RootRecord before = Folder(folderId);
    const int32_t id = CreateRecord(folderId, form, -1, true, true, std::string()).id;
    if (c.refused) {
      EXPECT_EQ(id, 0);
    } else {
      ASSERT_GT(id, 0);
      listed.push_back(id);
    }
    RootRecord loaded;
    e.neLoadRoot(folderId, loaded, false, false);
    EXPECT_EQ(loaded.recordIds, listed);
    EXPECT_EQ(loaded.name, before.name);
    EXPECT_EQ(loaded.props, before.props);
    const auto [total, counted] = FolderLengths(folderId, loaded);
    EXPECT_EQ(total, counted);
  }
  ExpectStoreSound();
}

// A folder's list that loses a few records is written back in its own place, with the
// freed bytes as room: no other element moves for it (a list written at its new length left
// its old place to be filled by the file's last records, moved one at a time, a flush each).
TEST_F(RecordOperationsTest, AFolderThatLosesRecordsIsWrittenBackInItsPlace) {
  Engine& e = Eng();
  const int32_t form = e.FormTable[1].id;
  const int32_t folderId = MakeFolder(kTopFolderId, "Shrinks");
  std::vector<int32_t> made;
  for (int k = 0; k < 3000; ++k) made.push_back(CreateRecord(folderId, form, -1, true, true, std::string()).id);
  RootRecord folder;
  e.neLoadRoot(folderId, folder, false, true);
  const std::vector<int32_t> doomed = {made[5], made[700], made[2999]};
  ASSERT_EQ(DeleteRecordsPermanently(folder, doomed), doomed.size());
  const FolderPlace before = PlaceOfElement(folderId);
  std::vector<int32_t> where;
  auto addresses = [&made, &doomed] {
    std::vector<int32_t> at;
    for (int32_t id : made) {
      if (std::find(doomed.begin(), doomed.end(), id) != doomed.end()) continue;
      int32_t i = id, size = 0, slack = 0, previous = 0, next = 0, address = 0;
      ffProGetLayoutEl(&i, &size, &slack, &previous, &next, &address);
      at.push_back(address);
    }
    return at;
  };
  where = addresses();
  ASSERT_TRUE(e.neSaveRoot(folderId, folder));
  const FolderPlace after = PlaceOfElement(folderId);
  EXPECT_EQ(after.address, before.address);
  EXPECT_EQ(after.next, 0);
  EXPECT_EQ(addresses(), where) << "records moved to fill the list's old place";
  std::vector<int32_t> kept;
  for (int32_t id : made)
    if (std::find(doomed.begin(), doomed.end(), id) == doomed.end()) kept.push_back(id);
  RootRecord loaded;
  e.RootCacheIndex.Set(folderId, -1);
  e.neLoadRoot(folderId, loaded, false, true);
  EXPECT_EQ(loaded.recordIds, kept);
  // A record made next goes into the room the list kept.
  const int32_t next = CreateRecord(folderId, form, -1, true, true, std::string()).id;
  ASSERT_GT(next, 0);
  kept.push_back(next);
  EXPECT_EQ(PlaceOfElement(folderId).address, before.address);
  e.RootCacheIndex.Set(folderId, -1);
  e.neLoadRoot(folderId, loaded, false, true);
  EXPECT_EQ(loaded.recordIds, kept);
  ExpectStoreSound();
}

TEST_F(RecordOperationsTest, TheNewRecordWindowFillsTheRecordOrCancelsIt) {
  Engine& e = Eng();
  AddFormElements("41");
  const int32_t folderId = MakeFolder(kTopFolderId, "S");
  // No record window: nothing can be filled in, nothing is made.
  EXPECT_EQ(CreateRecord(folderId, e.FormTable[1].id, -1, true, true, "", true).id, 0);

  std::vector<DbRecord> shown;
  bool confirm = false;
  Hosts().editNewRecord = [&shown, &confirm](DbRecord& buffer) {
    shown.push_back(buffer);
    EXPECT_TRUE(SetFieldValue(buffer, 8, "typed"));
    return confirm;
  };
  EXPECT_EQ(CreateRecord(folderId, e.FormTable[1].id, -1, true, true, "", true).id, 0);
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].id, kCreatingRecordId);
  EXPECT_EQ(GetRecordField(shown[0], 7), "42");
  EXPECT_TRUE(Folder(folderId).recordIds.empty());

  confirm = true;
  const DbRecord r = CreateRecord(folderId, e.FormTable[1].id, -1, true, true, "", true);
  ASSERT_GT(r.id, 0);
  ASSERT_EQ(shown.size(), 2u);
  // The number the window showed is the one the record got; the cancel used up none.
  EXPECT_EQ(GetRecordField(shown[1], 7), "42");
  EXPECT_EQ(GetRecordField(Record(r.id), 7), "42");
  EXPECT_EQ(GetRecordField(Record(r.id), 8), "typed");
  EXPECT_EQ(ParGet(e.FormTable[1].elements[0].props, "rec_uid"), "42");
  EXPECT_EQ(Folder(folderId).recordIds, std::vector<int32_t>{r.id});
}

TEST_F(RecordOperationsTest, OwnerIsTheCreatorWhenTheGroupSaysSo) {
  Engine& e = Eng();
  ParSet(e.Groups[1].props, "owner", "1");
  DbRecord r;
  SetNewRecordDefaults(r, e.FormTable[1].id, "", 1);
  EXPECT_EQ(ParGet(GetRecordField(r, kAccessFieldId), "!o"), std::to_string(e.Users[1].id));
  SetNewRecordDefaults(r, e.FormTable[1].id, "", 0);  // group 1 has no such setting
  EXPECT_EQ(ParGet(GetRecordField(r, kAccessFieldId), "!o"), std::to_string(e.Users[0].id));
}

TEST_F(RecordOperationsTest, RefusedCreationMakesNothing) {
  Engine& e = Eng();
  const int32_t folderId = MakeFolder(kTopFolderId, "S");
  const int32_t before = ElementCount();
  {
    ScriptedAnswers script;
    EXPECT_EQ(CreateRecord(kTopFolderId, e.FormTable[1].id, -1, true, true, "").id, 0);
    EXPECT_EQ(Texts(script), EngineText(557) + "|");
  }
  {
    TheDiskProbes().freeSpace = [] { return 1000.0; };
    ScriptedAnswers script;
    script.Add(Answer::Press(kIdNo));
    EXPECT_EQ(CreateRecord(folderId, e.FormTable[1].id, -1, true, true, "").id, 0);
    EXPECT_FALSE(RecordCreated);
  }
  EXPECT_EQ(RecordsFrom(before), 0);
  EXPECT_TRUE(Folder(folderId).recordIds.empty());

  // A user who may only view the folder: refused for rights.
  RootRecord folder = Folder(folderId);
  ParSet(folder.props, "!c", "1");
  ParSet(folder.props, "!g2", "1");
  ASSERT_TRUE(e.neWriteRoot(folderId, folder));
  e.RootCacheIndex.Set(folderId, -1);
  e.CurrentUserIndex = 0;
  EXPECT_EQ(CreateRecord(folderId, e.FormTable[1].id, 1, true, true, "").id, 0);
  EXPECT_TRUE(ActionAccessDenied);
  EXPECT_EQ(RecordsFrom(before), 0);
}

TEST_F(RecordOperationsTest, ClonesOwnTheirFilesAndDeletingACloneLeavesTheSource) {
  Engine& e = Eng();
  AddFormElements("5");
  const int32_t source = MakeFolder(kTopFolderId, "S");
  const int32_t target = MakeFolder(kTopFolderId, "T");
  const int32_t picture = MakeStoredFile("picture bytes");
  const int32_t first = MakeStoredFile("first attachment");
  const int32_t second = MakeStoredFile("second attachment");
  std::string pictureValue, attachments;
  ParSet(pictureValue, "file_id", std::to_string(picture));
  ParSet(attachments, "filen", "2");
  ParSet(attachments, "file0id", std::to_string(first));
  ParSet(attachments, "file0addedfrom", "a.txt");
  ParSet(attachments, "file1id", std::to_string(second));
  ParSet(attachments, "file1addedfrom", "b.txt");
  const int32_t original = MakeRecord(source, {{-30, "*125-4*"},
                                               {-25, "!o" + std::string(1, kPropSep) + "2"},
                                               {-20, "17"},
                                               {-10, attachments},
                                               {4, pictureValue},
                                               {5, "plain"}});

  std::vector<int32_t> copies;
  ASSERT_TRUE(CloneRecords({original, original}, target, -1, true, &copies));
  ASSERT_EQ(copies.size(), 2u);
  EXPECT_EQ(Folder(target).recordIds, copies);
  for (int32_t id : copies) {  // each copy stored whole, in one piece
    int32_t size = 0, slack = 0, previous = 0, next = -1, address = 0;
    ASSERT_EQ(ffProGetLayoutEl(&id, &size, &slack, &previous, &next, &address), 1);
    EXPECT_EQ(next, 0) << id;
  }
  const DbRecord copy = Record(copies[0]);
  const DbRecord src = Record(original);
  EXPECT_EQ(copy.folderId, target);
  EXPECT_EQ(GetRecordField(copy, -30), "");
  EXPECT_EQ(GetRecordField(copy, -20), "17");
  EXPECT_EQ(GetRecordField(copy, -25), GetRecordField(src, -25));
  EXPECT_EQ(GetRecordField(copy, 5), "plain");
  // Each copy takes its own next automatic number, in the order given.
  EXPECT_EQ(GetRecordField(copy, 7), "6");
  EXPECT_EQ(GetRecordField(Record(copies[1]), 7), "7");

  const std::string copied = GetRecordField(copy, -10);
  const int32_t newPicture = ParGetNum(GetRecordField(copy, 4), "file_id");
  const int32_t newFirst = ParGetNum(copied, "file0id");
  const int32_t newSecond = ParGetNum(copied, "file1id");
  EXPECT_EQ(ParGet(copied, "file1addedfrom"), "b.txt");
  const std::vector<std::pair<int32_t, int32_t>> pairs = {{picture, newPicture}, {first, newFirst}, {second, newSecond}};
  for (const auto& [from, to] : pairs) {
    EXPECT_NE(from, to);
    EXPECT_TRUE(e.neIsFileElement(to)) << to;
    EXPECT_EQ(FileBytes(from), FileBytes(to)) << from;
  }

  // Deleting the copy takes its own files and leaves the source's.
  RootRecord t = Folder(target);
  ScriptedAnswers script;
  ASSERT_TRUE(DeleteRecordPermanently(t, copies[0]));
  EXPECT_TRUE(script.Log().empty());
  EXPECT_EQ(t.recordIds, std::vector<int32_t>{copies[1]});
  EXPECT_FALSE(e.neIsRecordElement(copies[0]));
  for (const auto& [from, to] : pairs) {
    EXPECT_FALSE(e.neIsFileElement(to)) << to;
    EXPECT_TRUE(e.neIsFileElement(from)) << from;
  }
  EXPECT_EQ(GetRecordField(Record(original), -10), attachments);

  // Many at once, as a folder is emptied: the records and all their stored files go; an id
  // that is no record any more is left alone and nothing is reported.
  const std::string secondFiles = GetRecordField(Record(copies[1]), -10);
  RootRecord s = Folder(source);
  s.recordIds.push_back(copies[0]);
  ASSERT_EQ(DeleteRecordsPermanently(s, {copies[0], original, copies[1]}), 2u);
  EXPECT_TRUE(script.Log().empty()) << Texts(script);
  EXPECT_EQ(s.recordIds, std::vector<int32_t>{copies[0]});  // copies[1] is listed elsewhere
  EXPECT_FALSE(e.neIsRecordElement(original));
  EXPECT_FALSE(e.neIsRecordElement(copies[1]));
  for (const auto& [from, to] : pairs) EXPECT_FALSE(e.neIsFileElement(from)) << from;
  for (const char* key : {"file0id", "file1id"}) EXPECT_FALSE(e.neIsFileElement(ParGetNum(secondFiles, key))) << key;
}

TEST_F(RecordOperationsTest, CloningIntoAFolderWithoutRoomCopiesNothing) {
  Engine& e = Eng();
  const int32_t source = MakeFolder(kTopFolderId, "S");
  const int32_t target = MakeFolder(kTopFolderId, "T");
  const int32_t a = MakeRecord(source, {{5, "a"}});
  const int32_t b = MakeRecord(source, {{5, "b"}});
  RootRecord t = Folder(target);
  t.recordIds.assign(999999, a);
  ASSERT_TRUE(e.neWriteRoot(target, t));
  e.RootCacheIndex.Set(target, -1);
  const int32_t before = ElementCount();
  ScriptedAnswers script;
  std::vector<int32_t> copies;
  EXPECT_TRUE(CloneRecords({a, b}, target, -1, true, &copies));
  EXPECT_EQ(Texts(script), FillPlaceholder(EngineText(800, 0), 1000000.0) + "|");
  EXPECT_TRUE(copies.empty());
  EXPECT_EQ(RecordsFrom(before), 0);
  EXPECT_EQ(Folder(target).recordIds.size(), 999999u);
}

TEST_F(RecordOperationsTest, AStoreThatFailsPartWayIsReportedAndNeverTakenForDone) {
  Engine& e = Eng();
  const int32_t source = MakeFolder(kTopFolderId, "S");
  const int32_t target = MakeFolder(kTopFolderId, "T");
  const int32_t a = MakeRecord(source, {{5, "a"}});
  const int32_t b = MakeRecord(source, {{5, "b"}});
  // The file goes away after the first copy was made.
  Hosts().setProgress = [](int32_t value, const std::string&) {
    if (value < 100) Eng().CloseStoreFile();
  };
  ScriptedAnswers script;
  std::vector<int32_t> copies;
  EXPECT_FALSE(CloneRecords({a, b}, target, -1, true, &copies));
  EXPECT_EQ(copies.size(), 1u);
  bool newElementReported = false, folderWriteReported = false;
  for (const auto& shown : script.Log()) {
    EXPECT_EQ(shown.style, kMbCritical);
    newElementReported |= shown.text.toStdString() == EngineText(3930, 2);
    folderWriteReported |= shown.text.toStdString() == FillPlaceholder(EngineText(3903), "T");
  }
  EXPECT_TRUE(newElementReported) << Texts(script);
  EXPECT_TRUE(folderWriteReported) << Texts(script);
  Hosts().setProgress = nullptr;
  ASSERT_EQ(ffOpen(path_.c_str()), 1);
  e.StoreOpen = true;
}

// A batch removal the file stops part way (at each of its writes in turn): the folder's
// list keeps exactly the records the store still holds, each one kept is reported, and the
// count says how many went, whichever way the store ordered the batch and whether it was
// given the ids or the folder's own list. (Through the redo log the removal is one unit, whole
// or not at all; in order, without the log, it stops part way.)
TEST_F(RecordOperationsTest, ABatchDeleteStoppedPartWayListsExactlyTheRecordsLeft) {
  for (const bool logged : {false, true}) {
  SCOPED_TRACE(logged ? "through the redo log" : "in order");
  vaultrin::testing::SetRedoLog(logged);
  using Fault = os::FaultInjectingFileSystem;
  Engine& e = Eng();
  const int32_t off = 0;
  ffSetSyncMode(&off);
  auto reopen = [&](os::FileSystem* fs) {
    ffClose();
    vaultrin::testing::SetFileSystem(fs);
    ASSERT_EQ(ffOpen(path_.c_str()), 1);
    e.StoreOpen = true;
  };
  bool partly = false;  // some run removed some of the records but not all
  // Returns the writes the batch made; with a fault armed at write k, checks the outcome.
  auto run = [&](bool storeOrder, bool ownList, int64_t k) -> int64_t {
    const int32_t folderId = MakeFolder(kTopFolderId, "F");
    std::vector<int32_t> ids;
    for (int i = 0; i < 9; ++i) ids.push_back(MakeRecord(folderId, {{5, std::to_string(i)}}));
    Fault fs(os::DefaultFileSystem());
    reopen(&fs);
    vaultrin::testing::SetBatchLimit(3);  // several batches, each written to the file
    const int64_t before = fs.writes();
    if (k > 0) fs.FailWrite(k, Fault::WriteFault::kError);
    RootRecord folder;
    e.neLoadRoot(folderId, folder, false, true);
    ScriptedAnswers script;
    // The ids given, or the folder's own list handed over whole (as the folder delete does).
    const size_t done = ownList ? DeleteRecordsPermanently(folder, folder.recordIds, storeOrder, true)
                                : DeleteRecordsPermanently(folder, ids, storeOrder);
    const int64_t writes = fs.writes() - before;
    const std::string shown = Texts(script);
    size_t left = 0;
    for (int32_t id : ids) {
      int32_t type = 0;
      const bool held = ffProGetElType(&id, &type) == 1 && type == kRecordTypeWord;
      left += held ? 1 : 0;
      EXPECT_EQ(std::count(folder.recordIds.begin(), folder.recordIds.end(), id), held ? 1 : 0) << id;
      const std::string kept = FillPlaceholder(EngineText(3930, 1), static_cast<double>(id)) + "|";
      EXPECT_EQ(shown.find(kept) != std::string::npos, held) << id << ": " << shown;
    }
    EXPECT_EQ(done, ids.size() - left);
    if (k == 0) {
      EXPECT_EQ(left, 0u);
    }
    partly = partly || (left > 0 && left < ids.size());
    vaultrin::testing::SetBatchLimit(0);
    reopen(nullptr);
    e.CacheIndex.Clear();
    e.ElementTypeCache.Clear();
    e.RootCache.clear();
    e.RootCacheIndex.Clear();
    return writes;
  };
  for (const bool ownList : {false, true})
    for (const bool storeOrder : {false, true}) {
      SCOPED_TRACE(std::string(storeOrder ? "in the store's order" : "in the order given") +
                   (ownList ? ", the folder's own list" : ""));
      const int64_t writes = run(storeOrder, ownList, 0);
      ASSERT_GT(writes, 2);
      for (int64_t k = 1; k <= writes; ++k) {
        SCOPED_TRACE("write " + std::to_string(k));
        run(storeOrder, ownList, k);
      }
    }
  EXPECT_EQ(partly, !logged);
  }
  vaultrin::testing::SetRedoLog(true);
}

TEST_F(RecordOperationsTest, AClientCopyAsksTheServingCopyAndChangesNothingItself) {
  Engine& e = Eng();
  const int32_t s = MakeFolder(kTopFolderId, "S");
  const int32_t t = MakeFolder(kTopFolderId, "T");
  const int32_t a = MakeRecord(s, {{5, "a"}});
  const int32_t b = MakeRecord(s, {{5, "b"}});
  std::vector<std::string> sent;
  Hosts().netRequestAction = [&sent](const std::string& text) {
    sent.push_back(text);
    if (text.rfind("new_record", 0) == 0) NetCreatedRecord.id = 4711;
    return true;
  };
  e.NetMode = 2;
  const std::string form = std::to_string(e.FormTable[1].id);
  auto fields = [](std::vector<std::string> parts) {
    std::string text;
    for (size_t i = 0; i < parts.size(); ++i) text += (i ? "\x08" : "") + parts[i];
    return text;
  };
  std::string name = "N";
  EXPECT_EQ(CreateRecord(s, e.FormTable[1].id, -1, true, false, "el5" + std::string(1, kPropSep) + "eA==").id, 4711);
  EXPECT_FALSE(CloneRecords({a, b}, t, -1, false));
  EXPECT_TRUE(MoveRecords({b, a}, s, t, -1));
  EXPECT_EQ(CreateFolder(s, -1, t, name), 0);
  EXPECT_FALSE(MoveFolder(t, s, 2, -1));
  e.NetMode = 0;
  const std::vector<std::string> expected = {
      fields({"new_record", std::to_string(s), form, "True", "el5" + std::string(1, kPropSep) + "eA=="}),
      fields({"clone_recs", "2", std::to_string(t), std::to_string(a), std::to_string(b)}),
      fields({"move_recs", "2", std::to_string(s), std::to_string(t), std::to_string(b), std::to_string(a)}),
      fields({"new_root", std::to_string(s), std::to_string(t), "N"}),
      fields({"move_root", std::to_string(t), std::to_string(s), "2"}),
  };
  EXPECT_EQ(sent, expected);
  EXPECT_EQ(Folder(s).recordIds, (std::vector<int32_t>{a, b}));
  EXPECT_TRUE(Folder(t).recordIds.empty());
  EXPECT_TRUE(Folder(s).subFolderIds.empty());
  EXPECT_EQ(Record(a).folderId, s);
}

TEST_F(RecordOperationsTest, SortingTheShownFolderReordersItsListWithoutWritingIt) {
  Engine& e = Eng();
  FormElement text;
  text.id = 5;
  text.kind = kElText;
  e.FormTable[1].elements = {text};
  e.FormTable[1].elementCount = 1;
  const int32_t folderId = MakeFolder(kTopFolderId, "S");
  const int32_t c = MakeRecord(folderId, {{5, "c"}});
  const int32_t a = MakeRecord(folderId, {{5, "a"}});
  const int32_t b = MakeRecord(folderId, {{5, "b"}});
  e.neLoadRoot(folderId, e.RootNow, false, true);
  const std::string form = std::to_string(e.FormTable[1].id);
  SortCurrentFolderRecords(form + ";5", false);
  EXPECT_EQ(e.RootNow.recordIds, (std::vector<int32_t>{a, b, c}));
  SortCurrentFolderRecords(form + ";5z", false);
  EXPECT_EQ(e.RootNow.recordIds, (std::vector<int32_t>{c, b, a}));
  EXPECT_EQ(Folder(folderId).recordIds, (std::vector<int32_t>{c, a, b}));
  e.RootNow.recordIds = {a};
  SortCurrentFolderRecords(form + ";5", false);
  EXPECT_EQ(e.RootNow.recordIds, std::vector<int32_t>{a});
}

TEST_F(RecordOperationsTest, AttachmentsCloseTheGapWhenOneIsDeleted) {
  Engine& e = Eng();
  std::string list;
  std::vector<int32_t> files;
  for (int n = 0; n < 3; ++n) {
    files.push_back(MakeStoredFile("file " + std::to_string(n)));
    ParSet(list, "file" + std::to_string(n) + "id", std::to_string(files.back()));
    ParSet(list, "file" + std::to_string(n) + "addedfrom", "f" + std::to_string(n));
    ParSet(list, "file" + std::to_string(n) + "size", std::to_string(n * 10));
    ParSet(list, "file" + std::to_string(n) + "modified", "m" + std::to_string(n));
  }
  ParSet(list, "filen", "3");
  ASSERT_TRUE(attDelete(list, 0));
  EXPECT_FALSE(e.neIsFileElement(files[0]));
  EXPECT_EQ(ParGet(list, "filen"), "2");
  EXPECT_EQ(ParGetNum(list, "file0id"), files[1]);
  EXPECT_EQ(ParGet(list, "file0addedfrom"), "f1");
  EXPECT_EQ(ParGet(list, "file0size"), "10");
  EXPECT_EQ(ParGet(list, "file0modified"), "m1");
  EXPECT_EQ(ParGetNum(list, "file1id"), files[2]);
  EXPECT_EQ(ParGet(list, "file2addedfrom"), "f2");  // beyond "filen", never read

  std::string single;
  ParSet(single, "filen", "1");
  ParSet(single, "file0id", std::to_string(files[1]));
  ASSERT_TRUE(attDelete(single, 0));
  EXPECT_EQ(ParGet(single, "filen"), "0");

  ScriptedAnswers script;
  EXPECT_FALSE(attDelete(single, 0));
  EXPECT_EQ(Texts(script), "Error! 12attDelete, FileN=0|");
  EXPECT_EQ(ParGet(single, "filen"), "0");
}

TEST_F(RecordOperationsTest, PermanentDeleteRemovesTheLaterEntryAndTheShownRecord) {
  Engine& e = Eng();
  const int32_t folderId = MakeFolder(kTopFolderId, "S");
  const int32_t a = MakeRecord(folderId, {{5, "a"}});
  const int32_t b = MakeRecord(folderId, {{5, "b"}});
  RootRecord f = Folder(folderId);
  f.recordIds = {a, b, a};
  e.RecordNow = Record(a);
  ASSERT_TRUE(DeleteRecordPermanently(f, a));
  EXPECT_EQ(f.recordIds, (std::vector<int32_t>{a, b}));
  EXPECT_EQ(e.RecordNow.id, -1);
  EXPECT_FALSE(e.neIsRecordElement(a));
  // Not a record (any more): nothing happens.
  EXPECT_FALSE(DeleteRecordPermanently(f, a));
  EXPECT_FALSE(DeleteRecordPermanently(f, folderId));
  EXPECT_EQ(f.recordIds, (std::vector<int32_t>{a, b}));

  // A user with edit rights only may not delete for good; a client copy never deletes in
  // a file it does not hold, and says so.
  e.CurrentUserIndex = 1;
  EXPECT_FALSE(DeleteRecordPermanently(f, b));
  e.CurrentUserIndex = -1;
  e.NetMode = 2;
  {
    ScriptedAnswers script;
    EXPECT_FALSE(DeleteRecordPermanently(f, b));
    EXPECT_EQ(Texts(script), FillPlaceholder(EngineText(3930, 1), static_cast<double>(b)) + "|");
  }
  e.NetMode = 0;
  EXPECT_TRUE(e.neIsRecordElement(b));
  EXPECT_EQ(f.recordIds, (std::vector<int32_t>{a, b}));
}

// A batch delete decides from each record's stored bytes whether to look for its stored
// files: wherever the key of a file value lies among the record's bytes, and whatever
// stands around it, the file goes with the record.
TEST_F(RecordOperationsTest, ABatchDeleteFindsEveryStoredFileWhereverItsKeyLies) {
  Engine& e = Eng();
  const int32_t folderId = MakeFolder(kTopFolderId, "files");
  struct Case {
    const char* what;
    std::vector<std::pair<int32_t, std::string>> before;  // values ahead of the file value
    std::string keysBefore;                               // pairs ahead of file_id in its value
    std::vector<std::pair<int32_t, std::string>> after;   // values behind it
  };
  std::string underscores;
  ParSet(underscores, "a_b", "c_d");
  ParSet(underscores, "_", "__");
  const std::vector<Case> cases = {
      {"the key opens the record's values", {}, "", {}},
      {"behind values full of underscores", {{3, "x_y_z"}, {5, "___file_"}}, "", {}},
      {"behind other keys with underscores", {}, underscores, {{5, "_id"}}},
      {"behind a near miss of the key", {{3, "file_ix_file-id_fileid"}}, "", {{6, "file_"}}},
      {"before a long value", {}, "", {{5, std::string(5000, '_')}}},
  };
  std::vector<int32_t> records, files;
  for (const Case& k : cases) {
    files.push_back(MakeStoredFile(k.what));
    std::string value = k.keysBefore;
    ParSet(value, "file_id", std::to_string(files.back()));
    std::vector<std::pair<int32_t, std::string>> values = k.before;
    values.emplace_back(4, value);
    values.insert(values.end(), k.after.begin(), k.after.end());
    std::sort(values.begin(), values.end());
    records.push_back(MakeRecord(folderId, values));
    ASSERT_EQ(StoredFileIdOf(GetRecordField(Record(records.back()), 4)), files.back()) << k.what;
  }
  // Records that name no file, between them.
  for (int i = 0; i < 3; ++i) records.push_back(MakeRecord(folderId, {{5, "file_ " + std::to_string(i)}}));
  RootRecord f = Folder(folderId);
  ScriptedAnswers script;
  EXPECT_EQ(DeleteRecordsPermanently(f, records), records.size());
  EXPECT_EQ(Texts(script), "");
  for (size_t k = 0; k < cases.size(); ++k) EXPECT_FALSE(e.neIsFileElement(files[k])) << cases[k].what;
  for (int32_t id : records) EXPECT_FALSE(e.neIsRecordElement(id)) << id;
  EXPECT_TRUE(f.recordIds.empty());
}

// A move leaves the record cache as it found it: records it held before hold their new
// folder there, the others are read from the file again, which names the new folder too.
TEST_F(RecordOperationsTest, AMoveKeepsInTheRecordCacheOnlyWhatItHeldBefore) {
  Engine& e = Eng();
  const int32_t s = MakeFolder(kTopFolderId, "S");
  const int32_t t = MakeFolder(kTopFolderId, "T");
  std::vector<int32_t> ids;
  for (int i = 0; i < 6; ++i) ids.push_back(MakeRecord(s, {{5, std::to_string(i)}}));
  const std::vector<int32_t> heldBefore = {ids[1], ids[4]};
  for (int32_t id : ids) e.neForgetCachedRecord(id);
  for (int32_t id : heldBefore) {
    DbRecord r;
    e.neLoadYqRec(id, r, false);  // read: now in the cache
    ASSERT_TRUE(e.IsRecordCached(id));
  }
  ASSERT_TRUE(MoveRecords({ids[0], ids[1], ids[3], ids[4]}, s, t, -1));
  for (size_t k = 0; k < ids.size(); ++k) {
    const int32_t id = ids[k];
    const bool moved = k != 2 && k != 5;
    const bool held = id == heldBefore[0] || id == heldBefore[1];
    SCOPED_TRACE("record " + std::to_string(k));
    EXPECT_EQ(e.IsRecordCached(id), held);
    DbRecord r;
    e.neLoadYqRec(id, r, false);  // from the cache where it is held
    EXPECT_EQ(r.folderId, moved ? t : s);
    EXPECT_EQ(Record(id).folderId, moved ? t : s);  // from the file
  }
}

TEST_F(RecordOperationsTest, MovedRecordsAreListedByTheTargetAndNameIt) {
  const int32_t s = MakeFolder(kTopFolderId, "S");
  const int32_t t = MakeFolder(kTopFolderId, "T");
  std::vector<int32_t> ids;
  for (int i = 0; i < 5; ++i) ids.push_back(MakeRecord(s, {{5, std::to_string(i)}}));
  const int32_t kept = MakeRecord(t, {{5, "kept"}});

  struct Case {
    const char* what;
    std::vector<int32_t> moving;
  };
  const std::vector<Case> cases = {
      {"in folder order", {ids[0], ids[2], ids[4]}},
      {"in reverse order", {ids[3], ids[1]}},
  };
  std::vector<int32_t> inTarget = {kept};
  for (const Case& c : cases) {
    ASSERT_TRUE(MoveRecords(c.moving, s, t, -1)) << c.what;
    inTarget.insert(inTarget.end(), c.moving.begin(), c.moving.end());
    EXPECT_EQ(Folder(t).recordIds, inTarget) << c.what;
    for (int32_t id : c.moving) {
      EXPECT_EQ(Record(id).folderId, t) << c.what;
      EXPECT_EQ(FindRecordInFolder(id, Folder(s)), -1) << c.what;
    }
  }
  EXPECT_TRUE(Folder(s).recordIds.empty());

  // Refusals change nothing: an id the source does not list, one listed twice in the
  // request, the same folder, the top folder as target.
  const int32_t extra = MakeRecord(s, {{5, "extra"}});
  const std::vector<Case> refused = {
      {"not in the source", {kept}},
      {"twice in the request", {extra, extra}},
      {"one of them not in the source", {extra, ids[1]}},
  };
  for (const Case& c : refused) {
    EXPECT_FALSE(MoveRecords(c.moving, s, t, -1)) << c.what;
    EXPECT_EQ(Folder(t).recordIds, inTarget) << c.what;
    EXPECT_EQ(Folder(s).recordIds, std::vector<int32_t>{extra}) << c.what;
    EXPECT_EQ(Record(extra).folderId, s) << c.what;
  }
  EXPECT_FALSE(MoveRecords({ids[0]}, t, t, -1));
  ScriptedAnswers script;
  EXPECT_FALSE(MoveRecords({ids[0]}, t, kTopFolderId, -1));
  EXPECT_EQ(Texts(script), EngineText(557) + "|");
  EXPECT_EQ(Record(ids[0]).folderId, t);
  EXPECT_FALSE(ActionAccessDenied);

  // A record another user is editing may not be moved: the move is refused before anything
  // changes, with the message naming that record (not the one before it).
  Engine& e = Eng();
  const int32_t held = MakeRecord(s, {{5, "held"}});
  e.CurrentUserIndex = 0;
  ASSERT_TRUE(e.neAddRecordLock(e.Users[0].id + 1000, held));
  {
    ScriptedAnswers answers;
    EXPECT_FALSE(MoveRecords({extra, held}, s, t, -1));
    EXPECT_EQ(Texts(answers), FillPlaceholder(EngineText(2535, 2), RecordTitleById(held)) + "|");
  }
  EXPECT_TRUE(ActionAccessDenied);
  EXPECT_EQ(Folder(s).recordIds, (std::vector<int32_t>{extra, held}));
  EXPECT_EQ(Record(extra).folderId, s);
  e.neRemoveRecordLock(held);
  ASSERT_TRUE(MoveRecords({extra, held}, s, t, -1));
  EXPECT_EQ(Record(held).folderId, t);
  e.CurrentUserIndex = -1;
}

}  // namespace
}  // namespace qen::test
