/*
 * Keeps in memory, for each path, the bytes that count as held by the device and the ordered
 * operations made since. Writes and cuts go to the wrapped file first and are queued only when
 * they succeed; Sync folds the queue into the held bytes and empties it. Image and TornImage
 * replay a chosen part of the queue on a copy, so many outcomes can be built from one moment
 * without changing the state. Open files reach that state through a plain pointer to the file
 * system, which must outlive their use.
 */
#include "platform/os/crash_file.h"

#include <algorithm>
#include <cstring>

namespace qen::os {

namespace {

void Apply(std::vector<uint8_t>* image, const CrashSimFileSystem::Op& op) {
  if (op.truncate) {
    image->resize(static_cast<size_t>(op.offset));
    return;
  }
  // A write past the end first grows the image with zeros, as a gap in a file reads: 4 bytes at
  // offset 10 on a 6-byte image give 14 bytes, with 6 to 9 zero.
  const size_t end = static_cast<size_t>(op.offset) + op.bytes.size();
  if (image->size() < end) image->resize(end, 0);
  if (!op.bytes.empty()) std::memcpy(image->data() + op.offset, op.bytes.data(), op.bytes.size());
}

}  // namespace

class CrashSimFile final : public File {
 public:
  CrashSimFile(CrashSimFileSystem* fs, std::string path, std::unique_ptr<File> base)
      : fs_(fs), path_(std::move(path)), base_(std::move(base)) {}

  Status ReadAt(uint64_t offset, void* data, size_t n) override { return base_->ReadAt(offset, data, n); }

  Status WriteAt(uint64_t offset, const void* data, size_t n) override {
    Status s = base_->WriteAt(offset, data, n);
    if (!s.ok()) return s;
    CrashSimFileSystem::Op op;
    op.offset = offset;
    op.bytes.assign(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + n);
    fs_->files_[path_].pending.push_back(std::move(op));
    // Runs after the operation is queued, so an image taken inside the hook can already keep or
    // drop it.
    if (fs_->hook_) fs_->hook_(path_);
    return s;
  }

  Status Truncate(uint64_t size) override {
    Status s = base_->Truncate(size);
    if (!s.ok()) return s;
    CrashSimFileSystem::Op op;
    op.truncate = true;
    op.offset = size;
    fs_->files_[path_].pending.push_back(std::move(op));
    if (fs_->hook_) fs_->hook_(path_);
    return s;
  }

  Status Size(uint64_t* size) override { return base_->Size(size); }

  // The simulated device is the one that counts: the real file need not reach its disk.
  Status Sync() override {
    Status s;
    auto& st = fs_->files_[path_];
    // Replayed in the order they were made, so that where two writes overlap the later one wins.
    for (const auto& op : st.pending) Apply(&st.synced, op);
    st.pending.clear();
    ++fs_->syncs_;
    return s;
  }

 private:
  CrashSimFileSystem* fs_;
  std::string path_;
  std::unique_ptr<File> base_;
};

Status CrashSimFileSystem::Open(const std::string& path, OpenMode mode, std::unique_ptr<File>* file) {
  std::unique_ptr<File> base;
  Status s = base_->Open(path, mode, &base);
  if (!s.ok()) return s;
  // This fresh state replaces what was remembered for the path, so opening it again forgets its
  // pending operations.
  State st;
  uint64_t size = 0;
  if (mode != OpenMode::kCreate && base->Size(&size).ok() && size > 0) {
    st.synced.resize(static_cast<size_t>(size));
    if (!base->ReadAt(0, st.synced.data(), st.synced.size()).ok()) st.synced.clear();
  }
  // An emptied file is empty on the device only once synced; the sim takes it as empty.
  files_[path] = std::move(st);
  *file = std::make_unique<CrashSimFile>(this, path, std::move(base));
  return s;
}

Status CrashSimFileSystem::Remove(const std::string& path) {
  files_.erase(path);
  return base_->Remove(path);
}

std::vector<uint8_t> CrashSimFileSystem::Image(const std::string& path, const Keep& keep) const {
  auto it = files_.find(path);
  if (it == files_.end()) return {};
  std::vector<uint8_t> image = it->second.synced;
  for (size_t i = 0; i < it->second.pending.size(); ++i)
    if (keep(i, it->second.pending[i])) Apply(&image, it->second.pending[i]);
  return image;
}

std::vector<uint8_t> CrashSimFileSystem::TornImage(const std::string& path, uint64_t unit,
                                                  const KeepPart& keep_part) const {
  auto it = files_.find(path);
  // A unit of zero would divide by zero below.
  if (it == files_.end() || unit == 0) return {};
  std::vector<uint8_t> image = it->second.synced;
  const std::vector<Op>& ops = it->second.pending;
  for (size_t i = 0; i < ops.size(); ++i) {
    const Op& op = ops[i];
    if (op.truncate) {
      if (keep_part(i, op, op.offset, 0)) Apply(&image, op);
      continue;
    }
    const uint64_t end = op.offset + op.bytes.size();
    for (uint64_t at = op.offset; at < end;) {
      // Stops at the next multiple of unit or at the end of the write. With unit 512, 1000 bytes
      // at offset 300 become 300-512, 512-1024 and 1024-1300.
      const uint64_t stop = std::min<uint64_t>(end, (at / unit + 1) * unit);
      const size_t n = static_cast<size_t>(stop - at);
      if (keep_part(i, op, at, n)) {
        Op part;
        part.offset = at;
        // Positions are file offsets, so op.offset is subtracted to index the bytes of the write.
        part.bytes.assign(op.bytes.begin() + static_cast<std::ptrdiff_t>(at - op.offset),
                          op.bytes.begin() + static_cast<std::ptrdiff_t>(stop - op.offset));
        Apply(&image, part);
      }
      at = stop;
    }
  }
  return image;
}

size_t CrashSimFileSystem::Pending(const std::string& path) const {
  auto it = files_.find(path);
  return it == files_.end() ? 0 : it->second.pending.size();
}

}  // namespace qen::os
