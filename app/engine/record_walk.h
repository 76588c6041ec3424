// Reading very many records in order (an export): the store's batch read, decoded
// directly, passing the record cache by.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace qen {

struct DbRecord;

// Reads the records of a list in order, a batch of elements per store call. The records
// do not enter the record cache: a walk over more records than it holds would only evict
// what is read again and again. The record being edited and records already cached come
// from memory, as neLoadYqRec gives them; an id the batch could not read as a record is
// read as neLoadYqRec reads it (damage is reported there).
class RecordWalkReader {
 public:
  explicit RecordWalkReader(const std::vector<int32_t>& ids);
  // Record i of the list; fastest when i counts up.
  void Read(size_t i, DbRecord& record);

 private:
  void Fill(size_t from);

  const std::vector<int32_t>& ids_;
  size_t batchStart_ = 0, batchEnd_ = 0;
  std::vector<uint8_t> packed_;
  std::vector<int32_t> lengths_, types_;
  std::vector<size_t> offsets_;
};

}  // namespace qen
