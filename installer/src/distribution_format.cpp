/*
 * Holds the format rules shared by the builder and the reader, along with the icon and folder
 * helpers they use. SetPackMode must come first: it chooses the stream behind data_, and reading
 * is refused until that is set. Larger reads are built on ReadExact, which checks the room left in
 * the block and then loops until the bytes are complete. The write and read functions mirror each
 * other, so a change to the layout has to be made on both sides.
 */
#include <algorithm>
#include <cstring>

#include "distribution.h"
#include "errors.h"
#include "resource_editor.h"
#include "utilities.h"

namespace pakstow {

// {4EABCAE9-7F90-4A7B-BCE8-D268137E3806} and the others, in a GUID's memory layout.
const Guid kStartSignature = {0xe9, 0xca, 0xab, 0x4e, 0x90, 0x7f, 0x7b, 0x4a,
                              0xbc, 0xe8, 0xd2, 0x68, 0x13, 0x7e, 0x38, 0x06};
const Guid kFileSignature = {0xa9, 0x6c, 0x24, 0xad, 0x9f, 0x9f, 0x54, 0x42,
                             0xab, 0xa6, 0x84, 0x3e, 0xa6, 0x55, 0x2a, 0xad};
const Guid kDataEndSignature = {0x50, 0x8d, 0x8e, 0xdb, 0x35, 0xd1, 0x9a, 0x4d,
                                0x94, 0xdc, 0xd2, 0xdd, 0xf3, 0xf4, 0x34, 0xab};
const Guid kEndSignature = {0xd7, 0xcd, 0xee, 0x24, 0x06, 0xe4, 0x81, 0x4b,
                            0xb9, 0x8c, 0x94, 0x29, 0x00, 0x3f, 0x92, 0x55};

// The file must stand at the first byte of the data stream, and it must outlive the use of data_,
// since only its address is kept.
void DistributionBase::SetPackMode(IFileStream& file, uint8_t mode) {
  pack_mode_ = mode;
  file_ = &file;
  if (mode == 0) {
    data_ = &file;
  } else {
    bzip_.Attach(&file);
    data_ = &bzip_;
  }
}

void DistributionBase::RequirePackMode() const {
  if (data_ == nullptr) throw build_error("Pack mode is not set!");
}

// A packed block already compresses everything that passes through data_, so contents go in as
// they are. With mode 0 bzip_ is attached anew for each file, which gives every content a stream
// of its own.
IDataStream& DistributionBase::ContentStream() {
  if (pack_mode_ != 0) return *data_;
  bzip_.Attach(data_);
  return bzip_;
}

// In a packed block nothing is flushed here, because the one bzip2 stream has to run on through
// the entries that follow.
void DistributionBase::EndContent() {
  if (pack_mode_ == 0) bzip_.Flush();
}

void DistributionBase::WriteU8(IDataStream& s, uint8_t v) { s.Write(&v, 1); }

void DistributionBase::WriteU32(IDataStream& s, uint32_t v) {
  const uint8_t b[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
  s.Write(b, 4);
}

// Length and text are joined in one buffer to keep to a single write. The text abc becomes 03 00
// 00 00 61 62 63; an empty text is four zero bytes.
void DistributionBase::WriteString(IDataStream& s, const std::string& v) {
  if (v.size() > UINT32_MAX) throw build_error("Text too long for the distribution format");
  std::vector<uint8_t> b(4 + v.size());
  const uint32_t n = static_cast<uint32_t>(v.size());
  for (int i = 0; i < 4; ++i) b[size_t(i)] = static_cast<uint8_t>(n >> (8 * i));
  if (!v.empty()) std::memcpy(b.data() + 4, v.data(), v.size());
  s.Write(b.data(), b.size());
}

void DistributionBase::WriteGuid(IDataStream& s, const Guid& g) { s.Write(g.data(), g.size()); }

// The order must match ReadNextEntry. The length depends on the three texts alone, 48 bytes plus
// their characters, which lets the builder overwrite a header in place once the stored size is
// known.
void DistributionBase::WriteEntryHeader(IDataStream& s, const FileRecord& r) {
  WriteGuid(s, kFileSignature);
  WriteString(s, r.file_name);
  WriteString(s, r.dest_dir);
  WriteString(s, r.id);
  WriteU32(s, r.flags);
  WriteU32(s, static_cast<uint32_t>(r.write_time));
  WriteU32(s, static_cast<uint32_t>(r.write_time >> 32));
  WriteU32(s, r.file_size);
  WriteU32(s, r.stored_size);
}

// A packed block gives the largest value, so size checks pass and its end shows only as a read of
// zero bytes. A position at or past the end gives 0, since the subtraction would wrap.
uint64_t DistributionBase::LeftInBlock() {
  if (pack_mode_ != 0) return UINT64_MAX;
  const uint64_t at = file_->Tell();
  return at >= block_end_ ? 0 : block_end_ - at;
}

void DistributionBase::ReadExact(uint8_t* out, size_t count) {
  RequirePackMode();
  // Tested before reading, as the file itself goes on after the block and its closing offset and
  // signature would be taken for data.
  if (count > LeftInBlock()) PAKSTOW_RAISE(build_error, "Bad distr! Unexpected end of data!!!");
  size_t done = 0;
  while (done < count) {
    const size_t n = data_->Read(out + done, count - done);
    if (n == 0) PAKSTOW_RAISE(build_error, "Bad distr! Unexpected end of data!!!");
    done += n;
  }
}

uint8_t DistributionBase::ReadU8() {
  uint8_t v = 0;
  ReadExact(&v, 1);
  return v;
}

uint32_t DistributionBase::ReadU32() {
  uint8_t b[4];
  ReadExact(b, 4);
  // Each byte is widened before the shift, because a high byte moved up 24 places would not fit a
  // signed int. Bytes 01 02 00 00 give 513.
  return uint32_t{b[0]} | uint32_t{b[1]} << 8 | uint32_t{b[2]} << 16 | uint32_t{b[3]} << 24;
}

std::vector<uint8_t> DistributionBase::ReadBlob(uint32_t count) {
  // Checked against the bytes present before any room is taken; room grows only as bytes
  // actually arrive.
  if (count > LeftInBlock()) PAKSTOW_RAISE(build_error, "Bad distr! Unexpected end of data!!!");
  // A packed block cannot be measured, and a few kilobytes of it can unpack to gigabytes:
  // single values are held to a size no script or icon comes near.
  if (count > kLargestValue) PAKSTOW_RAISE(build_error, "Bad distr! A value of %% bytes is too large!!!", count);
  std::vector<uint8_t> out;
  while (out.size() < count) {
    // Pieces of at most 64 KiB: a count of 150000 is read as 65536, 65536 and 18928.
    const size_t piece = std::min<size_t>(count - out.size(), 1 << 16);
    const size_t at = out.size();
    out.resize(at + piece);
    ReadExact(out.data() + at, piece);
  }
  return out;
}

std::string DistributionBase::ReadString() {
  const std::vector<uint8_t> b = ReadBlob(ReadU32());
  return std::string(b.begin(), b.end());
}

Guid DistributionBase::ReadGuid() {
  Guid g{};
  ReadExact(g.data(), g.size());
  return g;
}

// Turns an icon file into resources: each image becomes a resource of its own, and a group
// directory refers to them by id. The stream must stand at its start. A false return after the
// header check can leave the editor partly changed.
bool ReplaceIcon(ISeekableStream& icon, uint16_t group, CResourceEditor& editor) {
  uint8_t header[6];
  if (icon.Read(header, 6) != 6) return false;
  const uint16_t reserved = static_cast<uint16_t>(header[0] | header[1] << 8);
  const uint16_t type = static_cast<uint16_t>(header[2] | header[3] << 8);
  const uint16_t count = static_cast<uint16_t>(header[4] | header[5] << 8);
  if (type != 1 && reserved != 0) return false;
  std::vector<uint8_t> directory(6 + 14 * size_t{count});
  std::memcpy(directory.data(), header, 6);
  // Null data is passed for ids 1, 2, 3 and on until the editor answers false, to clear old images
  // before new ones take the ids from 1.
  for (uint32_t id = 1; editor.PutResource(3u, id, 1033, nullptr, 0); ++id) {
  }
  const uint64_t file_size = icon.Size();
  for (uint16_t i = 0; i < count; ++i) {
    uint8_t entry[16];
    if (icon.Read(entry, 16) != 16) return false;
    uint8_t* slot = directory.data() + 6 + 14 * size_t{i};
    // A file entry has 16 bytes and a group entry 14: the first 12 are the same, then the
    // four-byte file offset gives way to a two-byte image id, i + 1 as in the PutResource call
    // below.
    std::memcpy(slot, entry, 12);
    slot[12] = static_cast<uint8_t>(i + 1);
    slot[13] = static_cast<uint8_t>((i + 1) >> 8);
    const uint32_t bytes = uint32_t{entry[8]} | uint32_t{entry[9]} << 8 | uint32_t{entry[10]} << 16 |
                           uint32_t{entry[11]} << 24;
    const uint32_t offset = uint32_t{entry[12]} | uint32_t{entry[13]} << 8 | uint32_t{entry[14]} << 16 |
                            uint32_t{entry[15]} << 24;
    // Written as a subtraction because offset plus size could wrap in 32 bits. In a file of 1000
    // bytes, offset 900 with 200 bytes is refused, as only 100 remain, and this happens before any
    // room is taken.
    if (offset > file_size || file_size - offset < bytes) return false;
    const uint64_t back = icon.Tell();
    icon.Seek(offset);
    std::vector<uint8_t> image(bytes);
    size_t got = 0;
    while (got < bytes) {
      const size_t n = icon.Read(image.data() + got, bytes - got);
      if (n == 0) return false;
      got += n;
    }
    editor.PutResource(3u, uint32_t{i} + 1, 1033, image.data(), bytes);
    // The directory entries follow one another, so the position returns to the next one after the
    // jump to the image.
    icon.Seek(back);
  }
  editor.PutResource(14u, uint32_t{group}, 1033, directory.data(), static_cast<uint32_t>(directory.size()));
  return true;
}

std::vector<std::string> ReduceCreatedFolders(std::vector<std::string> folders, const std::string& dir_install) {
  const auto same = [](const std::string& a, const std::string& b) { return EqualsNoCase(a, b); };
  folders.erase(std::unique(folders.begin(), folders.end(), same), folders.end());
  // An install folder of this system keeps its own separator.
  folders.push_back(!dir_install.empty() && dir_install.back() == '/' ? dir_install : AddBackslash(dir_install));
  // Erasing shifts the indexes, so the search restarts after each removal and ends with a pass
  // that removes nothing.
  for (bool removed = true; removed;) {
    removed = false;
    for (size_t i = 0; i < folders.size() && !removed; ++i) {
      for (size_t k = 0; k < folders.size(); ++k) {
        // Folder k goes when it begins with folder i: with /opt/app/x and /opt/app/ listed, the
        // first is dropped. Equal entries count too, wherever they stand.
        if (k != i && folders[k].compare(0, folders[i].size(), folders[i]) == 0) {
          folders.erase(folders.begin() + static_cast<long>(k));
          removed = true;
          break;
        }
      }
    }
  }
  // The prefix test minds case, so the removals can bring together two entries that differ in case
  // alone.
  folders.erase(std::unique(folders.begin(), folders.end(), same), folders.end());
  return folders;
}

}  // namespace pakstow
