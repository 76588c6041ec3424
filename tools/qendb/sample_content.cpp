// The content of the sample database the program copies on its first start: two forms
// (guests and rooms) with fields of several kinds, a few folders and a few hundred
// records and a print template that lists the guests grouped by room type, made through
// the engine's own operations so that the file is what the program itself would write.
#include "tools/qendb/sample_content.h"

#include <QDir>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "app/core/property_string.h"
#include "app/engine/field_changes.h"
#include "app/engine/object_lists.h"
#include "app/engine/engine.h"
#include "app/engine/engine_hosts.h"
#include "app/engine/picture_library.h"
#include "app/engine/queries.h"
#include "app/engine/record_operations.h"
#include "app/formula/function_table.h"
#include "app/layout/layout_tables.h"
#include "app/layout/sample_template.h"
#include "app/scripts/action_text.h"
#include "app/scripts/script_text.h"
#include "app/scripts/variables.h"

namespace qendb_sample {

namespace {

struct Field {
  const char* name;
  int16_t kind;
  int32_t part = 0;  // the form part that shows it (its position from 1); 0 on every part
  const char* textType = nullptr;  // "ttype" of a text field: "5" holds numbers
  const char* list = nullptr;      // the entries of a combo box, one a line
};

// Adds a form with the fields (the first is its main field), each with a caption at its
// left, on the named parts; its index in the table.
int AddForm(const std::string& name, const std::string& icon, const std::vector<Field>& fields,
            const std::vector<std::string>& parts) {
  qen::Engine& e = qen::Eng();
  const int index = e.HeadData.formCount;
  if (index > 0) e.neInitForm(index);
  qen::UserForm& form = e.FormTable[static_cast<size_t>(index + 1)];
  form.name = name;
  form.icon = icon;
  form.props.clear();  // no longer the untouched form of a new database
  form.elements.clear();
  form.elementCount = 0;
  form.nextElementId = 1;
  form.sheets.clear();
  for (size_t i = 0; i < parts.size(); ++i) {
    form.sheets.push_back(qen::FormSheet{static_cast<int32_t>(i + 1), parts[i], std::string()});
  }
  form.sheetCount = static_cast<int16_t>(parts.size());
  form.nextSheetId = static_cast<int32_t>(parts.size() + 1);
  // Fields first, so that their ids and positions follow the list; a part's fields start
  // under the fields shown on every part.
  std::vector<int32_t> tops(parts.size() + 1, 300);
  int32_t bottom = 300;
  // The captions' column is as wide as the longest caption needs (about 105 twips a
  // letter), so that none is cut; the fields start beside it.
  int32_t labelWidth = 1400;
  for (const Field& f : fields) labelWidth = std::max<int32_t>(labelWidth, static_cast<int32_t>(std::strlen(f.name)) * 105 + 120);
  const int32_t fieldLeft = std::max<int32_t>(1800, 300 + labelWidth + 100);
  int32_t right = 0;
  for (const Field& f : fields) {
    const int el = form.elementCount;
    e.neInitFormElement(index, el, f.kind);
    qen::FormElement& element = form.elements[static_cast<size_t>(el)];
    element.name = f.name;
    if (f.textType) qen::ParSet(element.props, "ttype", f.textType);
    if (f.list) qen::ParSet(element.props, "liststr", f.list);
    element.sheetId = f.part;
    element.left = fieldLeft;
    element.width = f.kind == qen::kElMultiLine ? 4200 : 2800;
    right = std::max(right, element.left + element.width);
    element.height = f.kind == qen::kElMultiLine ? 900 : 315;
    int32_t& top = tops[static_cast<size_t>(f.part)];
    if (f.part == 0) {
      for (int32_t& t : tops) t = std::max(t, top);
    }
    element.top = top;
    element.tableColumn = true;
    top += element.height + 120;
    if (f.part == 0) {
      for (int32_t& t : tops) t = std::max(t, top);
    }
    bottom = std::max(bottom, top);
    ++form.elementCount;
  }
  const size_t fieldCount = form.elements.size();
  for (size_t i = 0; i < fieldCount; ++i) {
    const qen::FormElement field = form.elements[i];
    if (field.kind == qen::kElCheck) continue;  // a check box carries its own caption
    const int el = form.elementCount;
    e.neInitFormElement(index, el, qen::kElLabel);
    qen::FormElement& label = form.elements[static_cast<size_t>(el)];
    label.name = field.name;
    label.sheetId = field.sheetId;
    label.left = 300;
    label.top = field.top + 30;
    label.width = labelWidth;
    label.height = 255;
    label.tableColumn = false;
    ++form.elementCount;
  }
  form.mainFieldId = form.elements.empty() ? 0 : form.elements[0].id;
  form.height = bottom + 300;
  form.width = std::max<int32_t>(6300, right + 300);
  e.HeadData.formCount = index + 1;
  // Its table sheet: the icon column, then every field.
  std::string& sheet = e.HeadData.sheets[static_cast<size_t>(e.HeadData.sheetCount)];
  sheet.clear();
  qen::Hosts().tsSetDefaults(sheet, form.id, e.HeadData.nextSheetId++, 1, name);
  qen::ParSet(sheet, "ts_col_n", std::to_string(fieldCount + 1));
  qen::ParSet(sheet, "ts_col_id0", "-3");
  for (size_t i = 0; i < fieldCount; ++i) {
    const int32_t id = form.elements[i].id;
    qen::ParSet(sheet, "ts_col_id" + std::to_string(i + 1), std::to_string(id));
    if (qen::Hosts().tsSetColumnDefaults) qen::Hosts().tsSetColumnDefaults(sheet, id);
    // A column is as wide as its heading needs (the captions' estimate of a letter's
    // width, with the heading's margins), so that no field name is cut.
    const int32_t heading = static_cast<int32_t>(form.elements[i].name.size()) * 105 + 240;
    qen::ParSet(sheet, "ts_col_width" + std::to_string(id), std::to_string(std::max(i == 0 ? 2200 : 1500, heading)));
  }
  ++e.HeadData.sheetCount;
  return index;
}

int32_t AddFolder(int32_t parent, const std::string& name, int32_t formId, const std::string& info) {
  std::string n = name;
  const int32_t id = qen::CreateFolder(parent, -1, 0, n);
  if (id <= 0) return id;
  qen::RootRecord folder;
  qen::Engine& e = qen::Eng();
  e.neLoadRoot(id, folder, false, true);
  if (formId > 0) folder.sheetId = formId;
  if (!info.empty()) qen::ParSet(folder.props, "info", info);
  e.neSaveRoot(id, folder);
  return id;
}

// Puts the recycle bin after the other top folders: a database opens on its first folder,
// which should be one of its own, not the bin.
bool RecycleBinLast() {
  qen::Engine& e = qen::Eng();
  qen::RootRecord top;
  e.neLoadRoot(qen::kTopFolderId, top, false, true);
  auto& subs = top.subFolderIds;
  const int32_t bin = e.HeadData.recycleBinId;
  subs.erase(std::remove(subs.begin(), subs.end(), bin), subs.end());
  subs.push_back(bin);
  return e.neSaveRoot(qen::kTopFolderId, top);
}

bool AddRecord(int32_t folder, const qen::UserForm& form, const std::vector<std::string>& values) {
  qen::DbRecord record = qen::CreateRecord(folder, form.id, -1, true, false, std::string());
  if (record.id <= 0) return false;
  for (size_t i = 0; i < values.size() && i < form.elements.size(); ++i) {
    qen::StoreFieldValue(record, form.elements[i].id, values[i]);
  }
  return qen::Eng().neWriteRecord(record);
}

// The house's sign for the print template: a sun over the sea, drawn here so that the
// sample needs no file from elsewhere. Stored in the picture library under the key.
bool AddLogoPicture(const std::string& key) {
  QImage logo(180, 100, QImage::Format_RGB32);
  logo.fill(QColor(225, 240, 255));
  {
    QPainter p(&logo);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 190, 40));
    p.drawEllipse(QPointF(90, 58), 34, 34);
    p.setBrush(QColor(30, 110, 190));
    p.drawRect(0, 62, 180, 38);
    p.setBrush(QColor(120, 180, 230));
    for (int x = 0; x < 180; x += 30) p.drawEllipse(QRectF(x, 56, 30, 12));
  }
  const QTemporaryDir folder;
  const QString file = folder.path() + QStringLiteral("/logo.png");
  return folder.isValid() && logo.save(file, "PNG") && qen::AddLibraryPicture(file.toStdString(), key, "Sea view");
}

}  // namespace

