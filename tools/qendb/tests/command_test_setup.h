// What the tests of the tool's commands need before the first: an application object (the
// engine's settings use its name), the source tree as the program folder and its texts.
#pragma once

#include <QCoreApplication>
#include <QDir>

#include "app/core/language_texts.h"
#include "app/core/settings.h"

namespace qendb::testing {

inline void SetUpCommandTests() {
  if (QCoreApplication::instance() == nullptr) {
    static int argc = 1;
    static char name[] = "qendb_tests";
    static char* argv[] = {name, nullptr};
    new QCoreApplication(argc, argv);
  }
  qen::SetProgramFolder(QDir(QStringLiteral(QEN_SOURCE_DIR)).absolutePath() + "/");
  qen::txtLoadWhenUsed(qen::GetProgramFolder() + "Texts/main_eng.txt");
}

}  // namespace qendb::testing
