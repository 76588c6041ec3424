// qendb run FILE TEXT [ANSWER...]: runs an action or a script headless against a database
// through the real dispatcher and prints what it answered and the variables it set.
//
// TEXT is a stored action (byte 8 "ACT" ...), a stored script (fields separated by byte 5),
// or the readable form "name|parameter 1|parameter 2|...". Each ANSWER answers the next
// dialog the action shows, in order: a number presses that button (1 OK, 2 Cancel, 6 Yes,
// 7 No), "text:..." enters a text, "cancel" cancels. Dialogs without an answer are refused.
#include <iostream>
#include <string>
#include <vector>

#include "app/core/settings.h"
#include "app/engine/engine.h"
#include "app/importexport/import_hosts.h"
#include "app/scripts/action_catalog.h"
#include "app/scripts/action_runner.h"
#include "platform/dialogs/dialogs.h"
#include "tools/qendb/generate.h"

namespace run_command_detail {

std::string ActionFromText(const std::string& text) {
  if (qen::neIsActionText(text)) return text;
  if (text.find('\x05') != std::string::npos) return qen::BuildActionString("script", {text});
  std::vector<std::string> parts;
  size_t start = 0;
  while (true) {
    const size_t bar = text.find('|', start);
    parts.push_back(text.substr(start, bar == std::string::npos ? std::string::npos : bar - start));
    if (bar == std::string::npos) break;
    start = bar + 1;
  }
  const std::string name = parts[0];
  parts.erase(parts.begin());
  return qen::BuildActionString(name, parts);
}

void PrintStore(const char* title, const qen::VarStore& store) {
  for (int32_t i = 0; i < store.Count; ++i) {
    const qen::VarEntry& v = store.Entries[static_cast<size_t>(i)];
    std::cout << title << v.Name << "=" << v.Value << "\n";
  }
}

}  // namespace run_command_detail

bool RunActionCommand(const std::vector<std::string>& args) {
  using namespace run_command_detail;
  namespace dialogs = platform::dialogs;
  if (!qen::LoadActionCatalog(qen::GetProgramFolder().toStdString(), qen::Settings().CurrentLanguage.toStdString())) {
    std::cerr << "qendb: the action catalogue could not be loaded: " << qen::ActionCatalog().loadError << "\n";
    return false;
  }
  if (!qendb::OpenDatabase(args[1])) return false;
  // The script side the program has: documents read, text output and mail.
  qen::RegisterImportExportHosts();
  qen::Engine& e = qen::Eng();
  dialogs::ScriptedAnswers answers;
  for (size_t i = 3; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "cancel") answers.Add(dialogs::Answer::Cancel());
    else if (a.rfind("text:", 0) == 0) answers.Add(dialogs::Answer::Text(QString::fromStdString(a.substr(5))));
    else answers.Add(dialogs::Answer::Press(std::atoi(a.c_str())));
  }
  qen::DbRecord record = e.RecordNow;
  if (record.id == 0) record.id = -1;
  qen::VarStore variables;
  bool stop = false;
  const std::string result = qen::RunActionStringFor(ActionFromText(args[2]), record, nullptr, variables, stop);
  for (const dialogs::Shown& shown : answers.Log()) {
    std::cout << "asked: " << shown.text.toStdString() << (shown.answered ? "" : " (refused)") << "\n";
  }
  std::cout << "result: " << result << "\n";
  PrintStore("variable: ", variables);
  PrintStore("global: ", qen::GlobalVarStore());
  return true;
}
