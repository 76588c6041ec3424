/*
 * Parses the style file that names the output kinds and their areas, and creates new templates
 * with default settings. The parser moves one cursor through the bytes, kinds before styles,
 * because a style refers to its kind by index and takes its number of areas from it. Loading fills
 * a local table set and moves it into the shared one only after a full parse, so a load leaves the
 * shared tables either complete or empty. Creating a template draws its id from the form's own
 * counter, so the form changes along with the template.
 */
#include "app/importexport/textout_templates.h"

#include <QFile>

#include "app/core/messages.h"
#include "app/core/property_string.h"
#include "app/core/settings.h"
#include "app/engine/engine.h"

namespace qen {

namespace textout_templates_detail {

// The two reads of the style file: fields (separated by commas or line ends, leading
// blanks skipped, texts optionally in double quotes) and whole lines.
class StyleReader {
 public:
  // Holds only a view: the bytes must outlive the reader.
  explicit StyleReader(std::string_view bytes) : s_(bytes) {}
  bool AtEnd() const { return i_ >= s_.size(); }

  // Takes the rest of the current line, without its line end. A last line that lacks a line end
  // still counts; only the end of the bytes gives false.
  bool Line(std::string& out) {
    if (AtEnd()) return false;
    const size_t end = s_.find('\n', i_);
    size_t stop = end == std::string_view::npos ? s_.size() : end;
    out.assign(s_.substr(i_, stop - i_));
    if (!out.empty() && out.back() == '\r') out.pop_back();
    i_ = end == std::string_view::npos ? s_.size() : end + 1;
    return true;
  }

  // False means the end of the bytes or an unclosed quote; an empty field is still true. The input
  // `"A, B" , 3` gives `A, B` and then `3`, since a comma inside quotes does not separate.
  bool Field(std::string& out) {
    out.clear();
    while (i_ < s_.size() && (s_[i_] == ' ' || s_[i_] == '\t')) ++i_;
    if (AtEnd()) return false;
    if (s_[i_] == '"') {
      const size_t close = s_.find('"', i_ + 1);
      if (close == std::string_view::npos) return false;
      out.assign(s_.substr(i_ + 1, close - i_ - 1));
      i_ = close + 1;
      while (i_ < s_.size() && s_[i_] == ' ') ++i_;
    } else {
      while (i_ < s_.size() && s_[i_] != ',' && s_[i_] != '\r' && s_[i_] != '\n') out += s_[i_++];
      while (!out.empty() && out.back() == ' ') out.pop_back();
    }
    // Exactly one separator is taken, so two commas in a row enclose an empty field, and a line
    // end is used up by the last field before it.
    SkipSeparator();
    return true;
  }

  // The whole field must be a number: "12x" is refused. `n` keeps its old value on failure.
  bool Number(int32_t& n) {
    std::string text;
    if (!Field(text) || text.empty()) return false;
    char* end = nullptr;
    const long v = std::strtol(text.c_str(), &end, 10);
    if (*end != '\0' || v < -100000 || v > 100000) return false;
    n = static_cast<int32_t>(v);
    return true;
  }

