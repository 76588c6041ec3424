// The file actions of scripts: what they ask, where they may reach, how they list, attach
// and back up, and the copies they take of the open database file.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDate>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <set>
#include <stdexcept>
#include <fstream>

#include "app/core/date_time_texts.h"
#include "app/core/hosts.h"
#include "app/core/language_texts.h"
#include "app/core/paths.h"
#include "app/core/property_string.h"
#include "app/core/settings.h"
#include "app/core/text_lookup.h"
#include "app/engine/button_bar_text.h"
#include "app/engine/field_changes.h"
#include "platform/codepage/codepage.h"
#include "app/engine/object_lists.h"
#include "app/engine/queries.h"
#include "app/engine/record_operations.h"
#include "app/engine/tests/engine_fixture.h"
#include "app/network/ftp_transfer.h"
#include "app/network/mail_mime.h"
#include "app/scripts/action_catalog.h"
#include "app/scripts/action_describe.h"
#include "app/scripts/param_values.h"
#include "app/scripts/action_families.h"
#include "app/scripts/action_runner.h"
#include "app/scripts/script_hosts.h"
#include "app/scripts/script_wide.h"
#include "app/scripts/sound_host.h"
#include "app/scripts/text_formula.h"
#include "app/scripts/web_transfer.h"
#include "platform/dialogs/dialogs.h"
#include "platform/os/fault_file.h"
#include "platform/sound/sound.h"
#include "platform/sound/tests/wav_fixture.h"
#include "app/scripts/tests/scripts_fixture.h"
#include "store/src/testing.h"

namespace qen::test {
namespace {

TEST_F(ScriptsTest, FileActionsAskOncePerComputer) {
  QTemporaryDir dir;
  const std::string file = dir.filePath("out.txt").toStdString();
  const std::string key = "filesystem_act_allow" + std::to_string(ComputerNumber());
  {
    dlg::ScriptedAnswers refuse;
    refuse.Add(dlg::Answer::Press(dlg::kNo));
    EXPECT_EQ(Run(Act("writefile", {file, "x"})), "0");
    EXPECT_EQ(ParGet(Eng().HeadData.props, key), "");
    // The same question guards copying, renaming and starting programs.
    refuse.Add(dlg::Answer::Press(dlg::kNo)).Add(dlg::Answer::Press(dlg::kNo)).Add(dlg::Answer::Press(dlg::kNo));
    EXPECT_EQ(Run(Act("copyfiles", {file, file + "2"})), "0");
    EXPECT_EQ(Run(Act("namefile", {file, file + "3"})), "0");
    EXPECT_EQ(Run(Act("execute", {"/bin/true", "x"})), "0");
    EXPECT_EQ(refuse.Log().size(), 4u);
  }
  dlg::ScriptedAnswers allow;
  allow.Add(dlg::Answer::Press(dlg::kYes));
  EXPECT_EQ(Run(Act("writefile", {file, "  ab\xe9  "})), "1");
  EXPECT_EQ(ParGet(Eng().HeadData.props, key), "1");
  std::ifstream in(file, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), {});
  EXPECT_EQ(bytes, "ab\xe9\r\n");
  std::ofstream(file) << "\n\nfirst\n\nsecond\n";
  EXPECT_EQ(Run(Act("readfile", {file})), "first\r\n\r\nsecond");
  EXPECT_EQ(Run(Act("readfilea", {file, "exi"})), "1");
  EXPECT_EQ(Run(Act("readfilea", {file, "zzz"})), "0");
  EXPECT_EQ(Run(Act("readfilea", {file + "missing", "exi"})), "");
  EXPECT_EQ(Run(Act("namefile", {file, file + ".new"})), "0");
  {
    // A failed rename names its cause by the number the scripts know it by.
    CapturedLog log;
    EXPECT_EQ(Run(Act("namefile", {file, file + ".new"})), "");
    std::ofstream(file) << "again";
    EXPECT_EQ(Run(Act("namefile", {file, file + ".new"})), "");
    EXPECT_EQ(log.lines.join('\n').toStdString(),
              "Error renaming file : 53 File not found\nError renaming file : 58 File already exists");
    QFile::remove(QString::fromStdString(file));
  }
  EXPECT_EQ(Run(Act("dircreate", {dir.filePath("sub").toStdString()})), "1");
  std::ofstream(dir.filePath("sub/a.txt").toStdString()) << "a";
  EXPECT_EQ(Run(Act("listfiles", {dir.path().toStdString(), "*.txt", "yes"})), dir.path().toStdString() + "/sub/a.txt");
  EXPECT_EQ(Run(Act("listfiles", {dir.path().toStdString(), "*.txt", "Yes"})), "");
  EXPECT_EQ(Run(Act("deletefiles", {"", "*"})), "0");
  EXPECT_EQ(Run(Act("deletefiles", {dir.path().toStdString(), "*.txt", "yes"})), "1");
  EXPECT_FALSE(QFile::exists(dir.filePath("sub/a.txt")));
  EXPECT_EQ(allow.Log().size(), 1u);
}

TEST_F(ScriptsTest, FileActionsRefuseTheRootAndNeverFollowLinks) {
  dlg::ScriptedAnswers allow;
  allow.Add(dlg::Answer::Press(dlg::kYes));
  // The mask matches nothing anywhere: a refusal answers "0", a run would answer "1".
  for (const char* root : {"/", "//", "/.", "/tmp/..", "\\"})
    EXPECT_EQ(Run(Act("deletefiles", {root, "no-such-file-*.never", "no"})), "0") << root;
  QTemporaryDir dir;
  const std::string base = dir.path().toStdString();
  std::filesystem::create_directories(base + "/outside");
  std::filesystem::create_directories(base + "/tree/sub");
  std::ofstream(base + "/outside/keep.txt") << "k";
  std::ofstream(base + "/tree/sub/a.txt") << "a";
  std::filesystem::create_directory_symlink(base + "/outside", base + "/tree/link");
  std::filesystem::create_directory_symlink(base + "/tree", base + "/tree/sub/loop");
  std::filesystem::create_symlink(base + "/outside/keep.txt", base + "/tree/alias.txt");
  EXPECT_EQ(Run(Act("listfiles", {base + "/tree", "*.txt", "yes"})),
            base + "/tree/alias.txt\r\n" + base + "/tree/sub/a.txt");
  EXPECT_EQ(Run(Act("copyfiles", {base + "/tree", base + "/copy", "*.txt", "yes"})), "1");
  EXPECT_FALSE(std::filesystem::exists(base + "/copy/alias.txt")) << "a linked file is not copied";
  EXPECT_EQ(Run(Act("deletefiles", {base + "/tree", "*.txt", "yes"})), "1");
  EXPECT_TRUE(std::filesystem::exists(base + "/outside/keep.txt")) << "nothing outside the tree is deleted";
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(base + "/tree/alias.txt")));
  EXPECT_FALSE(std::filesystem::exists(base + "/tree/sub/a.txt"));
  EXPECT_EQ(allow.Log().size(), 1u);
}

