#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "distribution.h"
#include "errors.h"
#include "grow_buf.h"
#include "resource_editor.h"
#include "utilities.h"

namespace pakstow {

namespace distribution_reader {

// A name taken from the file may only name a file inside the folder it is written to.
bool IsPlainFileName(const std::string& name) {
  if (name.empty() || name == "." || name == "..") return false;
  for (char c : name)
    if (c == '/' || c == '\\' || c == ':' || static_cast<unsigned char>(c) <= 31) return false;
  return true;
}

}  // namespace distribution_reader

DistributionReader::DistributionReader(IFileStream& file) : DistributionBase(0), file_(file) {}

void DistributionReader::CountWrite(size_t count) {
  running_ += static_cast<uint32_t>(count);
  if (listener_ != nullptr) listener_->Progress(running_, entry_.file_size);
}

void DistributionReader::Locate() {
  data_values_.clear();
  uninstall_icon_name_.clear();
  uninstall_icon_.clear();
  data_ = nullptr;
  positioned_ = false;
  const uint64_t length = file_.Size();
  Guid g{};
  uint8_t tail[20];
  if (length < 20) PAKSTOW_RAISE(build_error, "Bad distr! Can't find end signature!!!");
  file_.Seek(length - 20);
  if (file_.Read(tail, 20) != 20 || std::memcmp(tail + 4, kEndSignature.data(), 16) != 0)
    PAKSTOW_RAISE(build_error, "Bad distr! Can't find end signature!!!");
  start_offset_ = uint32_t{tail[0]} | uint32_t{tail[1]} << 8 | uint32_t{tail[2]} << 16 | uint32_t{tail[3]} << 24;
  // The start signature and the pack-mode byte must lie before the tail.
  if (uint64_t{start_offset_} + 17 > length - 20) PAKSTOW_RAISE(build_error, "Bad distr! Can't find start signature!!!");
  file_.Seek(start_offset_);
  if (file_.Read(g.data(), 16) != 16 || g != kStartSignature)
    PAKSTOW_RAISE(build_error, "Bad distr! Can't find start signature!!!");
  block_end_ = length - 20;
}

bool DistributionReader::ReadHeader() {
  Locate();
  uint8_t mode = 0;
  if (file_.Read(&mode, 1) != 1) PAKSTOW_RAISE(build_error, "Bad distr! Unexpected end of data!!!");
  SetPackMode(file_, mode);
  total_size_ = ReadU32();
  dir_install_ = ReadString();
  file_run_ = ReadString();
  crc_error_ = ReadString();
  file_is_busy_ = ReadString();
  install_wait_ = ReadString();
  no_space_ = ReadString();
  uninstall_folder_ = ReadString();
  error_file_is_busy_ = ReadU32();
  window_timeout_ = ReadU32();
  uninstall_name_ = ReadString();
  error_uninstall_folder_ = ReadU32();
  create_uninstall_ = ReadU8();
  uninstall_icon_name_ = ReadString();
  dir_install_ = ExpandScriptVariables(dir_install_, dir_install_);
  file_run_ = ExpandScriptVariables(file_run_, dir_install_);
  if (!uninstall_icon_name_.empty()) uninstall_icon_ = ReadBlob(ReadU32());
  const uint32_t count = ReadU32();
  // Each pair takes at least eight bytes, so a count that cannot fit is refused at once.
  if (uint64_t{count} * 8 > LeftInBlock()) PAKSTOW_RAISE(build_error, "Bad distr! Unexpected end of data!!!");
  // Kept aside until all are read, so a damaged header leaves no values to find. A packed
  // block cannot be measured, and each pair costs memory beyond its bytes: all pairs
  // together are held to what one value may take.
  std::vector<std::pair<std::string, std::string>> values;
  uint64_t held = 0;
  for (uint32_t i = 0; i < count; ++i) {
    std::string key = ReadString();
    std::string value = ReadString();
    held += key.size() + value.size() + sizeof(values[0]);
    if (held > kLargestValue)
      PAKSTOW_RAISE(build_error, "Bad distr! The data values take more than %% bytes!!!", kLargestValue);
    values.emplace_back(std::move(key), std::move(value));
  }
  data_values_ = std::move(values);
  if (listener_ != nullptr) listener_->HeaderRead();
  positioned_ = true;
  return ReadNextEntry();
}

bool DistributionReader::ReadNextEntry() {
  RequirePackMode();
  if (positioned_) {
    const Guid g = ReadGuid();
    if (g == kFileSignature) {
      FileRecord r;
      r.file_name = ReadString();
      r.dest_dir = ReadString();
      r.id = ReadString();
      r.flags = ReadU32();
      const uint32_t low = ReadU32();
      r.write_time = uint64_t{ReadU32()} << 32 | low;
      r.file_size = ReadU32();
      r.stored_size = ReadU32();
      if (pack_mode_ == 0) {
        content_start_ = file_.Tell();
        if (r.stored_size > LeftInBlock())
          PAKSTOW_RAISE(unpack_error, "Bad distr! Data of file %% runs past the end!!!", r.file_name);
      }
      entry_ = std::move(r);
    } else if (g == kDataEndSignature) {
      positioned_ = false;
    } else {
      PAKSTOW_RAISE(unpack_error, "Bad file signature!!!");
    }
  }
  write_wanted_ = false;
  if (positioned_ && !entry_.dest_dir.empty() && !entry_.file_name.empty()) {
    entry_.dest_dir = AddBackslash(ExpandScriptVariables(entry_.dest_dir, dir_install_));
    // The entry's own destination is a folder of the setup program's system; on this
    // system a file is written only where the caller says (Extract with a target), and
    // the newer-file rule is applied to that path there.
    write_wanted_ = (entry_.flags & AlwaysRewrite) != 0;
  }
  if (!positioned_ && listener_ != nullptr) listener_->FileDone();
  return positioned_;
}

bool DistributionReader::FindEntry(const std::string& id) {
  RequirePackMode();
  while (positioned_ && !EqualsNoCase(entry_.id, id)) {
    SkipContent();
    ReadNextEntry();
  }
  return positioned_;
}

void DistributionReader::SkipContent() {
  RequirePackMode();
  if (listener_ != nullptr) listener_->ContentSkipped();
  data_->SetObserver(&observer());
  try {
    data_->SkipRead(entry_.stored_size);
  } catch (...) {
    data_->SetObserver(nullptr);
    throw;
  }
  data_->SetObserver(nullptr);
}

bool DistributionReader::WriteWantedAt(const std::string& path) const {
  if (entry_.flags & AlwaysRewrite) return true;
  uint64_t existing = 0;
  if (!host::Exists(path)) return true;
  if (!host::LastWriteTime(path, existing))
    PAKSTOW_RAISE(std::runtime_error, "Error in GetFileTime: %%", SystemErrorText(errno));
  return entry_.write_time >= existing;
}

std::string DistributionReader::Extract(const std::string& target, bool forced) {
  using namespace distribution_reader;
  RequirePackMode();
  running_ = 0;
  // A target of this system decides the folder. Without one the entry's own destination
  // would, and that is a folder of the setup program's system, which has no root here: a
  // destination that names a folder of this system can only come from a forged file, so it
  // is refused the same way rather than written to.
  std::string folder = entry_.dest_dir;
  std::string name = entry_.file_name;
  if (!target.empty()) {
    if (target == "/" || host::IsFolder(target) || target.back() == '/') {
      folder = host::AddSeparator(target);
    } else {
      folder = host::FolderPart(target);
      name = host::FileNamePart(target);
    }
  }
  if (target.empty() || !host::IsAbsolute(folder)) PAKSTOW_RAISE(unpack_error, "Bad unpack directory: %%", folder);
  if (!IsPlainFileName(name)) PAKSTOW_RAISE(unpack_error, "Bad file name in distr: '%%'", name);

  const uint64_t free = host::FreeDiskSpace(folder);
  if ((free >> 32) == 0 && static_cast<uint32_t>(free) <= entry_.stored_size) {
    const std::string message = Fill(no_space_, uint64_t{1048576}, entry_.stored_size);
    if (listener_ != nullptr) listener_->ErrorText(message);
    PAKSTOW_RAISE(unpack_error, "%%", message);
  }
  if (listener_ != nullptr) listener_->FileBegins();
  const std::string path = folder + name;
  if (!forced && !WriteWantedAt(path)) {
    SkipContent();
    return path;
  }
  bool created = false;
  last_written_.clear();
  try {
    if (!host::IsFolder(folder)) {
      std::string outermost = host::OutermostMissingFolder(folder);
      Trim(outermost);
      created_folders_.push_back(outermost);
      host::CreateFolderChain(folder);
    }
    int fd = -1;
    for (;;) {
      fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0666);
      if (fd >= 0) break;
      const std::string busy = Fill("File %% is busy", path);
      // There is no one to ask here: "ask" behaves as the answer Abort.
      if (error_file_is_busy_ == 0) throw unpack_error(Fill("%%\nInstallation aborted.", busy));
      if (error_file_is_busy_ == 1 && listener_ != nullptr) listener_->ErrorText(Fill("%%\nSkipped.", busy));
      break;
    }
    const uint64_t content_at = pack_mode_ == 0 ? file_.Tell() : 0;
    if (fd < 0) {
      SkipContent();
    } else {
      created = true;
      last_written_ = path;
      IFileStream out;
      out.Make(fd);
      out.SetObserver(&observer());
      uint64_t copied = 0;
      if (pack_mode_ == 0) {
        // The unpacker may read only this entry's stored bytes.
        LimitedStream bounded(file_, entry_.stored_size);
        bzip_.Attach(&bounded);
        copied = CopyStream(out, bzip_, entry_.file_size);
      } else {
        copied = CopyStream(out, *data_, entry_.file_size);
      }
      out.Close();
      if (copied != entry_.file_size) throw stream_error("Unexpected end of packed data!!!");
    }
    if (listener_ != nullptr) listener_->FileDone();
    if (pack_mode_ == 0) file_.Seek(content_at + entry_.stored_size);
  } catch (const stream_error& e) {
    if (created) ::unlink(path.c_str());
    last_written_.clear();
    // The stored text for a file that cannot be written, with the cause beneath it.
    const std::string message = ReplaceCaseBlind(file_is_busy_, "%%", path, false) + "\n" + e.what();
    if (listener_ != nullptr) listener_->ErrorText(message);
    throw unpack_error(message);
  } catch (...) {
    // Only a file this call opened is removed; a file it gave up on stays as it was.
    if (created) ::unlink(path.c_str());
    last_written_.clear();
    throw;
  }
  return path;
}

