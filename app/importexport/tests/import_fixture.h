// Two databases made by the engine for the import tests: a source with two forms, a
// nested folder tree, records that link and relate to each other, a query with its rule
// set, scripts in a timer, a user function and a button, and a parser; and a target that
// already holds forms, folders, records, a parser and a timer of its own, so that every
// id the import gives differs from the source's.
#pragma once

#include <QFile>

#include <map>
#include <string>
#include <vector>

#include "app/core/property_string.h"
#include "app/engine/engine.h"
#include "app/engine/field_changes.h"
#include "app/engine/object_lists.h"
#include "app/engine/queries.h"
#include "app/engine/record_operations.h"
#include "app/engine/tests/operations_fixture.h"
#include "app/importexport/import_state.h"
#include "app/scripts/action_catalog.h"
#include "app/scripts/action_text.h"
#include "app/scripts/script_text.h"
#include "platform/ui/tests/ui_test_support.h"

namespace qen::test {

// Gives each import test two database files, the target open in the engine and the source closed
// on disk at `source_`. SetUp builds the source first, switches back to the database the base
// fixture made at `path_`, builds the target there and saves it. The builders work straight on the
// engine's tables, so they act on whichever file is open at that moment. The ids they make are
// kept in `src` and `tgt`, and the lookups at the end find imported folders and records by name or
// key instead.
class ImportTest : public OperationsTest {
 protected:
  // Writes the open database and opens the one at `path` in its place.
  static void SaveAndSwitchTo(const std::string& path) {
    Engine& e = Eng();
    // The old file must be written while its store is still open. Only then is it closed and the
    // tables reset, so that the load below starts without the old database's content.
    ASSERT_TRUE(e.neSaveHead());
    ASSERT_TRUE(e.neSaveAllFR());
    e.CloseStoreFile();
    e.ResetTables();
    e.OpenStoreFile(path);
    ASSERT_TRUE(e.neLoadHead());
    ASSERT_TRUE(e.neLoadAllFR(true));
    // Set after the load, so the path names the file now open whatever the loaded head brought
    // with it.
    e.HeadData.filePath = path;
  }

  void SetUp() override {
    ui::test::app();
    OperationsTest::SetUp();
    // The flag outlives the fixture, so the catalogue loads once per process even when a test
    // calls SetUp again. A failed load leaves it false and the next SetUp retries.
    static bool catalogue = false;
    if (!catalogue) {
      ASSERT_TRUE(LoadActionCatalog(SourceRoot(), "none"));
      catalogue = true;
    }
    Engine& e = Eng();
    // Keeps the base fixture's database on disk, because it is opened again below to become the
    // target.
    e.neSaveHead();
    e.neSaveAllFR();
    e.CloseStoreFile();
    source_ = Path("source.qen");
    ASSERT_EQ(ffCreate(source_.c_str()), 1);
    // The file was created by calling the store directly, so the engine's flag is set by hand
    // before the new database is written into it.
    e.StoreOpen = true;
    e.ResetTables();
    ASSERT_TRUE(e.neCreateNewDatabase());
    e.HeadData.filePath = source_;
    BuildSource();
    SaveAndSwitchTo(path_);
    BuildTarget();
    // An import can read the tables again from the file, so the target has to be on disk before a
    // test starts.
    ASSERT_TRUE(e.neSaveHead());
    ASSERT_TRUE(e.neSaveAllFR());
    e.NoDatabaseOpen = false;
  }