bool FillSampleDatabase() {
  qen::Engine& e = qen::Eng();
  e.NoDatabaseOpen = false;
  e.CurrentUserIndex = -1;
  // A new database starts with one empty form; the guests' form takes its place rather
  // than leaving an unused "New Form" beside the sample's own.
  if (e.HeadData.formCount == 1) e.HeadData.formCount = 0;
  static const char kRoomKinds[] = "Single\r\nDouble\r\nSuite\r\nFamily";
  const int guests = AddForm("Guest", "<ico>record",
                             {{"Name", qen::kElText, 0},
                              {"City", qen::kElText, 1},
                              {"Phone", qen::kElText, 1},
                              {"Room type", qen::kElCombo, 2, nullptr, kRoomKinds},
                              {"Nights", qen::kElText, 2, "5"},
                              {"Regular guest", qen::kElCheck, 1},
                              {"Notes", qen::kElMultiLine, 2}},
                             {"Guest", "Stay"});
  const int rooms = AddForm("Room", "<ico>record",
                            {{"Number", qen::kElText},
                             {"Floor", qen::kElText},
                             {"Kind", qen::kElCombo, 0, nullptr, kRoomKinds},
                             {"Price", qen::kElText, 0, "5"},
                             {"Sea view", qen::kElCheck}},
                            {"Room"});
  if (!e.neSaveAllFR() || !e.neSaveHead()) return false;
  const qen::UserForm guestForm = e.FormTable[static_cast<size_t>(guests + 1)];
  const qen::UserForm roomForm = e.FormTable[static_cast<size_t>(rooms + 1)];

  const int32_t guestFolder = AddFolder(qen::kTopFolderId, "Guests", guestForm.id, "Everyone who stayed with us");
  const int32_t regulars = AddFolder(guestFolder, "Regulars", guestForm.id, "Guests who come back every year");
  const int32_t archive = AddFolder(guestFolder, "Archive 2024", guestForm.id, std::string());
  const int32_t roomFolder = AddFolder(qen::kTopFolderId, "Rooms", roomForm.id, "The rooms of the house");
  AddFolder(qen::kTopFolderId, "Notes", 0, "Nothing here yet");
  // The recycle bin goes to the end of the list, so that the sample opens on its guests.
  if (!RecycleBinLast()) return false;
  if (guestFolder <= 0 || regulars <= 0 || archive <= 0 || roomFolder <= 0) return false;

  static const char* const kFirst[] = {"Anna", "Ben", "Clara", "David", "Elena", "Felix", "Greta", "Hugo",
                                       "Ines", "Jonas", "Karin", "Luis", "Mara", "Nils", "Olga", "Paul"};
  static const char* const kLast[] = {"Berg", "Costa", "Dahl", "Engel", "Fischer", "Garcia", "Holm",
                                      "Iversen", "Jansen", "Keller", "Lund", "Moreau", "Novak"};
  static const char* const kCities[] = {"Lisbon", "Oslo", "Vienna", "Porto", "Bergen", "Graz", "Lyon", "Turin"};
  static const char* const kKinds[] = {"Single", "Double", "Suite", "Family"};
  for (int i = 0; i < 320; ++i) {
    const std::string name = std::string(kFirst[i % 16]) + " " + kLast[(i * 7) % 13];
    const std::string city = kCities[(i * 5) % 8];
    char phone[32];
    std::snprintf(phone, sizeof phone, "+351 21 %03d %04d", (i * 37) % 1000, (i * 7919) % 10000);
    const std::string nights = std::to_string(1 + (i * 3) % 14);
    const int32_t folder = i % 10 == 0 ? regulars : (i % 7 == 0 ? archive : guestFolder);
    if (!AddRecord(folder, guestForm,
                   {name, city, phone, kKinds[i % 4], nights, i % 10 == 0 ? "1" : "0",
                    i % 9 == 0 ? "Asks for a quiet room." : ""})) {
      return false;
    }
  }
  for (int floor = 1; floor <= 4; ++floor) {
    for (int n = 1; n <= 10; ++n) {
      const int k = (floor * 10 + n) % 4;
      if (!AddRecord(roomFolder, roomForm,
                     {std::to_string(floor * 100 + n), std::to_string(floor), kKinds[k],
                      std::to_string(60 + 25 * k + 5 * floor), n % 3 == 0 ? "1" : "0"})) {
        return false;
      }
    }
  }
  // A print template listing the guests by room type, with the nights of each group and the
  // house's sign in its title. Its totals name their field as the formula editor shows it,
  // which needs the fields of the database through the engine's formula host.
  qen::ccLoadFunctionTable();
  qen::RegisterEngineFormulaHost();
  const std::string logo = "sample_logo";
  if (!AddLogoPicture(logo)) return false;
  const auto fieldId = [&guestForm](const char* name) {
    for (const qen::FormElement& el : guestForm.elements)
      if (el.name == name && el.kind != qen::kElLabel) return el.id;
    return 0;
  };
  if (qen::CreateListTemplate(guestForm.id, "Guests by room type", fieldId("Room type"), fieldId("Nights"), logo) < 0)
    return false;
  return e.neSaveAll();
}

