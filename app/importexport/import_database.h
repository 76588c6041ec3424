// Importing another database file (the source) into the open database (the target).
//
// The store keeps one open file at a time, so every importer works in phases: it opens
// the source (wkqImportOpenSource), copies what it needs into memory or into temporary
// files, switches back to the target (wkqImportCloseSource) and only then writes. Each
// switch saves the target first. While the source is open nothing of it is cached and
// nothing is written to it.
#pragma once

#include <cstdint>
#include <set>
#include <string>

namespace qen {

struct LayoutArea;

// Questions the importers ask (which form to replace, whether to keep templates, …).
// Without questions (the command-line import) each takes the answer that copies most:
// replace a same-id form, keep its templates, add objects whose id is taken.
bool& ImportAsksQuestions();

// ---- Switching between source and target
bool wkqImportOpenSource(const std::string& path);
void wkqImportCloseSource();

// ---- Icons and pictures carried through temporary files
void wkqImportSaveIcon(const std::string& name);
void wkqImportAddIcons();
void wkqImportSavePicture(const std::string& name);
void wkqImportAddPictures();

// The records of one source folder (-1: the user picks it), into the folder shown or a
// new one; with allForms every record keeps its form, otherwise only one form is taken.
void wkqImportRecords(const std::string& path, int32_t folderId, bool intoCurrentFolder, bool allForms);

// ---- Forms
bool wkqImportMapForms(const std::string& path);
// True when a new form was added. formId -1 lets the user pick.
bool wkqImportForm(const std::string& path, int32_t& formId, bool& matchById, bool& noQuestions, bool& noRedisplay,
                   bool& keepTemplates);

// ---- Definitions
bool wkqImportQuery(const std::string& path, int32_t queryId = -1);
// With addOnly the copy is always added under a new id, never matched by its id against the
// target's entries (the whole import, which emptied the table first).
bool wkqImportParser(const std::string& path, int32_t& parserId, bool addOnly = false);
bool wkqImportTimer(const std::string& path, int32_t& timerId, bool addOnly = false);
bool wkqImportUserFunction(const std::string& path, int32_t& functionId, bool addOnly = false);
bool wkqImportImExPreset(const std::string& path, bool& isImport, int32_t presetId = -1);
void wkqImportAllQueries(const std::string& path, bool noQuestion);
void wkqImportToolbar(const std::string& path, bool noQuestion);
bool wkqImportAllLayouts(const std::string& path, bool noQuestion);
// Notes the pictures the area's elements show ("pic" and "static_image").
void wkqImportSaveLayoutPictures(const LayoutArea& area);
// One print template (templateId -1: the user picks it) with its six areas and their
// pictures. Bound, it prints the target form that the form map gives for its first area's
// form; unbound, its form is 0 for the caller to set. True when a template was added or
// replaced; templateId then names it in the open database.
bool wkqImportLayoutTemplate(const std::string& path, int32_t& templateId, bool& unbound);
// One text-output template of a source form into the corresponding target form. The
// reference is "form id*template id" in the source; empty lets the user pick. Nothing is
// saved here.
bool wkqImportFormTextTemplate(const std::string& path, const std::string& reference = std::string());

// ---- The whole database
// The kinds of objects a whole import copies (all of them unless a caller narrows it).
enum class ImportKind { Forms, Folders, Queries, Layouts, Parsers, Timers, UserFunctions, Toolbar };
std::set<ImportKind> AllImportKinds();
// Reads "forms,folders,queries,layouts,parsers,timers,functions,toolbar" (any subset);
// false for an unknown word.
bool ParseImportKinds(const std::string& text, std::set<ImportKind>& kinds);
// The whole import followed by the fixing of ids. With askFirst the user confirms first.
// False when nothing was imported (declined, or the source could not be opened).
bool wkqImportAll(const std::string& path, bool askFirst, const std::set<ImportKind>& kinds = AllImportKinds());

}  // namespace qen