  // ---- building blocks
  static int32_t AddForm(const std::string& name, const std::vector<std::pair<int16_t, std::string>>& elements) {
    Engine& e = Eng();
    // Form slots count from 1 while the init calls take an index from 0. With one form present the
    // count becomes 2, the new form sits in slot 2 and index 1 is passed.
    const int slot = ++e.HeadData.formCount;
    e.neInitForm(slot - 1);
    UserForm& f = e.FormTable[static_cast<size_t>(slot)];
    f.name = name;
    f.elements.clear();
    f.elementCount = 0;
    // Numbering starts over because callers count on the first element having id 1, as the records
    // of "Items" do when they store their key in field 1.
    f.nextElementId = 1;
    for (size_t k = 0; k < elements.size(); ++k) {
      e.neInitFormElement(slot - 1, static_cast<int>(k), elements[k].first);
      f.elements[k].name = elements[k].second;
    }
    f.elementCount = static_cast<int16_t>(elements.size());
    return f.id;
  }
  static UserForm& FormNamed(const std::string& name) {
    Engine& e = Eng();
    for (int f = 1; f <= e.HeadData.formCount; ++f)
      if (e.FormTable[static_cast<size_t>(f)].name == name) return e.FormTable[static_cast<size_t>(f)];
    // A missing name fails the test but does not stop it, so slot 0 is returned to keep the
    // reference valid.
    ADD_FAILURE() << "no form " << name;
    return e.FormTable[0];
  }
  static FormElement& ElementNamed(UserForm& form, const std::string& name) {
    for (FormElement& el : form.elements)
      if (el.name == name) return el;
    ADD_FAILURE() << "no element " << name;
    return form.elements[0];
  }
  static int32_t AddRecord(int32_t folder, int32_t form, const std::vector<std::pair<int32_t, std::string>>& values) {
    Engine& e = Eng();
    DbRecord r = NewRecordElement(form);
    r.folderId = folder;
    for (const auto& [field, value] : values) StoreFieldValue(r, field, value);
    // The record is written before the folder lists its id, so the folder does not name a record
    // that is not stored yet.
    EXPECT_TRUE(e.neWriteRecord(r));
    RootRecord f = Folder(folder);
    f.recordIds.push_back(r.id);
    EXPECT_TRUE(e.neWriteRoot(folder, f));
    // Drops the cached entry for the folder, so that the next read sees the list just written.
    e.RootCacheIndex.Set(folder, -1);
    return r.id;
  }
  static void Update(int32_t id, const std::vector<std::pair<int32_t, std::string>>& values) {
    // Starts from the stored record, so fields not named in `values` keep their content and the id
    // stays the same.
    DbRecord r = Record(id);
    for (const auto& [field, value] : values) StoreFieldValue(r, field, value);
    EXPECT_TRUE(Eng().neWriteRecord(r));
  }
  static std::string Act(const std::string& name, std::vector<std::string> params) {
    return BuildActionString(name, params);
  }
  static std::string Script(const std::vector<ScriptLine>& lines) {
    return Act("script", {BuildScriptText(static_cast<int32_t>(lines.size()), lines)});
  }
  // Record 12 of form 3 gives "*12-3*".
  static std::string Pair(int32_t id, int32_t form) { return "*" + std::to_string(id) + "-" + std::to_string(form) + "*"; }
  static std::string IfLine(int32_t form, int32_t field) {
    RuleSet rs;
    InitRuleSet(rs, form, 0);
    // The condition goes into entry 1; entry 0 stays as the resize leaves it, yet counts towards
    // the two.
    rs.rules.resize(2);
    rs.ruleCount = 2;
    rs.rules[1].fieldId = field;
    rs.rules[1].operand = "1p1";
    return RuleSetToText(rs);
  }

  void BuildSource() {
    Engine& e = Eng();
    // Form slot 1 becomes "People"; its element 1 is a text, as the target's is not.
    UserForm& people = e.FormTable[1];
    people.name = "People";
    people.elements.clear();
    people.elementCount = 0;
    people.nextElementId = 1;
    const std::vector<std::pair<int16_t, std::string>> els = {
        {kElText, "Key"}, {kElButton, "Link"}, {kElRelatedGrid, "Related"}};
    for (size_t k = 0; k < els.size(); ++k) {
      e.neInitFormElement(0, static_cast<int>(k), els[k].first);
      people.elements[k].name = els[k].second;
    }
    people.elementCount = 3;
    src.people = people.id;
    src.items = AddForm("Items", {{kElText, "Key"}, {kElLabel, "Caption"}});
    // Fetched again, so nothing here depends on the table staying in place while AddForm adds a
    // slot.
    UserForm& p = e.FormTable[1];
    ParSet(p.elements[1].props, "doing", "3");
    ParSet(p.elements[1].props, "rel_rectype", std::to_string(src.items));
    ParSet(p.elements[2].props, "rel_rectype", std::to_string(src.items));
    ParSet(p.elements[2].props, "ts_form_id", std::to_string(src.items));
    src.key = p.elements[0].id;
    src.link = p.elements[1].id;

    src.a = MakeFolder(kTopFolderId, "A");
    src.a1 = MakeFolder(src.a, "A1");
    src.b = MakeFolder(kTopFolderId, "B");
    // This property needs the id of folder "A", so it can be set only once the folder exists.
    ParSet(e.FormTable[1].elements[2].props, "rel_root", std::to_string(src.a));
    src.p1 = AddRecord(src.a, src.people, {{src.key, "p1"}});
    src.p2 = AddRecord(src.a, src.people, {{src.key, "p2"}});
    src.i1 = AddRecord(src.a1, src.items, {{1, "i1"}});
    src.i2 = AddRecord(src.b, src.items, {{1, "i2"}});
    // Links need the ids of both ends, so all four records are made first and then updated. Fields
    // -30 and -31 are filled on both sides: p1 names i1 and i1 names p1, likewise p2 and i2. Field
    // -20 is a list of bare ids parted by a space, and the button's field holds a single one.
    Update(src.p1, {{-30, Pair(src.i1, src.items)},
                    {-20, std::to_string(src.p2) + " " + std::to_string(src.i2)},
                    {src.link, std::to_string(src.i1)}});
    Update(src.i1, {{-30, Pair(src.p1, src.people)}});
    Update(src.p2, {{-31, Pair(src.i2, src.items)}});
    Update(src.i2, {{-31, Pair(src.p2, src.people)}});

    DatabaseHead& h = e.HeadData;
    const int32_t rules = AddRuleSet(src.people);
    RuleSet& rs = e.RuleSets[static_cast<size_t>(FindRuleSetIndex(rules))];
    rs.rules.resize(2);
    rs.ruleCount = 2;
    rs.rules[1].fieldId = src.key;
    rs.rules[1].operand = "1p1";
    QueryDef q;
    q.name = "Q";
    q.formId = src.people;
    q.ruleSetId = rules;
    // Takes the current counter value as the id and moves the counter on, so a later query gets
    // another id.
    q.id = h.nextQueryId++;
    // The query refers to the source by folder here, and by form and field in its sort and rule
    // set, so each of these needs translating on import.
    ParSet(q.props, "folder", std::to_string(src.a));
    SortSpec sort;
    sort.formId = src.people;
    sort.keyCount = 1;
    sort.fields[0] = src.key;
    ParSet(q.props, "sort", neFormatSortSpec(sort));
    h.queries[static_cast<size_t>(h.queryCount++)] = q;

    AddTimer();
    e.TimerTable[0].name = "T";
    // The script holds a folder id, a record id and a rule set with form and field ids. The 12 in
    // the comment line is plain text, not a reference.
    e.TimerTable[0].action = Script({{kLineAction, Act("selroot", {std::to_string(src.a)}), ""},
                                     {kLineAction, Act("selrec", {std::to_string(src.i1), ""}), "break"},
                                     {kLineIf, IfLine(src.people, src.key), ""},
                                     {kLineComment, "a note 12", "hidden"},
                                     {kLineEndIf, "", ""}});
    AddUserFunction();
    e.UserFunctionTable[0].name = "F";
    e.UserFunctionTable[0].body = Act("addrec", {std::to_string(src.items), std::to_string(src.b), "non", "nop"});
    h.buttonCount = 1;
    h.buttons[0] = UserButton{};
    h.buttons[0].caption = "Go";
    h.buttons[0].action = Act("selrec", {std::to_string(src.i2), ""});
    h.parserCount = 1;
    h.nextParserId = 7;
    h.parsers[0].clear();
    ParSet(h.parsers[0], "id", "7");
    ParSet(h.parsers[0], "name", "Mail");
    ParSet(h.parsers[0], "form_id", std::to_string(src.items));
    // Points at the nested folder "A1", so the reference reaches below the top level.
    ParSet(h.parsers[0], "act_value", Act("selroot", {std::to_string(src.a1)}));
  }