namespace {

// The variables the new-database wizard hands to "newdb", in its order, with the field of
// the house record that keeps each one.
struct WizardAnswer {
  const char* variable;
  const char* field;
  int16_t kind;
  const char* textType;
};
const WizardAnswer kAnswers[] = {
    {"qen_name", "Name", qen::kElText, nullptr},
    {"qen_address", "Address", qen::kElMultiLine, nullptr},
    {"qen_phone", "Phone", qen::kElText, nullptr},
    {"qen_price", "Price person/night", qen::kElText, nullptr},
    {"qen_pic", "Logo file", qen::kElText, nullptr},
    {"qen_currency", "Currency format", qen::kElText, nullptr},
    {"qen_tax", "Tax rate", qen::kElText, nullptr},
    {"qen_room2", "Single rooms", qen::kElText, "5"},
    {"qen_room3", "Double rooms", qen::kElText, "5"},
    {"qen_room4", "Twin (2S) rooms", qen::kElText, "5"},
    {"qen_room5", "Triple (3S) rooms", qen::kElText, "5"},
    {"qen_room6", "Twin (2D) rooms", qen::kElText, "5"},
    {"qen_room7", "Triple (1D+1S) rooms", qen::kElText, "5"},
    {"qen_room8", "Family (2D) rooms", qen::kElText, "5"},
    {"qen_room9", "Family (1D+2S) rooms", qen::kElText, "5"},
};

}  // namespace

