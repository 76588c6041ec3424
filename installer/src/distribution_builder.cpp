/*
 * Builds a distribution from the settings of an install script. Build loads the base setup program
 * into memory, gives it the script's icon and version data, writes it out and appends the block
 * that DistributionReader later finds from the end of the file. After the pack-mode byte, values
 * go through data_, which SetPackMode points either at the output itself or at one bzip2 stream
 * over it; the closing offset and signature go straight to the output again. Progress covers file
 * contents alone, because the stream observer is attached only around each copy.
 */
#include <unistd.h>

#include <cstdio>
#include <filesystem>

#include "distribution.h"
#include "errors.h"
#include "grow_buf.h"
#include "progress.h"
#include "resource_editor.h"
#include "utilities.h"
#include "version_info.h"

namespace pakstow {

namespace distribution_builder {

constexpr uint32_t kAnsiCodePage = 1252;
constexpr uint16_t kEnglishUs = 1033;

// Links and dot parts are resolved first, so /w/out/../setup.exe and /w/setup.exe count as one
// file. The weak form accepts a path whose last parts do not exist yet, as is usual for a file
// about to be written. A path that cannot be resolved counts as different.
bool SamePath(const std::string& a, const std::string& b) {
  std::error_code ec1, ec2;
  const auto ca = std::filesystem::weakly_canonical(a, ec1);
  const auto cb = std::filesystem::weakly_canonical(b, ec2);
  return !ec1 && !ec2 && ca == cb;
}

}  // namespace distribution_builder

// The 1 sets bzip_ up for packing, where the reader passes 0 for unpacking. The settings are held
// by reference and must outlive the builder.
DistributionBuilder::DistributionBuilder(const ScriptSettings& settings) : DistributionBase(1), settings_(settings) {}

void DistributionBuilder::CountWrite(size_t count) {
  running_ += static_cast<uint32_t>(count);
  if (listener_ != nullptr) listener_->ReportProgress(running_, settings_.total_size);
}

void DistributionBuilder::PrepareSetupProgram(IFileStream& output) {
  using namespace distribution_builder;
  std::vector<uint8_t> base;
  {
    IFileStream in(settings_.file_base, 0);
    const uint64_t size = in.Size();
    if (size > UINT32_MAX) PAKSTOW_RAISE(build_error, "Base distr file %% is too big!!!", settings_.file_base);
    base.resize(static_cast<size_t>(size));
    size_t got = 0;
    while (got < base.size()) {
      const size_t n = in.Read(base.data() + got, base.size() - got);
      if (n == 0) break;
      got += n;
    }
    // A file that shrank after its size was taken ends the loop early; the unfilled tail is cut so
    // that its zero bytes do not pass as program.
    base.resize(got);
  }
  CResourceEditor editor(base.data(), base.size());
  {
    IFileStream icon(settings_.file_icon, 0);
    if (!ReplaceIcon(icon, 0, editor)) PAKSTOW_RAISE(build_error, "Bad icon file: %%", settings_.file_icon);
  }
  int v[4] = {};
  // All four numbers must be present: 1.2.3 gives three conversions and stops the build.
  if (std::sscanf(settings_.attr_file_version.c_str(), "%d.%d.%d.%d", &v[0], &v[1], &v[2], &v[3]) < 4)
    PAKSTOW_RAISE(build_error, "Error: invalid attr_file_version format, should be X.X.X.X\n");
  VersionInfoBuilder version;
  version.SetString(kEnglishUs, kAnsiCodePage, "FileVersion", settings_.attr_file_version);
  version.SetString(kEnglishUs, kAnsiCodePage, "InternalName", settings_.attr_internal_name);
  version.SetString(kEnglishUs, kAnsiCodePage, "CompanyName", settings_.attr_company);
  version.SetString(kEnglishUs, kAnsiCodePage, "ProductName", settings_.attr_product_name);
  const auto low = [](int x) { return static_cast<uint32_t>(x) & 0xffffu; };
  version.SetFileVersion(low(v[0]) << 16 | low(v[1]), low(v[2]) << 16 | low(v[3]));
  GrowBuf resource;
  for (int i = 0; i < version.LanguageCount(); ++i) {
    version.WriteVersionResource(resource, i);
    editor.PutResource(16u, 1u, version.LanguageAt(i), resource.Data(), static_cast<uint32_t>(resource.Size()));
  }
  uint32_t size = 0;
  // Without a buffer the call only yields the size needed; the second call fills a buffer of that
  // size.
  size = editor.BuildExecutable(nullptr, size);
  std::vector<uint8_t> image(size);
  editor.BuildExecutable(image.data(), size);
  output.Write(image.data(), size);
}

// With pack mode 0 the entry header is written twice, since the packed size is known only after
// the content has gone out. In the other modes the header is already inside the bzip2 stream and
// cannot be revisited, so stored_size must be right on entry: the reader skips that many unpacked
// bytes.
void DistributionBuilder::WriteFileRecord(FileRecord& record) {
  RequirePackMode();
  const uint64_t entry_at = output_.Tell();
  WriteEntryHeader(*data_, record);
  IFileStream source(host::Combine(record.source_dir, record.file_name), 0);
  IDataStream& content = ContentStream();
  const uint64_t content_at = output_.Tell();
  content.SetObserver(&observer());
  const uint64_t size_now = source.Size();
  // The record's size was taken when the script was read; a file that changed since
  // would no longer match its entry.
  if (size_now != record.file_size)
    PAKSTOW_RAISE(build_error, "File %% changed while the distribution was built", source.path());
  CopyStream(content, source, static_cast<int64_t>(size_now));
  // Must precede the Tell below: the bzip2 stream may still hold bytes that belong to the stored
  // size.
  EndContent();
  // In a packed block this is the same stream that takes the next entry header, which would
  // otherwise be counted as progress.
  content.SetObserver(nullptr);
  if (pack_mode_ == 0) {
    const uint64_t end = output_.Tell();
    if (end - content_at > UINT32_MAX)
      PAKSTOW_RAISE(build_error, "File %% is too big for the distribution format", source.path());
    // Content that starts at 1000 and ends at 1400 is stored as 400. Only this fixed-width field
    // differs in the second header, so it covers the first one exactly.
    record.stored_size = static_cast<uint32_t>(end - content_at);
    output_.Seek(entry_at);
    WriteEntryHeader(*data_, record);
    // Back behind the content, or the next entry would overwrite it.
    output_.Seek(end);
  }
}

void DistributionBuilder::Build() {
  using namespace distribution_builder;
  const ScriptSettings& s = settings_;
  if (!host::Exists(s.file_base)) PAKSTOW_RAISE(build_error, "Base distr file %% does not exists!!!", s.file_base);
  // Written beside the target and moved over it at the end, so a failed or cancelled build
  // leaves an earlier distribution of the same name as it was.
  const std::string part = s.file_name + ".part";
  // Neither file written may be one that the build reads: it would be emptied first.
  const auto refuse_clash = [&](const std::string& input) {
    for (const std::string* written : {&s.file_name, &part})
      if (!input.empty() && SamePath(input, *written))
        PAKSTOW_RAISE(build_error, "The distribution file %% is also an input of the build", *written);
  };
  for (const std::string& input : {s.file_base, s.file_icon, s.uninstall_icon}) refuse_clash(input);
  for (const FileRecord& r : s.files) refuse_clash(host::Combine(r.source_dir, r.file_name));

  // The clash checks stay ahead of this block because its handler deletes the part file, which in
  // a refused build may be one of the inputs.
  try {
    output_.Open(part, 1);
    PrepareSetupProgram(output_);
    const uint64_t start = output_.Tell();
    if (start > UINT32_MAX) PAKSTOW_RAISE(build_error, "Base distr file %% is too big!!!", s.file_base);
    // Signature and mode go to the output unpacked, as the reader needs the mode before it can
    // tell how to read the rest.
    WriteGuid(output_, kStartSignature);
    WriteU8(output_, s.pack_mode);
    SetPackMode(output_, s.pack_mode);
    RequirePackMode();
    IDataStream& d = *data_;
    WriteU32(d, s.total_size);
    WriteString(d, s.dir_install);
    WriteString(d, s.file_run);
    WriteString(d, s.crc_error);
    WriteString(d, s.file_is_busy);
    WriteString(d, s.install_wait);
    WriteString(d, s.no_space);
    WriteString(d, s.uninstall_folder);
    WriteU32(d, s.error_file_is_busy);
    WriteU32(d, static_cast<uint32_t>(s.window_timeout));
    WriteString(d, s.uninstall_name);
    WriteU32(d, s.error_uninstall_folder);
    WriteU8(d, s.create_uninstall);
    WriteString(d, s.uninstall_icon.empty() ? std::string() : host::FileNamePart(s.uninstall_icon));
    if (!s.uninstall_icon.empty()) {
      IFileStream icon(s.uninstall_icon, 0);
      const uint64_t size = icon.Size();
      if (size > UINT32_MAX) PAKSTOW_RAISE(build_error, "Uninstall icon file '%%' is too big!", s.uninstall_icon);
      WriteU32(d, static_cast<uint32_t>(size));
      icon.Seek(0);
      if (CopyStream(d, icon, static_cast<int64_t>(size)) != size)
        PAKSTOW_RAISE(build_error, "Uninstall icon file '%%' changed while the distribution was built",
                      s.uninstall_icon);
    }
    WriteU32(d, static_cast<uint32_t>(s.data.size()));
    for (const auto& [key, value] : s.data) {
      WriteString(d, key);
      WriteString(d, value);
    }
    running_ = 0;
    if (listener_ != nullptr) listener_->ReportStart();
    // WriteFileRecord fills in stored sizes, so it works on a copy and the script's records stay
    // unchanged.
    std::vector<FileRecord> files = s.files;
    for (FileRecord& r : files) WriteFileRecord(r);
    WriteGuid(d, kDataEndSignature);
    // Ends the bzip2 stream of a packed block, so that its last bytes land before the plain tail
    // and not after it.
    d.Flush();
    WriteU32(output_, static_cast<uint32_t>(start));
    WriteGuid(output_, kEndSignature);
    output_.Close();
    if (std::rename(part.c_str(), s.file_name.c_str()) != 0)
      PAKSTOW_RAISE(build_error, "Can't write the distribution file %%: %%", s.file_name, SystemErrorText(errno));
    if (listener_ != nullptr) listener_->ReportFinish();
  } catch (...) {
    output_.Close();
    ::unlink(part.c_str());
    throw;
  }
}

}  // namespace pakstow
