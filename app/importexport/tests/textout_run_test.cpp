// Templates, style files and runs of every output kind over a fixture database, with
// outputs compared to expected files and documents read back from their packages.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <zip.h>

#include <algorithm>
#include <csignal>

#include <sys/resource.h>

#include "app/formula/function_table.h"
#include "app/importexport/folder_records.h"
#include "app/importexport/import_hosts.h"
#include "app/importexport/tests/textout_fixture.h"
#include "app/importexport/textout_document.h"
#include "app/scripts/action_catalog.h"
#include "app/scripts/action_families.h"
#include "app/scripts/action_runner.h"
#include "app/scripts/action_text.h"
#include "app/scripts/script_hosts.h"
#include "app/scripts/text_formula.h"
#include "platform/codepage/codepage.h"
#include "store/include/vaultrin.h"

namespace qen::test {
namespace {

std::string Expected(const std::string& name) {
  QFile f(QStringLiteral(QEN_TEST_DATA_DIR "/") + QString::fromStdString(name));
  EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << name;
  return f.readAll().toStdString();
}

// What a program writes to its output.
std::string RunProgram(const QString& program, const QStringList& args) {
  QProcess p;
  p.start(program, args);
  EXPECT_TRUE(p.waitForFinished(60000)) << program.toStdString();
  EXPECT_EQ(p.exitCode(), 0) << program.toStdString() << ": " << p.readAllStandardError().toStdString();
  return p.readAllStandardOutput().toStdString();
}

// An HTML page of a head paragraph and table rows as Python's html.parser reads it: the
// paragraph as "head:<text>", then each row's cells joined by "|", one line each.
std::string HtmlLines(const std::string& file) {
  return RunProgram("python3", {"-c",
                                "import sys, html.parser\n"
                                "class P(html.parser.HTMLParser):\n"
                                "  def __init__(s):\n"
                                "    super().__init__(); s.cells = []; s.out = []\n"
                                "  def handle_starttag(s, tag, attrs):\n"
                                "    if tag in ('p', 'td'): s.cells.append('')\n"
                                "  def handle_endtag(s, tag):\n"
                                "    if tag == 'p': s.out.append('head:' + s.cells.pop())\n"
                                "    if tag == 'tr': s.out.append('|'.join(s.cells)); s.cells = []\n"
                                "  def handle_data(s, d):\n"
                                "    if s.cells: s.cells[-1] += d\n"
                                "p = P(); p.feed(open(sys.argv[1], encoding='utf-8').read())\n"
                                "sys.stdout.write(''.join(l + '\\n' for l in p.out))\n",
                                QString::fromStdString(file)});
}

std::string ZipEntry(const std::string& path, const char* name) {
  int code = 0;
  zip_t* z = zip_open(path.c_str(), ZIP_RDONLY, &code);
  if (!z) return "<no zip>";
  zip_stat_t st;
  std::string out = "<no entry>";
  if (zip_stat(z, name, 0, &st) == 0) {
    out.resize(st.size);
    zip_file_t* f = zip_fopen(z, name, 0);
    zip_fread(f, out.data(), st.size);
    zip_fclose(f);
  }
  zip_close(z);
  return out;
}

class TextOutRunTest : public TextOutTest {
 protected:
  // Records whose rows fill more than one written chunk, with values that exercise escaping,
  // code-page conversion, formats, line breaks and references built from references.
  static std::vector<DbRecord> ManyRecords(int count) {
    std::vector<DbRecord> recs;
    for (int i = 0; i < count; ++i)
      recs.push_back(Rec({{kFName, (i % 3 ? "Bo \x80" : "a<b&c") + std::to_string(i)},
                          {kFAmount, std::to_string(i) + ".5"},
                          {kFDone, i % 2 ? "1" : "0"},
                          {kFNote, std::string(900, static_cast<char>('a' + i % 26)) + "\r\nend"}}));
    return recs;
  }
};

TEST_F(TextOutRunTest, NewTemplatesTakeIdsAndKindDefaults) {
  UserForm& f = Eng().FormTable[1];
  f.textTemplateCount = 0;
  f.nextTextTemplateId = 0;
  f.textTemplates.clear();
  AddFormTextTemplate(0, kTextOutHtml);
  AddFormTextTemplate(0, kTextOutText);
  const FormTextTemplate& html = f.textTemplates[0];
  const FormTextTemplate& text = f.textTemplates[1];
  EXPECT_EQ(html.id, 1);
  EXPECT_EQ(html.name, "TextOut Template 1");
  std::string props;
  for (const char* kv : {"wordcreate", "1", "brreturn", "1", "ext", "html", "brtext", "<BR>", "htmlrep", "1"}) props += kv, props += '\x07';
  props.pop_back();
  EXPECT_EQ(html.props, props);
  EXPECT_EQ(text.props, std::string("wordcreate\x07" "1\x07" "ext\x07" "txt"));
  EXPECT_EQ(TemplateKind(text), kTextOutText);
  // Deleting does not give ids back.
  f.textTemplateCount = 1;
  AddFormTextTemplate(0, kTextOutText);
  EXPECT_EQ(f.textTemplates[1].id, 3);
  EXPECT_EQ(f.nextTextTemplateId, 4);
}

TEST_F(TextOutRunTest, StyleFilesLoadAndBrokenOnesAreRefused) {
  ASSERT_TRUE(LoadTextOutStyles());
  ASSERT_EQ(TextOutStyles().kinds.size(), 9u);
  EXPECT_EQ(TextOutStyles().kinds[8].areaNames.size(), 6u);
  EXPECT_EQ(TextOutStyles().kinds[8].fieldArea, 4);
  TextOutStyleTables t;
  std::string error;
  const std::string good =
      "head\r\n1\r\n\"A, B\",2,-1,\"x\",y\r\nstyles\r\n1\r\n\"S\",0\r\ncomment\r\nl1\r\nl2\r\n******\r\n*****\r\n";
  ASSERT_TRUE(ParseTextOutStyles(good, t, error)) << error;
  EXPECT_EQ(t.kinds[0].name, "A, B");
  EXPECT_EQ(t.kinds[0].areaNames, (std::vector<std::string>{"x", "y"}));
  EXPECT_EQ(t.styles[0].areas, (std::vector<std::string>{"l1\r\nl2", ""}));
  const char* broken[] = {"", "h\r\nx\r\n", "h\r\n1\r\n\"A\",12,-1\r\n", "h\r\n1\r\n\"A\",1,-1,\"a\"\r\ns\r\n1\r\n\"S\",5\r\n",
                          "h\r\n1\r\n\"A\",1,-1,\"a\"\r\ns\r\n1\r\n\"S\",0\r\nc\r\nno end\r\n"};
  for (const char* b : broken) EXPECT_FALSE(ParseTextOutStyles(b, t, error)) << b;
}

TEST_F(TextOutRunTest, OneHtmlFileHoldsHeadRecordsAndFootWithCopiedPictures) {
  int32_t fileId = 0;
  std::vector<DbRecord> recs = {Rec({{kFName, "Anna"}, {kFNote, "a<b\r\nc"}}), Rec({{kFName, "Bo \x80"}}),
                                Rec({{kFName, "Cy"}, {kFPicture, StoredPicture("PNG", "C:\\pic\\c.png", &fileId)}})};
  FormTextTemplate t = Template(kTextOutHtml, {"<h1>[Name]</h1>\r\n", "<p>[Name]: [Note]<img src=\"[Picture]\"></p>\r\n", "end"});
  const TextOutResult r = RunFormTextTemplate(out_ + "list.html", recs, t, nullptr, false);
  ASSERT_TRUE(r.ok) << r.error;
  std::string expected = Expected("kind0_list.html");
  ReplaceText(expected, "@ID@", std::to_string(fileId), false);
  EXPECT_EQ(ReadFile(out_ + "list.html"), expected);
  EXPECT_EQ(ReadFile(out_ + "list.files/f" + std::to_string(fileId) + ".png"), "PNG");
  EXPECT_EQ(opened_, std::vector<std::string>{out_ + "list.html"});
  // noopen keeps the file closed; a template-chosen program extension is never opened.
  opened_.clear();
  ParSet(t.props, "noopen", "1");
  RunFormTextTemplate(out_ + "again.html", recs, t, nullptr, false);
  ParSet(t.props, "noopen", "0");
  RunFormTextTemplate(out_ + "run.sh", recs, t, nullptr, false);
  EXPECT_TRUE(opened_.empty());
  EXPECT_TRUE(QFile::exists(QString::fromStdString(out_ + "run.sh")));
}

TEST_F(TextOutRunTest, FilePerRecordWritesAnEscapedIndexAndUniqueSafeNames) {
  std::vector<DbRecord> recs = {Rec({{kFName, "Anna"}}), Rec({{kFName, "Anna"}}), Rec({{kFName, "../a<b"}})};
  FormTextTemplate t = Template(kTextOutHtmlPerRecord, {"<b>[Name]</b>"});
  TextOutResult r = RunFormTextTemplate(out_ + "list.html", recs, t, nullptr, false);
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(ReadFile(out_ + "list.html"), Expected("kind1_index.html"));
  EXPECT_EQ(ReadFile(out_ + "rec3.html"), "<b>../a&lt;b</b>");
  // Names from the records: same names get "-2", separators never leave the folder.
  QDir().mkpath(QString::fromStdString(out_ + "named"));
  r = RunFormTextTemplate(out_ + "named/[Name].html", recs, t, nullptr, false);
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(r.files, (std::vector<std::string>{out_ + "named/index.html", out_ + "named/Anna.html",
                                               out_ + "named/Anna-2.html", out_ + "named/.._a<b.html"}));
  EXPECT_NE(ReadFile(out_ + "named/index.html").find("href=\".._a&lt;b.html\""), std::string::npos);
  // Text files per record keep an HTML index.
  FormTextTemplate txt = Template(kTextOutTextPerRecord, {"[Name]"});
  r = RunFormTextTemplate(out_ + "t.txt", recs, txt, nullptr, false);
  EXPECT_EQ(r.files.front(), out_ + "t.html");
  EXPECT_EQ(ReadFile(out_ + "rec2.txt"), "Anna");
}

// A file named after a record's value is named with the letters the value shows: the
// database's text becomes the file system's name, in the folder as it was given (itself
// a file system path, letters beyond ASCII included).
TEST_F(TextOutRunTest, FilesNamedAfterRecordsKeepTheirLetters) {
  const std::string folder = out_ + "G\xc3\xa4ste/";  // "Gäste", as the file system spells it
  QDir().mkpath(QString::fromStdString(folder));
  std::vector<DbRecord> recs = {Rec({{kFName, "M\xfcller"}}), Rec({{kFName, "Ol\xe9"}})};  // in the database's letters
  FormTextTemplate t = Template(kTextOutHtmlPerRecord, {"<b>[Name]</b>"});
  const TextOutResult r = RunFormTextTemplate(folder + "[Name].html", recs, t, nullptr, false);
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(r.files, (std::vector<std::string>{folder + "index.html", folder + "M\xc3\xbcller.html", folder + "Ol\xc3\xa9.html"}));
  for (const std::string& f : r.files) EXPECT_TRUE(QFile::exists(QString::fromStdString(f))) << f;
  EXPECT_EQ(ReadFile(folder + "M\xc3\xbcller.html"), "<b>" + OutputText("M\xfcller") + "</b>");
  // The index links the files by those names.
  EXPECT_NE(ReadFile(folder + "index.html").find("href=\"M\xc3\xbcller.html\""), std::string::npos)
      << ReadFile(folder + "index.html");
}

TEST_F(TextOutRunTest, TextFileWithoutRecordsAndHtmlKeysCleared) {
  FormTextTemplate t = Template(kTextOutText, {"head[Name]|", "row", "|foot"});
  ParSet(t.props, "htmlrep", "1");
  TextOutResult r = RunFormTextTemplate(out_ + "empty.txt", {}, t, nullptr, false);
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(ReadFile(out_ + "empty.txt"), "head||foot");
  EXPECT_EQ(ParGet(t.props, "htmlrep"), "");
  // The clipboard too takes the head and the foot only.
  FormTextTemplate clip = Template(kTextOutClipboard, {"head[Name]|", "row", "|foot"});
  RunFormTextTemplate("", {}, clip, nullptr, false);
  EXPECT_EQ(clipboard_, "head||foot");
}

TEST_F(TextOutRunTest, UnwritableOutputIsReported) {
  FormTextTemplate t = Template(kTextOutText, {"x"});
  const TextOutResult r = RunFormTextTemplate(out_ + "missing/folder/out.txt", {Rec({})}, t, nullptr, false);
  EXPECT_FALSE(r.ok);
  EXPECT_NE(r.error.find("missing/folder/out.txt"), std::string::npos);
  EXPECT_TRUE(TextOutRecords().ids.empty());
}

// The open database's file (and the redo log beside it) is the store's: an output named
// after it fails as an unwritable file does, and the database stays as it was.
TEST_F(TextOutRunTest, TheOpenDatabaseFileIsNeverWrittenOver) {
  const std::string before = ReadFile(path_);
  ASSERT_FALSE(before.empty());
  struct Case {
    int16_t kind;
    std::string path;
  };
  for (const Case& c : {Case{kTextOutHtml, path_}, Case{kTextOutText, path_}, Case{kTextOutText, path_ + "-redo"}}) {
    SCOPED_TRACE(c.path + " kind " + std::to_string(c.kind));
    FormTextTemplate t = Template(c.kind, {"head", "[Name]", "foot"});
    const TextOutResult r = RunFormTextTemplate(c.path, {Rec({{kFName, "Anna"}})}, t, nullptr, false);
    EXPECT_FALSE(r.ok);
    EXPECT_NE(r.error.find(c.path), std::string::npos) << r.error;
    EXPECT_EQ(ReadFile(path_), before);
    EXPECT_TRUE(opened_.empty());
  }
}

TEST_F(TextOutRunTest, StreamedFileFromRecordIdsEqualsTheTextFilledInWhole) {
  const std::vector<DbRecord> recs = ManyRecords(400);
  FormTextTemplate t = Template(kTextOutHtml, {"<h1>[Name]</h1>[BR]",
                                               "<p>[Name]|[Amount^main 0.00]|[Done]|[Note]|[%1+2]|[[Name]]|[br]|[-7#x]</p>\r\n",
                                               "end [Name] [unclosed"});
  ParSet(t.props, "noopen", "1");
  // What the run wrote before it streamed: every area filled in whole, then converted.
  TextFormulaOptions o;
  o.copyLink = "whole.files";
  o.copyFolder = out_ + "whole.files";
  o.templateProps = t.props;
  o.copyFiles = true;
  std::string whole = ExpandTextFormula(t.areas[0], recs[0], o, nullptr);
  for (const DbRecord& r : recs) whole += ExpandTextFormula(t.areas[1], r, o, nullptr);
  whole += ExpandTextFormula(t.areas[2], recs[0], o, nullptr);
  const std::string expected = OutputText(whole);
  ASSERT_GT(expected.size(), 300000u);  // more than one chunk

  TextOutRecordSource source;
  for (const DbRecord& r : recs) source.ids.push_back(r.id);
  TextOutResult r = RunFormTextTemplateFrom(out_ + "whole.html", source, t, nullptr, false);
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(r.files, std::vector<std::string>{out_ + "whole.html"});
  EXPECT_TRUE(ReadFile(out_ + "whole.html") == expected);
  // Loaded records give the same bytes.
  r = RunFormTextTemplate(out_ + "whole.html", recs, t, nullptr, false);
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_TRUE(ReadFile(out_ + "whole.html") == expected);
}

TEST_F(TextOutRunTest, AWriteThatFailsMidwayFailsTheRun) {
  const std::vector<DbRecord> recs = ManyRecords(400);
  FormTextTemplate t = Template(kTextOutHtml, {"head", "[Note]\r\n", "foot"});
  TextOutRecordSource source;
  for (const DbRecord& r : recs) source.ids.push_back(r.id);
  // A disk that fills after 100 KB: writes beyond it fail (the signal is ignored).
  struct rlimit old {};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
  const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = old;
  small.rlim_cur = 100 * 1024;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  const TextOutResult r = RunFormTextTemplateFrom(out_ + "full.html", source, t, nullptr, false);
  setrlimit(RLIMIT_FSIZE, &old);
  std::signal(SIGXFSZ, oldHandler);
  EXPECT_FALSE(r.ok);
  EXPECT_NE(r.error.find("full.html"), std::string::npos);
  EXPECT_TRUE(r.files.empty());
  EXPECT_TRUE(opened_.empty());
  EXPECT_LE(QFileInfo(QString::fromStdString(out_ + "full.html")).size(), 100 * 1024);
}

// A run over a folder goes through the folder's records in its order, records of another
// form passed over, while its list is read a window at a time: no read hands over the
// whole list, so the run's memory does not grow with the folder. The files read back with
// independent readers (Python's HTML parser, pandoc) as the records' values, the head
// naming the first record of the form and the number of records the run has.
TEST_F(TextOutRunTest, AFolderRunsInItsOrderWithoutItsWholeListBeingRead) {
  platform::dialogs::ScriptedAnswers quiet;
  ccLoadFunctionTable();
  RegisterEngineFormulaHost();
  RegisterTextOutHosts();
  FolderRecordList::SetWindowIds(64);
  Engine& e = Eng();
  const int32_t form = e.FormTable[1].id;
  FormTextTemplate html = Template(kTextOutHtml, {"<html><body><p>[Name] of [%textoutcount()]</p><table>\r\n",
                                                  "<tr><td>[Name]</td><td>[Note]</td></tr>\r\n",
                                                  "</table></body></html>"});
  ParSet(html.props, "noopen", "1");
  FormTextTemplate odt = Template(kTextOutDocument, {"Head [Name]<P>", "[Name] [Note]<P>", "End"});
  ParSet(odt.props, "noopen", "1");
  struct Case {
    const char* name;
    int records;
  } cases[] = {
      {"no record", 0},        {"only one of another form", 1}, {"one of each", 2},
      {"one window", 64},      {"a window and one", 65},        {"many windows", 3000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int32_t folderId = MakeFolder(kTopFolderId, c.name);
    std::vector<DbRecord> made(static_cast<size_t>(c.records));
    for (int i = 0; i < c.records; ++i) {
      DbRecord& r = made[static_cast<size_t>(i)];
      Engine::neInitRecord(r);
      r.folderId = folderId;
      // Filed in reverse order below: the folder's first record is of another form.
      r.formId = (c.records - 1 - i) % 7 == 0 ? form + 1 : form;
      StoreFieldValue(r, kFName, "r" + std::to_string(i) + (i % 5 ? "" : " a<b&c") + (i % 3 ? "" : " \x80"));
      StoreFieldValue(r, kFNote, "n" + std::to_string(i));
    }
    ASSERT_TRUE(e.neCreateRecordElements(made));
    RootRecord f = Folder(folderId);
    std::vector<std::string> expected;  // "name|note" in the folder's order, UTF-8
    for (size_t i = made.size(); i-- > 0;) {
      f.recordIds.push_back(made[i].id);
      if (made[i].formId == form)
        expected.push_back(OutputText(made[i].values[0]) + "|n" + std::to_string(i));
    }
    ASSERT_TRUE(e.neWriteRoot(folderId, f));
    e.RootCacheIndex.Set(folderId, -1);
    const std::string firstName = expected.empty() ? "" : expected[0].substr(0, expected[0].find('|'));

    TextOutRecordSource source;
    source.folderId = folderId;
    source.formId = form;
    const std::string file = out_ + "folder" + std::to_string(c.records) + ".html";
    ffProTakeLargestElementRead();
    TextOutResult r = RunFormTextTemplateFrom(file, source, html, nullptr, false);
    uint32_t largest = ffProTakeLargestElementRead();
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.records, static_cast<int32_t>(expected.size()));
    if (c.records > 1000) {
      EXPECT_LT(largest, 4u * static_cast<uint32_t>(c.records));
    }
    std::string want = "head:" + firstName + " of " + std::to_string(expected.size()) + "\n";
    for (const std::string& line : expected) want += line + "\n";
    EXPECT_EQ(HtmlLines(file),
              want);

    source.formId = form;
    ffProTakeLargestElementRead();
    r = RunFormTextTemplateFrom(out_ + "folder" + std::to_string(c.records) + ".txt", source, odt, nullptr, false);
    largest = ffProTakeLargestElementRead();
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.records, static_cast<int32_t>(expected.size()));
    if (c.records > 1000) {
      EXPECT_LT(largest, 4u * static_cast<uint32_t>(c.records));
    }
    std::string plain = expected.empty() ? "Head\n" : "Head " + firstName + "\n";
    for (std::string line : expected) plain += line.replace(line.find('|'), 1, " ") + "\n";
    plain += "End\n";
    std::string read = RunProgram(
        "pandoc", {"-f", "odt", "-t", "plain", "--wrap=none",
                   QString::fromStdString(out_ + "folder" + std::to_string(c.records) + ".odt")});
    // pandoc puts a blank line between paragraphs and escapes nothing in plain text.
    ReplaceText(read, "\n\n", "\n", false);
    EXPECT_EQ(read, plain);
  }
  FolderRecordList::SetWindowIds(0);
  EXPECT_EQ(Texts(quiet), "");
}

// The script action that exports through a template, over the folder shown: the folder's
// list is walked a window at a time (no read hands over the whole list) and the file is the
// one the collected scope gave: the same records in the same order, records of another form
// and records the logged-in user may not view left out. A shown list reordered in memory
// and not yet written is exported in its shown order; a chosen set exports exactly the set.
// Read back with Python's HTML parser.
TEST_F(TextOutRunTest, AScriptExportOfTheShownFolderWalksItsList) {
  platform::dialogs::ScriptedAnswers quiet;
  ccLoadFunctionTable();
  RegisterEngineFormulaHost();
  RegisterImportExportHosts();
  if (ActionCatalog().count == 0) {
    ASSERT_TRUE(LoadActionCatalog(SourceRoot(), "none"));
  }
  FolderRecordList::SetWindowIds(64);
  Engine& e = Eng();
  ParSet(e.HeadData.props, "filesystem_act_allow" + std::to_string(ComputerNumber()), "1");
  UserForm& items = e.FormTable[1];
  const int32_t form = items.id;
  AddFormTextTemplate(0, kTextOutHtml);
  FormTextTemplate& stored = items.textTemplates[static_cast<size_t>(items.textTemplateCount - 1)];
  stored.areas[0] = "<html><body><p>[Name] of [%textoutcount()]</p><table>\r\n";
  stored.areas[1] = "<tr><td>[Name]</td><td>[Note]</td></tr>\r\n";
  stored.areas[2] = "</table></body></html>";
  ParSet(stored.props, "noopen", "1");
  const std::string ref = std::to_string(form) + "*" + std::to_string(stored.id);
  ASSERT_TRUE(e.neIsValidTemplateRef(ref)) << ref;

  // 3,000 records filed in reverse order: every seventh of another form; of the rest, every
  // eleventh closed with no level for the user's group, every eleventh from the fifth closed
  // with a read level, every eleventh from the seventh closed but owned by the user.
  constexpr int kRecords = 3000;
  const int32_t folderId = MakeFolder(kTopFolderId, "shown");
  std::vector<DbRecord> made(kRecords);
  for (int i = 0; i < kRecords; ++i) {
    DbRecord& r = made[static_cast<size_t>(i)];
    Engine::neInitRecord(r);
    r.folderId = folderId;
    r.formId = i % 7 == 3 ? form + 1 : form;
    StoreFieldValue(r, kFName, "r" + std::to_string(i) + (i % 5 ? "" : " a<b&c") + (i % 3 ? "" : " \x80"));
    StoreFieldValue(r, kFNote, "n" + std::to_string(i));
    std::string access;
    if (i % 11 == 0 || i % 11 == 5 || i % 11 == 7) ParSet(access, "!c", "1");
    if (i % 11 == 5) ParSet(access, "!g4", "1");
    if (i % 11 == 7) ParSet(access, "!o", "1");
    if (!access.empty()) StoreFieldValue(r, kAccessFieldId, access);
  }
  ASSERT_TRUE(e.neCreateRecordElements(made));
  RootRecord f = Folder(folderId);
  for (size_t i = made.size(); i-- > 0;) f.recordIds.push_back(made[i].id);
  ASSERT_TRUE(e.neWriteRoot(folderId, f));
  e.RootCacheIndex.Set(folderId, -1);
  auto indexOf = [&made](int32_t id) {
    for (size_t i = 0; i < made.size(); ++i)
      if (made[i].id == id) return static_cast<int>(i);
    return -1;
  };

  struct Case {
    const char* name;
    const char* scope;
    bool loggedIn;   // a user of a group that may read, else nobody logged in
    bool reordered;  // the shown list reversed in memory, not written
    bool walked;     // the folder's list is read in windows
  } cases[] = {
      {"folder shown, nobody logged in", "2", false, false, true},
      {"folder shown, a user who may read", "2", true, false, true},
      {"folder shown reordered, not yet written", "2", true, true, false},
      {"a chosen set", "5 - chosen", true, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    e.CurrentUserIndex = -1;
    e.neLoadRoot(folderId, e.RootNow, false, true);
    if (c.reordered) std::reverse(e.RootNow.recordIds.Edit().begin(), e.RootNow.recordIds.Edit().end());
    if (c.loggedIn) LogInOneUserOfGroup4(1);
    // The chosen set: a few records of the folder in an order of their own, one of another
    // form and one the user may not view among them.
    std::vector<int32_t> chosen;
    for (int i : {12, 5, 3, 11, 2999, 0, 7}) chosen.push_back(made[static_cast<size_t>(i)].id);
    std::vector<std::pair<std::string, std::string>> vars = {{"chosen", IdListJoin(chosen)}};

    const std::string file = out_ + "script.html";
    QFile::remove(QString::fromStdString(file));
    const int32_t cachedBefore = e.recordCacheUsed;
    ffProTakeLargestElementRead();
    actions::RunActionWithVariables(BuildActionString("exportto", {ref, c.scope, file}), -1, vars);
    const uint32_t largest = ffProTakeLargestElementRead();
    if (c.walked) {
      // Neither the folder's whole list nor its records were taken into memory.
      EXPECT_LT(largest, 4u * kRecords);
      EXPECT_EQ(e.recordCacheUsed, cachedBefore);
    }

    // What the scope gives record by record, and the file the collected records make.
    VarStore scopeVars;
    SetVarValue(scopeVars, "chosen", IdListJoin(chosen), false);
    std::vector<int32_t> collected;
    for (const DbRecord& r : FilterRecordsByForm(form, CollectScopeRecords(c.scope, scopeVars, DbRecord{})))
      collected.push_back(r.id);
    ASSERT_FALSE(collected.empty());
    const std::string before = out_ + "collected.html";
    SHosts().runFormTextTemplate(before, collected, 0, static_cast<int32_t>(items.textTemplateCount - 1), scopeVars);
    EXPECT_EQ(ReadFile(file), ReadFile(before));

    // The records the file must hold, worked out here from how they were made.
    std::vector<int32_t> order = c.scope[0] == '5' ? chosen : e.RootNow.recordIds.Ids();
    std::string want;
    int count = 0;
    std::string first;
    for (int32_t id : order) {
      const int i = indexOf(id);
      ASSERT_GE(i, 0);
      if (i % 7 == 3 || (c.loggedIn && i % 11 == 0)) continue;
      const std::string name = OutputText(GetRecordField(made[static_cast<size_t>(i)], kFName));
      if (first.empty()) first = name;
      want += name + "|n" + std::to_string(i) + "\n";
      ++count;
    }
    want = "head:" + first + " of " + std::to_string(count) + "\n" + want;
    EXPECT_EQ(HtmlLines(file),
              want);
  }
  FolderRecordList::SetWindowIds(0);
  e.CurrentUserIndex = -1;
  e.userCount = 0;
  e.groupCount = 0;
  e.RootNow = RootRecord{};
  EXPECT_EQ(Texts(quiet), "");
}

// A folder the logged-in user may not see gives a run no record, nor a count of them; one
// the user's group may read gives every record.
TEST_F(TextOutRunTest, AFolderTheUserMayNotSeeGivesNoRecords) {
  platform::dialogs::ScriptedAnswers quiet;
  ccLoadFunctionTable();
  RegisterEngineFormulaHost();
  RegisterTextOutHosts();
  Engine& e = Eng();
  FormTextTemplate t = Template(kTextOutText, {"[%textoutcount()]:", "[Name];", ":end"});
  ParSet(t.props, "noopen", "1");
  struct Case {
    const char* name;
    const char* groupKey;  // the folder's level for the user's group; "" none
    const char* expected;
  } cases[] = {
      {"closed, no level for the group", "", "0::end"},
      {"closed, read level for the group", "1", "2:a;b;:end"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    e.CurrentUserIndex = -1;
    const int32_t folderId = MakeFolder(kTopFolderId, c.name);
    MakeRecord(folderId, {{kFName, "a"}});
    MakeRecord(folderId, {{kFName, "b"}});
    RootRecord f = Folder(folderId);
    ParSet(f.props, "!c", "1");
    if (*c.groupKey) ParSet(f.props, "!g4", c.groupKey);
    ASSERT_TRUE(e.neWriteRoot(folderId, f));
    e.RootCacheIndex.Set(folderId, -1);
    // One user, of a group with no rights of its own, logged in.
    LogInOneUserOfGroup4(0);
    TextOutRecordSource source;
    source.folderId = folderId;
    source.formId = e.FormTable[1].id;
    const TextOutResult r = RunFormTextTemplateFrom(out_ + "closed.txt", source, t, nullptr, false);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(ReadFile(out_ + "closed.txt"), c.expected);
  }
  e.CurrentUserIndex = -1;
  e.userCount = 0;
  e.groupCount = 0;
  EXPECT_EQ(Texts(quiet), "");
}

TEST_F(TextOutRunTest, DocumentsAreOpenDocumentTextWithStylesAndPictures) {
  int32_t fileId = 0;
  const std::string pic = StoredPicture("GIF89a", "/home/u/p.gif", &fileId);
  std::vector<DbRecord> recs = {Rec({{kFName, "Anna"}, {kFPicture, pic}}), Rec({{kFName, "Bo"}})};
  FormTextTemplate t = Template(kTextOutDocument, {"<B>Head</b> <SIZE=20>big</SIZE>small<P>",
                                                   "<FONT=Arial>[Name]</FONT>[Picture]<P>", "<PAGEBREAK>End</PAGEBREAK>"});
  TextOutResult r = RunFormTextTemplate(out_ + "letter.txt", recs, t, nullptr, false);
  ASSERT_TRUE(r.ok) << r.error;
  ASSERT_EQ(r.files, std::vector<std::string>{out_ + "letter.odt"});
  EXPECT_EQ(ZipEntry(out_ + "letter.odt", "mimetype"), "application/vnd.oasis.opendocument.text");
  const std::string xml = ZipEntry(out_ + "letter.odt", "content.xml");
  for (const char* part : {"fo:font-weight=\"bold\"", "fo:font-size=\"20pt\"", "style:font-name=\"Arial\"",
                           "fo:break-before=\"page\"", "<draw:image xlink:href=\"Pictures/word"})
    EXPECT_NE(xml.find(part), std::string::npos) << part;
  EXPECT_EQ(ReadWordDocumentText(out_ + "letter.odt"), "Head bigsmall\r\nAnna\r\nBo\r\n\r\nEnd");
  EXPECT_EQ(opened_, std::vector<std::string>{out_ + "letter.odt"});

  FormTextTemplate per = Template(kTextOutDocumentPerRecord, {"", "Dear [Name]"});
  r = RunFormTextTemplate(out_ + "mail.txt", recs, per, nullptr, false);
  EXPECT_EQ(r.files, (std::vector<std::string>{out_ + "mail1.odt", out_ + "mail2.odt"}));
  EXPECT_EQ(ReadWordDocumentText(out_ + "mail2.odt"), "Dear Bo");
}

TEST_F(TextOutRunTest, DocumentsReadBackFromDocxAndBinaryDocIsRefused) {
  const std::string docx = out_ + "a.docx";
  int code = 0;
  zip_t* z = zip_open(docx.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
  const std::string xml =
      "<?xml version=\"1.0\"?><w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\">"
      "<w:body><w:p><w:r><w:t>One \xE2\x82\xAC</w:t></w:r></w:p><w:p><w:r><w:t>Two</w:t><w:tab/><w:t>x</w:t></w:r></w:p></w:body></w:document>";
  zip_file_add(z, "word/document.xml", zip_source_buffer(z, xml.data(), xml.size(), 0), 0);
  ASSERT_EQ(zip_close(z), 0);
  EXPECT_EQ(ReadWordDocumentText(docx), "One \x80\r\nTwo\tx");
  QFile doc(QString::fromStdString(out_ + "old.doc"));
  ASSERT_TRUE(doc.open(QIODevice::WriteOnly));
  doc.write("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1 binary");
  doc.close();
  platform::dialogs::ScriptedAnswers script;
  script.Add(platform::dialogs::Answer::Press(platform::dialogs::kOk));
  bool ok = true;
  EXPECT_EQ(ReadWordDocumentText(out_ + "old.doc", &ok), "");
  EXPECT_FALSE(ok);
  ASSERT_EQ(script.Log().size(), 1u);
}

TEST_F(TextOutRunTest, ClipboardTakesUtf8AndCheckModeShowsIt) {
  FormTextTemplate t = Template(kTextOutClipboard, {"[Name]:", "[Name];", "\x93" "end\x94"});
  std::vector<DbRecord> recs = {Rec({{kFName, "\x80" "1"}}), Rec({{kFName, "b"}})};
  TextOutResult r = RunFormTextTemplate("", recs, t, nullptr, false);
  EXPECT_EQ(clipboard_, "\xE2\x82\xAC" "1:\xE2\x82\xAC" "1;b;\xE2\x80\x9C" "end\xE2\x80\x9D");
  platform::dialogs::ScriptedAnswers script;
  script.Add(platform::dialogs::Answer::Press(platform::dialogs::kOk));
  r = RunFormTextTemplate("", recs, t, nullptr, true);
  EXPECT_EQ(clipboard_, "Test Text:Test Text;Test Text;\xE2\x80\x9C" "end\xE2\x80\x9D");
  ASSERT_EQ(script.Log().size(), 1u);
  EXPECT_EQ(script.Log()[0].style, 64);
  EXPECT_TRUE(script.Log()[0].text.endsWith(QString::fromUtf8("Test Text;\u201Cend\u201D")));
}

// A clipboard text longer than the pieces it is converted in: every character arrives
// converted, none split or lost where a piece ends.
TEST_F(TextOutRunTest, ALongClipboardTextIsConvertedWhole) {
  std::string big;
  while (big.size() < 200 * 1024) big += "\x80" "ab\x93" "x";
  FormTextTemplate t = Template(kTextOutClipboard, {"<", "[Name]|", ">"});
  std::vector<DbRecord> recs = {Rec({{kFName, big}}), Rec({{kFName, big + "2"}})};
  RunFormTextTemplate("", recs, t, nullptr, false);
  const std::string utf8 = platform::codepage::Current().ToUtf8("<" + big + "|" + big + "2|>");
  EXPECT_EQ(clipboard_.size(), utf8.size());
  EXPECT_TRUE(clipboard_ == utf8);
}

}  // namespace
}  // namespace qen::test
