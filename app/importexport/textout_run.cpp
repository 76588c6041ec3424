#include "app/importexport/textout_run.h"

#include <QClipboard>
#include <QDesktopServices>
#include <QFile>
#include <QGuiApplication>
#include <QUrl>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <set>

#include "app/core/language_texts.h"
#include "app/core/messages.h"
#include "app/core/path_text.h"
#include "app/core/paths.h"
#include "app/core/property_string.h"
#include "app/core/text_helpers.h"
#include "app/engine/engine.h"
#include "app/engine/engine_hosts.h"
#include "app/engine/queries.h"
#include "app/engine/record_walk.h"
#include "app/core/conversions/number_text.h"
#include "app/importexport/folder_records.h"
#include "app/importexport/textout_document.h"
#include "app/importexport/textout_templates.h"
#include "app/scripts/script_hosts.h"
#include "app/scripts/text_formula.h"
#include "platform/codepage/codepage.h"
#include "app/engine/attachments.h"

namespace qen {

namespace textout_run_detail {

// Extensions the desktop may open after a run: documents, never programs or launchers.
bool IsDocumentExtension(std::string ext) {
  ext = LowerText(ext);
  static const std::set<std::string> kDocuments = {"html", "htm", "txt", "odt", "csv", "xml", "rtf",
                                                   "pdf",  "docx", "text", "md", "xhtml"};
  return kDocuments.count(ext) > 0;
}

// Characters a record value must not bring into a file name: separators, drive colons,
// and control characters.
std::string SafeFileName(std::string name) {
  for (char& c : name)
    if (c == '/' || c == '\\' || c == ':' || static_cast<unsigned char>(c) < 0x20) c = '_';
  if (name == "." || name == "..") name = "_";
  return name;
}

std::string Slash(std::string path) {
  for (char& c : path)
    if (c == '\\') c = '/';
  return path;
}

// The run's records in order, one at a time: from the source's ids (through its reader or
// the store's batch reads), or from a folder whose list is read a window at a time, the
// reader of the previous window dropped before the next is read.
class RecordStream {
 public:
  explicit RecordStream(const TextOutRecordSource& source) : source_(source) {
    if (source.ids.empty() && source.folderId > 0) {
      folder_ = std::make_unique<FolderRecordList>(source.folderId);
      bound_ = folder_->count();
    } else {
      bound_ = source.ids.size();
      if (!source.read && bound_ > 0) walk_ = std::make_unique<RecordWalkReader>(source.ids);
    }
  }

  // The run has at most this many records.
  size_t Bound() const { return bound_; }

  // The next record of the run's form into record; false once there is none.
  bool Next(DbRecord& record) {
    for (;;) {
      record = DbRecord{};
      if (folder_) {
        if (at_ >= window_.size()) {
          walk_.reset();
          if (!folder_->Next(window_)) return false;
          at_ = 0;
          walk_ = std::make_unique<RecordWalkReader>(window_);
        }
        walk_->Read(at_++, record);
      } else {
        if (at_ >= source_.ids.size()) return false;
        if (walk_) walk_->Read(at_, record);
        else source_.read(source_.ids[at_], record);
        ++at_;
      }
      if ((source_.formId == 0 || record.formId == source_.formId) && (!source_.keep || source_.keep(record)))
        return true;
    }
  }

