// The properties of a layout template: its name, printed width, page margins, the page
// switches (title as a front page, one record per page, columns and their order), sorting,
// grouping and the default and system flags. Lengths are shown in centimetres and stored
// in twips.
#pragma once

#include <QDialog>

#include <cstdint>
#include <memory>
#include <string>

namespace qen::layouteditor {

class TemplatePropertiesDialog : public QDialog {
  Q_OBJECT

 public:
  // The caption carries the template's id while ids are shown.
  TemplatePropertiesDialog(const std::string& name, const std::string& props, int32_t formId,
                           QWidget* parent = nullptr, int32_t templateId = 0);
  ~TemplatePropertiesDialog() override;
  // What the controls hold now.
  std::string Name() const;
  std::string Props() const;

 private:
  struct Controls;
  std::unique_ptr<Controls> c_;
  std::string props_;
};

// Shows the dialog; false when it was cancelled (name and props untouched).
bool EditTemplateProperties(std::string& name, std::string& props, int32_t formId, int32_t templateId = 0);

}  // namespace qen::layouteditor
