// The table-sheet tests run on a real database (a fresh store file with one form of every
// value kind, see the engine's query fixture) and drive real record grids offscreen.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "app/core/property_string.h"
#include "app/engine/tests/query_fixture.h"
#include "app/formula/compiler.h"
#include "app/formula/function_table.h"
#include "app/sheets/sheet_defaults.h"
#include "app/sheets/sheet_grid.h"
#include "app/sheets/sheet_groups.h"
#include "app/sheets/sheet_records.h"
#include "app/sheets/sheet_rows.h"
#include "platform/dialogs/dialogs.h"
#include "platform/ui/record_grid.h"
#include "platform/ui/tests/ui_test_support.h"

namespace qen::test {

class SheetTest : public QueryTest {
 protected:
  void SetUp() override {
    ui::test::app();
    QueryTest::SetUp();
    static bool functionsLoaded = false;
    if (!functionsLoaded) {
      ccLoadFunctionTableFrom(QString::fromStdString(SourceRoot()), QStringLiteral("eng"));
      functionsLoaded = true;
    }
    RegisterEngineFormulaHost();
    RegisterSheetsEngineHosts();
    SheetHostTable() = SheetHosts{};
    FillCounters() = SheetFillCounters{};
    tsResetSheetWarnings();
  }
  void TearDown() override {
    EXPECT_EQ(script_.Unanswered(), 0) << "a box came up that the test did not expect: "
                                       << (script_.Log().empty() ? std::string() : script_.Log().back().text.toStdString());
    SheetHostTable() = SheetHosts{};
    QueryTest::TearDown();
  }

  // The message boxes shown so far (texts).
  std::vector<QString> Boxes() const {
    std::vector<QString> texts;
    for (const auto& shown : script_.Log())
      if (shown.kind == platform::dialogs::Kind::MessageBox) texts.push_back(shown.text);
    return texts;
  }
  void ExpectBoxes(int n) {
    for (int i = 0; i < n; ++i) script_.Add(platform::dialogs::Answer::Press(platform::dialogs::kOk));
  }

  platform::dialogs::ScriptedAnswers script_;

  static std::string Formula(const std::string& source) {
    CompiledFormula compiled;
    EXPECT_EQ(ccCompile(source, compiled).code, kCompileGood) << source;
    return neMakeFormulaValue(source, compiled);
  }

  // A sheet of the test form with the given columns.
  static std::string SheetWith(const std::vector<int32_t>& columns) {
    std::string sheet;
    std::string name = "Test";
    tsSetDefaults(sheet, kTestForm, 0, 1, name);
    for (size_t i = 0; i < columns.size(); ++i) {
      ParSet(sheet, "ts_col_id" + std::to_string(i), std::to_string(columns[i]));
      tsSetColumnDefaults(sheet, columns[i]);
    }
    ParSet(sheet, "ts_col_n", std::to_string(columns.size()));
    return sheet;
  }

  // n records of the test form listed in the top folder, values from the index.
  std::vector<DbRecord> Records(int n, const std::function<std::vector<std::pair<int32_t, std::string>>(int)>& values) {
    std::vector<DbRecord> records;
    std::vector<int32_t> ids;
    for (int i = 0; i < n; ++i) {
      records.push_back(MakeRecord(values(i)));
      ids.push_back(records.back().id);
    }
    List(kTopFolderId, ids);
    return records;
  }

  static std::vector<int32_t> Ids(const std::vector<DbRecord>& records) {
    std::vector<int32_t> ids;
    for (const DbRecord& r : records) ids.push_back(r.id);
    return ids;
  }

  // A grid sized to show `rows` rows.
  static void Size(ui::RecordGrid& grid, int rows = 12) {
    grid.resize(600, 24 + rows * 20);
    grid.show();
  }

  static int Column(const ui::RecordGrid& grid, int32_t fieldId) {
    return grid.columnByKey(QString::number(fieldId));
  }
  static QString Cell(const ui::RecordGrid& grid, int position, int32_t fieldId) {
    return grid.cell(position, Column(grid, fieldId)).toString();
  }
};

}  // namespace qen::test
