// qendb generate: a new database filled with many records through the engine's own calls.
#include "generate.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "app/engine/engine.h"
#include "app/core/property_string.h"
#include "app/engine/record_operations.h"
#include "store/include/vaultrin.h"

namespace qendb {

// Written by length, because a string_view need not end in a null character.
void Print(std::string_view text) { std::fwrite(text.data(), 1, text.size(), stdout); }

void PrintError(std::string_view text) { std::fwrite(text.data(), 1, text.size(), stderr); }

namespace generate_detail {

// The SplitMix64 step: equal inputs give equal outputs, while neighbouring inputs give outputs
// that look unrelated. The arithmetic is unsigned, so overflow simply wraps.
uint64_t Mix(uint64_t x) {
  x += 0x9E3779B97F4A7C15ull;
  x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
  x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
  return x ^ (x >> 31);
}

// Accepts lo to hi inclusive and leaves out unchanged on failure. stoll stops at the first
// character it cannot use, so "12x" gives used = 2 against a size of 3 and is refused. Empty,
// non-numeric and overflowing text throws, which also ends as false.
bool ParseCount(const std::string& text, int64_t lo, int64_t hi, int64_t& out) {
  try {
    size_t used = 0;
    const long long v = std::stoll(text, &used);
    if (used != text.size() || v < lo || v > hi) return false;
    out = v;
    return true;
  } catch (...) {
    return false;
  }
}

// Gives the record its value of every generated field, keeping the field ids ascending.
void PutGenerated(qen::DbRecord& record, int64_t index, const std::vector<int32_t>& fieldIds,
                  const std::function<std::string(int64_t, int32_t)>& valueOf) {
  for (size_t f = 0; f < fieldIds.size(); ++f) {
    const auto at = std::lower_bound(record.fieldIds.begin(), record.fieldIds.end(), fieldIds[f]);
    // Taken as a number before any insertion, since inserting into fieldIds invalidates the
    // iterator. fieldIds and values run in parallel: adding field 5 to ids {2, 9} gives position 1
    // in both, so the ids become {2, 5, 9}.
    const auto pos = at - record.fieldIds.begin();
    // The value depends on the field's position in fieldIds, not on its id.
    std::string value = valueOf ? valueOf(index, static_cast<int32_t>(f)) : GeneratedValue(index, static_cast<int32_t>(f));
    if (at != record.fieldIds.end() && *at == fieldIds[f]) {
      record.values[static_cast<size_t>(pos)] = std::move(value);
    } else {
      record.fieldIds.insert(at, fieldIds[f]);
      record.values.insert(record.values.begin() + pos, std::move(value));
    }
  }
}

}  // namespace generate_detail

// Depends on nothing but its two arguments, so the same options give the same values on each run.
std::string GeneratedValue(int64_t record, int32_t field) {
  using generate_detail::Mix;
  const uint64_t h = Mix(static_cast<uint64_t>(record) * 131 + static_cast<uint64_t>(field));
  // Fields count from 0, so this is the second one, the field that GenerateDatabase gives type 5
  // when no types are passed.
  if (field == 1) return std::to_string(h % 1000000);
  // Words from a vocabulary of 50,000, so that sort keys repeat; mixed case so that the
  // sort's case folding matters.
  static const char kSyllables[][4] = {"ka", "Lo", "mi", "Ne", "su", "Ta", "re", "Vo", "xi", "Za",
                                       "bo", "Cu", "de", "Fa", "gi", "Hu"};
  uint64_t w = h % 50000;
  std::string text;
  // Takes w as four base-16 digits, lowest first. 16^4 = 65,536 exceeds 50,000, so each w has its
  // own word. For w = 50 the digits are 2, 3, 0, 0, which gives "miNekaka", and field 0 ends it as
  // "miNekaka 0".
  for (int i = 0; i < 4; ++i) {
    text += kSyllables[w % 16];
    w /= 16;
  }
  text += ' ';
  text += std::to_string(field);
  return text;
}

bool OpenDatabase(const std::string& path, bool quiet) {
  qen::Engine& e = qen::Eng();
  e.neLoadDB(path, quiet);
  // Success is read from the engine's flag after the load.
  if (e.NoDatabaseOpen) {
    // A file handed on to qendb-full for converting is no failure of this program's.
    if (!e.ConversionRefused) PrintError("qendb: " + path + " could not be opened\n");
    return false;
  }
  return true;
}

// Creates an empty database, closes it, opens it again through the normal load, then adds fields,
// folders and records in that order, since records need the ids of the other two. ok carries a
// failure forward: later steps are skipped, but saving and closing still happen. The result is
// filled in even when the filling fails, but not after an early return.
bool GenerateDatabase(const std::string& path, const GenerateOptions& options, GenerateResult* result) {
  using namespace qen;
  std::error_code ec;
  if (std::filesystem::exists(path, ec)) {
    PrintError("qendb: " + path + " exists already\n");
    return false;
  }
  // At least one folder and one field are needed: the blocks are divided by the folder count, and
  // the form's first field is always used.
  if (options.records < 0 || options.folders < 1 || options.fields < 1) return false;
  auto nameOf = [&](int32_t f) {
    return static_cast<size_t>(f) < options.fieldNames.size() ? options.fieldNames[static_cast<size_t>(f)]
                                                               : "Field " + std::to_string(f + 1);
  };
  // With a list of types given, fields beyond its end get 0, and the second field no longer
  // defaults to 5.
  auto typeOf = [&](int32_t f) {
    if (options.fieldTypes.empty()) return f == 1 ? 5 : 0;
    return static_cast<size_t>(f) < options.fieldTypes.size() ? options.fieldTypes[static_cast<size_t>(f)] : 0;
  };
  Engine& e = Eng();
  if (ffCreate(path.c_str()) == 0) {
    PrintError("qendb: cannot create " + path + "\n");
    return false;
  }
  // Set here because the store was created by a direct ffCreate call and not through the engine.
  e.StoreOpen = true;
  const bool made = e.neCreateNewDatabase();
  e.CloseStoreFile();
  if (!made) {
    PrintError("qendb: the new database could not be written\n");
    // Without this a second try would stop at the check for an existing file.
    std::filesystem::remove(path, ec);
    return false;
  }
  if (!OpenDatabase(path, true)) return false;
  GenerateResult r;
  // The first form gets its fields: the first exists already; field 2 holds numbers.
  UserForm& form = e.FormTable[1];
  r.formId = form.id;
  r.fieldIds.push_back(form.elements[0].id);
  if (!options.fieldNames.empty()) form.elements[0].name = nameOf(0);
  if (typeOf(0) != 0) ParSet(form.elements[0].props, "ttype", std::to_string(typeOf(0)));
  for (int32_t f = 1; f < options.fields; ++f) {
    // The new element goes just past the current ones, and the count is raised only once it is set
    // up. Ids are collected in field order, so position f in fieldIds belongs to field f.
    const int index = form.elementCount;
    e.neInitFormElement(0, index, kElText);
    ++form.elementCount;
    FormElement& el = form.elements[static_cast<size_t>(index)];
    el.name = nameOf(f);
    el.top = 500 + 300 * f;
    if (typeOf(f) != 0) ParSet(el.props, "ttype", std::to_string(typeOf(f)));
    r.fieldIds.push_back(el.id);
  }
  bool ok = e.neSaveAllFR();

  for (int32_t k = 0; k < options.folders && ok; ++k) {
    std::string name = "Folder " + std::to_string(k + 1);
    const int32_t id = CreateFolder(kTopFolderId, -1, 0, name);
    if (id <= 0) ok = false;
    r.folderIds.push_back(id);
  }
  // The records go to the folders in blocks; each folder is written once, when its block
  // is complete, after checking that it may take them all.
  const int64_t n = options.records;
  for (int32_t k = 0; k < options.folders && ok; ++k) {
    // Each block starts where the one before ended, so no record is missed or doubled. 10 records
    // in 3 folders give 0 to 3, 3 to 6 and 6 to 10, the end not included. With fewer records than
    // folders some blocks are empty.
    const int64_t from = n * k / options.folders, to = n * (k + 1) / options.folders;
    RootRecord folder;
    e.neLoadRoot(r.folderIds[static_cast<size_t>(k)], folder, false, true);
    if (folder.state == 2 || !CheckCanAddRecords(folder, static_cast<int32_t>(to - from), false, false)) {
      ok = false;
      break;
    }
    folder.recordIds.reserve(folder.recordIds.size() + static_cast<size_t>(to - from));
    // The records are stored many at a time (in a few writes each), as they come.
    constexpr int64_t kBatch = 16384;
    std::vector<DbRecord> batch;
    // 40,000 records in one folder go in batches of 16,384, 16,384 and 7,232.
    for (int64_t i = from; i < to && ok; i += kBatch) {
      const int64_t end = std::min(to, i + kBatch);
      // Starts each batch with fresh records, so no id or value of the batch before is carried
      // over.
      batch.assign(static_cast<size_t>(end - i), DbRecord{});
      for (int64_t j = i; j < end; ++j) {
        DbRecord& record = batch[static_cast<size_t>(j - i)];
        Engine::neInitRecord(record);
        record.folderId = folder.id;
        SetNewRecordDefaults(record, r.formId, std::string(), -1);
        // Comes after the defaults, so a generated value replaces a default of the same field. j
        // counts across all folders, so a record's values do not depend on how many folders there
        // are.
        generate_detail::PutGenerated(record, j, r.fieldIds, options.value);
      }
      const bool stored = e.neCreateRecordElements(batch);
      // Goes through the whole batch even after a failure, since records that did get an id must
      // still be listed in the folder. Only the first failure is printed, counted from 1: i =
      // 16384 and j = 0 is record 16385.
      for (size_t j = 0; j < batch.size(); ++j) {
        if (batch[j].id <= 0) {
          if (ok) PrintError("qendb: record " + std::to_string(i + static_cast<int64_t>(j) + 1) + " could not be stored\n");
          ok = false;
          continue;
        }
        // 0 stands for no record yet, as stored records have ids above 0.
        if (r.firstRecordId == 0) r.firstRecordId = batch[j].id;
        r.lastRecordId = batch[j].id;
        folder.recordIds.push_back(batch[j].id);
      }
      if (!stored) ok = false;
    }
    // Written also after a failure part-way, so that no record stays unlisted.
    if (!e.neSaveRoot(folder.id, folder)) ok = false;
  }
  if (!e.neSaveAll()) ok = false;
  e.neCloseDB();
  if (!ok) PrintError("qendb: the database could not be filled\n");
  if (result) *result = std::move(r);
  return ok;
}

// args[0] is not read here, args[1] is the file, and options follow in pairs from args[2]. Returns
// 0 on success, 1 when the database could not be made and 2 for wrong usage.
int RunGenerate(const std::vector<std::string>& args) {
  auto usage = [](const std::string& problem) {
    PrintError("qendb: " + problem + "\nusage: qendb generate FILE --records N [--folders K] [--fields F]\n");
    return 2;
  };
  if (args.size() < 2) return usage("generate takes a file");
  GenerateOptions options;
  bool haveRecords = false;
  for (size_t i = 2; i < args.size(); i += 2) {
    if (i + 1 >= args.size()) return usage(args[i] + " takes a number");
    int64_t v = 0;
    // A value out of range fails this test and falls through to the last branch, so "--folders 0"
    // is reported as a bad option with its value.
    if (args[i] == "--records" && generate_detail::ParseCount(args[i + 1], 0, 4000000, v)) {
      options.records = v;
      haveRecords = true;
    } else if (args[i] == "--folders" && generate_detail::ParseCount(args[i + 1], 1, 500, v)) {
      options.folders = static_cast<int32_t>(v);
    } else if (args[i] == "--fields" && generate_detail::ParseCount(args[i + 1], 1, 200, v)) {
      options.fields = static_cast<int32_t>(v);
    } else {
      return usage("bad option " + args[i] + " " + args[i + 1]);
    }
  }
  // Tracked by a flag and not by the count, because --records 0 is allowed.
  if (!haveRecords) return usage("generate needs --records N");
  GenerateResult result;
  if (!GenerateDatabase(args[1], options, &result)) return 1;
  std::string out = "form " + std::to_string(result.formId) + "\nfields";
  for (int32_t id : result.fieldIds) (out += ' ') += std::to_string(id);
  out += "\nfolders";
  for (int32_t id : result.folderIds) (out += ' ') += std::to_string(id);
  Print(out + "\nrecords " + std::to_string(options.records) + "\n");
  return 0;
}

}  // namespace qendb