 private:
  const TextOutRecordSource& source_;
  std::unique_ptr<FolderRecordList> folder_;
  std::vector<int32_t> window_;
  std::unique_ptr<RecordWalkReader> walk_;
  size_t bound_ = 0, at_ = 0;
};

// Every id a source gives, for formulas that ask for the run's whole list.
std::vector<int32_t> SourceIds(const TextOutRecordSource& source) {
  std::vector<int32_t> ids;
  if (source.formId == 0 && !source.keep && source.ids.empty() && source.folderId > 0) {
    FolderRecordList folder(source.folderId);
    std::vector<int32_t> window;
    while (folder.Next(window)) ids.insert(ids.end(), window.begin(), window.end());
    return ids;
  }
  RecordStream stream(source);
  DbRecord record;
  while (stream.Next(record)) ids.push_back(record.id);
  return ids;
}

class Run {
 public:
  // Records come from the loaded list when there is one, else from the source one at a time.
  Run(const std::string& outputPath, std::vector<DbRecord>* loaded, const TextOutRecordSource& source,
      FormTextTemplate& t, VarStore* variables, bool checkMode, TextOutResult& result)
      : path_(Slash(outputPath)), loaded_(loaded), source_(source), t_(t), vars_(variables), check_(checkMode),
        result_(result) {
    folder_ = GetFolderPart(path_);
    stem_ = FileNameWithoutExt(GetFileNamePart(path_));
    copyFolder_ = folder_ + stem_ + ".files";
    // The link is written into the output, a text in the database's letters like the rest of it.
    copyLink_ = PathAsText(stem_ + ".files");
    // The template's extension (a database text) names files: the file system's letters.
    ext_ = FileSystemPath(ParGet(t_.props, "ext"));
    if (loaded_) {
      count_ = static_cast<int32_t>(loaded_->size());
    } else {
      stream_ = std::make_unique<RecordStream>(source_);
      if (stream_->Next(first_)) {
        count_ = static_cast<int32_t>(std::min<size_t>(stream_->Bound(), INT32_MAX));
        read_ = 1;
      }
    }
    if (count_ == 0) {
      first_ = DbRecord{};
      first_.id = 0;
      first_.formId = 0;
    }
  }

  // How many records the run has: until the last is read, at most this many.
  int32_t Count() const { return count_; }

  // Record i of the run, i counting up from 0; record 0 stays at hand for the head and foot
  // of the output (an empty record when there is none). Null past the last record: a run
  // whose records end early (records of another form, a list that became shorter) counts
  // only those it gave.
  const DbRecord* At(int32_t i) {
    if (i == 0) return loaded_ && count_ > 0 ? &(*loaded_)[0] : &first_;
    if (i >= count_) return nullptr;
    if (loaded_) return &(*loaded_)[static_cast<size_t>(i)];
    if (i == read_ - 1) return &current_;
    if (i != read_ || !stream_->Next(current_)) {
      count_ = std::min(count_, read_);
      return nullptr;
    }
    read_ = i + 1;
    return &current_;
  }

  std::string Area(int area, const DbRecord& record, bool copyFiles) {
    std::string out;
    AppendArea(out, area, record, copyFiles);
    return out;
  }

  // Appends an area filled in for a record; the area's text is read once per run and kind
  // of copying, not once per record.
  void AppendArea(std::string& out, int area, const DbRecord& record, bool copyFiles) {
    if (area < 0 || area >= kTextTemplateAreas) return;
    std::unique_ptr<CompiledTextFormula>& slot = compiled_[static_cast<size_t>(area)][copyFiles ? 1 : 0];
    if (!slot) {
      TextFormulaOptions o;
      o.copyLink = copyLink_;
      o.copyFolder = copyFolder_;
      o.templateProps = t_.props;
      o.checkMode = check_;
      o.copyFiles = copyFiles;
      slot = std::make_unique<CompiledTextFormula>(t_.areas[static_cast<size_t>(area)], record.formId, o);
    }
    slot->AppendTo(out, record, vars_);
  }


  // The output path for a record: its folder as given (expanded), its name expanded and
  // made safe, so record values never lead the file out of the folder. The path is the
  // file system's; its references are read, and the values they bring written, in the
  // database's letters, and what they make is named again as the file system spells it.
  std::string PathFor(const DbRecord& record) {
    TextFormulaOptions o;
    o.filesAsText = true;
    const auto expand = [&](const std::string& part, bool safe) {
      const std::string text = PathAsText(part);
      const std::string expanded = ExpandTextFormula(text, record, o, vars_);
      return expanded == text ? part : FileSystemPath(safe ? SafeFileName(expanded) : expanded);
    };
    return expand(folder_, false) + expand(GetFileNamePart(path_), true);
  }