  void BuildTarget() {
    Engine& e = Eng();
    // The target's first form has the same id as the source's "People", but a picture
    // where "People" has a text: it cannot be replaced, so "People" arrives as a new form.
    UserForm& own = e.FormTable[1];
    own.name = "Own";
    own.elements.clear();
    own.elementCount = 0;
    own.nextElementId = 1;
    e.neInitFormElement(0, 0, kElPicture);
    own.elements[0].name = "Photo";
    own.elementCount = 1;
    tgt.own = own.id;
    tgt.other = AddForm("Other", {{kElText, "Name"}});
    // Folders and records so that the ids the import gets are not the source's.
    tgt.x = MakeFolder(kTopFolderId, "X");
    // With "X" itself this makes six folders and nine records, against the source's three folders
    // and four records.
    for (int i = 0; i < 5; ++i) MakeFolder(tgt.x, "X" + std::to_string(i));
    for (int i = 0; i < 9; ++i) AddRecord(tgt.x, tgt.other, {{1, "t" + std::to_string(i)}});
    AddTimer();
    e.TimerTable[0].name = "Target timer";
    AddParser();
  }
  static void AddParser() {
    DatabaseHead& h = Eng().HeadData;
    // The count before the increment is the free index: the first parser goes into entry 0 and
    // leaves a count of 1.
    std::string& p = h.parsers[static_cast<size_t>(h.parserCount++)];
    p.clear();
    ParSet(p, "id", "1");
    ParSet(p, "name", "Target parser");
  }

  // ---- reading the result
  static int32_t FolderNamed(const std::string& name, int32_t under) {
    const RootRecord parent = Folder(under);
    // Looks only at direct subfolders and returns the first match, or -1. To reach "A1", find "A"
    // first and pass its id as `under`.
    for (int32_t id : parent.subFolderIds)
      if (Folder(id).name == name) return id;
    return -1;
  }
  // The record of the folder whose "Key" (field 1 of either form) is the value.
  static int32_t RecordKeyed(int32_t folder, const std::string& key) {
    // Records in subfolders are not searched; the first match wins and -1 means none.
    for (int32_t id : Folder(folder).recordIds)
      if (GetRecordField(Record(id), 1) == key) return id;
    return -1;
  }

  // These ids hold in the source file only. In the target the same number can belong to something
  // else, as `people` and `own` show.
  struct Ids {
    int32_t people = 0, items = 0, key = 0, link = 0;
    int32_t a = 0, a1 = 0, b = 0;
    int32_t p1 = 0, p2 = 0, i1 = 0, i2 = 0;
  } src;
  struct TargetIds {
    int32_t own = 0, other = 0, x = 0;
  } tgt;
  std::string source_;
};

}  // namespace qen::test
