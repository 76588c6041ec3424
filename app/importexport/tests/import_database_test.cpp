// Importing a database made by our own code into another, whole and kind by kind; a walk
// of the target afterwards checks that every id in actions, scripts, rule sets, queries,
// form elements, relations and links names the imported object.
#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QFile>

#include "app/commands/commands_hosts.h"
#include "app/core/hosts.h"
#include "app/core/property_string.h"
#include "app/core/text_lookup.h"
#include "app/engine/button_bar_text.h"
#include "app/engine/engine_hosts.h"
#include "app/engine/queries.h"
#include "app/engine/relations.h"
#include "app/formula/compiler.h"
#include "app/formula/function_table.h"
#include "app/importexport/import_database.h"
#include "app/importexport/import_restore.h"
#include "app/importexport/import_state.h"
#include "app/importexport/parser_engine.h"
#include "app/importexport/tests/import_fixture.h"
#include "app/scripts/script_wide.h"
#include "platform/dialogs/dialogs.h"

namespace qen::test {
namespace {

using platform::dialogs::Answer;
using platform::dialogs::ScriptedAnswers;

QByteArray Digest(const std::string& path) {
  QFile f(QString::fromStdString(path));
  f.open(QIODevice::ReadOnly);
  return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
}

std::string Param(const std::string& action, int k) { return ParseActionString(action).Params[static_cast<size_t>(k)]; }

class WholeImportTest : public ImportTest {
 protected:
  void SetUp() override {
    ImportTest::SetUp();
    RegisterImportRestoreHooks();
    ImportAsksQuestions() = false;
  }
  void TearDown() override {
    ImportAsksQuestions() = true;
    ScriptRestoreHook() = nullptr;
    ImportTest::TearDown();
  }
  bool Import(const std::set<ImportKind>& kinds = AllImportKinds()) {
    ScriptedAnswers quiet;  // any box the import shows is answered at once
    return wkqImportAll(source_, false, kinds);
  }
};

TEST_F(WholeImportTest, EveryReferenceOfTheImportedObjectsNamesItsCopy) {
  const QByteArray before = Digest(source_);
  ASSERT_TRUE(Import());
  EXPECT_EQ(Digest(source_), before) << "the source file was written to";
  Engine& e = Eng();
  DatabaseHead& h = e.HeadData;

  // Forms: "People" could not replace the target's form of its id (a text against a
  // picture), so it was added with another id; "Items" arrived whole.
  UserForm& people = FormNamed("People");
  UserForm& items = FormNamed("Items");
  EXPECT_NE(people.id, src.people);
  EXPECT_EQ(FormNamed("Own").id, tgt.own);
  ASSERT_EQ(people.elementCount, 3);

  // Folders keep their nesting under new ids.
  const int32_t a = FolderNamed("A", kTopFolderId), b = FolderNamed("B", kTopFolderId);
  ASSERT_GT(a, 0);
  ASSERT_GT(b, 0);
  const int32_t a1 = FolderNamed("A1", a);
  ASSERT_GT(a1, 0);
  EXPECT_NE(a, src.a);
  const int32_t p1 = RecordKeyed(a, "p1"), p2 = RecordKeyed(a, "p2"), i1 = RecordKeyed(a1, "i1"), i2 = RecordKeyed(b, "i2");
  ASSERT_GT(p1, 0);
  ASSERT_GT(p2, 0);
  ASSERT_GT(i1, 0);
  ASSERT_GT(i2, 0);
  EXPECT_NE(p1, src.p1);

  // Records: their forms, relations (both ways), link lists and record-link buttons.
  const DbRecord r1 = Record(p1);
  EXPECT_EQ(r1.formId, people.id);
  EXPECT_EQ(Record(i1).formId, items.id);
  EXPECT_EQ(GetRecordField(r1, -30), Pair(i1, items.id));
  EXPECT_EQ(GetRecordField(Record(i1), -30), Pair(p1, people.id));
  EXPECT_EQ(GetRecordField(Record(p2), -31), Pair(i2, items.id));
  EXPECT_EQ(GetRecordField(Record(i2), -31), Pair(p2, people.id));
  EXPECT_EQ(GetRecordField(r1, -20), std::to_string(p2) + " " + std::to_string(i2));
  EXPECT_EQ(GetRecordField(r1, ElementNamed(people, "Link").id), std::to_string(i1));

  // Form elements.
  EXPECT_EQ(ParGet(ElementNamed(people, "Link").props, "rel_rectype"), std::to_string(items.id));
  const FormElement& grid = ElementNamed(people, "Related");
  EXPECT_EQ(ParGet(grid.props, "rel_rectype"), std::to_string(items.id));
  EXPECT_EQ(ParGet(grid.props, "ts_form_id"), std::to_string(items.id));
  EXPECT_EQ(ParGet(grid.props, "rel_root"), std::to_string(a));

  // The query, its sort text and its rule set.
  ASSERT_EQ(h.queryCount, 1);
  const QueryDef& q = h.queries[0];
  EXPECT_EQ(ParGet(q.props, "folder"), std::to_string(a));
  EXPECT_EQ(neParseSortSpec(ParGet(q.props, "sort")).formId, people.id);
  const int16_t rs = FindRuleSetIndex(q.ruleSetId);
  ASSERT_GE(rs, 0);
  EXPECT_EQ(e.RuleSets[static_cast<size_t>(rs)].formId, people.id);

  // Scripts and actions: the timer's script (its lines keep their kinds and properties),
  // the user function, the button and the parser's action.
  ASSERT_EQ(e.timerCount, 1);
  EXPECT_EQ(e.TimerTable[0].name, "T");
  // New ids: parsers and timers from 2, user functions from 1.
  EXPECT_EQ(e.TimerTable[0].id, 2);
  EXPECT_EQ(e.nextTimerId, 3);
  EXPECT_EQ(ParGet(h.parsers[0], "id"), "2");
  std::vector<ScriptLine> lines;
  ASSERT_TRUE(ParseScriptText(Param(e.TimerTable[0].action, 0), lines));
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(Param(lines[0].Text, 0), std::to_string(a));
  EXPECT_EQ(Param(lines[1].Text, 0), std::to_string(i1));
  EXPECT_EQ(lines[1].Props, "break");
  RuleSet cond;
  ASSERT_TRUE(RuleSetFromText(cond, lines[2].Text, false));
  EXPECT_EQ(cond.formId, people.id);
  EXPECT_EQ(lines[3].Text, "a note 12");
  EXPECT_EQ(lines[3].Props, "hidden");
  ASSERT_EQ(e.userFunctionCount, 1);
  EXPECT_EQ(e.UserFunctionTable[0].id, 1);
  EXPECT_EQ(Param(e.UserFunctionTable[0].body, 0), std::to_string(items.id));
  EXPECT_EQ(Param(e.UserFunctionTable[0].body, 1), std::to_string(b));
  ASSERT_EQ(h.buttonCount, 1);
  EXPECT_EQ(Param(h.buttons[0].action, 0), std::to_string(i2));
  ASSERT_EQ(h.parserCount, 1);  // the target's own parser is gone
  EXPECT_EQ(ParGet(h.parsers[0], "name"), "Mail");
  EXPECT_EQ(ParGet(h.parsers[0], "form_id"), std::to_string(items.id));
  EXPECT_EQ(Param(ParGet(h.parsers[0], "act_value"), 0), std::to_string(a1));
  EXPECT_EQ(TheImport().unmapped, 0);

  // All of it is on disk: open the target again from its file.
  e.CloseStoreFile();
  e.ResetTables();
  e.OpenStoreFile(path_);
  ASSERT_TRUE(e.neLoadHead());
  ASSERT_TRUE(e.neLoadAllFR(true));
  EXPECT_EQ(FormNamed("People").id, people.id);
  EXPECT_EQ(e.HeadData.queryCount, 1);
  EXPECT_EQ(GetRecordField(Record(p1), -30), Pair(i1, people.id == 0 ? 0 : FormNamed("Items").id));
}

// A form that replaces the target's form of its id is shown anew, with its folder and
// record, by the main window that shows that form; a caller that redisplays by itself (no
// redisplay) and a window showing another form are left as they are.
TEST_F(ImportTest, AReplacedFormIsShownAnewWhereTheMainWindowShowsIt) {
  ASSERT_EQ(src.items, tgt.other) << "the second forms of the two databases share their id";
  struct Unset {
    ~Unset() {
      Hosts().shownFormId = nullptr;
      CHosts().redisplayForm = nullptr;
    }
  } unset;
  const struct Case {
    const char* what;
    bool noRedisplay;
    bool showsIt;
    bool redisplayed;
  } cases[] = {{"the window shows the form", false, true, true},
               {"the caller redisplays", true, true, false},
               {"the window shows another form", false, false, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    bool redisplayed = false;
    std::string shownName;
    Hosts().shownFormId = [&] { return c.showsIt ? tgt.other : tgt.own; };
    CHosts().redisplayForm = [&] {
      redisplayed = true;
      shownName = Eng().FormTable[static_cast<size_t>(Eng().FindFormIndex(tgt.other)) + 1].name;
    };
    int32_t id = src.items;
    bool matchById = true, noQuestions = true, noRedisplay = c.noRedisplay, keepTemplates = true;
    EXPECT_FALSE(wkqImportForm(source_, id, matchById, noQuestions, noRedisplay, keepTemplates)) << "replaced, not added";
    EXPECT_EQ(Eng().FormTable[static_cast<size_t>(Eng().FindFormIndex(tgt.other)) + 1].name, "Items");
    EXPECT_EQ(redisplayed, c.redisplayed);
    if (c.redisplayed) {
      EXPECT_EQ(shownName, "Items") << "the window is shown the form that replaced its own";
    }
  }
}

TEST_F(WholeImportTest, KindByKind) {
  struct Case {
    const char* kinds;
    bool folders, queries, parsers, timers, functions, buttons;
  };
  // A parser whose form has no counterpart is refused, so parsers come with their forms.
  const Case cases[] = {
      {"forms", false, false, false, false, false, false},
      {"folders", true, false, false, false, false, false},
      {"queries", false, true, false, false, false, false},
      {"forms,parsers", false, false, true, false, false, false},
      {"timers", false, false, false, true, false, false},
      {"functions", false, false, false, false, true, false},
      {"toolbar", false, false, false, false, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kinds);
    TearDown();
    SetUp();
    std::set<ImportKind> kinds;
    ASSERT_TRUE(ParseImportKinds(c.kinds, kinds));
    ASSERT_TRUE(Import(kinds));
    Engine& e = Eng();
    EXPECT_EQ(FolderNamed("A", kTopFolderId) > 0, c.folders);
    EXPECT_EQ(e.HeadData.queryCount == 1, c.queries);
    EXPECT_EQ(e.HeadData.parserCount == 1 && ParGet(e.HeadData.parsers[0], "name") == "Mail", c.parsers);
    EXPECT_EQ(e.TimerTable[0].name == (c.timers ? "T" : "Target timer"), true);
    EXPECT_EQ(e.userFunctionCount == 1, c.functions);
    EXPECT_EQ(e.HeadData.buttons[0].caption == "Go", c.buttons);
    const bool formsCame = std::string(c.kinds).find("forms") != std::string::npos;
    int named = 0;
    for (int f = 1; f <= e.HeadData.formCount; ++f) named += e.FormTable[static_cast<size_t>(f)].name == "People";
    EXPECT_EQ(named, formsCame ? 1 : 0);
    if (c.folders) {
      // Without the forms, records keep their source form ids.
      const int32_t a = FolderNamed("A", kTopFolderId);
      EXPECT_EQ(Folder(a).recordIds.size(), 2u);
    }
  }
  std::set<ImportKind> kinds;
  EXPECT_FALSE(ParseImportKinds("forms,bogus", kinds));
}

TEST_F(WholeImportTest, AMissingSourceLeavesTheTargetAsItWas) {
  Engine& e = Eng();
  source_ = Path("missing.qen");
  EXPECT_FALSE(Import());
  EXPECT_EQ(e.HeadData.parserCount, 1);
  EXPECT_EQ(ParGet(e.HeadData.parsers[0], "name"), "Target parser");
  EXPECT_EQ(e.timerCount, 1);
  EXPECT_EQ(FormNamed("Own").id, tgt.own);
  // Only the parsers asked for, from a source that cannot be read: the target's own stay.
  EXPECT_FALSE(Import({ImportKind::Parsers}));
  EXPECT_EQ(e.HeadData.parserCount, 1);
}

// The whole import empties the target's parsers, timers and user functions and gives each
// copy a new id; a later source entry whose id an earlier copy took is no entry of the
// target's: nothing to ask about, nothing replaced.
TEST_F(WholeImportTest, CopiesAreNeverTakenForTheTargetsOwnEntries) {
  Engine& e = Eng();
  SaveAndSwitchTo(source_);
  DatabaseHead& h = e.HeadData;
  ASSERT_EQ(e.TimerTable[0].id, 1);
  AddTimer();
  e.TimerTable[1].name = "Minuterie";
  ASSERT_EQ(e.TimerTable[1].id, 2);
  // Parsers 1 and 2, as the timers: the first copy becomes parser 2.
  ParSet(h.parsers[0], "id", "1");
  h.parsers[1] = h.parsers[0];
  ParSet(h.parsers[1], "id", "2");
  ParSet(h.parsers[1], "name", "Analyseur");
  h.parserCount = 2;
  h.nextParserId = 3;
  // User functions 2 then 1: the first copy becomes function 1.
  AddUserFunction();
  std::swap(e.UserFunctionTable[0], e.UserFunctionTable[1]);
  e.UserFunctionTable[0].name = "Fonction";
  SaveAndSwitchTo(path_);

  // As the import page runs it: with its questions. None may come for these tables.
  ImportAsksQuestions() = true;
  std::vector<std::string> asked;
  const auto saved = CHosts().askChoice2;
  CHosts().askChoice2 = [&](const std::string& prompt, const std::string&, const std::string&) {
    asked.push_back(prompt);
    return int16_t{1};  // "Replace", which would lose a copy
  };
  ScriptedAnswers script;
  const bool done = wkqImportAll(source_, false);
  CHosts().askChoice2 = saved;
  ASSERT_TRUE(done);
  for (const std::string& prompt : asked) ADD_FAILURE() << "asked: " << prompt;

  ASSERT_EQ(e.timerCount, 2);
  EXPECT_EQ(e.TimerTable[0].name, "T");
  EXPECT_EQ(e.TimerTable[0].id, 2);
  EXPECT_EQ(e.TimerTable[1].name, "Minuterie");
  EXPECT_EQ(e.TimerTable[1].id, 3);
  ASSERT_EQ(h.parserCount, 2);
  EXPECT_EQ(ParGet(h.parsers[0], "name"), "Mail");
  EXPECT_EQ(ParGet(h.parsers[0], "id"), "2");
  EXPECT_EQ(ParGet(h.parsers[1], "name"), "Analyseur");
  EXPECT_EQ(ParGet(h.parsers[1], "id"), "3");
  ASSERT_EQ(e.userFunctionCount, 2);
  EXPECT_EQ(e.UserFunctionTable[0].name, "Fonction");
  EXPECT_EQ(e.UserFunctionTable[0].id, 1);
  EXPECT_EQ(e.UserFunctionTable[1].name, "F");
  EXPECT_EQ(e.UserFunctionTable[1].id, 2);
}

TEST_F(WholeImportTest, AFolderThatCannotBeMadeIsSkippedWithItsSubtree) {
  Engine& e = Eng();
  // A source folder whose name has a letter of the code page beyond ASCII.
  SaveAndSwitchTo(source_);
  RootRecord renamed = Folder(src.b);
  renamed.name = "B\xE9";
  ASSERT_TRUE(e.neWriteRoot(src.b, renamed));
  SaveAndSwitchTo(path_);
  // Fill the target's top folder: no folder can be made below it.
  RootRecord top = Folder(kTopFolderId);
  while (top.subFolderIds.size() < kMaxSubFolders) top.subFolderIds.push_back(900000 + static_cast<int32_t>(top.subFolderIds.size()));
  ASSERT_TRUE(e.neWriteRoot(kTopFolderId, top));
  e.RootCacheIndex.Set(kTopFolderId, -1);
  struct Lines : LogHost {
    QStringList lines;
    void AddLine(const QString& text, const QString& kind) override {
      if (kind == "Error") lines << text;
    }
    bool IsShown() const override { return true; }
    void Show() override {}
  } log;
  SetLogHost(&log);
  ASSERT_TRUE(Import());
  SetLogHost(nullptr);
  ASSERT_EQ(log.lines.size(), 3) << log.lines.join("\n").toStdString();
  EXPECT_TRUE(log.lines[0].contains("\"A\" could not be made"));
  EXPECT_TRUE(log.lines[1].contains("\"A1\" was skipped"));
  // Folder names are told in their letters.
  EXPECT_TRUE(log.lines[2].contains(QString::fromUtf8("\"B\u00e9\" could not be made"))) << log.lines[2].toStdString();
  // None of the source's records landed in another folder.
  for (int32_t id : Folder(tgt.x).recordIds) EXPECT_EQ(GetRecordField(Record(id), 1).substr(0, 1), "t");
  EXPECT_EQ(TheImport().records.pairs.size(), 0u);
}

// A folder's own button bar comes with the folder, its buttons' actions naming the
// imported objects; the bars of the target's own folders keep their ids.
TEST_F(WholeImportTest, TheButtonBarsOfImportedFoldersNameTheImportedObjects) {
  Engine& e = Eng();
  auto setBar = [&e](int32_t folderId, const std::string& action) {
    RootRecord folder;
    e.neLoadRoot(folderId, folder, false, true);
    UserButtonBar bar;
    bar.count = 1;
    bar.buttons[0].caption = "Go";
    bar.buttons[0].action = action;
    ParSet(folder.props, "root_toolbar", SerializeButtonBar(bar));
    ParSet(folder.props, "root_toolbar_show", "1");
    ASSERT_TRUE(e.neSaveRoot(folderId, folder));
  };
  auto barAction = [](int32_t folderId) {
    return ParseButtonBar(ParGet(Folder(folderId).props, "root_toolbar")).buttons[0].action;
  };
  const std::string own = Act("selroot", {std::to_string(src.b)});
  setBar(tgt.x, own);
  SaveAndSwitchTo(source_);
  setBar(src.a, Act("selroot", {std::to_string(src.b)}));
  SaveAndSwitchTo(path_);
  ASSERT_TRUE(Import());
  const int32_t a = FolderNamed("A", kTopFolderId), b = FolderNamed("B", kTopFolderId);
  ASSERT_GT(a, 0);
  ASSERT_GT(b, 0);
  ASSERT_NE(b, src.b);
  EXPECT_EQ(Param(barAction(a), 0), std::to_string(b));
  EXPECT_EQ(barAction(tgt.x), own);
}

TEST_F(WholeImportTest, ASourceOfAnotherFormatIsRefusedAndTheTargetStaysOpen) {
  Engine& e = Eng();
  // The same file with an older format version in its file head.
  QFile f(QString::fromStdString(source_));
  ASSERT_TRUE(f.open(QIODevice::ReadWrite));
  e.CloseStoreFile();
  e.OpenStoreFile(source_);
  int32_t a = 0, b = 0, c = 0, version = 0;
  ffReadHeadBytes(&a, &b, &c, &version);
  --version;
  ffWriteHeadBytes(&a, &b, &c, &version);
  e.CloseStoreFile();
  e.OpenStoreFile(path_);
  ScriptedAnswers script;
  EXPECT_FALSE(wkqImportOpenSource(source_));
  ASSERT_EQ(script.Log().size(), 1u);
  EXPECT_EQ(script.Log()[0].text.toStdString(), txtGetBytes(1068, 1));
  EXPECT_TRUE(e.StoreOpen);
  EXPECT_EQ(e.HeadData.filePath, path_);
  EXPECT_EQ(FormNamed("Own").id, tgt.own);
  EXPECT_EQ(Folder(tgt.x).name, "X");
}

// The rewriting of single texts, without a whole import.
class RestoreTest : public ImportTest {};

TEST_F(RestoreTest, ActionParametersByTheirCatalogueType) {
  ImportState& s = TheImport();
  BeginImport();
  // Empty maps change nothing, and a folder 0 stays 0 even with a map.
  s.records.Set(5, 50);
  s.forms.Set(7, 12);
  EXPECT_EQ(Param(wkqImportRestoreAction(Act("selroot", {"9"})), 0), "9");
  EXPECT_EQ(Param(wkqImportRestoreAction(Act("selrec", {"5", ""})), 0), "50");
  EXPECT_EQ(Param(wkqImportRestoreAction(Act("selrec", {"0", ""})), 0), "0");
  EXPECT_EQ(Param(wkqImportRestoreAction(Act("selrec", {"6", ""})), 0), "-1");  // not imported
  s.folders.Set(9, 90);
  EXPECT_EQ(Param(wkqImportRestoreAction(Act("selroot", {"9"})), 0), "90");
  EXPECT_EQ(Param(wkqImportRestoreAction(Act("addrec", {"7", "9", "non", "nop"})), 0), "12");
  // A file to write is a path, not an element of a form: blanks and digits in it stay.
  EXPECT_EQ(Param(wkqImportRestoreAction(Act("exportto", {"", "", "/home/u/My Files/7 out.html"})), 2),
            "/home/u/My Files/7 out.html");
  EXPECT_EQ(Param(wkqImportRestoreAction(Act("backup", {"/home/u/Backups 2026/7.qen", "ndx", "alw"})), 0),
            "/home/u/Backups 2026/7.qen");
  // An action the catalogue does not know keeps its parameters.
  EXPECT_EQ(Param(wkqImportRestoreAction(Act("nosuchaction", {"9"})), 0), "9");
  EXPECT_EQ(wkqImportRestoreAction("not an action"), "not an action");
}

TEST_F(RestoreTest, RuleSetsSortTextsAndTheFormulaMemory) {
  ImportState& s = TheImport();
  BeginImport();
  s.forms.Set(7, 12);
  RuleSet rs;
  InitRuleSet(rs, 7, 3);
  rs.formId = 7;  // a form of the source, unknown here
  rs.rules.resize(3);
  rs.ruleCount = 3;
  rs.rules[1].operand = "1text";
  rs.rules[2].operand = "6" + Base64Encode("not a formula value");
  wkqImportRestoreRuleset(rs, false);
  EXPECT_EQ(rs.formId, 12);
  EXPECT_EQ(rs.rules[1].operand, "1text");
  EXPECT_EQ(Base64Decode(rs.rules[2].operand.substr(1)), "not a formula value");
  rs.formId = 7;
  wkqImportRestoreRuleset(rs, true);
  EXPECT_EQ(rs.formId, 7);
  SortSpec order;
  order.formId = 7;
  order.keyCount = 1;
  order.fields[0] = 4;
  const SortSpec back = neParseSortSpec(wkqImportRestoreSortSpec(neFormatSortSpec(order)));
  EXPECT_EQ(back.formId, 12);
  EXPECT_EQ(back.fields[0], 4);
  // A formula value goes to the conversion once; the memory answers the second time.
  const std::string formula = "\x01" "f";
  EXPECT_EQ(wkqImportRestoreMath(formula, true), formula);
  EXPECT_EQ(wkqImportRestoreMath(formula, true), formula);
  EXPECT_TRUE(s.unconverted.empty() || s.unconverted.find("|" + formula + "|") != std::string::npos);
}

// A formula of the imported database names forms, folders and records by their source
// ids; after the import it names the same things by their new ids, in its text and in
// the code it runs.
TEST_F(RestoreTest, FormulasNameTheImportedFormsFoldersAndRecordsByTheirNewIds) {
  // The conversion reads each function's arguments from the function table.
  ASSERT_TRUE(ccLoadFunctionTableFrom(QString::fromStdString(SourceRoot()), "eng").ok);
  RegisterEngineFormulaHost();
  ImportState& s = TheImport();
  BeginImport();
  // Source folder 3 and form 5 arrived as the target's folder X and form "Other".
  s.folders.Set(3, tgt.x);
  s.forms.Set(5, tgt.other);
  s.forms.Set(tgt.other, 99);  // a new id that is also a source id is mapped once only
  const int otherIndex = Eng().FindFormIndex(tgt.other);
  ASSERT_GE(otherIndex, 0);
  // A stored formula: its text as the user wrote it and the code compiled from it.
  const auto value = [](const std::string& text, const std::string& code) {
    CompiledFormula compiled;
    EXPECT_EQ(ccCompile(code, compiled).code, kCompileGood) << code;
    return neMakeFormulaValue(text, compiled);
  };
  const std::string x = std::to_string(tgt.x), other = std::to_string(tgt.other);
  const struct {
    const char* what;
    std::string text, code;
    int formIndex;
    std::string mappedText, mappedCode;  // empty: the value comes back byte for byte
  } cases[] = {
      {"folder and form", "foldertotal(3,5,1,|sum|)+1", "foldertotal(3,5,1,0)+1", -1,
       "foldertotal(" + x + "," + other + ",1,|sum|)+1", "foldertotal(" + x + "," + other + ",1,0)+1"},
      {"a field named in the formula's form", "[Name]+foldertotal(3, 5, 1, |sum|)", "f(1)+foldertotal(3,5,1,0)", otherIndex,
       "[Name]+foldertotal(" + x + "," + other + ", 1, |sum|)", "f(1)+foldertotal(" + x + "," + other + ",1,0)"},
      {"a field named without a form", "[Name]+foldertotal(3,5,1,|sum|)", "f(1)+foldertotal(3,5,1,0)", -1, "", ""},
      {"no id the import changed", "2*3", "2*3", -1, "", ""},
  };
  for (const auto& fc : cases) {
    SCOPED_TRACE(fc.what);
    const std::string before = value(fc.text, fc.code);
    const std::string after = wkqImportRestoreMath(before, false, fc.formIndex);
    if (fc.mappedText.empty()) {
      EXPECT_EQ(after, before);
      continue;
    }
    EXPECT_EQ(neGetFormulaSource(after), fc.mappedText);
    EXPECT_EQ(after, value(fc.mappedText, fc.mappedCode)) << "the compiled code follows the text";
  }
}

TEST_F(RestoreTest, FormIdsAtTheStartOfAValueKeepTheWidthTheActionReads) {
  // Types 108 (text after the first blank) and 116 (five characters): found through an
  // action of the catalogue that has them.
  ImportState& s = TheImport();
  BeginImport();
  s.forms.Set(7, 12);
  for (int i = 0; i < ActionCatalog().count; ++i) {
    const ActionCatalogEntry& entry = CatalogEntryAt(i);
    for (int k = 0; k < entry.ParamCount; ++k) {
      std::vector<std::string> params(4);
      if (entry.ParamTypes[static_cast<size_t>(k)] == 116) {
        params[static_cast<size_t>(k)] = "7    [Name] text";
        EXPECT_EQ(Param(wkqImportRestoreAction(Act(entry.Name, params)), k), "12   [Name] text") << entry.Name;
      }
      if (entry.ParamTypes[static_cast<size_t>(k)] == 108) {
        params[static_cast<size_t>(k)] = "prefix 7";
        EXPECT_EQ(Param(wkqImportRestoreAction(Act(entry.Name, params)), k), "prefix 12") << entry.Name;
        params[static_cast<size_t>(k)] = "7";
        EXPECT_EQ(Param(wkqImportRestoreAction(Act(entry.Name, params)), k), "7") << entry.Name;
      }
    }
  }
}

}  // namespace
}  // namespace qen::test
