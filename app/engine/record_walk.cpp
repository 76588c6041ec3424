#include "app/engine/record_walk.h"

#include <algorithm>

#include "app/engine/engine.h"
#include "store/include/vaultrin.h"

namespace qen {

namespace {
constexpr size_t kPerCall = 1024;
constexpr size_t kFirstPacked = 4u << 20;
constexpr size_t kMaxPacked = 8u << 20;  // a bound: a batch that needs more is read in smaller ones
}  // namespace

RecordWalkReader::RecordWalkReader(const std::vector<int32_t>& ids) : ids_(ids), packed_(kFirstPacked) {}

void RecordWalkReader::Fill(size_t from) {
  batchStart_ = batchEnd_ = from;
  const size_t want = std::min(kPerCall, ids_.size() - from);
  if (want == 0) return;
  lengths_.assign(want, -1);
  types_.assign(want, 0);
  const int32_t count = static_cast<int32_t>(want);
  const int32_t capacity = static_cast<int32_t>(packed_.size());
  int32_t answered = 0;
  if (ffReadElsToArr(ids_.data() + from, &count, packed_.data(), &capacity, lengths_.data(), types_.data(),
                     &answered) != 1 ||
      answered <= 0)
    return;
  offsets_.assign(static_cast<size_t>(answered), 0);
  size_t at = 0;
  for (int32_t j = 0; j < answered; ++j) {
    offsets_[static_cast<size_t>(j)] = at;
    const int32_t length = lengths_[static_cast<size_t>(j)];
    at += length > 0 ? static_cast<size_t>(length) : 0;
  }
  batchEnd_ = from + static_cast<size_t>(answered);
  // Fewer answered than asked: the next batch gets more room, up to a bound.
  if (static_cast<size_t>(answered) < want && packed_.size() < kMaxPacked) packed_.resize(packed_.size() * 2);
}

void RecordWalkReader::Read(size_t i, DbRecord& record) {
  Engine& e = Eng();
  const int32_t id = ids_[i];
  if (e.ImportSourceOpen || id < 1 || id == e.RecordNow.id) {
    e.neLoadYqRec(id, record, false);
    return;
  }
  const int32_t slot = e.CacheIndex.Get(id);
  if (slot >= 0 && slot < e.recordCacheUsed && e.RecordCache[static_cast<size_t>(slot)].id == id) {
    e.neLoadYqRec(id, record, false);
    return;
  }
  if (i < batchStart_ || i >= batchEnd_) Fill(i);
  if (i >= batchStart_ && i < batchEnd_) {
    const size_t j = i - batchStart_;
    const int32_t length = lengths_[j];
    // Read as neLoadYqRec reads it; what it would refuse is read (and reported) by it.
    if (length >= 0 &&
        StoredRecordFromBytes(id, types_[j], packed_.data() + offsets_[j], static_cast<size_t>(length), record)) {
      record.changed = false;
      return;
    }
  }
  e.neLoadYqRec(id, record, true);
}

}  // namespace qen
