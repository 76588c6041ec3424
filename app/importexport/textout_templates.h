// Text-output templates of a form (name, id, kind, nine area texts, settings) and the
// style tables from which the template editor and the text-export wizard take the area
// names and ready-made area texts of each output kind.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qen {

struct FormTextTemplate;

// Output kinds. The engine keeps a template's kind in its 16-bit field `areaCount`.
enum TextOutKind : int16_t {
  kTextOutHtml = 0,          // one HTML file
  kTextOutHtmlPerRecord = 1, // one HTML file per record with an index
  kTextOutText = 2,          // one text file
  kTextOutTextPerRecord = 3, // one text file per record with an HTML index
  kTextOutDocument = 4,      // one document, opened for the user
  kTextOutDocumentPerRecord = 5,
  kTextOutClipboard = 6,
  kTextOutMailPerRecord = 7,
  kTextOutMailForAll = 8,
};

constexpr int kTextOutMaxAreaNames = 11;
constexpr int kTextOutMaxStyleAreas = 9;

int16_t TemplateKind(const FormTextTemplate& t);
void SetTemplateKind(FormTextTemplate& t, int16_t kind);

struct TextOutKindEntry {
  std::string name;
  int16_t areaCount = 0;
  int32_t fieldArea = -1;  // the only area that takes field references; -1 any
  std::vector<std::string> areaNames;
};

struct TextOutStyleEntry {
  std::string name;
  int16_t kind = 0;
  std::vector<std::string> areas;
};

struct TextOutStyleTables {
  std::vector<TextOutKindEntry> kinds;
  std::vector<TextOutStyleEntry> styles;
};

TextOutStyleTables& TextOutStyles();

// Reads a style file's bytes. A file that breaks the format gives false and `error`;
// the tables then hold what was read completely before the fault.
bool ParseTextOutStyles(std::string_view bytes, TextOutStyleTables& tables, std::string& error);
// Loads data/textout_<language>.dat, or data/textout.dat when the former cannot be read.
// A missing or broken file is logged and leaves empty tables; start-up goes on.
bool LoadTextOutStyles();

// Takes the form's next template id (1 in a form that never had one), names the template
// "TextOut Template <id>", settings `wordcreate` "1", kind 0, empty areas.
void InitFormTextTemplate(int16_t formIndex, FormTextTemplate& t);
// Appends a template of the kind with its default settings; it is the last of the list.
void AddFormTextTemplate(int16_t formIndex, int16_t kind);

}  // namespace qen