// A listing goes by the names' order and leaves hidden files alone, as a copy and a
// deletion do; a folder that is not there is said in the log.
TEST_F(ScriptsTest, FileListsGoByNameAndLeaveHiddenFilesAlone) {
  CapturedLog log;
  dlg::ScriptedAnswers allow;
  allow.Add(dlg::Answer::Press(dlg::kYes));
  QTemporaryDir dir;
  const std::string base = dir.path().toStdString();
  for (const char* name : {"c.txt", "a.txt", "B.txt", ".hidden.txt", "old/x.txt", "old.files/y.txt", ".git/z.txt"}) {
    std::filesystem::create_directories(std::filesystem::path(base + "/" + name).parent_path());
    std::ofstream(base + "/" + name) << name;
  }
  EXPECT_EQ(Run(Act("listfiles", {base + "/", "*.txt", "yes"})),
            base + "/a.txt\r\n" + base + "/B.txt\r\n" + base + "/c.txt\r\n" + base + "/old/x.txt");
  EXPECT_EQ(Run(Act("copyfiles", {base, base + "/copy", "*.txt", "no"})), "1");
  EXPECT_FALSE(std::filesystem::exists(base + "/copy/.hidden.txt"));
  EXPECT_TRUE(std::filesystem::exists(base + "/copy/a.txt"));
  EXPECT_EQ(Run(Act("deletefiles", {base, "*.txt", "no"})), "1");
  EXPECT_TRUE(std::filesystem::exists(base + "/.hidden.txt")) << "a hidden file is not deleted";
  EXPECT_FALSE(std::filesystem::exists(base + "/a.txt"));
  log.lines.clear();
  EXPECT_EQ(Run(Act("listfiles", {base + "/gone", "*", "no"})), "");
  EXPECT_TRUE(log.lines.contains(QString::fromStdString("Error during working with files: -1 Directory doesn't exists: " +
                                                        base + "/gone")))
      << log.lines.join("|").toStdString();
}

// A copy makes the folders it copies into, also those that end up empty: the mask chooses
// files, not the folder tree.
TEST_F(ScriptsTest, ACopyMakesItsFoldersAlsoWhereNoFileMatches) {
  dlg::ScriptedAnswers allow;
  allow.Add(dlg::Answer::Press(dlg::kYes));
  QTemporaryDir dir;
  const std::string base = dir.path().toStdString();
  for (const char* name : {"tree/a.txt", "tree/docs/b.pdf", "tree/docs/inner/c.txt", "only/d.pdf"}) {
    std::filesystem::create_directories(std::filesystem::path(base + "/" + name).parent_path());
    std::ofstream(base + "/" + name) << name;
  }
  std::filesystem::create_directories(base + "/tree/empty");
  struct Case {
    std::vector<std::string> params;
    std::vector<const char*> folders, files;
  };
  const Case cases[] = {
      {{base + "/tree", base + "/copy", "*.txt", "yes"},
       {"copy", "copy/docs", "copy/docs/inner", "copy/empty"},
       {"copy/a.txt", "copy/docs/inner/c.txt"}},
      {{base + "/only", base + "/none", "*.txt", "no"}, {"none"}, {}},
  };
  for (const Case& k : cases) {
    EXPECT_EQ(Run(Act("copyfiles", k.params)), "1") << k.params[1];
    for (const char* folder : k.folders)
      EXPECT_TRUE(std::filesystem::is_directory(base + "/" + folder)) << folder;
    for (const char* file : k.files) EXPECT_TRUE(std::filesystem::is_regular_file(base + "/" + file)) << file;
  }
  EXPECT_FALSE(std::filesystem::exists(base + "/copy/docs/b.pdf"));
}