void DistributionReader::AfterExtract() {
  if (!(entry_.flags & RegSvr)) return;
  // The file this reader wrote last; the entry's own destination is not a path here.
  const std::string path = last_written_;
  if (path.empty() || !host::Exists(path)) return;
  try {
    RegisterFile(path, true);
  } catch (const std::runtime_error& e) {
    if (entry_.flags & NoRegError) return;
    throw non_fatal_unpack_error(e.what());
  }
}

void DistributionReader::ReadContent(std::vector<uint8_t>& out) {
  RequirePackMode();
  const uint64_t at = pack_mode_ == 0 ? file_.Tell() : 0;
  out.clear();
  if (entry_.file_size > kLargestValue)
    PAKSTOW_RAISE(unpack_error, "File %% is too large to read into memory", entry_.file_name);
  if (pack_mode_ == 0) {
    LimitedStream bounded(file_, entry_.stored_size);
    bzip_.Attach(&bounded);
    GrowBuf buffer;
    MemoryStream sink(buffer);
    if (CopyStream(sink, bzip_, entry_.file_size) != entry_.file_size)
      throw stream_error("Unexpected end of packed data!!!");
    out.assign(buffer.Data(), buffer.Data() + buffer.Size());
    file_.Seek(at + entry_.stored_size);
  } else {
    out = ReadBlob(entry_.file_size);
  }
}