  bool Fail(const std::string& what) {
    if (result_.ok) result_.error = what;
    result_.ok = false;
    TraceLog(2, QString::fromStdString(what));
    return false;
  }

  bool WriteFile(const std::string& path, const std::string& bytes) {
    const QString qpath = QString::fromStdString(path);
    if (!CanWriteFile(qpath)) return Fail("Text output: cannot write the file " + path);
    QFile f(qpath);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) return Fail("Text output: cannot write the file " + path);
    const std::string utf8 = OutputText(bytes);
    if (f.write(utf8.data(), static_cast<qint64>(utf8.size())) != static_cast<qint64>(utf8.size()) || !f.flush())
      return Fail("Text output: cannot write the file " + path);
    result_.files.push_back(path);
    return true;
  }

  void Open(const std::string& path) {
    if (ccTextToNumber(ParGet(t_.props, "noopen")) != 0) return;
    if (!IsDocumentExtension(GetFileExtension(path))) {
      TraceLog(1, "Text output: " + QString::fromStdString(path) + " is not opened (not a document type)");
      return;
    }
    if (TOHosts().openDocument) TOHosts().openDocument(path);
    else QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(path)));
  }

  void Progress(int32_t i) {
    if (count_ > 0 && TOHosts().setProgress) TOHosts().setProgress(i * 100 / count_);
  }

  std::string Unique(std::string path) {
    if (used_.insert(path).second) return path;
    for (int k = 2;; ++k) {
      const std::string candidate = InsertBeforeExtension(path, "-" + std::to_string(k));
      if (used_.insert(candidate).second) return candidate;
    }
  }

  // One file for all records, written as it is filled in: memory stays that of one chunk
  // whatever the number of records. A write that fails on the way fails the run.
  void OneFile() {
    const std::string file = expanded_;
    const QString qpath = QString::fromStdString(file);
    const std::string failure = "Text output: cannot write the file " + file;
    if (!CanWriteFile(qpath)) {
      Fail(failure);
      return;
    }
    QFile f(qpath);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
      Fail(failure);
      return;
    }
    std::string chunk;
    // Whole areas are converted together, so no character is split between two chunks.
    const auto flush = [&] {
      const std::string utf8 = OutputText(chunk);
      chunk.clear();
      return f.write(utf8.data(), static_cast<qint64>(utf8.size())) == static_cast<qint64>(utf8.size());
    };
    AppendArea(chunk, 0, *At(0), true);
    bool written = true;
    for (int32_t i = 0; i < count_ && written; ++i) {
      Progress(i);
      const DbRecord* record = At(i);
      if (!record) break;
      AppendArea(chunk, 1, *record, true);
      if (chunk.size() >= kOutputChunk) written = flush();
    }
    if (written) {
      AppendArea(chunk, 2, *At(0), true);
      written = flush() && f.flush();
    }
    f.close();
    if (!written || f.error() != QFileDevice::NoError) {
      Fail(failure);
      return;
    }
    result_.files.push_back(file);
    Open(file);
  }

  void FilePerRecord() {
    const bool refs = expanded_ != path_;
    const std::string index = refs ? folder_ + "index.html" : folder_ + stem_ + ".html";
    used_.insert(index);
    std::string indexText;
    const QString qindex = QString::fromStdString(index);
    if (!CanWriteFile(qindex)) {
      Fail("Text output: cannot write the file " + index);
      return;
    }
    std::vector<std::string> files;
    for (int32_t i = 0; i < count_; ++i) {
      Progress(i);
      const DbRecord* next = At(i);
      if (!next) break;
      const DbRecord& record = *next;
      const std::string name =
          Unique(refs ? PathFor(record) : folder_ + "rec" + std::to_string(i + 1) + "." + ext_);
      // The index is text of the database, like every output.
      const std::string part = PathAsText(GetFileNamePart(name));
      indexText += "<a href=\"" + HtmlEscapeText(part, -1, false) + "\" target=_blank>" +
                   HtmlEscapeText(FileNameWithoutExt(part), -1, false) + "</a><br>\r\n";
      if (!WriteFile(name, Area(0, record, true))) break;
    }
    indexText = "<H2>" + std::to_string(count_) + " File(s) Created:</H2>\r\n" + indexText;
    if (WriteFile(index, indexText)) {
      // The index is the first of the run's files.
      result_.files.insert(result_.files.begin(), result_.files.back());
      result_.files.pop_back();
      Open(index);
    }
  }

  void Document() {
    TextDocument doc;
    doc.Write(Area(0, *At(0), false));
    for (int32_t i = 0; i < count_; ++i) {
      Progress(i);
      const DbRecord* record = At(i);
      if (!record) break;
      doc.Write(Area(1, *record, false));
    }
    doc.Write(Area(2, *At(0), false));
    const std::string file = folder_ + stem_ + ".odt";
    SaveDocument(doc, file);
    if (result_.ok) Open(file);
  }

  void DocumentPerRecord() {
    for (int32_t i = 0; i < count_; ++i) {
      Progress(i);
      const DbRecord* record = At(i);
      if (!record) break;
      TextDocument doc;
      doc.Write(Area(1, *record, false));
      if (!SaveDocument(doc, folder_ + stem_ + std::to_string(i + 1) + ".odt")) break;
    }
  }

  bool SaveDocument(TextDocument& doc, const std::string& file) {
    if (!CanWriteFile(QString::fromStdString(file))) return Fail("Text output: cannot write the file " + file);
    std::string error;
    if (!doc.Save(file, error)) return Fail("Text output: " + error);
    result_.files.push_back(file);
    return true;
  }

  void Clipboard() {
    // The clipboard takes one whole text; it is converted a chunk of whole areas at a
    // time as it is filled in, so the text is held once, not also in the code page.
    const platform::codepage::CodePage& page = platform::codepage::Current();
    std::string& text = result_.clipboardText;
    text.clear();
    std::string chunk;
    AppendArea(chunk, 0, *At(0), false);
    for (int32_t i = 0; i < count_; ++i) {
      const DbRecord* record = At(i);
      if (!record) break;
      AppendArea(chunk, 1, *record, false);
      if (chunk.size() >= kOutputChunk) {
        page.AppendUtf8(chunk, text);
        chunk.clear();
      }
    }
    AppendArea(chunk, 2, *At(0), false);
    page.AppendUtf8(chunk, text);
    chunk = std::string();
    if (TOHosts().setClipboard) TOHosts().setClipboard(text);
    else if (QGuiApplication::clipboard()) QGuiApplication::clipboard()->setText(QString::fromStdString(text));
    if (check_) {
      ShowMessageBox(txtGet(1760, 0) + QString::fromStdString(text), kMbInformation);
    } else if (TOHosts().beep) {
      TOHosts().beep();
    } else if (SHosts().beep) {
      SHosts().beep();
    }
  }

  void Go() {
    TextFormulaOptions o;
    o.filesAsText = true;
    expanded_ = count_ == 0 ? path_ : PathFor(*At(0));
    switch (TemplateKind(t_)) {
      case kTextOutHtml:
      case kTextOutText: OneFile(); break;
      case kTextOutHtmlPerRecord:
      case kTextOutTextPerRecord: FilePerRecord(); break;
      case kTextOutDocument: Document(); break;
      case kTextOutDocumentPerRecord: DocumentPerRecord(); break;
      case kTextOutClipboard: Clipboard(); break;
      case kTextOutMailPerRecord:
      case kTextOutMailForAll: {
        // Records are read as the mails are composed; one is held at a time.
        result_.mailsSent = RunMailTemplate(
            t_, count_, [this](int32_t i) { return At(i); }, vars_, check_,
            !check_, result_.mails);
        break;
      }
      default: break;
    }
  }

 private:
  std::string path_, folder_, stem_, copyFolder_, copyLink_, ext_, expanded_;
  static constexpr size_t kOutputChunk = 256 * 1024;
  std::vector<DbRecord>* loaded_;
  const TextOutRecordSource& source_;
  DbRecord first_, current_;
  std::unique_ptr<RecordStream> stream_;
  int32_t read_ = 0;  // records taken from the stream
  std::unique_ptr<CompiledTextFormula> compiled_[kTextTemplateAreas][2];
  FormTextTemplate& t_;
  VarStore* vars_;
  bool check_;
  TextOutResult& result_;
  int32_t count_ = 0;
  std::set<std::string> used_;
};

}  // namespace textout_run_detail