bool FillLodgingTemplate() {
  qen::Engine& e = qen::Eng();
  e.NoDatabaseOpen = false;
  e.CurrentUserIndex = -1;
  // The hotel's form takes the place of the empty form a new database starts with: every
  // lodging database would otherwise carry an unused "New Form".
  if (e.HeadData.formCount == 1) e.HeadData.formCount = 0;
  std::vector<Field> houseFields;
  for (const WizardAnswer& a : kAnswers) houseFields.push_back(Field{a.field, a.kind, 0, a.textType});
  const int house = AddForm("Hotel", "<ico>record", houseFields, {"Hotel"});
  const int rooms = AddForm("Room", "<ico>record",
                            {{"Number", qen::kElText}, {"Room type", qen::kElText}, {"Beds", qen::kElText, 0, "5"},
                             {"Price", qen::kElText, 0, "5"}, {"Notes", qen::kElMultiLine}},
                            {"Room"});
  const int guests = AddForm("Guest", "<ico>record",
                             {{"Name", qen::kElText}, {"City", qen::kElText}, {"Phone", qen::kElText},
                              {"E-mail", qen::kElText}, {"Notes", qen::kElMultiLine}},
                             {"Guest"});
  const int bookings = AddForm("Booking", "<ico>record",
                               {{"Guest", qen::kElText}, {"Room", qen::kElText}, {"Arrival", qen::kElText},
                                {"Nights", qen::kElText, 0, "5"}, {"Persons", qen::kElText, 0, "5"},
                                {"Paid", qen::kElCheck}},
                               {"Booking"});
  // The answers also live as global variables while the database is open, so that formulas
  // and scripts of the house can read them at once.
  std::string names;
  for (const WizardAnswer& a : kAnswers) names += (names.empty() ? "" : "\r\n") + std::string(a.variable);
  e.HeadData.variables = names;
  if (!e.neSaveAllFR() || !e.neSaveHead()) return false;
  const qen::UserForm houseForm = e.FormTable[static_cast<size_t>(house + 1)];
  const int32_t houseFolder = AddFolder(qen::kTopFolderId, "Hotel", houseForm.id, "The house and its settings");
  const int32_t roomFolder =
      AddFolder(qen::kTopFolderId, "Rooms", e.FormTable[static_cast<size_t>(rooms + 1)].id, "The rooms of the house");
  AddFolder(qen::kTopFolderId, "Guests", e.FormTable[static_cast<size_t>(guests + 1)].id, "Everyone who stays");
  AddFolder(qen::kTopFolderId, "Bookings", e.FormTable[static_cast<size_t>(bookings + 1)].id, "Stays booked");
  if (houseFolder <= 0 || roomFolder <= 0) return false;
  // A new lodging database opens on its house.
  if (!RecycleBinLast()) return false;
  qen::DbRecord record = qen::CreateRecord(houseFolder, houseForm.id, -1, true, false, std::string());
  if (record.id <= 0 || !e.neWriteRecord(record)) return false;

  // "hotel_setup" runs on the house record: one line per answer, each storing the variable's
  // text in its field. "newdb" names that record and runs the set-up on it.
  std::vector<qen::ScriptLine> lines;
  for (size_t i = 0; i < std::size(kAnswers); ++i) {
    const std::string target = std::to_string(houseForm.elements[i].id) + " " + std::to_string(houseForm.id);
    lines.push_back(qen::ScriptLine{qen::kLineAction,
                                    qen::BuildActionString("textformula", {target, qen::MakeVarReference(kAnswers[i].variable)}),
                                    std::string()});
  }
  qen::AddUserFunction();
  qen::UserFunctionEntry& setup = e.UserFunctionTable[static_cast<size_t>(e.userFunctionCount - 1)];
  setup.name = "hotel_setup";
  setup.body = qen::BuildActionString("script", {qen::BuildScriptText(static_cast<int32_t>(lines.size()), lines)});
  const int32_t setupId = setup.id;
  // "room_setup" names and types a new room: its two arguments go into the room's fields.
  const qen::UserForm roomForm = e.FormTable[static_cast<size_t>(rooms + 1)];
  const auto roomField = [&roomForm](const char* name) {
    for (const qen::FormElement& el : roomForm.elements)
      if (el.name == name && el.kind != qen::kElLabel) return el.id;
    return 0;
  };
  const std::string onRoom = " " + std::to_string(roomForm.id);
  const std::vector<qen::ScriptLine> roomLines = {
      {qen::kLineAction,
       qen::BuildActionString("textformula", {std::to_string(roomField("Number")) + onRoom, qen::MakeVarReference("room_number")}),
       std::string()},
      {qen::kLineAction,
       qen::BuildActionString("textformula", {std::to_string(roomField("Room type")) + onRoom, qen::MakeVarReference("room_type")}),
       std::string()}};
  qen::AddUserFunction();
  qen::UserFunctionEntry& roomSetup = e.UserFunctionTable[static_cast<size_t>(e.userFunctionCount - 1)];
  roomSetup.name = "room_setup";
  qen::ParSet(roomSetup.props, "parn", "2");
  qen::ParSet(roomSetup.props, "parname0", "room_type");
  qen::ParSet(roomSetup.props, "parname1", "room_number");
  roomSetup.body = qen::BuildActionString("script", {qen::BuildScriptText(static_cast<int32_t>(roomLines.size()), roomLines)});
  const int32_t roomSetupId = roomSetup.id;

  std::vector<qen::ScriptLine> newdb = {
      {qen::kLineAction, qen::BuildActionString("var_strn", {"hotel_record", std::to_string(record.id)}), std::string()},
      {qen::kLineAction, qen::BuildActionString("op_on_recs", {"hotel_record", std::to_string(setupId)}), std::string()}};
  // As many rooms of each type as the wizard was told, in the Rooms folder, numbered by
  // type: 101, 102 ... for the first type, 201 ... for the second.
  std::string newRoom;
  qen::ParSet(newRoom, "varname", "new_room");
  for (int type = 0; type < 8; ++type) {
    const WizardAnswer& count = kAnswers[7 + type];
    std::string typeName = count.field;
    typeName.erase(typeName.size() - std::string(" rooms").size());
    newdb.push_back({qen::kLineLoop,
                     qen::BuildActionString("for_int", {"room_k", "1", qen::MakeVarReference(count.variable), "1"}),
                     std::string()});
    newdb.push_back({qen::kLineAction,
                     qen::BuildActionString("addrec", {std::to_string(roomForm.id), std::to_string(roomFolder), "non", "nop"}),
                     newRoom});
    newdb.push_back({qen::kLineAction,
                     qen::BuildActionString("op_on_recs", {"new_room", std::to_string(roomSetupId), typeName,
                                                           std::to_string(type + 1) + "[$room_k^main 00]"}),
                     std::string()});
    newdb.push_back({qen::kLineLoopEnd, std::string(), std::string()});
  }
  qen::AddUserFunction();
  qen::UserFunctionEntry& starter = e.UserFunctionTable[static_cast<size_t>(e.userFunctionCount - 1)];
  starter.name = "newdb";
  starter.body = qen::BuildActionString("script", {qen::BuildScriptText(static_cast<int32_t>(newdb.size()), newdb)});
  return e.neSaveAll();
}

