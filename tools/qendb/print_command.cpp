#include "tools/qendb/print_command.h"

#include <QGuiApplication>
#include <QDir>

#include <cstdlib>
#include <iostream>

#include "app/engine/engine.h"
#include "app/engine/queries.h"
#include "app/formula/function_table.h"
#include "app/layout/print_document.h"
#include "app/layout/print_job.h"
#include "platform/dialogs/dialogs.h"

namespace qendb {

namespace print_command_detail {

int Bad(const std::string& problem) {
  std::cerr << "qendb: " << problem << "\n"
            << "usage: qendb [OPTIONS] print FILE --template NAME [--folder ID] --pdf OUT\n";
  return 2;
}

// Every message box of a print run is answered at once (a window would wait for a click
// that never comes when there is no display); the run reports them on the error stream.
platform::dialogs::ScriptedAnswers& Quiet() {
  static platform::dialogs::ScriptedAnswers quiet;
  return quiet;
}

}  // namespace print_command_detail

std::unique_ptr<QCoreApplication> MakeApplication(int& argc, char** argv) {
  int i = 1;
  while (i < argc && std::string(argv[i]).rfind("--", 0) == 0) i += std::string(argv[i]) == "--program-folder" ? 2 : 1;
  // Printing draws text, pictures and charts, and so does the sample's template: that needs
  // the fonts of an application with a display, off screen when there is none.
  if (i < argc && (std::string(argv[i]) == "print" || std::string(argv[i]) == "create-sample")) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY") &&
        qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
      qputenv("QT_QPA_PLATFORM", "offscreen");
    auto app = std::make_unique<QGuiApplication>(argc, argv);
    print_command_detail::Quiet();
    return app;
  }
  return std::make_unique<QCoreApplication>(argc, argv);
}

int RunPrintCommand(const std::vector<std::string>& args) {
  using print_command_detail::Bad;
  const platform::dialogs::ScriptedAnswers& quiet = print_command_detail::Quiet();
  size_t reported = 0;
  const auto report = [&quiet, &reported] {
    for (; reported < quiet.Log().size(); ++reported) std::cerr << "qendb: " << quiet.Log()[reported].text.toStdString() << "\n";
  };
  report();
  if (args.size() < 2) return Bad("print takes a file");
  std::string templateName, pdf;
  int32_t folder = qen::kTopFolderId;
  for (size_t i = 2; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (i + 1 >= args.size()) return Bad("missing value after " + a);
    if (a == "--template") {
      templateName = args[++i];
    } else if (a == "--pdf") {
      pdf = args[++i];
    } else if (a == "--folder") {
      const std::string& v = args[++i];
      char* end = nullptr;
      const long n = std::strtol(v.c_str(), &end, 10);
      if (v.empty() || *end != '\0' || n < 1 || n > 2147483647L) return Bad("bad folder id " + v);
      folder = static_cast<int32_t>(n);
    } else {
      return Bad("unknown argument " + a);
    }
  }
  if (templateName.empty() || pdf.empty()) return Bad("print needs --template and --pdf");
  qen::ccLoadFunctionTable();
  qen::RegisterEngineFormulaHost();
  qen::Engine& e = qen::Eng();
  e.neLoadDB(args[1], true);
  if (e.NoDatabaseOpen) {
    std::cerr << "qendb: cannot open " << args[1] << "\n";
    return 1;
  }
  std::string error;
  const bool ok = qen::PrintTemplateToPdf(templateName, folder, QDir::current().absoluteFilePath(QString::fromStdString(pdf)), error);
  e.neCloseDB();
  report();
  if (!ok) {
    std::cerr << "qendb: " << error << "\n";
    return 1;
  }
  std::cout << qen::Pj().PrintRecordTotal << " records printed\n";
  return 0;
}

}  // namespace qendb