// A file that cannot be copied stops the copy of its folder with the reason in the log:
// the files before it stay copied, the ones after it are not touched.
TEST_F(ScriptsTest, AFileThatCannotBeCopiedStopsTheCopyWithItsReason) {
  CapturedLog log;
  dlg::ScriptedAnswers allow;
  allow.Add(dlg::Answer::Press(dlg::kYes));
  QTemporaryDir dir;
  const std::string base = dir.path().toStdString();
  std::filesystem::create_directories(base + "/from");
  for (const char* name : {"a.txt", "b.txt", "c.txt"}) std::ofstream(base + "/from/" + name) << name;
  // Where b.txt should go stands a folder of that name.
  std::filesystem::create_directories(base + "/to/b.txt");
  EXPECT_EQ(Run(Act("copyfiles", {base + "/from", base + "/to", "*.txt", "no"})), "0");
  EXPECT_TRUE(std::filesystem::is_regular_file(base + "/to/a.txt"));
  EXPECT_FALSE(std::filesystem::exists(base + "/to/c.txt"));
  EXPECT_TRUE(std::any_of(log.lines.begin(), log.lines.end(),
                          [](const QString& l) { return l.startsWith("Error during working with files: "); }))
      << log.lines.join("|").toStdString();
}

TEST_F(ScriptsTest, AttachCreateStaysInTheTemporaryFolder) {
  const int32_t id = NewRecord();
  Eng().neLoadYqRec(id, record_, true);
  Run(Act("attach_create", {"../../escaped.txt", "x"}));
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(GetTempFolder().toStdString()) / "../../escaped.txt"));
  EXPECT_EQ(ParGetNum(GetRecordField(record_, -10), "filen"), 0);
  Run(Act("attach_create", {"note.txt", "hello"}));
  EXPECT_EQ(ParGetNum(GetRecordField(record_, -10), "filen"), 1);
  EXPECT_EQ(Run(Act("attach_del", {"*.txt"})), "1");
  EXPECT_EQ(ParGetNum(GetRecordField(record_, -10), "filen"), 0);
}

// "parse" hands each matching file to the parsers as text lines joined with CR LF (a file
// written with LF alone included), attaches nothing, and a mode written otherwise attaches.
TEST_F(ScriptsTest, AttachParseReadsEachFileAsTextLines) {
  Eng().neLoadYqRec(NewRecord(), record_, true);
  QTemporaryDir dir;
  std::ofstream(dir.filePath("in.txt").toStdString(), std::ios::binary) << "\nName: Ada\nTown: Bath\n";
  std::vector<std::string> parsed;
  SHosts().parseTextIntoRecord = [&](const std::string& text, DbRecord&) { parsed.push_back(text); };
  EXPECT_EQ(Run(Act("attach", {dir.path().toStdString(), "*.txt", "parse"})), "0");
  EXPECT_EQ(parsed, std::vector<std::string>{"Name: Ada\r\nTown: Bath"});
  EXPECT_EQ(ParGetNum(GetRecordField(record_, -10), "filen"), 0);
  EXPECT_EQ(Run(Act("attach", {dir.path().toStdString(), "*.txt", "Parse"})), "1");
  EXPECT_EQ(parsed.size(), 1u);
  SHosts().parseTextIntoRecord = nullptr;
}

// The mode of "attach" as a script names it, as the action's list stores it, and as older
// databases stored the list's entry: "replace_by_date" attaches no file the record never
// had, "parse" hands it to the parsers, any other text attaches it.
TEST_F(ScriptsTest, AttachTakesItsModeAsWrittenOrAsChosenFromTheList) {
  QTemporaryDir dir;
  std::ofstream(dir.filePath("scan.txt").toStdString()) << "Name: Ada";
  int parsed = 0;
  SHosts().parseTextIntoRecord = [&](const std::string&, DbRecord&) { ++parsed; };
  const struct Case {
    const char* mode;
    const char* attached;
    int parsed;
  } cases[] = {{"replace_by_date", "0", 0}, {"rep: Replace older", "0", 0}, {"replace_by_date: Replace older", "0", 0},
               {"parse", "0", 1},           {"par: Parse into record", "0", 1}, {"parse: Parse into record", "0", 1},
               {"Parse", "1", 0},           {"rep", "1", 0},                  {"att: Attach", "1", 0},
               {"", "1", 0}};
  for (const Case& c : cases) {
    Eng().neLoadYqRec(NewRecord(), record_, true);
    parsed = 0;
    EXPECT_EQ(Run(Act("attach", {dir.path().toStdString(), "*.txt", c.mode})), c.attached) << c.mode;
    EXPECT_EQ(parsed, c.parsed) << c.mode;
  }
  SHosts().parseTextIntoRecord = nullptr;
}