namespace {

using ElementKeys = std::vector<std::pair<std::string, std::string>>;

void AddElement(qen::LayoutArea& area, int16_t kind, int32_t x, int32_t y, int32_t w, int32_t h, const ElementKeys& keys) {
  const int index = qen::ElementsInUse(area);
  qen::AddAreaElement(area, index);
  area.elementCount = static_cast<int16_t>(index + 1);
  qen::LayoutElement& el = area.elements[static_cast<size_t>(index)];
  el.kind = kind;
  el.x = x;
  el.y = y;
  el.width = w;
  el.height = h;
  for (const auto& [k, v] : keys) qen::ParSet(el.props, k, v);
}

qen::LayoutArea& SlotArea(const qen::LayoutTemplate& t, int slot) {
  qen::Engine& e = qen::Eng();
  return e.LayoutAreas[static_cast<size_t>(*qen::FindAreaIndex(t.areaIds[static_cast<size_t>(slot)]))];
}

// A report style: a title, the column samples of the records header ("column_title") and of
// the records ("column_data"), and a footer line with the page number. The report-style
// wizard copies the style and lays out one column per chosen field after the samples.
struct StyleLook {
  const char* name;
  const char* titleFont;
  const char* headerFont;
  const char* headerBack;  // the header's fill colour, as stored ("-2147483633": none)
  const char* rowBorder;   // "1" draws a box round each value
  int32_t rowHeight;
};

bool AddReportStyle(int32_t formId, const StyleLook& look) {
  const int index = qen::CreateTemplateForForm(formId, look.name);
  if (index < 0) return false;
  const qen::LayoutTemplate t = qen::Eng().LayoutTemplates[static_cast<size_t>(index)];
  qen::LayoutArea& title = SlotArea(t, qen::kSlotTitle);
  title.height = 900;
  AddElement(title, qen::kLayoutText, 0, 0, 9000, 600, {{"text", look.name}, {"font", look.titleFont}});
  qen::LayoutArea& header = SlotArea(t, qen::kSlotRecordsHeader);
  header.height = 400;
  AddElement(header, qen::kLayoutText, 0, 0, 2000, 330,
             {{"specname", "column_title"}, {"text", "Title"}, {"font", look.headerFont}, {"bkcol", look.headerBack},
              {"linew", look.rowBorder}});
  qen::LayoutArea& records = SlotArea(t, qen::kSlotRecords);
  records.height = look.rowHeight + 60;
  AddElement(records, qen::kLayoutData, 0, 30, 2000, look.rowHeight,
             {{"specname", "column_data"}, {"font", "False\rFalse\rDejaVu Sans\r9"}, {"linew", look.rowBorder}});
  qen::LayoutArea& footer = SlotArea(t, qen::kSlotPageFooter);
  footer.height = 450;
  AddElement(footer, qen::kLayoutFigure, 0, 0, 9000, 30, {{"fig_i", "2"}, {"fig_line_pos", "2"}, {"linew", "1"}});
  AddElement(footer, qen::kLayoutSpecial, 0, 100, 4000, 300, {{qen::kSpecialKindKey, "5"}});
  return true;
}

}  // namespace

