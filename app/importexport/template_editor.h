// The text-output template editor: every template of every form in one list, the areas
// of the chosen template's kind, the text of one area; new, clone, delete, properties,
// sorting, preview and mass replace.
#pragma once

#include <QDialog>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/importexport/mail_template.h"

class QComboBox;

namespace qen {

struct FormTextTemplate;

// Form index × 700 + template index: the code of a template entry.
constexpr int32_t kTemplateListCodeBase = 700;

class TextOutForm : public QDialog {
 public:
  explicit TextOutForm(QWidget* parent = nullptr);
  ~TextOutForm() override;

  int16_t CurFormIndex = -1;
  int16_t CurTemplateIndex = -1;
  int16_t CurTemplateKind = 0;
  int16_t CurAreaIndex = 0;
  int16_t NewTemplateFormIndex = 0;

  void Init(int16_t formIndex, int16_t templateIndex);
  int TemplateEntryCount() const;  // combo entries without the sort entry

  void FillTemplateList();
  void ShowSelectedTemplate();
  void ShowSelectedArea();
  void SelectEntry(int index);
  void ArList_Click(int node);
  void SortTemplates(int criterion);
  void New();
  void Clone();
  void Delete();
  void Properties();
  // Runs the template over five sample records in check mode; the composed mails of the
  // mail kinds are shown, never sent.
  std::vector<ComposedMail> Preview();
  void InsertField();
  void InsertVariable();
  void InsertFormula();
  void SetFormat();
  void MassReplace();

  FormTextTemplate* Current();
  QComboBox* combo() const;
  std::string EditorText() const;
  void SetEditorText(const std::string& text);  // as typing does: the area takes it

 private:
  void InsertFromMenu(bool fields);
  struct Controls;
  std::unique_ptr<Controls> c_;
  bool filling_ = false;
};

// The template the properties dialog (the options window in its text-export template
// mode) edits; `editTemplateProperties` is registered by that window and answers false
// when it was cancelled. Absent: the properties cannot be edited here.
FormTextTemplate& EditedTextTemplate();
std::function<bool()>& EditTemplatePropertiesHost();

// The per-text question of mass replace: false without asking when the find text does
// not occur exactly (case-sensitive). A stored password is never shown.
bool AskReplaceIn(const std::string& text, const std::string& find, const std::string& replacement, bool secret);
// Replaces every exact occurrence (case-sensitive, the same test the question made).
std::string ReplaceExact(const std::string& text, const std::string& find, const std::string& replacement);

}  // namespace qen