std::string DistributionReader::GetData(const std::string& key) const {
  for (const auto& [k, v] : data_values_)
    if (EqualsNoCase(k, key)) return v;
  PAKSTOW_RAISE(std::runtime_error, "Resource '%%' is not found!", key);
}

void DistributionReader::CreateUninstaller(
    const std::function<bool(const std::string& text, const std::string& caption)>& confirm) {
  const uint64_t length = file_.Tell();
  if (!host::IsAbsolute(dir_install_)) PAKSTOW_RAISE(unpack_error, "Bad unpack directory: %%", dir_install_);
  const std::string path = host::Combine(dir_install_, "Uninstall.exe");
  if (host::Exists(path)) throw std::runtime_error(GetData("txt_already_installed"));
  if (!confirm || !confirm(GetData("txt_install_ask"), GetData("txt_soft_title")))
    throw stop_exception();
  std::vector<uint8_t> program(static_cast<size_t>(length));
  file_.Seek(0);
  size_t got = 0;
  while (got < program.size()) {
    const size_t n = file_.Read(program.data() + got, program.size() - got);
    if (n == 0) PAKSTOW_RAISE(build_error, "Bad distr! Unexpected end of data!!!");
    got += n;
  }
  file_.Seek(length);
  if (!uninstall_icon_name_.empty() && !uninstall_icon_.empty()) {
    CResourceEditor editor(program.data(), program.size());
    GrowBuf icon_bytes;
    icon_bytes.Add(uninstall_icon_.data(), static_cast<int32_t>(uninstall_icon_.size()));
    MemoryStream icon(icon_bytes);
    ReplaceIcon(icon, 0, editor);
    uint32_t size = 0;
    size = editor.BuildExecutable(nullptr, size);
    std::vector<uint8_t> rebuilt(size);
    editor.BuildExecutable(rebuilt.data(), size);
    start_offset_ += static_cast<uint32_t>(rebuilt.size() - program.size());
    program = std::move(rebuilt);
  }
  host::CreateFolderChain(dir_install_);
  uninstaller_.Open(path, 1);
  uninstaller_.Write(program.data(), program.size());
  created_folders_.clear();
}

void DistributionReader::AppendUninstallEntry() {
  if (!uninstaller_.is_open()) throw std::runtime_error("File is not opened!!!");
  FileRecord r = entry_;
  WriteEntryHeader(uninstaller_, r);
}

void DistributionReader::FinishUninstaller() {
  if (!uninstaller_.is_open()) throw std::runtime_error("File is not opened!!!");
  for (const std::string& folder : ReduceCreatedFolders(created_folders_, dir_install_)) {
    FileRecord r;
    r.dest_dir = folder;
    WriteEntryHeader(uninstaller_, r);
  }
  WriteGuid(uninstaller_, kDataEndSignature);
  WriteU32(uninstaller_, start_offset_);
  WriteGuid(uninstaller_, kEndSignature);
  uninstaller_.Close();
}

void DistributionReader::WriteUninstallEntry() {
  SetRegistryText("HKEY_LOCAL_MACHINE",
                  Fill("SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\%%\\", uninstall_name_),
                  "DisplayName", uninstall_name_);
}

void DistributionReader::DeleteUninstallEntry() {
  throw std::runtime_error("The registry is not available on this system.");
}

}  // namespace pakstow
