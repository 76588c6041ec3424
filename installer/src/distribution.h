// Distribution files: a setup program followed by an appended block, found from the end
// of the file. All integers little-endian.
//
//   setup program (S bytes) | start signature | pack mode u8 | data stream | S u32 | end signature
//   data stream = header | file entries | data-end signature
//   header      = total_size u32, dir_install, file_run, five texts, busy action u32,
//                 window time-out u32, uninstall name, folder action u32, create uninstaller u8,
//                 uninstall icon name [, u32 N + N icon bytes when the name is not empty],
//                 value count u32, count × (key, value)
//   file entry  = file signature, file_name, dest_dir, id, flags u32, write time (u32 low,
//                 u32 high), file size u32, stored size u32, stored-size bytes of content
//   string      = u32 byte count + bytes, no terminator
// Pack mode 0: the data stream is plain and each content is a complete bzip2 stream of
// its own. Any other mode: the whole data stream is one bzip2 stream with plain contents.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "install_script.h"
#include "streams.h"

namespace pakstow {

class ProgressListener;
class CResourceEditor;

using Guid = std::array<uint8_t, 16>;
extern const Guid kStartSignature;
extern const Guid kFileSignature;
extern const Guid kDataEndSignature;
extern const Guid kEndSignature;

// What the builder and the reader share: the pack mode and the streams built on it.
class DistributionBase : private StreamObserver {
 public:
  virtual ~DistributionBase() = default;

 protected:
  explicit DistributionBase(int bzip_mode) : bzip_(bzip_mode, 9) {}
  void SetPackMode(IFileStream& file, uint8_t mode);
  void RequirePackMode() const;
  IDataStream& ContentStream();
  void EndContent();

  // Writing: each value's bytes go to the stream in one write.
  void WriteU8(IDataStream& s, uint8_t v);
  void WriteU32(IDataStream& s, uint32_t v);
  void WriteString(IDataStream& s, const std::string& v);
  void WriteGuid(IDataStream& s, const Guid& g);
  void WriteEntryHeader(IDataStream& s, const FileRecord& r);

  // Reading from the data stream, never past the block's end; a short read is a damaged file.
  void ReadExact(uint8_t* out, size_t count);
  uint8_t ReadU8();
  uint32_t ReadU32();
  std::string ReadString();
  std::vector<uint8_t> ReadBlob(uint32_t count);
  Guid ReadGuid();
  uint64_t LeftInBlock();

  virtual void CountWrite(size_t) {}
  virtual void CountRead(size_t) {}

  uint8_t pack_mode_ = 0;
  IBzip2Stream bzip_;
  IDataStream* data_ = nullptr;
  IFileStream* file_ = nullptr;
  uint32_t running_ = 0;
  uint64_t block_end_ = 0;  // pack mode 0: where the data stream ends in the file
  static constexpr uint32_t kLargestValue = 64u << 20;

 private:
  void OnRead(IDataStream&, size_t count) override { CountRead(count); }
  void OnWrite(IDataStream&, size_t count) override { CountWrite(count); }

 protected:
  StreamObserver& observer() { return *this; }
};

class DistributionBuilder : public DistributionBase {
 public:
  explicit DistributionBuilder(const ScriptSettings& settings);
  void SetListener(ProgressListener* listener) { listener_ = listener; }
  void Build();

 private:
  void PrepareSetupProgram(IFileStream& output);
  void WriteFileRecord(FileRecord& record);
  void CountWrite(size_t count) override;

  const ScriptSettings& settings_;
  ProgressListener* listener_ = nullptr;
  IFileStream output_;
};

// Replaces icon group `group` of the editor from an icon file; false for a file that is
// not an icon file.
bool ReplaceIcon(ISeekableStream& icon, uint16_t group, CResourceEditor& editor);

// Notifications of a reader to whoever drives it.
class ReaderListener {
 public:
  virtual ~ReaderListener() = default;
  virtual void HeaderRead() {}
  virtual void ContentSkipped() {}
  virtual void FileBegins() {}
  virtual void Progress(uint32_t /*done*/, uint32_t /*total*/) {}
  virtual void FileDone() {}
  virtual void ErrorText(const std::string& /*message*/) {}
};

class DistributionReader : public DistributionBase {
 public:
  explicit DistributionReader(IFileStream& file);

  void Locate();
  bool ReadHeader();
  bool ReadNextEntry();
  bool FindEntry(const std::string& id);
  void SkipContent();
  std::string Extract(const std::string& target, bool forced);
  void AfterExtract();
  void ReadContent(std::vector<uint8_t>& out);
  std::string GetData(const std::string& key) const;
  void SetListener(ReaderListener* listener) { listener_ = listener; }

  // Install-time operations of the setup program. `confirm` answers the question whether
  // to install; without it the uninstaller is not made.
  void CreateUninstaller(const std::function<bool(const std::string& text, const std::string& caption)>& confirm);
  void AppendUninstallEntry();
  void FinishUninstaller();
  void WriteUninstallEntry();
  void DeleteUninstallEntry();

  bool positioned() const { return positioned_; }
  bool write_wanted() const { return write_wanted_; }
  const FileRecord& entry() const { return entry_; }
  uint8_t pack_mode() const { return pack_mode_; }
  uint32_t total_size() const { return total_size_; }
  const std::string& dir_install() const { return dir_install_; }
  const std::string& file_run() const { return file_run_; }
  const std::string& text_crc_error() const { return crc_error_; }
  const std::string& text_file_is_busy() const { return file_is_busy_; }
  const std::string& text_install_wait() const { return install_wait_; }
  const std::string& text_no_space() const { return no_space_; }
  const std::string& text_uninstall_folder() const { return uninstall_folder_; }
  uint32_t error_file_is_busy() const { return error_file_is_busy_; }
  uint32_t window_timeout() const { return window_timeout_; }
  const std::string& uninstall_name() const { return uninstall_name_; }
  uint32_t error_uninstall_folder() const { return error_uninstall_folder_; }
  uint8_t create_uninstall() const { return create_uninstall_; }
  const std::string& uninstall_icon_name() const { return uninstall_icon_name_; }
  const std::vector<uint8_t>& uninstall_icon() const { return uninstall_icon_; }
  const std::vector<std::pair<std::string, std::string>>& data() const { return data_values_; }
  std::vector<std::string>& created_folders() { return created_folders_; }

 private:
  bool WriteWantedAt(const std::string& path) const;
  void CountWrite(size_t count) override;

  IFileStream& file_;
  FileRecord entry_;
  bool positioned_ = false;
  bool write_wanted_ = false;
  uint32_t total_size_ = 0;
  std::string dir_install_, file_run_;
  std::string crc_error_, file_is_busy_, install_wait_, no_space_, uninstall_folder_;
  uint32_t error_file_is_busy_ = 0;
  uint32_t window_timeout_ = 0;
  std::string uninstall_name_;
  uint32_t error_uninstall_folder_ = 0;
  uint8_t create_uninstall_ = 0;
  std::string uninstall_icon_name_;
  std::vector<uint8_t> uninstall_icon_;
  std::vector<std::pair<std::string, std::string>> data_values_;
  uint32_t start_offset_ = 0;
  IFileStream uninstaller_;
  std::vector<std::string> created_folders_;
  ReaderListener* listener_ = nullptr;
  uint64_t content_start_ = 0;
  std::string last_written_;
};

// Folders to remove at uninstall: adjacent duplicates dropped, the install folder added,
// folders inside another listed folder dropped.
std::vector<std::string> ReduceCreatedFolders(std::vector<std::string> folders, const std::string& dir_install);

}  // namespace pakstow