 private:
  void SkipSeparator() {
    if (i_ < s_.size() && s_[i_] == ',') {
      ++i_;
    } else if (i_ < s_.size() && s_[i_] == '\r') {
      ++i_;
      if (i_ < s_.size() && s_[i_] == '\n') ++i_;
    } else if (i_ < s_.size() && s_[i_] == '\n') {
      ++i_;
    }
  }
  std::string_view s_;
  size_t i_ = 0;
};

bool Fail(std::string& error, const std::string& what) {
  error = what;
  return false;
}

}  // namespace textout_templates_detail

int16_t TemplateKind(const FormTextTemplate& t) { return t.areaCount; }
void SetTemplateKind(FormTextTemplate& t, int16_t kind) { t.areaCount = kind; }

TextOutStyleTables& TextOutStyles() {
  static TextOutStyleTables tables;
  return tables;
}

bool ParseTextOutStyles(std::string_view bytes, TextOutStyleTables& tables, std::string& error) {
  using namespace textout_templates_detail;
  tables = TextOutStyleTables{};
  StyleReader r(bytes);
  std::string line;
  // The first line is read just to step past it; its text is not used.
  if (!r.Line(line)) return Fail(error, "the file is empty");
  int32_t kindCount = 0;
  if (!r.Number(kindCount) || kindCount < 0 || kindCount > 1000) return Fail(error, "bad number of output kinds");
  for (int32_t k = 0; k < kindCount; ++k) {
    TextOutKindEntry entry;
    int32_t areas = 0, fieldArea = -1;
    if (!r.Field(entry.name) || !r.Number(areas) || !r.Number(fieldArea))
      return Fail(error, "output kind " + std::to_string(k) + " is incomplete");
    if (areas < 0 || areas > kTextOutMaxAreaNames)
      return Fail(error, "output kind " + std::to_string(k) + " has more than 11 areas");
    entry.areaCount = static_cast<int16_t>(areas);
    entry.fieldArea = fieldArea;
    for (int32_t a = 0; a < areas; ++a) {
      std::string name;
      if (!r.Field(name)) return Fail(error, "output kind " + std::to_string(k) + " lacks area names");
      entry.areaNames.push_back(name);
    }
    tables.kinds.push_back(std::move(entry));
  }
  // When the last area name ended its line, this passes over one whole further line. A file that
  // stops here is valid.
  if (!r.Line(line)) return true;  // no styles
  int32_t styleCount = 0;
  if (!r.Number(styleCount) || styleCount < 0 || styleCount > 100000) return Fail(error, "bad number of styles");
  for (int32_t s = 0; s < styleCount; ++s) {
    TextOutStyleEntry entry;
    int32_t kind = 0;
    if (!r.Field(entry.name) || !r.Number(kind)) return Fail(error, "style " + std::to_string(s) + " is incomplete");
    if (kind < 0 || kind >= static_cast<int32_t>(tables.kinds.size()))
      return Fail(error, "style " + std::to_string(s) + " names an unknown output kind");
    const int areas = tables.kinds[static_cast<size_t>(kind)].areaCount;
    if (areas > kTextOutMaxStyleAreas) return Fail(error, "style " + std::to_string(s) + " has more than 9 areas");
    entry.kind = static_cast<int16_t>(kind);
    // The kind number normally took its own line end, so this drops the line between the style's
    // heading and its first area.
    r.Line(line);
    for (int a = 0; a < areas; ++a) {
      std::string text;
      bool first = true, closed = false;
      while (r.Line(line)) {
        // Five asterisks at the start of a line close the area, whatever follows them, so an area
        // text cannot hold such a line itself.
        if (line.compare(0, 5, "*****") == 0) {
          closed = true;
          break;
        }
        // The flag, not an empty `text`, decides this, so that a leading blank line survives: the
        // lines "" and "b" give "\r\nb".
        if (!first) text += "\r\n";
        text += line;
        first = false;
      }
      if (!closed) return Fail(error, "style " + std::to_string(s) + " ends inside an area");
      entry.areas.push_back(std::move(text));
    }
    tables.styles.push_back(std::move(entry));
  }
  return true;
}

bool LoadTextOutStyles() {
  const QString data = GetProgramFolder() + "data/";
  QFile file(data + "textout_" + Settings().CurrentLanguage + ".dat");
  if (!file.open(QIODevice::ReadOnly)) {
    file.setFileName(data + "textout.dat");
    if (!file.open(QIODevice::ReadOnly)) {
      TextOutStyles() = TextOutStyleTables{};
      TraceLog(2, "The text-output style file " + file.fileName() + " cannot be read");
      return false;
    }
  }
  const QByteArray bytes = file.readAll();
  std::string error;
  TextOutStyleTables tables;
  // Parsed into a local set because a failed parse leaves its argument partly filled.
  if (!ParseTextOutStyles(std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())), tables, error)) {
    TraceLog(2, "The text-output style file " + file.fileName() + " is damaged: " + QString::fromStdString(error));
    TextOutStyles() = TextOutStyleTables{};
    return false;
  }
  TextOutStyles() = std::move(tables);
  return true;
}

void InitFormTextTemplate(int16_t formIndex, FormTextTemplate& t) {
  // `formIndex` counts from 0, while the form's entry in the table lies one further on.
  UserForm& form = Eng().FormTable[static_cast<size_t>(formIndex) + 1];
  if (form.nextTextTemplateId == 0) form.nextTextTemplateId = 1;
  t.id = form.nextTextTemplateId++;
  t.name = "TextOut Template " + std::to_string(t.id);
  t.props.clear();
  ParSet(t.props, "wordcreate", "1");
  SetTemplateKind(t, 0);
  for (std::string& a : t.areas) a.clear();
}

void AddFormTextTemplate(int16_t formIndex, int16_t kind) {
  UserForm& form = Eng().FormTable[static_cast<size_t>(formIndex) + 1];
  const size_t index = static_cast<size_t>(std::max<int16_t>(form.textTemplateCount, 0));
  // Keeps at least one spare entry behind the new one: with 3 templates the new one goes to index
  // 3 and the list holds 5 or more. Resizing can move the entries, so the reference is taken
  // afterwards.
  if (form.textTemplates.size() < index + 2) form.textTemplates.resize(index + 2);
  FormTextTemplate& t = form.textTemplates[index];
  t = FormTextTemplate{};
  InitFormTextTemplate(formIndex, t);
  // Must follow the initialisation, which sets the kind to 0.
  SetTemplateKind(t, kind);
  if (kind == kTextOutHtml || kind == kTextOutHtmlPerRecord) {
    ParSet(t.props, "brreturn", "1");
    ParSet(t.props, "ext", "html");
    ParSet(t.props, "brtext", "<BR>");
    ParSet(t.props, "htmlrep", "1");
  } else {
    ParSet(t.props, "ext", "txt");
  }
  ++form.textTemplateCount;
}

}  // namespace qen
