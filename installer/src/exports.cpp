// The library's C interface. Every function catches every failure and keeps its text as
// the last error; a cancel through the progress callback ends a call quietly.
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <new>

#define PAKSTOW_BUILDING
#include "installer/include/pakstow.h"

#include "distribution.h"
#include "draw_picture.h"
#include "errors.h"
#include "install_script.h"
#include "progress.h"
#include "utilities.h"

namespace pakstow {

namespace exports {

// One instance serves the whole library, so there is at most one open distribution and one last
// error at a time.
struct State {
  std::unique_ptr<DistributionReader> open_distribution;
  std::unique_ptr<IFileStream> open_distribution_file;
  int32_t last_error_flag = 0;
  std::unique_ptr<std::string> last_error_text;

  // The reader goes first, because it was built over the stream and must not outlive it.
  void CloseDistribution() {
    open_distribution.reset();
    open_distribution_file.reset();
  }
  // Members are destroyed in reverse order of declaration, which would take the stream before the
  // reader; closing explicitly keeps the reader first.
  ~State() { CloseDistribution(); }
};

State& state() {
  static State s;
  return s;
}

// Leaves an empty text rather than none, so after a successful call the description length is 1,
// for the terminator alone.
void Reset() {
  state().last_error_text = std::make_unique<std::string>();
  state().last_error_flag = 0;
}

void Fail(const char* message) {
  state().last_error_text = std::make_unique<std::string>(message != nullptr ? message : "");
  state().last_error_flag = 1;
}

// Clears the last error, runs the work and turns what it throws into a text and flag 1. The
// handlers go from special to general: stop_exception and bad_alloc both derive from
// std::exception and would otherwise end in its branch.
template <typename Work>
void Run(bool quiet_on_stop, Work work) {
  try {
    Reset();
    work();
  } catch (const stop_exception& e) {
    // A quiet stop leaves the state as Reset made it, so a cancelled call reads as flag 0 with an
    // empty text.
    if (!quiet_on_stop) Fail(e.what());
  } catch (const std::bad_alloc&) {
    Fail("bad allocation");
  } catch (const std::exception& e) {
    Fail(e.what());
  } catch (...) {
    Fail("");
  }
}

DistributionReader& RequireOpen() {
  if (!state().open_distribution) PAKSTOW_RAISE(std::runtime_error, "Error! jzmOpen maybe is not called!");
  return *state().open_distribution;
}

// A std::string must not be constructed from a null pointer, so a null argument from the C side
// becomes an empty text.
std::string Text(const char* s) { return s != nullptr ? std::string(s) : std::string(); }

// Maps a reader's notifications onto a progress callback, per extracted file.
class ExtractProgress : public ReaderListener {
 public:
  explicit ExtractProgress(ProgressCallback callback) : listener_(callback) {}
  // ReportStart also checks for a cancel, so a stop can take effect when content is skipped.
  void ContentSkipped() override { listener_.ReportStart(); }
  void FileBegins() override { listener_.ReportStart(); }
  void Progress(uint32_t done, uint32_t total) override { listener_.ReportProgress(done, total); }
  void FileDone() override { listener_.ReportFinish(); }

 private:
  ProgressListener listener_;
};

// Counts the bytes one stream moves against a known total.
class CopyProgress : public StreamObserver {
 public:
  CopyProgress(ProgressListener& listener, uint64_t total, bool count_reads)
      : listener_(listener), total_(total), count_reads_(count_reads) {}
  void OnRead(IDataStream&, size_t count) override {
    if (count_reads_) Add(count);
  }
  void OnWrite(IDataStream&, size_t count) override {
    if (!count_reads_) Add(count);
  }

 private:
  void Add(size_t count) {
    done_ += count;
    // Scaled into 32 bits so sources of 4 GiB and more still report whole percentages.
    uint64_t d = done_, t = total_;
    // Both numbers are halved together, which keeps their ratio: with 8 GiB in total and 4 GiB
    // done, two halvings give 2^31 and 2^30, still 50 percent.
    while (t > UINT32_MAX) {
      d >>= 1;
      t >>= 1;
    }
    listener_.ReportProgress(static_cast<uint32_t>(std::min(d, t)), static_cast<uint32_t>(t));
  }
  ProgressListener& listener_;
  uint64_t total_;
  uint64_t done_ = 0;
  bool count_reads_;
};

// Compares file identity, not spelling, so two paths or links to one file match. With the error
// code form, a target that does not exist yet gives false instead of an exception.
bool SameFile(const std::string& a, const std::string& b) {
  std::error_code ec;
  return std::filesystem::equivalent(a, b, ec);
}

void PackOrUnpack(const char* source_in, const char* target_in, ProgressCallback callback, bool pack) {
  const std::string source = Text(source_in), target = Text(target_in);
  bool target_opened = false;
  try {
    if (callback != nullptr) {
      int32_t cancel = 0;
      callback(0, &cancel);
    }
    IFileStream in(source, 0);
    // This has to come before the target is opened for writing, which would truncate the source if
    // both were one file.
    if (SameFile(source, target)) PAKSTOW_RAISE(std::runtime_error, "Source and target are the same file: %%", source);
    IFileStream out(target, 1);
    target_opened = true;
    ProgressListener listener(callback);
    // Progress is measured against the source size both ways: packing counts the plain bytes
    // written into the packer, unpacking the packed bytes read from the input.
    CopyProgress progress(listener, in.Size(), !pack);
    if (pack) {
      IBzip2Stream packer(&out, 1, 9);
      packer.SetObserver(&progress);
      CopyStream(packer, in, -1);
      packer.Flush();
    } else {
      IBzip2Stream unpacker(&in, 0, 9);
      in.SetObserver(&progress);
      CopyStream(out, unpacker, -1);
    }
    // Closing inside the try block means that a failure here also removes the target.
    in.Close();
    out.Close();
    if (callback != nullptr) {
      int32_t cancel = 0;
      callback(200, &cancel);
    }
  } catch (...) {
    // Only a target this call created or truncated is removed.
    if (target_opened) ::unlink(target.c_str());
    throw;
  }
}

}  // namespace exports

}  // namespace pakstow

