/*
 * Checks how an install script is read and applied: ReadInstallScript splits the text into
 * sections, ExpandScriptVariables turns folder variables into paths, and ParseInstallScript fills
 * a ScriptSettings. Scripts meant to fail go through SyntaxError or ApplyError, which turn the
 * exception into a string that a table of cases can compare to the letter. The ScriptApply tests
 * work on real files that the fixture writes to a temporary folder. Their scripts start from
 * General(), a valid [general] section in which a case replaces or adds single keys.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "errors.h"
#include "install_script.h"
#include "test_support.h"

using namespace pakstow;
using namespace pakstow_test;

namespace {

// Gives the text of the syntax error, or "(accepted)" when the script is read without one, so a
// script that wrongly passes shows up as a plain string mismatch. An exception of another type is
// not caught here and fails the test.
std::string SyntaxError(const std::string& script) {
  try {
    ReadInstallScript(script);
  } catch (const script_syntax_error& e) {
    return e.what();
  }
  return "(accepted)";
}

TEST(ScriptSyntax, FaultsNameTheMessageLineAndColumn) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"key = value\n", "Section expected!!!\nLine: 1\nCol: 4"},
      {"[ general ]\n", "Section name must be like [SecName]!!!\nLine: 1\nCol: 3"},
      {"[foo]\n", "Unknown section: foo\nLine: 1\nCol: 6"},
      {"[data]\n= x\n", "Key name expected!!!\nLine: 2\nCol: 2"},
      {"[data]\nkey x\n", "Expected '='!!!\nLine: 2\nCol: 6"},
      {"[data]\nkey =\n", "Expected value!!!\nLine: 3\nCol: 1"},
      {"[data]\nkey = two words\n", "Multiword values must be quoted!!!\nLine: 2\nCol: 16"},
      {"[data]\nkey = \"open\n", "Closing '\"' expected!!!\nLine: 2\nCol: 12"},
      {"[general]\nnothing = 1\n", "Unknown key: nothing\nLine: 3\nCol: 1"},
      {"[general]\nDir_Source = x\ndir_source = y\n", "Duplicated key: dir_source\nLine: 4\nCol: 1"},
      {"[files]\nSource = a.dll\n", "'; Dest = ' expected!!!\nLine: 3\nCol: 1"},
      {"[files]\nSource = a.dll; Where = x\n", "'Flags  = ...' or 'Id = ' expected!!!\nLine: 3\nCol: 1"},
      {"[files]\nDest = x; Source = a.dll\n", "'Source = ...' expected!!!\nLine: 2\nCol: 10"},
      {"[files]\nSource = a; Dest = x = y\n", "Newline or 'Dest=...' or 'Flags=...' or 'Id=...' expected!!!\nLine: 2\nCol: 23"},
      {"[files]\nSource = a; Flags = RegSvr,Bogus\n", "Unknown flag: Bogus\nLine: 3\nCol: 1"},
      {"[files]\nSource = a; Flags = RegSvr,regsvr\n", "Flag already set: regsvr\nLine: 3\nCol: 1"},
      {"[files]\nSource = a; Flags = RegSvr, NoRegError\n", "Newline or 'Dest=...' or 'Flags=...' or 'Id=...' expected!!!\nLine: 2\nCol: 39"},
      {"[data]\r\na = 1\r\nb = two words\r\n", "Multiword values must be quoted!!!\nLine: 3\nCol: 14"},
      {"[data]\nkey = value#note\n", "Expected value!!!\nLine: 3\nCol: 1"},
      // A "%%" that the script itself names is shown as written, the position after it.
      {"[general]\nrate%%x = 1\n", "Unknown key: rate%%x\nLine: 3\nCol: 1"},
      {"[files]\nSource = a; Flags = 100%%\n", "Unknown flag: 100%%\nLine: 3\nCol: 1"},
  };
  // The script is added to the failure output because many cases differ by a single character.
  for (const auto& [script, expected] : cases) EXPECT_EQ(SyntaxError(script), expected) << script;
}

TEST(ScriptSyntax, PairsAndEntries) {
  // Comments and blank lines open no section, so the result is empty and not a fault.
  EXPECT_TRUE(ReadInstallScript("\n  # only a comment\n\t\n").empty());
  // Covers several rules at once: section and key names ignore case, a comment may follow a value,
  // quoted text can continue an unquoted start, and a file entry may go on in the next line after
  // a semicolon. The second [data] stays a handler of its own, which makes four handlers and not
  // three.
  const auto handlers = ReadInstallScript(
      "[General]\nDir_Source = x # note\n[data]\nTitle = \"  two words \"\nmixed = ab\"c d\"\nempty = \"\"\n"
      "[files]\nSource = a.dll; Flags = RegSvr,NoRegError\nSource = b.dll;\n  Dest = {app}\\bin; Id = B; Flags = "
      "\",AlwaysRewrite\"\n[data]\nlast = 1");
  ASSERT_EQ(handlers.size(), 4u);
  EXPECT_EQ(handlers[0].pairs.at("dir_source"), "x");
  // Blanks at the ends are trimmed even inside quotes; the one between the words stays.
  EXPECT_EQ(handlers[1].pairs.at("title"), "two words");
  EXPECT_EQ(handlers[1].pairs.at("mixed"), "abc d");
  EXPECT_EQ(handlers[1].pairs.at("empty"), "");
  ASSERT_EQ(handlers[2].entries.size(), 2u);
  // The flags are bits added together: RegSvr is 1 and NoRegError is 8, so both give 9.
  EXPECT_EQ(handlers[2].entries[0].flags, 9u);
  EXPECT_EQ(handlers[2].entries[0].dest, "");
  EXPECT_EQ(handlers[2].entries[1].dest, "{app}\\bin");
  EXPECT_EQ(handlers[2].entries[1].id, "B");
  EXPECT_EQ(handlers[2].entries[1].flags, 0u);  // a value starting with a comma sets nothing
  EXPECT_EQ(handlers[3].pairs.at("last"), "1");  // the last line needs no line break
}

TEST(ScriptVariables, ExpandToOneForm) {
  // The separator after the variable is normalised: one backslash, two, or none at all lead to the
  // same path, and the case of the variable's name does not matter.
  for (const char* text : {"{APP}\\x", "{app}\\\\x", "{app}x"})
    EXPECT_EQ(ExpandScriptVariables(text, kBuildAppFolder), "C:\\AppDir\\x") << text;
  EXPECT_EQ(ExpandScriptVariables("{pf}\\Lodge", "C:\\AppDir\\"), "C:\\Program Files\\Lodge");
  // A variable that stands alone gets no backslash at its end.
  EXPECT_EQ(ExpandScriptVariables("{SYS}", "C:\\AppDir\\"), "C:\\Windows\\System32");
}

// Gives each test a fresh folder with a stub, an icon and a few source files, since the test
// framework builds a new fixture object for each test.
class ScriptApply : public ::testing::Test {
 protected:
  void SetUp() override {
    WriteFile(dir / "stub.exe", MakeStub());
    WriteFile(dir / "icon.ico", MakeIcon(1));
    // A folder whose name fits "*.dll". The file list must leave it out, so the pattern yields two
    // records and not three.
    std::filesystem::create_directories(dir / "sub/dir.dll");
    // Written before A.dll, so that creation order differs from the name order the tests expect.
    // The sizes 5, 7 and 3 differ to tell the files apart and add up to 15.
    WriteFile(dir / "sub/b.dll", Bytes(5, 1));
    WriteFile(dir / "sub/A.dll", Bytes(7, 2));
    WriteFile(dir / "sub/c.txt", Bytes(3, 3));
  }

  // Builds the section from a map, so an override replaces the default and no key appears twice,
  // which the reader would refuse as duplicated. Values are quoted because an unquoted one may not
  // contain blanks or be empty.
  std::string General(std::map<std::string, std::string> over = {}) {
    std::map<std::string, std::string> keys = {
        {"dir_source", dir.path()}, {"dir_install", "{pf}\\Lodge"}, {"file_base", "stub.exe"},
        {"file_icon", "icon.ico"},  {"file_name", dir / "out.exe"},  {"attr_file_version", "1.2.3.4"}};
    for (auto& [k, v] : over) keys[k] = v;
    std::string text = "[general]\n";
    for (auto& [k, v] : keys) text += k + " = \"" + v + "\"\n";
    return text;
  }

  // Applies the script to throwaway settings and returns the message up to " \nFile: ", so that
  // what follows this mark does not have to be known by the tests. If the mark is absent, find
  // gives npos and substr keeps the whole message.
  std::string ApplyError(const std::string& script) {
    ScriptSettings s;
    try {
      ParseInstallScript(script, s);
    } catch (const build_error& e) {
      const std::string m = e.what();
      return m.substr(0, m.find(" \nFile: "));
    }
    return "(accepted)";
  }

  // Removes the folder and its contents when the fixture is destroyed, also after a failed
  // assertion.
  TempDir dir;
};

TEST_F(ScriptApply, GeneralValuesAndTheirChecks) {
  ScriptSettings s;
  ParseInstallScript(General({{"window_timeout", ""}, {"create_uninstall", "YES"}, {"error_uninstall_folder", "ASK"},
                              {"error_file_is_busy", "show_warning"}}) +
                         "[texts]\ncrc_error = \"\"\nno_space = \"Full\"\n",
                     s);
  // An empty timeout means the default of 500, whereas "0" is refused in the cases below.
  EXPECT_EQ(s.window_timeout, 500);
  EXPECT_EQ(s.create_uninstall, 1);
  EXPECT_EQ(s.error_uninstall_folder, 0u);
  EXPECT_EQ(s.error_file_is_busy, 1u);
  // The folder gets its closing backslash here, and the relative file_base is resolved against
  // dir_source.
  EXPECT_EQ(s.dir_install, "{pf}\\Lodge\\");
  EXPECT_EQ(s.file_base, dir / "stub.exe");
  // An empty text keeps the built-in message, while a non-empty one replaces it.
  EXPECT_EQ(s.crc_error, "Crc error in distributive!!!");
  EXPECT_EQ(s.no_space, "Full");

  // Some messages show the value after it was changed: 'Never' comes back in lower case and
  // 'Lodge' with a backslash added. 'ASK' is valid for error_uninstall_folder above but is no
  // action for error_file_is_busy, which reports it in its original case.
  const std::vector<std::pair<std::map<std::string, std::string>, std::string>> cases = {
      {{{"window_timeout", "0"}}, "'window_timeout' option malformed or not greater than zero: '0'!"},
      {{{"window_timeout", "abc"}}, "'window_timeout' option malformed or not greater than zero: 'abc'!"},
      {{{"create_uninstall", "true"}}, "'create_uninstall' option must be 'yes', 'no', or empty (same as 'no')."},
      {{{"error_file_is_busy", "ASK"}}, "bad 'error_file_is_busy' option: unknown action: 'ASK'!"},
      {{{"error_uninstall_folder", "Never"}}, "bad 'error_uninstall_folder' option: unknown action: 'never'!"},
      {{{"dir_install", ""}}, "Script variable 'dir_install' must be non-empty."},
      {{{"dir_install", "Lodge"}}, "Script variable 'dir_install' specifies invalid path: 'Lodge\\'. "},
      {{{"file_run", "{app}\\con"}}, "Script variable 'file_run' specifies invalid path: '{app}\\con'. "},
      {{{"file_name", "relative.exe"}}, "Script variable 'file_name' specifies invalid path: 'relative.exe'. "},
      {{{"file_base", "none.exe"}}, "'file_base' file does not exists! Path: " + (dir / "none.exe")},
      {{{"uninstall_icon", "none.ico"}}, "Uninstall icon file '" + (dir / "none.ico") + "' does'nt exists!"},
      {{{"dir_source", dir / "nowhere"}}, "'dir_source' directory does not exists!\nPath: " + (dir / "nowhere/")},
  };
  for (const auto& [over, expected] : cases) EXPECT_EQ(ApplyError(General(over)), expected) << expected;
}

TEST_F(ScriptApply, FilesExpandToRecordsInNameOrder) {
  ScriptSettings s;
  ParseInstallScript(General() + "[files]\nSource = sub\\*.dll; Dest = {app}\\bin; Id = libs; Flags = RegSvr\n"
                                 "Source = sub\\c.txt; Dest = \"{pf}\\Lodge Data\"\n",
                     s);
  // An assertion and not an expectation, since the lines below index into the list.
  ASSERT_EQ(s.files.size(), 3u);
  EXPECT_EQ(s.files[0].file_name, "A.dll");
  EXPECT_EQ(s.files[1].file_name, "b.dll");
  EXPECT_EQ(s.files[2].file_name, "c.txt");
  EXPECT_EQ(s.files[0].source_dir, dir / "sub/");
  // Dest, Id and Flags of the entry are copied to each file that its pattern matches.
  EXPECT_EQ(s.files[0].dest_dir, "{app}\\bin\\");
  EXPECT_EQ(s.files[0].id, "libs");
  EXPECT_EQ(s.files[0].flags, 1u);
  EXPECT_EQ(s.files[0].file_size, 7u);
  EXPECT_EQ(s.files[2].dest_dir, "{pf}\\Lodge Data\\");
  EXPECT_GT(s.files[0].write_time, 116444736000000000ull);
  EXPECT_EQ(s.total_size, 15u);

  // The destination has to begin with a folder variable such as {app} here; a bare name is
  // refused, with the source quoted as the script wrote it. The message for missing files shows
  // the resolved path instead.
  EXPECT_EQ(ApplyError(General() + "[files]\nSource = sub\\*.dll; Dest = bin\n"),
            "Destination directory name 'bin' is invalid for source 'sub\\*.dll'.");
  EXPECT_EQ(ApplyError(General() + "[files]\nSource = sub\\*.exe; Dest = {app}\n"),
            "Source file(s) not exists: " + (dir / "sub/*.exe"));
  // A "%%" in a name is the name's own text, not a place for the source or the line.
  EXPECT_EQ(ApplyError(General() + "[files]\nSource = sub\\100%%.dll; Dest = {app}\n"),
            "Source file(s) not exists: " + (dir / "sub/100%%.dll"));
}

// Scripts are written for the setup program's system, where "*.*" lists every file and
// "*." those without an extension; a name without a dot matches as if it ended in one.
TEST_F(ScriptApply, SourcePatternsListAsTheSetupSystemDoes) {
  std::filesystem::create_directories(dir / "mix");
  for (const char* name : {"README", "a.txt", "B.Txt", "a.txt.bak"}) WriteText(dir / "mix/" + name, "x");
  // README is matched as "README.", so "*.*" and "README.*" find it and "*." finds nothing else. A
  // name that has a dot gets no extra one, so "*.t?t.*" takes a.txt.bak but not a.txt. The
  // expected order ignores case: by byte value B.Txt would come before a.txt.
  const std::vector<std::pair<std::string, std::vector<std::string>>> cases = {
      {"*.*", {"a.txt", "a.txt.bak", "B.Txt", "README"}},
      {"*", {"a.txt", "a.txt.bak", "B.Txt", "README"}},
      {"*.", {"README"}},
      {"README.*", {"README"}},
      {"readme", {"README"}},
      {"*.txt", {"a.txt", "B.Txt"}},
      {"?.TXT", {"a.txt", "B.Txt"}},
      {"*.t?t.*", {"a.txt.bak"}},
  };
  for (const auto& [pattern, expected] : cases) {
    // New settings for each pattern, so files of an earlier one cannot be mistaken for its result.
    ScriptSettings s;
    ParseInstallScript(General() + "[files]\nSource = mix\\" + pattern + "; Dest = {app}\n", s);
    std::vector<std::string> names;
    for (const FileRecord& r : s.files) names.push_back(r.file_name);
    EXPECT_EQ(names, expected) << pattern;
  }
  EXPECT_EQ(ApplyError(General() + "[files]\nSource = mix\\*.dll; Dest = {app}\n"),
            "Source file(s) not exists: " + (dir / "mix/*.dll"));
}

// Repeating a key in a later [general] is no duplicate; that fault concerns one section. The later
// value wins there, whereas a later [data] replaces the earlier one as a whole, so "a" and "b" are
// gone and "c" alone remains.
TEST_F(ScriptApply, LaterSectionsOverrideEarlierOnes) {
  ScriptSettings s;
  ParseInstallScript(General({{"uninstall_name", "First"}}) + "[data]\nA = 1\nb = 2\n" +
                         General({{"uninstall_name", "Second"}, {"window_timeout", "70"}}) + "[data]\nC = 3\n",
                     s);
  EXPECT_EQ(s.uninstall_name, "Second");
  EXPECT_EQ(s.window_timeout, 70);
  EXPECT_EQ(s.data, (std::map<std::string, std::string>{{"c", "3"}}));
}

}  // namespace