TextOutRecordList& TextOutRecords() {
  static TextOutRecordList list;
  return list;
}

TextOutHosts& TOHosts() {
  static TextOutHosts hosts;
  return hosts;
}

std::string OutputText(const std::string& bytes) { return platform::codepage::Current().ToUtf8(bytes); }

namespace {

TextOutResult RunTemplate(const std::string& outputPath, std::vector<DbRecord>* loaded,
                          const TextOutRecordSource& source, FormTextTemplate& t, VarStore* variables,
                          bool checkMode) {
  TextOutResult result;
  if (TOHosts().setProgress) TOHosts().setProgress(0);
  const int16_t kind = TemplateKind(t);
  if (kind != kTextOutHtml && kind != kTextOutHtmlPerRecord) {
    ParSet(t.props, "htmlrep", "");
    ParSet(t.props, "brreturn", "");
  }
  textout_run_detail::Run run(outputPath, loaded, source, t, variables, checkMode, result);
  TextOutRecordList& list = TextOutRecords();
  list.formId = run.Count() == 0 ? 0 : run.At(0)->formId;
  // A folder's list, or ids of which some may be passed over, become the run's list only
  // when a formula asks for it.
  const bool filtered = source.formId != 0 || source.keep;
  list.pending = (source.ids.empty() && source.folderId > 0) || filtered ? &source : nullptr;
  if (!list.pending) list.ids = source.ids;
  run.Go();
  result.records = run.Count();
  list.ids.clear();
  list.pending = nullptr;
  list.formId = 0;
  if (TOHosts().setProgress) TOHosts().setProgress(200);
  return result;
}

}  // namespace

TextOutResult RunFormTextTemplate(const std::string& outputPath, std::vector<DbRecord> records, FormTextTemplate& t,
                                  VarStore* variables, bool checkMode) {
  TextOutRecordSource source;
  for (const DbRecord& r : records) source.ids.push_back(r.id);
  return RunTemplate(outputPath, &records, source, t, variables, checkMode);
}

TextOutResult RunFormTextTemplateFrom(const std::string& outputPath, const TextOutRecordSource& source,
                                  FormTextTemplate& t, VarStore* variables, bool checkMode) {
  return RunTemplate(outputPath, nullptr, source, t, variables, checkMode);
}

void RegisterTextOutHosts() {
  QHosts().textOutRunIds = [] {
    TextOutRecordList& list = TextOutRecords();
    if (list.pending) {
      list.ids = textout_run_detail::SourceIds(*list.pending);
      list.pending = nullptr;
    }
    return list.ids;
  };
  QHosts().textOutFormId = [] { return TextOutRecords().formId; };
  if (!TOHosts().setProgress) {
    TOHosts().setProgress = [](int32_t value) {
      if (Hosts().setProgress) Hosts().setProgress(value, std::string());
    };
  }
}

}  // namespace qen
