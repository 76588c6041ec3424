#include "app/properties/db_statistics.h"

#include <QFile>
#include <QFileInfo>
#include <QStorageInfo>

#include <cstdio>
#include <vector>

#include "app/core/language_texts.h"
#include "app/engine/engine.h"
#include "store/include/vaultrin.h"

namespace qen {

namespace db_statistics_detail {

constexpr int32_t kRecordTypes[3] = {0x30000001, 0x30000002, 0x30000003};
constexpr int32_t kFolderTypes[2] = {0x40000001, 0x40000002};
constexpr int32_t kFileType = 0x50000001;
constexpr int32_t kBatch = 4096;

}  // namespace db_statistics_detail

StoreStatistics CountStoreElements(const std::function<bool(int32_t id, int32_t lastId, PieceKind kind)>& step) {
  namespace d = db_statistics_detail;
  StoreStatistics s;
  // The file's size as the store holds it (a database file never passes 4 GB): the file on
  // the disk may not have the last saved changes yet, nor is an unused tail on it the
  // database's.
  uint32_t size32 = 0;
  ffProGetFileSize(&size32);
  s.fileSize = size32;
  int32_t n = 0;
  ffProGetElN(&n);
  s.lastId = n;
  std::vector<int32_t> ids, types(d::kBatch), results(d::kBatch);
  for (int32_t start = 1; start < n; start += d::kBatch) {
    const int32_t count = std::min(d::kBatch, n - start);
    ids.resize(static_cast<size_t>(count));
    for (int32_t k = 0; k < count; ++k) ids[static_cast<size_t>(k)] = start + k;
    // The type words of the first pieces in one pass; the layout tells the other pieces.
    ffProGetElTypes(ids.data(), &count, types.data(), results.data());
    for (int32_t k = 0; k < count; ++k) {
      const int32_t id = start + k;
      int32_t size = 0, slack = 0, previous = 0, next = 0, address = 0;
      ffProGetLayoutEl(&id, &size, &slack, &previous, &next, &address);
      if (address == 0) continue;
      PieceKind kind;
      if (previous == 0) {
        kind = PieceKind::kFirst;
        ++s.elements;
        const int32_t type = types[static_cast<size_t>(k)];
        if (type == d::kRecordTypes[0] || type == d::kRecordTypes[1] || type == d::kRecordTypes[2]) ++s.records;
        else if (type == d::kFolderTypes[0] || type == d::kFolderTypes[1]) ++s.folders;
        else if (type == d::kFileType) ++s.files;
      } else if (next == 0) {
        kind = PieceKind::kLast;
        ++s.lastPieces;
      } else {
        kind = PieceKind::kMiddle;
        ++s.middlePieces;
      }
      if (step && !step(id, n, kind)) {
        s.stopped = true;
        return s;
      }
    }
  }
  return s;
}

std::string KilobyteText(int64_t bytes) {
  // Tenths of a kilobyte, cut (not rounded).
  const int64_t tenths = static_cast<int64_t>(static_cast<double>(bytes) / 102.4);
  return std::to_string(tenths / 10) + "." + std::to_string(tenths % 10);
}

int FragmentationVerdict(const StoreStatistics& s) {
  // A store without elements has nothing to defragment (and no ratio to compute).
  if (s.elements <= 0 || s.lastId < 100) return 1;
  const double ratio = (0.7 * s.lastPieces + s.middlePieces) / static_cast<double>(s.elements);
  return ratio >= 1.0 ? 2 : 1;
}

std::string StatisticsReport(const StoreStatistics& s) {
  auto t = [](int id, int sub) { return txtGetBytes(id, sub); };
  const std::string crlf = "\r\n";
  std::string r;
  r += t(430, 7) + ": " + KilobyteText(s.fileSize) + " Kb" + crlf + crlf;
  r += "12Last ID Number: " + std::to_string(s.lastId) + crlf + crlf;
  r += t(435, 0) + ": " + std::to_string(s.records) + crlf;
  r += t(435, 1) + ": " + std::to_string(s.folders) + crlf;
  r += t(435, 2) + ": " + std::to_string(s.files) + crlf + crlf;
  const int64_t pieces = static_cast<int64_t>(s.elements) + s.lastPieces + s.middlePieces;
  r += t(430, 6) + ": " + std::to_string(pieces) + crlf;
  r += t(430, 4) + ": " + std::to_string(s.lastPieces) + crlf;
  r += t(430, 5) + ": " + std::to_string(s.middlePieces) + crlf + crlf;
  r += t(433, 0) + ": " + t(432, FragmentationVerdict(s));
  return r;
}

DefragResult DefragmentStore(const std::string& path, const std::function<int64_t(const std::string& folder)>& freeBytes) {
  Engine& e = Eng();
  const QString file = QString::fromStdString(path);
  const QString folder = QFileInfo(file).absolutePath();
  // The copy is as large as the store's file at most (the file on the disk may lag it).
  uint32_t size32 = 0;
  ffProGetFileSize(&size32);
  const int64_t size = size32;
  const int64_t free =
      freeBytes ? freeBytes(folder.toStdString()) : static_cast<int64_t>(QStorageInfo(folder).bytesAvailable());
  // An unknown figure (negative) does not stop the work; the copy's own write would fail.
  if (free >= 0 && free < size) return DefragResult::kNoSpace;

  // The store and the C library take the file system's own name of the file, as given.
  const std::string targetPath = path + ".opt.tmp";
  const QString target = QString::fromStdString(targetPath);
  QFile::remove(target);
  int32_t result = -1;
  ffProDefragment2(targetPath.c_str(), neDefragProgress, &result);
  if (result != 0) {
    QFile::remove(target);
    if (result == 1) return DefragResult::kTargetFailed;
    if (result == 2) return DefragResult::kStopped;
    return DefragResult::kCopyFailed;
  }
  // The copy takes the path in one rename (same folder, same file system): a crash
  // leaves the whole original or the whole copy under the path, never a part of either.
  // Element ids do not change, so what the engine holds in memory stays valid.
  e.CloseStoreFile();
  const bool swapped = std::rename(targetPath.c_str(), path.c_str()) == 0;
  if (!swapped) QFile::remove(target);
  // A close that could not write the redo log into the old file kept the log for it; the
  // copy, made through the store, holds what the log held, and the log names the old file:
  // nothing of it may stay beside the copy. Without the swap the log stays with its file.
  if (swapped) QFile::remove(file + QStringLiteral("-redo"));
  e.OpenStoreFile(path);
  return swapped ? DefragResult::kDone : DefragResult::kSwapFailed;
}

std::string DefragResultText(DefragResult result) {
  switch (result) {
    case DefragResult::kDone: return txtGetBytes(432, 0);
    case DefragResult::kNoSpace: return txtGetBytes(431, 4);
    case DefragResult::kTargetFailed: return txtGetBytes(431, 3);
    case DefragResult::kStopped: return txtGetBytes(431, 2);
    case DefragResult::kCopyFailed: return txtGetBytes(431, 5);
    case DefragResult::kSwapFailed: return txtGetBytes(431, 3);
  }
  return std::string();
}

}  // namespace qen
