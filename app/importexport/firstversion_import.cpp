/*
 * Imports a database file of the first version into the open database: its forms, then its folders
 * with their records. The stream has no field marks, so every value is read in strict order and
 * the forms must come first, because their elements tell how many values each record holds. Forms
 * are saved as soon as they are read; records and folders are gathered in memory and created only
 * once the file is closed. Indexes in the file are mapped to the ids the engine hands out. Icon
 * names and left-over folders are kept in static lists that each import starts afresh.
 */
#include "app/importexport/firstversion_import.h"

#include <QDir>
#include <QFileInfo>
#include <QImageReader>

#include <array>
#include <map>

#include "app/commands/commands_hosts.h"
#include "app/commands/progress.h"
#include "app/core/language_texts.h"
#include "app/core/messages.h"
#include "app/core/paths.h"
#include "app/core/property_string.h"
#include "app/core/settings.h"
#include "app/core/text_helpers.h"
#include "app/engine/attachments.h"
#include "app/engine/engine.h"
#include "app/engine/engine_hosts.h"
#include "app/engine/field_changes.h"
#include "app/engine/record_operations.h"
#include "app/importexport/firstversion_stream.h"
#include "app/engine/form_lookups.h"
#include "platform/codepage/codepage.h"

namespace qen {

namespace firstversion_import_detail {

// The order here is the order in which a record's values lie in the file, so it must not be
// rearranged.
constexpr int kValueKinds[] = {0, 2, 3, 4, 5, 6};  // labels carry no value
constexpr int kMaxKindValues = 33;
constexpr int kMaxElementPosition = 300;
constexpr size_t kMaxIconNames = 257;

// One record as read, before anything is created. form and folder are indexes into the file's own
// tables, not ids. values[kind][p] belongs to the p-th element of that kind in the form, which is
// how PositionInKind finds it again; the list for labels stays empty.
struct DataRecord {
  int16_t form = 0;
  int16_t folder = 0;
  std::array<std::vector<std::string>, 7> values;  // by element kind
};

// One folder as read. parent is the index of another folder in the file's table, with -1 for the
// top.
struct FolderRecord {
  std::string name;
  int16_t parent = -1;
  std::string icon;
};

// Old icon name in lower case to the icon name that replaced it. ReadForm and the folder loop
// share it through MapLegacyIcon, and it is emptied before the first form of each import.
std::map<std::string, std::string>& IconMap() {
  static std::map<std::string, std::string> map;
  return map;
}

std::vector<std::string>& LeftOvers() {
  static std::vector<std::string> list;
  return list;
}

void Fail(const char* why) { throw LegacyStreamError(why); }

int16_t I16(LegacyStreamReader& in) {
  int16_t v = 0;
  in.cppInput2(v);
  return v;
}
int32_t I32(LegacyStreamReader& in) {
  int32_t v = 0;
  in.cppInput4(v);
  return v;
}

// The font name goes through the current code page; the other texts of the file are kept as the
// bytes they are.
FontSpec ReadFont(LegacyStreamReader& in) {
  FontSpec f;
  f.name = platform::codepage::Current().ToQString(LegacyReadString(in));
  f.bold = LegacyReadBool(in);
  f.italic = LegacyReadBool(in);
  f.size = I16(in);
  return f;
}

// Gives the number of values of that kind a record of the form has in the file, so the read loop
// stays in step with the stream.
int CountOfKind(const UserForm& form, int kind) {
  int n = 0;
  for (int i = 0; i < form.elementCount && i < static_cast<int>(form.elements.size()); ++i) n += form.elements[static_cast<size_t>(i)].kind == kind;
  return n;
}

// Position of the element among the form's elements of its kind.
int PositionInKind(const UserForm& form, int index) {
  int p = 0;
  for (int i = 0; i < index; ++i) p += form.elements[static_cast<size_t>(i)].kind == form.elements[static_cast<size_t>(index)].kind;
  return p;
}

// Fills the form in slot formIndex + 1 of the form table, which neInitForm must have set up
// before. Reads whose result is dropped still have to be made, as they move the stream to the next
// value. extended says that the form and each element carry a few more values.
void ReadForm(Engine& e, LegacyStreamReader& in, int formIndex, bool extended) {
  UserForm& f = e.FormTable[static_cast<size_t>(formIndex) + 1];
  // The value that follows the shaded-edge setting in our form record.
  f.valueI = 0;
  I16(in);
  f.backColor = I32(in);
  f.layoutMode = I16(in);
  f.height = I16(in);
  f.icon = MapLegacyIcon(LegacyReadString(in), "<ico>record");
  f.name = LegacyReadString(in);
  f.width = I16(in);
  f.valueA = I32(in);
  f.valueB = I32(in);
  f.backgroundMode = I16(in);
  if (extended) I16(in);
  // The default element of a new form goes; the imported ones follow its id.
  f.elements.assign(kMaxElementPosition + 1, FormElement{});
  f.elementCount = 0;
  // Elements lie in seven groups by kind, each led by its highest index. With upper = 2 three
  // records are read and two kept; with 0 one is read and none kept; with -1 the group is empty.
  for (int16_t kind = 0; kind <= 6; ++kind) {
    const int16_t upper = I16(in);
    for (int j = 0; j <= upper; ++j) {
      // The dropped last record of a group needs a slot too, so with positions 0 to 300 a form can
      // keep 300 elements at most.
      if (f.elementCount > kMaxElementPosition) Fail("more elements than a form holds");
      const int position = f.elementCount;
      e.neInitFormElement(formIndex, position, kind);
      FormElement& el = f.elements[static_cast<size_t>(position)];
      el.height = I16(in);
      el.width = I16(in);
      el.left = I16(in);
      el.top = I16(in);
      el.name = LegacyReadString(in);
      el.borderStyle = I16(in);
      el.foreColor = I32(in);
      el.backColor = I32(in);
      el.transparent = LegacyReadBool(in);
      el.alignment = I16(in);
      if (extended) {
        I32(in);
        LegacyReadBool(in);
        I16(in);
      }
      el.font = ReadFont(in);
      // Buttons take a fixed look, whatever the file says: transparent, alignment 2 and blue text.
      if (kind == kElButton) {
        el.transparent = true;
        el.alignment = 2;
        el.foreColor = Rgb(0, 0, 255);
      }
      switch (kind) {
        case kElPicture:
          I16(in);
          I16(in);
          // Replaces the colour just read for the element, so a picture has the background of its
          // form.
          el.backColor = f.backColor;
          break;
        case kElLabel:
          ParSet(el.props, "tip", LegacyReadString(in));
          break;
        case kElText: {
          I16(in);
          ParSet(el.props, "ttype", I16(in) == 1 ? "1" : "0");
          break;
        }
        case kElButton: {
          const int16_t code = I16(in);
          // Every positive code becomes 1, while zero and negative codes are kept: 7 gives "1", -2
          // gives "-2".
          ParSet(el.props, "doing", std::to_string(code > 0 ? 1 : code));
          break;
        }
        case kElCombo:
          // The lines of this list are needed again later: records store a combo value as a line
          // number, which the import turns into the text found here.
          ParSet(el.props, "liststr", LegacyReadString(in));
          break;
        case kElCheck:
          I16(in);
          I16(in);
          break;
        default:
          I16(in);
          break;
      }
      // The last record of every group is read in full and dropped.
      if (j < upper) ++f.elementCount;
    }
  }
  // Cuts off the unused slots together with the last dropped record, which may still lie just past
  // the count.
  f.elements.resize(static_cast<size_t>(f.elementCount));
  // The main field is the first text element; a form without one takes its first element, and an
  // empty form takes 0.
  f.mainFieldId = f.elementCount > 0 ? f.elements[0].id : 0;
  for (int i = 0; i < f.elementCount; ++i)
    if (f.elements[static_cast<size_t>(i)].kind == kElText) {
      f.mainFieldId = f.elements[static_cast<size_t>(i)].id;
      break;
    }
}

void ShowFailure(bool passwordFile) {
  SetProgress("200", std::string(), false);
  std::string text = txtGetBytes(500, 0) + "\r" + txtGetBytes(500, 1);
  if (passwordFile) text += "\r" + txtGetBytes(500, 2);
  ShowMessageBox(text, kMbWarning);
}

}  // namespace firstversion_import_detail

// A text is a four-byte length followed by that many bytes. The length is checked before memory is
// taken for it: 100000 is accepted, while 100001 or a negative number ends the import by an
// exception.
std::string LegacyReadString(LegacyStreamReader& in) {
  int32_t n = 0;
  in.cppInput4(n);
  if (n == 0) return {};
  if (n < 0 || n > 100000) throw LegacyStreamError("a text longer than a file may hold");
  std::string text(static_cast<size_t>(n), '\0');
  in.xcppInputS(text.data(), n);
  return text;
}

// A truth value takes two bytes in the file, and any number but zero is true, -1 as well as 1.
bool LegacyReadBool(LegacyStreamReader& in) {
  int16_t v = 0;
  in.cppInput2(v);
  return v != 0;
}

// Gives the icon name to use for an old one: the answer found earlier, or the matching library
// icon, added to the database when it is not there yet, or defaultName. Throws when the map is
// full.
std::string MapLegacyIcon(const std::string& oldName, const std::string& defaultName) {
  using namespace firstversion_import_detail;
  const std::string key = LowerText(oldName);
  const auto hit = IconMap().find(key);
  if (hit != IconMap().end()) return hit->second;
  std::string result = defaultName;
  // "default" + one character + base name + "." + three letters: the library's GIF of
  // that base name. Shorter names have no base name.
  if (key.rfind("default", 0) == 0 && oldName.size() >= 12) {
    // "default1folder.bmp" has 18 characters: the 7 from position 8 are "folder.", which gives
    // "folder.gif" and the icon name "<ico>folder". The size test above keeps the length passed to
    // substr at 1 or more.
    const std::string candidate = oldName.substr(8, oldName.size() - 11) + "gif";
    const QString file = GetProgramFolder() + QStringLiteral("icons/lib/") + QString::fromStdString(candidate);
    if (candidate.find('/') == std::string::npos && candidate.find('\\') == std::string::npos && QFileInfo(file).isFile()) {
      // Checked before the icon is added, so a full map does not leave a new icon behind in the
      // database.
      if (IconMap().size() >= kMaxIconNames) throw LegacyStreamError("more icon names than the import keeps");
      Engine& e = Eng();
      const std::string name = "<ico>" + candidate.substr(0, candidate.size() - 4);
      if (!e.IconNameExists(name)) e.neAddIcon(file.toStdString(), name);
      result = e.IconNameExists(name) ? name : std::string();
    }
  }
  // A fallback to the default is not remembered, since forms and folders pass different defaults
  // and the same old name may be asked for by both.
  if (result != defaultName) {
    if (IconMap().size() >= kMaxIconNames) throw LegacyStreamError("more icon names than the import keeps");
    IconMap()[key] = result;
  }
  return result;
}

// Returns the full path of a readable picture, or an empty string when there is none. Beside
// "/data/old.9zk", "\pics\a.jpg" becomes "/data/pics/a.jpg" and "D:\x\a.jpg" becomes
// "/data/a.jpg".
std::string ResolveLegacyPath(const std::string& storedPath, const std::string& filePath) {
  // A stored path comes from the file: it may only name a picture inside the folder that
  // holds the file. A rooted path is taken below that folder; a path with a drive or an
  // absolute path of another machine is looked for by its base name there.
  if (storedPath.empty()) return {};
  std::string path = storedPath;
  for (char& ch : path)
    if (ch == '\\') ch = '/';
  const QDir folder = QFileInfo(QString::fromStdString(filePath)).absoluteDir();
  const QString base = folder.canonicalPath();
  if (base.isEmpty()) return {};
  QString candidate;
  if (path[0] == '/') candidate = folder.filePath(QString::fromStdString(path.substr(1)));
  else if (path.size() > 1 && path[1] == ':') candidate = folder.filePath(QFileInfo(QString::fromStdString(path)).fileName());
  else candidate = folder.filePath(QString::fromStdString(path));
  const QFileInfo info(candidate);
  const QString canonical = info.canonicalFilePath();
  // The canonical path has links and ".." resolved, so "../b.jpg" is refused here. The slash after
  // the folder keeps "/data2/a.jpg" from passing as a path below "/data".
  if (canonical.isEmpty() || !info.isFile() || !canonical.startsWith(base + QLatin1Char('/'))) return {};
  if (!QImageReader(canonical).canRead()) return {};
  return canonical.toStdString();
}

const std::vector<std::string>& LegacyLeftOvers() { return firstversion_import_detail::LeftOvers(); }

void ImportLegacyDatabase() {
  const QString path = ShowOpenFileDialog(QStringLiteral("Sarvik Database v1.0 - 1.18 files (*.9zk)|*.9zk"), QString(), false, QString());
  if (path == QLatin1String("cancel") || path.isEmpty()) return;
  ImportLegacyDatabaseFile(path.toStdString());
}

// Returns true once the folder loop has ended, even if some folders were left over, and false on a
// cancelled password or an exception. Folders and records made before a late exception stay in the
// database.
bool ImportLegacyDatabaseFile(const std::string& path) {
  using namespace firstversion_import_detail;
  Engine& e = Eng();
  DatabaseHead& h = e.HeadData;
  LegacyStreamReader in;
  bool passwordFile = false;
  // Kept for the way back on failure; oldCount is also the offset that turns a form index of the
  // file into one of this database.
  const int32_t oldCount = h.formCount;
  const int32_t oldNextId = h.nextFormId;
  bool formsStored = false;
  LeftOvers().clear();
  try {
    in.cppOpenInput(path);
    int32_t code = 0;
    in.cppInputH4(code);
    if (code != 11 && code != 12 && code != 21 && code != 22) throw LegacyStreamError("no file of the first version");
    // The four codes combine two traits: 21 and 22 have the extended layout, 12 and 22 ask for a
    // password.
    const bool extended = code == 21 || code == 22;
    if (code == 12 || code == 22) {
      passwordFile = true;
      // The password question is a window; a cancel, or no window to ask in, stops the import.
      std::string password;
      if (Hosts().askPassword) {
        password = Hosts().askPassword(txtGetBytes(680, 0)).value_or(std::string());
      } else {
        NoWindowFor("The password question");
      }
      // An empty answer counts as a cancel and ends quietly, without the failure message. Nothing
      // in the database has been changed yet.
      if (password.empty()) {
        in.cppCloseInput();
        return false;
      }
      in.cppSetPassword(password);
    }
    IconMap().clear();
    const int16_t formsInFile = I16(in);
    if (formsInFile < 0) throw LegacyStreamError("a negative form count");
    // Leaves room for 30 forms in all: 10 present and 20 in the file make 32 and pass, 21 in the
    // file make 33 and are refused.
    if (h.formCount + formsInFile + 2 > 32) {
      ShowMessageBox(txtGet(349, 0), kMbCritical);
      throw LegacyStreamError("too many forms");
    }
    h.formCount += formsInFile;
    for (int k = 0; k < formsInFile; ++k) {
      e.neInitForm(oldCount + k);
      ReadForm(e, in, oldCount + k, extended);
    }
    e.neSaveAllFR();
    e.neSaveHead();
    // From here on a failure no longer takes the forms back, since they and the head are already
    // saved.
    formsStored = true;
    I16(in);
    I16(in);
    I16(in);
    ReadFont(in);

    const int16_t recordCount = I16(in);
    const int16_t folderCount = I16(in);
    if (recordCount < 0 || folderCount < 0) throw LegacyStreamError("a negative count");
    std::vector<DataRecord> records(static_cast<size_t>(recordCount));
    for (int i = 0; i < recordCount; ++i) {
      DataRecord& r = records[static_cast<size_t>(i)];
      r.form = I16(in);
      r.folder = I16(in);
      if (r.form < 0 || r.form >= formsInFile) throw LegacyStreamError("a record of no form");
      // With 3 forms present before the import, form 0 of the file is at index 4 of the table,
      // whose slots for forms begin at 1.
      const UserForm& form = e.FormTable[static_cast<size_t>(oldCount + r.form) + 1];
      for (int kind : kValueKinds) {
        const int n = CountOfKind(form, kind);
        if (n > kMaxKindValues) throw LegacyStreamError("more values of one kind than a record holds");
        for (int p = 0; p < n; ++p) {
          std::string v;
          if (kind == kElCombo) v = std::to_string(I16(in));
          else if (kind == kElCheck) v = LegacyReadBool(in) ? "1" : "";
          else v = LegacyReadString(in);
          r.values[static_cast<size_t>(kind)].push_back(v);
        }
      }
      if (i % 100 == 0) {
        double percent = static_cast<double>(i) / recordCount * 100.0;
        SetProgress(percent, txtGetBytes(825, 0), false);
      }
    }
    SetProgress("200", std::string(), false);
    std::vector<FolderRecord> folders(static_cast<size_t>(folderCount));
    for (FolderRecord& f : folders) {
      f.name = LegacyReadString(in);
      f.parent = I16(in);
      f.icon = LegacyReadString(in);
      I16(in);
      // A parent equal to folderCount passes, and has a slot of its own below that is never marked
      // as created; such a folder ends among the left-overs.
      if (f.parent < -1 || f.parent > folderCount) throw LegacyStreamError("a parent beyond the folder table");
    }
    in.cppCloseInput();

    // Folders level by level: a folder is made once its parent was made in an earlier
    // pass. A pass that makes nothing ends the import of folders (a damaged table whose
    // parent links never reach the top); what is left is reported.
    const size_t d = folders.size();
    std::vector<char> created(d + 2, 0), thisPass(d + 2, 0);
    std::vector<int32_t> newId(d + 2, 0);
    // Shifts indexes by one so that the top, -1, has slot 0. The arrays have d + 2 places, for -1
    // up to d.
    auto slot = [](int index) { return static_cast<size_t>(index + 1); };
    created[slot(-1)] = 1;
    newId[slot(-1)] = kTopFolderId;
    int32_t lastFolder = 0;
    for (;;) {
      std::fill(thisPass.begin(), thisPass.end(), 0);
      bool complete = true;
      bool made = false;
      for (int i = 0; i < static_cast<int>(d); ++i) {
        if (created[slot(i)]) continue;
        const int parent = folders[static_cast<size_t>(i)].parent;
        // A parent made in this same pass does not count yet. For a chain of folders 0, 1 and 2,
        // each inside the one before, three passes make one folder each.
        if (!created[slot(parent)] || thisPass[slot(parent)]) {
          complete = false;
          continue;
        }
        std::string name = "-";
        const int32_t id = CreateFolder(newId[slot(parent)], e.CurrentUserIndex, 0, name);
        // Marked before the id is looked at, so a folder that could not be created is not tried
        // again in the next pass.
        created[slot(i)] = 1;
        thisPass[slot(i)] = 1;
        made = true;
        if (id <= 0) continue;
        newId[slot(i)] = id;
        lastFolder = id;
        RootRecord folder;
        e.neLoadRoot(id, folder, false, true);
        folder.name = folders[static_cast<size_t>(i)].name;
        folder.icon = MapLegacyIcon(folders[static_cast<size_t>(i)].icon, "<ico>root");
        e.neSaveRoot(id, folder);
        if (Hosts().folderContentChanged) Hosts().folderContentChanged(folder);
        for (const DataRecord& r : records) {
          if (r.folder != i) continue;
          const UserForm& form = e.FormTable[static_cast<size_t>(oldCount + r.form) + 1];
          DbRecord record = CreateRecord(id, form.id, e.CurrentUserIndex, true, true, std::string());
          // Gives up the remaining records of this folder only; the other folders go on.
          if (record.id <= 0) break;
          for (int k = 0; k < form.elementCount; ++k) {
            const FormElement& el = form.elements[static_cast<size_t>(k)];
            if (el.kind == kElLabel) continue;
            // The file groups values by kind while the form's elements are one list, so the place
            // among elements of the same kind picks the value.
            const int p = PositionInKind(form, k);
            const std::vector<std::string>& values = r.values[static_cast<size_t>(el.kind)];
            const std::string stored = p < static_cast<int>(values.size()) ? values[static_cast<size_t>(p)] : std::string();
            std::string value;
            if (el.kind == kElPicture) {
              const std::string file = ResolveLegacyPath(stored, path);
              int32_t element = 0;
              // The field gets a value only if the file operation succeeds and yields an element
              // number; otherwise the picture field is left empty.
              if (!file.empty() && e.neFileElementOp(1, file, element) && element > 0) value = neMakeFileValueProps(file, element);
            } else if (el.kind == kElCombo) {
              const int line = std::atoi(stored.c_str());
              // A negative line number gives an empty value.
              value = line >= 0 ? runforms::frGetTextLine(ParGet(el.props, "liststr"), line) : std::string();
            } else {
              value = stored;
            }
            SetFieldValue(record, el.id, value);
          }
          e.neWriteRecord(record);
        }
      }
      if (complete) break;
      if (!made) {
        for (size_t i = 0; i < d; ++i)
          if (!created[slot(static_cast<int>(i))]) LeftOvers().push_back(folders[i].name);
        break;
      }
    }
    if (!LeftOvers().empty()) {
      std::string names;
      for (const std::string& n : LeftOvers()) names += "\r\n" + n;
      ShowMessageBox(txtGetBytes(500, 3) + names, kMbWarning);
    }
    if (lastFolder > 0 && CHosts().setRoot) CHosts().setRoot(lastFolder);
    return true;
  } catch (const std::exception&) {
    in.cppCloseInput();
    if (!formsStored) {
      // Half-read forms are never stored: the form table goes back to what it was.
      h.formCount = oldCount;
      h.nextFormId = oldNextId;
    }
    ShowFailure(passwordFile);
    return false;
  }
}

}  // namespace qen