using namespace pakstow;
using namespace pakstow::exports;

extern "C" {

void jzmInit(void) {
  state().last_error_text.reset();
  state().CloseDistribution();
}

void jzmScriptMake(const char* script, PakstowProgressCallback callback) {
  Run(true, [&] {
    ScriptSettings settings;
    ParseInstallScript(Text(script), settings);
    ProgressListener listener(callback);
    DistributionBuilder builder(settings);
    builder.SetListener(&listener);
    builder.Build();
  });
}

void jzmOpen(const char* path_in) {
  Run(false, [&] {
    const std::string path = Text(path_in);
    if (!host::Exists(path)) PAKSTOW_RAISE(std::runtime_error, "File %% does'nt exists!!!", path);
    // Closed only after the existence check, so a wrong path leaves the distribution opened
    // earlier in place.
    state().CloseDistribution();
    auto file = std::make_unique<IFileStream>(path, 0);
    state().open_distribution_file = std::move(file);
    state().open_distribution = std::make_unique<DistributionReader>(*state().open_distribution_file);
    state().open_distribution->ReadHeader();
  });
}

void jzmClose(void) {
  Run(false, [] {
    RequireOpen();
    state().CloseDistribution();
  });
}

void jzmDataSizeGet(const char* key, int32_t* size) {
  Run(false, [&] {
    const std::string value = RequireOpen().GetData(Text(key));
    // Counts the terminator: a value of "abc" gives 4. jzmDataGet copies exactly that many bytes,
    // so its buffer needs this size.
    if (size != nullptr) *size = static_cast<int32_t>(value.size() + 1);
  });
}

void jzmDataGet(const char* key, char* buffer) {
  Run(false, [&] {
    const std::string value = RequireOpen().GetData(Text(key));
    if (buffer != nullptr) std::memcpy(buffer, value.c_str(), value.size() + 1);
  });
}

// Several entries may carry the same id; each one found is extracted to the target in turn, with
// its own progress object. Finding none is an error.
void jzmFileGet(const char* id_in, const char* target_in, PakstowProgressCallback callback) {
  Run(true, [&] {
    DistributionReader& reader = RequireOpen();
    const std::string id = Text(id_in), target = Text(target_in);
    if (!reader.ReadHeader()) PAKSTOW_RAISE(std::runtime_error, "No files in distr!!!");
    bool found = false;
    try {
      while (reader.FindEntry(id)) {
        found = true;
        ExtractProgress progress(callback);
        reader.SetListener(&progress);
        try {
          reader.Extract(target, true);
        } catch (...) {
          // The progress object lives for one pass of the loop, so the reader must let go of it on
          // the failure path as well.
          reader.SetListener(nullptr);
          throw;
        }
        reader.SetListener(nullptr);
        reader.AfterExtract();
        reader.ReadNextEntry();
      }
    } catch (const stop_exception&) {
      reader.SetListener(nullptr);
      reader.ReadHeader();
      throw;
    }
    if (!found) PAKSTOW_RAISE(std::runtime_error, "Can't find file with id '%%'", id);
  });
}

// Takes the first entry found with the id. A null or inactive painter is no failure: the picture
// is still decoded, just not drawn.
void jzmFileGetToDC(const char* id_in, void* dc, int32_t x, int32_t y, int32_t width, int32_t height) {
  Run(false, [&] {
    DistributionReader& reader = RequireOpen();
    const std::string id = Text(id_in);
    if (!reader.ReadHeader()) PAKSTOW_RAISE(std::runtime_error, "No files in distr!!!");
    if (!reader.FindEntry(id)) PAKSTOW_RAISE(std::runtime_error, "Can't find file with id '%%'", id);
    std::vector<uint8_t> bytes;
    reader.ReadContent(bytes);
    if (!DrawPicture(bytes, dc, x, y, width, height))
      PAKSTOW_RAISE(std::runtime_error, "Can't load image from file with id '%%'", id);
  });
}

void jzmBzipPack(const char* source, const char* target, const void*, PakstowProgressCallback callback) {
  // On a cancel PackOrUnpack removes the target it opened and rethrows, and Run then swallows the
  // stop, so no error is recorded.
  Run(true, [&] { PackOrUnpack(source, target, callback, true); });
}

void jzmBzipUnPack(const char* source, const char* target, PakstowProgressCallback callback) {
  Run(true, [&] { PackOrUnpack(source, target, callback, false); });
}

// The error queries do not go through Run, since its Reset would wipe the very state they report.
void jzmGetLastError(int32_t* failed) {
  if (failed != nullptr) *failed = state().last_error_flag;
}

// Gives 0 when no text is held, as after jzmInit, and 1 for an empty text.
void jzmGetLastErrorDescLength(int32_t* length) {
  if (length == nullptr) return;
  *length = state().last_error_text ? static_cast<int32_t>(state().last_error_text->size() + 1) : 0;
}

void jzmGetLastErrorDesc(char* buffer) {
  if (buffer == nullptr || !state().last_error_text) return;
  const std::string& text = *state().last_error_text;
  std::memcpy(buffer, text.c_str(), text.size() + 1);
}

}  // extern "C"