// "attach" matches its pattern as a folder listing does: either case, and a pattern ending
// in ".*" (the empty pattern's "*.*" among them) also takes files without an extension.
TEST_F(ScriptsTest, AttachMatchesItsPatternAsAFolderListing) {
  QTemporaryDir dir;
  for (const char* name : {"notes", "Plan.TXT", "plan.doc", "notes.old"})
    std::ofstream(dir.filePath(name).toStdString()) << name;
  const struct Case {
    const char* pattern;
    const char* attached;
  } cases[] = {{"", "4"}, {"*.*", "4"}, {"*", "4"}, {"notes.*", "2"}, {"*.txt", "1"}, {"plan.???", "2"}};
  for (const Case& c : cases) {
    Eng().neLoadYqRec(NewRecord(), record_, true);
    EXPECT_EQ(Run(Act("attach", {dir.path().toStdString(), c.pattern, ""})), c.attached) << c.pattern;
  }
}

// A script names files in the database's letters (Windows-1252 here: "G\xe4ste" is "Gäste");
// each action that takes a path reaches the file the file system names so, and what an
// action gives back as a name (a listing, a chosen file, the database's path) reads in the
// database's letters again. Each case starts from a folder "Pension Müller" holding
// "Gäste.txt" and an empty folder "Café".
TEST_F(ScriptsTest, FileActionsReachNamesWithLettersBeyondAscii) {
  dlg::ScriptedAnswers answers;
  answers.Add(dlg::Answer::Press(dlg::kYes));  // this computer allows the database's file actions
  Eng().neLoadYqRec(NewRecord(), record_, true);
  QTemporaryDir dir;
  // The temporary folder's own name is ASCII: the same in both spellings.
  const std::string base = dir.path().toStdString();
  const QString baseQ = dir.path();
  const std::string folder = base + "/Pension M\xfcller";  // as the script writes it
  const std::string guests = folder + "/G\xe4ste.txt";
  const auto disk = [&](const char* utf8) { return baseQ + QStringLiteral("/Pension Müller/") + QString::fromUtf8(utf8); };
  const std::string guestsOnDisk = disk("Gäste.txt").toStdString();
  std::string seen;  // what a host was handed
  std::vector<std::string> seenList;
  const std::string fileSet = std::string(90, ' ') + ">file" + std::string(90, ' ') + ">" + folder + std::string(90, ' ') +
                              ">g\xe4*.txt";
  struct Case {
    const char* what;
    std::function<std::string()> run;
    std::string result;
    std::function<void()> check;
  };
  const Case cases[] = {
      {"writefile", [&] { return Run(Act("writefile", {folder + "/N\xf6tig.txt", "x"})); }, "1",
       [&] { EXPECT_TRUE(QFile::exists(disk("Nötig.txt"))); }},
      {"readfile", [&] { return Run(Act("readfile", {guests})); }, "Zimmer 3", [] {}},
      {"readfilea", [&] { return Run(Act("readfilea", {guests, "exi"})); }, "1", [] {}},
      {"namefile", [&] { return Run(Act("namefile", {guests, folder + "/G\xe4ste alt.txt"})); }, "0",
       [&] { EXPECT_TRUE(QFile::exists(disk("Gäste alt.txt"))); }},
      {"dircreate", [&] { return Run(Act("dircreate", {folder + "/K\xfc" "che"})); }, "1",
       [&] { EXPECT_TRUE(QFileInfo(disk("Küche")).isDir()); }},
      {"dirdelete", [&] { return Run(Act("dirdelete", {folder + "/Caf\xe9"})); }, "1",
       [&] { EXPECT_FALSE(QFileInfo::exists(disk("Café"))); }},
      {"listfiles", [&] { return Run(Act("listfiles", {folder, "g\xe4*.txt"})); }, guests, [] {}},
      {"copyfiles", [&] { return Run(Act("copyfiles", {folder, base + "/Kopie M\xfcller", "G\xe4*"})); }, "1",
       [&] { EXPECT_TRUE(QFile::exists(baseQ + QStringLiteral("/Kopie Müller/Gäste.txt"))); }},
      {"copyfiles of one file", [&] { return Run(Act("copyfiles", {guests, folder + "/G\xe4ste 2.txt"})); }, "1",
       [&] { EXPECT_TRUE(QFile::exists(disk("Gäste 2.txt"))); }},
      {"deletefiles", [&] { return Run(Act("deletefiles", {folder, "G\xc4STE.*"})); }, "1",
       [&] { EXPECT_FALSE(QFile::exists(disk("Gäste.txt"))); }},
      {"attach, then attach_del by the name's letters",
       [&] {
         EXPECT_EQ(Run(Act("attach", {folder, "g\xe4ste.*", ""})), "1");
         seen = ParGet(GetRecordField(record_, -10), "file0addedfrom");
         return Run(Act("attach_del", {"G\xe4*"}));
       },
       "1", [&] { EXPECT_EQ(seen, guestsOnDisk); }},
      {"attach_create",
       [&] {
         Run(Act("attach_create", {"Gr\xfc\xdf" "e.txt", "x"}));
         return ParGet(GetRecordField(record_, -10), "file0addedfrom");
       },
       GetTempFolder().toStdString() + "Grüße.txt", [] {}},
      {"backup",
       [&] {
         answers.Add(dlg::Answer::Press(dlg::kOk));
         return Run(Act("backup", {folder + "/Sicherung.qen", "nxx"}));
       },
       "1",
       [&] {
         EXPECT_TRUE(QFile::exists(disk("Sicherung.qen")));
         EXPECT_TRUE(answers.Log().back().text.contains(QStringLiteral("Pension Müller/Sicherung.qen")))
             << answers.Log().back().text.toStdString();
       }},
      {"execute",
       [&] {
         SHosts().startProgram = [&](const std::string& program, const std::vector<std::string>& args) {
           seen = program;
           seenList = args;
           return true;
         };
         return Run(Act("execute", {guests, "\"N\xf6tig 1.txt\" -v"}));
       },
       "0",
       [&] {
         EXPECT_EQ(seen, guestsOnDisk);
         EXPECT_EQ(seenList, (std::vector<std::string>{"Nötig 1.txt", "-v"}));
       }},
      {"sound",
       [&] {
         SHosts().playSound = [&](const std::string& path, bool, const std::string&) {
           seen = path;
           return true;
         };
         return Run(Act("sound", {guests}));
       },
       "0", [&] { EXPECT_EQ(seen, guestsOnDisk); }},
      {"ftp_up",
       [&] {
         SHosts().ftpUpload = [&](const std::string&, const std::string&, const std::string&,
                                  const std::vector<std::string>& files) {
           seenList = files;
           return static_cast<int>(files.size());
         };
         return Run(Act("ftp_up", {"ftp://127.0.0.1/up", "u:pw", fileSet}));
       },
       "1", [&] { EXPECT_EQ(seenList, std::vector<std::string>{guestsOnDisk}); }},
      {"get_doc_content",
       [&] {
         SHosts().readDocumentText = [&](const std::string& path) {
           seen = path;
           return std::string("text");
         };
         return Run(Act("special", {"get_doc_content", guests}));
       },
       "text", [&] { EXPECT_EQ(seen, guestsOnDisk); }},
      {"var_openfile, then readfile of the variable",
       [&] {
         answers.Add(dlg::Answer::Files({QString::fromStdString(guestsOnDisk)}));
         Run(Act("var_openfile", {"chosen", "", ""}));
         seen = Var("chosen");
         return Run(Act("readfile", {"[$chosen]"}));
       },
       "Zimmer 3", [&] { EXPECT_EQ(seen, guests); }},
      {"the database's path",
       [&] {
         const std::string kept = Eng().HeadData.filePath;
         Eng().HeadData.filePath = disk("Gäste.qen").toStdString();
         seen = Var("_database path");
         Eng().HeadData.filePath = kept;
         return Run(Act("readfilea", {GetFolderPart(seen) + "G\xe4ste.txt", "exi"}));
       },
       "1", [&] { EXPECT_EQ(seen, folder + "/G\xe4ste.qen"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove_all(dir.path().toStdString() + "/Kopie Müller");
    QDir(disk("")).removeRecursively();
    ASSERT_TRUE(QDir().mkpath(disk("Café")));
    QFile file(disk("Gäste.txt"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("Zimmer 3\n");
    file.close();
    seen.clear();
    seenList.clear();
    EXPECT_EQ(c.run(), c.result);
    c.check();
  }
  EXPECT_EQ(answers.Unanswered(), 0);
}

TEST_F(ScriptsTest, BackupNamesAskAndReportFailure) {
  QTemporaryDir dir;
  const std::string target = dir.filePath("copy.qen").toStdString();
  dlg::ScriptedAnswers script;
  script.Add(dlg::Answer::Press(dlg::kOk));
  // The answer tells a made backup ("1") from one declined or failed ("0").
  EXPECT_EQ(Run(Act("backup", {target, "nxx"})), "1");
  EXPECT_TRUE(QFile::exists(QString::fromStdString(target)));
  EXPECT_EQ(script.Log().back().style, 64);
  // Over an existing file: the per-computer question, then the file's own question.
  script.Add(dlg::Answer::Press(dlg::kYes)).Add(dlg::Answer::Press(dlg::kNo));
  EXPECT_EQ(Run(Act("backup", {target, "nxx"})), "0");
  EXPECT_EQ(script.Log().size(), 3u);
  // "alw" skips the file's question; the grant is kept.
  script.Add(dlg::Answer::Press(dlg::kOk));
  EXPECT_EQ(Run(Act("backup", {target, "nxx", "alw"})), "1");
  EXPECT_EQ(script.Log().size(), 4u);
  // A copy that cannot be written is reported as a failure, not as a made backup.
  script.Add(dlg::Answer::Press(dlg::kOk));
  EXPECT_EQ(Run(Act("backup", {"/proc/quenmain-backup.qen", "nxx"})), "0");
  EXPECT_EQ(script.Log().back().style, 16);
  EXPECT_EQ(script.Log().back().text, txtGet(509, 1).replace(QStringLiteral("[*]"), QStringLiteral("/proc/quenmain-backup.qen")));
  EXPECT_EQ(script.Log().size(), 5u);
}

// While the database is shared, the actions that need it held alone are refused with the
// network layer's notice, for information, and do nothing.
TEST_F(ScriptsTest, ActionsThatNeedTheDatabaseHeldAloneRefuseWhileShared) {
  QTemporaryDir dir;
  const std::string target = dir.filePath("copy.qen").toStdString();
  Eng().NetMode = 1;
  dlg::ScriptedAnswers script;
  for (const std::string& action : {Act("backup", {target, "nxx"}), Act("import", {dir.filePath("in.csv").toStdString(), "1"})}) {
    SCOPED_TRACE(action);
    script.Add(dlg::Answer::Press(dlg::kOk));
    EXPECT_EQ(Run(action), "0");
    ASSERT_FALSE(script.Log().empty());
    EXPECT_EQ(script.Log().back().text, txtGet(1850, 2));
    EXPECT_EQ(script.Log().back().style, 64);
  }
  Eng().NetMode = 0;
  EXPECT_FALSE(QFile::exists(QString::fromStdString(target)));
}

// A backup over an earlier one replaces it only once the new copy is whole: a disk that
// takes no more leaves the earlier backup as it was and no half file beside it, and says the
// backup failed; a copy that is written holds the latest change.
TEST_F(ScriptsTest, ABackupThatCannotBeWrittenKeepsTheEarlierOne) {
  QTemporaryDir dir;
  const std::string target = dir.filePath("copy.qen").toStdString();
  const auto bytesOf = [](const std::string& path) {
    QFile f(QString::fromStdString(path));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
  };
  const auto namesInFolder = [&] { return QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).join(", ").toStdString(); };
  dlg::ScriptedAnswers answers;
  answers.Add(dlg::Answer::Press(dlg::kOk));
  const int32_t first = NewRecord({{50, "in the earlier backup"}});
  Run(Act("backup", {target, "nxx"}));
  ASSERT_EQ(answers.Log().back().style, 64);
  const QByteArray earlier = bytesOf(target);
  ASSERT_FALSE(earlier.isEmpty());

  const int32_t second = NewRecord({{50, "written after it"}});
  const std::vector<uint8_t> secondValue = ReadRaw(second);
  ASSERT_EQ(ffWriteBack(), 1);
  os::FaultInjectingFileSystem faults(os::DefaultFileSystem());
  vaultrin::testing::SetFileSystem(&faults);
  faults.FailWrite(1, os::FaultInjectingFileSystem::WriteFault::kDiskFull, true);
  answers.Add(dlg::Answer::Press(dlg::kYes)).Add(dlg::Answer::Press(dlg::kOk));
  EXPECT_EQ(Run(Act("backup", {target, "nxx", "alw"})), "0");
  vaultrin::testing::SetFileSystem(nullptr);
  faults.Clear();
  EXPECT_GE(faults.faults(), 1);
  EXPECT_EQ(answers.Log().back().style, 16);
  EXPECT_EQ(answers.Log().back().text, txtGet(502, 2).replace(QStringLiteral("[*]"), QString::fromStdString(target)));
  EXPECT_EQ(bytesOf(target), earlier);
  EXPECT_EQ(namesInFolder(), "copy.qen");

  answers.Add(dlg::Answer::Press(dlg::kOk));
  Run(Act("backup", {target, "nxx", "alw"}));
  EXPECT_EQ(answers.Log().back().style, 64);
  EXPECT_EQ(namesInFolder(), "copy.qen");
  // Named through a link, the backup replaces the file the link points to; the link stays.
  const int32_t third = NewRecord({{50, "backed up through a link"}});
  const std::vector<uint8_t> thirdValue = ReadRaw(third);
  const std::string link = dir.filePath("link.qen").toStdString();
  std::filesystem::create_symlink(target, link);
  answers.Add(dlg::Answer::Press(dlg::kOk));
  Run(Act("backup", {link, "nxx", "alw"}));
  EXPECT_EQ(answers.Log().back().style, 64);
  EXPECT_TRUE(std::filesystem::is_symlink(link));
  EXPECT_EQ(namesInFolder(), "copy.qen, link.qen");
  EXPECT_EQ(answers.Unanswered(), 0);
  Eng().CloseStoreFile();
  ASSERT_EQ(ffOpen(target.c_str()), 1);
  char report[1000];
  const int32_t capacity = sizeof report;
  int32_t problems = 0;
  EXPECT_EQ(ffCheckStore(report, &capacity, &problems), 1) << report;
  EXPECT_FALSE(ReadRaw(first).empty());
  EXPECT_EQ(ReadRaw(second), secondValue);
  EXPECT_EQ(ReadRaw(third), thirdValue);
  ffClose();
}

// In full sync mode the last saved changes wait in the redo log beside the database file
// until its next checkpoint. A script's copy of the open file (of the file, of its folder, by
// a program it starts), a mail that attaches it and a record that stores it take them with
// it; a copy asked for in the middle of a change is refused, and neither a copy nor a backup
// goes over the open file.
TEST_F(ScriptsTest, CopiesOfTheOpenDatabaseFileHoldItsLastSavedChanges) {
  QTemporaryDir dir;
  const auto at = [&](const char* name) { return dir.filePath(QString::fromLatin1(name)).toStdString(); };
  dlg::ScriptedAnswers allow;
  allow.Add(dlg::Answer::Press(dlg::kYes));
  const int32_t full = 2;
  ffSetSyncMode(&full);
  const int32_t saved = NewRecord({{50, "saved last"}});
  const std::vector<uint8_t> value = ReadRaw(saved);
  ASSERT_FALSE(value.empty());
  std::filesystem::copy_file(path_, at("lagging.qen"));
  ASSERT_NE(std::filesystem::file_size(path_), ffProGetFileSize(nullptr)) << "the file on the disk lags";
  EXPECT_EQ(Run(Act("readfilea", {path_, "siz"})), std::to_string(ffProGetFileSize(nullptr)));
  ffBeginChanges();
  EXPECT_EQ(Run(Act("copyfiles", {path_, at("midway.qen")})), "0");
  EXPECT_EQ(ffEndChanges(), 1);
  EXPECT_FALSE(std::filesystem::exists(at("midway.qen")));

  EXPECT_EQ(Run(Act("copyfiles", {path_, at("copy.qen")})), "1");
  NewRecord({{50, "saved after the first copy"}});
  const int32_t second = NewRecord({{50, "and one more"}});
  const std::vector<uint8_t> secondValue = ReadRaw(second);
  const std::string folder = QFileInfo(QString::fromStdString(path_)).absolutePath().toStdString();
  const std::string fileName = QFileInfo(QString::fromStdString(path_)).fileName().toStdString();
  EXPECT_EQ(Run(Act("copyfiles", {folder, at("folder"), fileName})), "1");
  NewRecord({{50, "before the program starts"}});
  const int32_t third = NewRecord({{50, "read by the program"}});
  const std::vector<uint8_t> thirdValue = ReadRaw(third);
  SHosts().startProgram = [&](const std::string&, const std::vector<std::string>& args) {
    std::error_code ec;
    return std::filesystem::copy_file(args.at(0), args.at(1), ec);
  };
  Run(Act("execute", {"/bin/cp", path_ + " " + at("program.qen")}));
  EXPECT_TRUE(std::filesystem::exists(at("program.qen")));
  const int32_t fourth = NewRecord({{50, "mailed"}});
  const std::vector<uint8_t> fourthValue = ReadRaw(fourth);
  mail::OutgoingMail m;
  m.sender = "desk@example.com";
  m.recipients = "owner@example.com";
  m.subject = "The database";
  m.body = "Attached.";
  m.attachments = {path_};
  const std::string message = mail::ComposeMessage(m, QDateTime::currentDateTime(), false);
  // The attachment: the Base64 lines after the part's head, up to the closing boundary.
  const size_t name = message.find("filename");
  ASSERT_NE(name, std::string::npos);
  const size_t from = message.find("\r\n\r\n", name) + 4;
  const size_t to = message.find("\r\n--", from);
  std::filesystem::path mailed = at("mailed.qen");
  {
    const QByteArray bytes = QByteArray::fromBase64(QByteArray::fromStdString(message.substr(from, to - from)));
    std::ofstream(mailed, std::ios::binary).write(bytes.constData(), bytes.size());
  }

  // Attached to a record, stored in the database itself: the file element holds the file as
  // it was read.
  const int32_t fifth = NewRecord({{50, "attached"}});
  const std::vector<uint8_t> fifthValue = ReadRaw(fifth);
  Eng().neLoadYqRec(fifth, record_, true);
  EXPECT_EQ(Run(Act("attach", {folder, fileName, ""})), "1");
  const int32_t stored = static_cast<int32_t>(ParGetNum(GetRecordField(record_, -10), "file0id"));
  ASSERT_GT(stored, 0);
  ASSERT_EQ(ffInFile(&stored, at("attached.qen").c_str()), 1);

  const uint32_t size = ffProGetFileSize(nullptr);
  allow.Add(dlg::Answer::Press(dlg::kOk));
  Run(Act("backup", {path_, "nxx", "alw"}));
  EXPECT_EQ(allow.Log().back().style, 16);
  EXPECT_EQ(allow.Log().back().text, txtGet(502, 2).replace(QStringLiteral("[*]"), QString::fromStdString(path_)));
  EXPECT_EQ(Run(Act("copyfiles", {at("copy.qen"), path_})), "0");
  EXPECT_EQ(ffProGetFileSize(nullptr), size);
  EXPECT_EQ(ReadRaw(second), secondValue) << "the open file is as it was";

  Eng().CloseStoreFile();
  struct Copy {
    std::string path;
    int32_t id;
    const std::vector<uint8_t>* value;  // null: the copy does not hold the record
  };
  const std::string folderCopy = at("folder") + "/" + fileName;
  const Copy copies[] = {{at("lagging.qen"), saved, nullptr}, {at("copy.qen"), saved, &value},
                         {folderCopy, second, &secondValue},  {at("program.qen"), third, &thirdValue},
                         {mailed.string(), fourth, &fourthValue}, {at("attached.qen"), fifth, &fifthValue}};
  for (const Copy& c : copies) {
    SCOPED_TRACE(c.path);
    ASSERT_EQ(ffOpen(c.path.c_str()), 1);
    char report[1000];
    const int32_t capacity = sizeof report;
    int32_t problems = 0;
    EXPECT_EQ(ffCheckStore(report, &capacity, &problems), 1) << report;
    if (c.value) {
      EXPECT_EQ(ReadRaw(c.id), *c.value);
    } else {
      EXPECT_TRUE(ReadRaw(c.id).empty()) << "the file on the disk held the record before it was written back";
    }
    ffClose();
  }
}

// The open database file and its redo log are in use by the store: a script can neither
// write over them, delete them nor move them away (the file the store writes would vanish
// with every later change). Each refusal is a failed action, and the database reads as before.
TEST_F(ScriptsTest, FileActionsLeaveTheOpenDatabaseFileAlone) {
  dlg::ScriptedAnswers allow;
  allow.Add(dlg::Answer::Press(dlg::kYes));
  const int32_t full = 2;
  ffSetSyncMode(&full);
  const int32_t kept = NewRecord({{50, "kept"}});
  const std::vector<uint8_t> value = ReadRaw(kept);
  ASSERT_FALSE(value.empty());
  const std::string redo = path_ + "-redo";
  ASSERT_TRUE(std::filesystem::exists(redo)) << "full sync keeps a redo log beside the file";
  const QFileInfo info(QString::fromStdString(path_));
  const std::string folder = info.absolutePath().toStdString(), name = info.fileName().toStdString();
  struct Case {
    const char* what;
    std::string action, result;
  };
  const Case cases[] = {
      {"write over the file", Act("writefile", {path_, "x"}), "0"},
      {"write over the log", Act("writefile", {redo, "x"}), "0"},
      {"delete the file by name", Act("deletefiles", {folder, name}), "0"},
      {"delete the log by name", Act("deletefiles", {folder, name + "-redo"}), "0"},
      {"delete the whole folder", Act("deletefiles", {folder, "*", "yes"}), "0"},
      {"rename the file", Act("namefile", {path_, path_ + ".moved"}), ""},
      {"rename the log", Act("namefile", {redo, redo + ".moved"}), ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CapturedLog log;
    EXPECT_EQ(Run(c.action), c.result);
    EXPECT_FALSE(log.lines.isEmpty()) << "a refusal says why";
    EXPECT_TRUE(std::filesystem::exists(path_));
    EXPECT_TRUE(std::filesystem::exists(redo));
    EXPECT_EQ(ReadRaw(kept), value);
  }
  EXPECT_EQ(allow.Log().size(), 1u);
  // What the store wrote is on the disk as it was: the file opens and holds the record.
  Eng().CloseStoreFile();
  ASSERT_EQ(ffOpen(path_.c_str()), 1);
  char report[1000];
  const int32_t capacity = sizeof report;
  int32_t problems = 0;
  EXPECT_EQ(ffCheckStore(report, &capacity, &problems), 1) << report;
  EXPECT_EQ(ReadRaw(kept), value);
  ffClose();
}

// A backup named as the open database file or as its redo log would replace what the store
// writes: either is refused as a file that cannot be replaced, and both stay as they were.
TEST_F(ScriptsTest, ABackupIsNeverMadeOverTheOpenDatabaseOrItsRedoLog) {
  const int32_t full = 2;
  ffSetSyncMode(&full);
  const int32_t kept = NewRecord({{50, "kept"}});
  const std::vector<uint8_t> value = ReadRaw(kept);
  const std::string redo = path_ + "-redo";
  ASSERT_TRUE(std::filesystem::exists(redo)) << "full sync keeps a redo log beside the file";
  const auto bytesOf = [](const std::string& path) {
    QFile f(QString::fromStdString(path));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
  };
  dlg::ScriptedAnswers answers;
  answers.Add(dlg::Answer::Press(dlg::kYes));  // the per-computer grant to replace files
  for (const std::string& target : {path_, redo}) {
    SCOPED_TRACE(target);
    const QByteArray file = bytesOf(path_), log = bytesOf(redo);
    answers.Add(dlg::Answer::Press(dlg::kOk));
    EXPECT_EQ(Run(Act("backup", {target, "nxx", "alw"})), "0");
    ASSERT_FALSE(answers.Log().empty());
    EXPECT_EQ(answers.Log().back().style, 16);
    EXPECT_EQ(answers.Log().back().text, txtGet(502, 2).replace(QStringLiteral("[*]"), QString::fromStdString(target)));
    EXPECT_EQ(bytesOf(path_), file);
    EXPECT_EQ(bytesOf(redo), log);
    EXPECT_EQ(ReadRaw(kept), value);
  }
  Eng().CloseStoreFile();
  ASSERT_EQ(ffOpen(path_.c_str()), 1);
  char report[1000];
  const int32_t capacity = sizeof report;
  int32_t problems = 0;
  EXPECT_EQ(ffCheckStore(report, &capacity, &problems), 1) << report;
  EXPECT_EQ(ReadRaw(kept), value);
  ffClose();
}

}  // namespace
}  // namespace qen::test
