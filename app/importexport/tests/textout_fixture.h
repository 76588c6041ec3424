// A database with one form of every value kind the text output cares about (text, number,
// date, picture file, check box) and records in the top folder, for the text-output, mail
// and external-table tests.
#pragma once

#include <QFile>

#include <sqlite3.h>

#include <string>
#include <utility>
#include <vector>

#include "app/core/property_string.h"
#include "app/engine/attachments.h"
#include "app/engine/queries.h"
#include "app/engine/tests/operations_fixture.h"
#include "app/importexport/mail_template.h"
#include "app/importexport/table_external.h"
#include "app/importexport/table_transfer.h"
#include "app/importexport/textout_run.h"
#include "app/importexport/textout_templates.h"
#include "app/scripts/text_formula.h"
#include "app/scripts/variables.h"
#include "platform/ui/tests/ui_test_support.h"

namespace qen::test {

enum TextOutField : int32_t { kFName = 10, kFAmount = 11, kFDay = 12, kFPicture = 13, kFDone = 14, kFNote = 15 };

class TextOutTest : public OperationsTest {
 protected:
  void SetUp() override {
    qen::ui::test::app();
    OperationsTest::SetUp();
    UserForm& f = Eng().FormTable[1];
    f.name = "Items";
    f.mainFieldId = kFName;
    f.elements.clear();
    Add(kFName, kElText, "Name", {{"ttype", "0"}});
    Add(kFAmount, kElText, "Amount", {{"ttype", "5"}});
    Add(kFDay, kElText, "Day", {{"ttype", "3"}});
    Add(kFPicture, kElPicture, "Picture", {});
    Add(kFDone, kElCheck, "Done", {});
    Add(kFNote, kElText, "Note", {{"ttype", "0"}});
    TOHosts() = TextOutHosts{};
    TOHosts().openDocument = [this](const std::string& p) {
      opened_.push_back(p);
      return true;
    };
    TOHosts().setClipboard = [this](const std::string& t) { clipboard_ = t; };
    TOHosts().beep = [] {};
    MailHosts() = TextOutMailHosts{};
    out_ = Path("out") + "/";
    QDir().mkpath(QString::fromStdString(out_));
  }
  void TearDown() override {
    TOHosts() = TextOutHosts{};
    MailHosts() = TextOutMailHosts{};
    OperationsTest::TearDown();
  }

  static void Add(int32_t id, int16_t kind, const std::string& name,
                  const std::vector<std::pair<std::string, std::string>>& props) {
    AddFormElement(id, kind, name, props);
  }

  static DbRecord Rec(const std::vector<std::pair<int32_t, std::string>>& values) {
    return Record(MakeRecord(kTopFolderId, values));
  }

  // One user (id 1) logged in, of group 4, whose own level is `level` (0: no rights of its own).
  static void LogInOneUserOfGroup4(int16_t level) {
    Engine& e = Eng();
    e.userCount = 1;
    e.Users.assign(1, DbUser{});
    e.Users[0].id = 1;
    e.Users[0].groupId = 4;
    e.groupCount = 4;
    e.Groups.assign(4, DbGroup{});
    e.Groups[3].id = 4;
    e.Groups[3].accessLevel = level;
    e.CurrentUserIndex = 0;
  }

  // A picture field value naming a stored file added from the path.
  std::string StoredPicture(const std::string& bytes, const std::string& addedFrom, int32_t* idOut = nullptr) {
    const int32_t id = MakeStoredFile(bytes);
    if (idOut) *idOut = id;
    std::string v;
    ParSet(v, "file_id", std::to_string(id));
    ParSet(v, "file_addedfrom", addedFrom);
    return v;
  }

  static FormTextTemplate Template(int16_t kind, std::vector<std::string> areas) {
    AddFormTextTemplate(0, kind);
    UserForm& f = Eng().FormTable[1];
    FormTextTemplate t = f.textTemplates[static_cast<size_t>(f.textTemplateCount - 1)];
    for (size_t i = 0; i < areas.size(); ++i) t.areas[i] = areas[i];
    return t;
  }

  // A new SQLite file made by the statements.
  static void MakeSqlite(const std::string& file, const char* statements) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, statements, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    sqlite3_close(db);
  }

  // The folder's records written through the map as new rows of the table.
  static TransferReport ExportTo(ExternalDatabase* db, const std::string& table, std::vector<int32_t> map, int32_t folder) {
    TableTransfer t;
    t.db = db;
    t.table = table;
    t.fieldMap = std::move(map);
    t.where = std::to_string(folder);
    TransferReport r;
    RunExternalTableExport(t, r);
    return r;
  }

  static std::string ReadFile(const std::string& path) {
    QFile f(QString::fromStdString(path));
    if (!f.open(QIODevice::ReadOnly)) return "<missing " + path + ">";
    return f.readAll().toStdString();
  }

  std::string out_;
  std::vector<std::string> opened_;
  std::string clipboard_;
};

}  // namespace qen::test