bool FillTemplatesDatabase() {
  qen::Engine& e = qen::Eng();
  e.NoDatabaseOpen = false;
  e.CurrentUserIndex = -1;
  if (e.HeadData.formCount == 1) e.HeadData.formCount = 0;
  // Template forms for the new-form wizard.
  const int contact = AddForm("Contact", "<ico>record",
                              {{"Name", qen::kElText}, {"Company", qen::kElText}, {"Phone", qen::kElText},
                               {"E-mail", qen::kElText}, {"Address", qen::kElMultiLine}, {"Notes", qen::kElMultiLine}},
                              {"Contact"});
  AddForm("Product", "<ico>record",
          {{"Name", qen::kElText}, {"Code", qen::kElText}, {"Price", qen::kElText, 0, "5"},
           {"In stock", qen::kElText, 0, "5"}, {"Description", qen::kElMultiLine}},
          {"Product"});
  AddForm("Task", "<ico>record",
          {{"Task", qen::kElText}, {"Due", qen::kElText}, {"Done", qen::kElCheck}, {"Notes", qen::kElMultiLine}},
          {"Task"});
  if (!e.neSaveAllFR() || !e.neSaveHead()) return false;
  const int32_t formId = e.FormTable[static_cast<size_t>(contact + 1)].id;
  // Report styles for the report-style wizard.
  static const StyleLook kLooks[] = {
      {"Plain list", "True\rFalse\rDejaVu Sans\r16", "True\rFalse\rDejaVu Sans\r9", "-2147483633", "0", 300},
      {"Boxed table", "True\rFalse\rDejaVu Sans\r14", "True\rFalse\rDejaVu Sans\r9", "14737632", "1", 330},
  };
  for (const StyleLook& look : kLooks)
    if (!AddReportStyle(formId, look)) return false;
  return e.neSaveAll();
}

}  // namespace qendb_sample
