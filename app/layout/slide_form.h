// SlideForm: the result of a layout template in a window: a report (title, every record,
// summary, one below the other) or a summary (the summary area alone). Each window keeps
// its own records, values and areas, so it can be redrawn, refreshed, renamed and printed
// while other print jobs run. A long report scrolls; its quick print breaks pages.
// At most 256 windows are open at once.
#pragma once

#include <QDialog>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "app/engine/engine_types.h"

#include <memory>

class QAction;
class QScrollArea;

namespace qen {

class DrawTarget;
class FormulaVariables;
namespace plotvane { class ChartFeed; }

class SlideForm : public QDialog {
 public:
  SlideForm();
  ~SlideForm() override;

  // True when the template exists and the result was drawn; the window is then shown by
  // the caller. An empty title is made from the scope. The window keeps a copy of the
  // variables (none: no variables), which it reads each time it prepares its result.
  bool Init(int32_t templateId, const std::string& kind, const std::string& scopeText, std::string& title,
            const FormulaVariables* variables);

  std::string ResultKind;
  int32_t ResultTemplateId = -1;
  int ResultTemplateIndex = -1;
  int32_t ResultFormId = 0;
  std::string ResultScope;
  int32_t ResultRecordCount = 0;
  std::vector<int32_t> ResultRecordIds;

  QWidget* OutPic;
  QAction *mnuRename, *mnuPrint, *mnuRefresh, *mnuClose;

  bool ShowResult(bool centre);
  // Prints the caption and the result, breaking pages where the next area does not fit.
  bool QuickPrint();
  void Rename();
  // Draws the window's result at the vertical offset (twips) into the target; only areas
  // that meet [clipTop, clipBottom) are drawn.
  void RenderReport(DrawTarget& target, int32_t x, int32_t y, int32_t clipTop, int32_t clipBottom);
  int32_t ContentHeight() const { return contentHeight_; }

 private:
  bool PrepareResult(bool centre);
  struct Piece {
    int slot;
    int32_t record;  // print record index for slot 0
    int32_t height;
  };
  QScrollArea* scroll_;
  LayoutTemplate template_;
  std::array<LayoutArea, 6> areas_;
  std::array<bool, 6> used_{};
  std::array<std::vector<std::string>, 6> areaValues_;
  std::vector<std::vector<std::string>> recordValues_;
  std::vector<int32_t> recordBands_;
  std::vector<Piece> pieces_;
  // The window's own charts and their numbering, fed when it was prepared.
  std::vector<std::unique_ptr<plotvane::ChartFeed>> charts_;
  std::string chartProps_;
  int32_t contentHeight_ = 0;
  int32_t width_ = 10000;
  // The variables of whoever opened the window, which may end while the window is open.
  std::unique_ptr<FormulaVariables> variables_;
};

// OpenReportWindow: a kind beginning with "rep" is a report, anything else a summary.
// False at the limit of 256 windows or when the window could not show its result.
bool OpenReportWindow(int32_t templateId, const std::string& kindText, const std::string& scopeText, bool modal,
                      const FormulaVariables* variables);
int ResultWindowCount();
// The database closes: every result window closes.
void CloseResultWindows();

}  // namespace qen
