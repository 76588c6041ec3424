// The report style pages of the object properties dialog: a print layout template's name,
// default and system flags, grouping and sorting, title page, records per page and
// columns, margins in the measuring unit, and its printer.
#include <QPrinter>
#include <QPrinterInfo>
#include <QScopedValueRollback>

#include <algorithm>
#include <cmath>

#include "app/commands/dialog_state.h"
#include "app/commands/help_texts.h"
#include "app/commands/pickers.h"
#include "app/core/colour_units.h"
#include "app/core/control_helpers.h"
#include "app/core/language_texts.h"
#include "app/core/property_string.h"
#include "app/core/text_helpers.h"
#include "app/engine/engine.h"
#include "app/engine/engine_utils.h"
#include "app/engine/form_lookups.h"
#include "app/engine/queries.h"
#include "app/core/conversions/number_text.h"
#include "app/layout/print_job.h"
#include "app/layout/printer_setup.h"
#include "app/properties/options_build.h"
#include "app/properties/options_controls.h"
#include "app/properties/options_form.h"
#include "app/properties/properties_text.h"
#include "app/scripts/action_describe.h"
#include "platform/ui/form_controls.h"

namespace qen {

namespace options_report_detail {

using properties_text::B;
using properties_text::Q;

// Ids of text groups for txtGet; the second argument picks a text within the group. One group can
// serve unlike controls: in kRecords, texts 0 and 1 caption check boxes while 2 and 3 caption
// frames.
constexpr int kTitles = 1550, kGeneral = 1552, kRecords = 1559, kPage = 1556, kColumns = 1568, kOrder = 1569;
constexpr int kPrinterStrips = 1563, kPrinterButtons = 1560, kMargins = 1562, kInfo = 1564;

// The length keys shown in the unit: the four margins, then the printed width.
const char* LengthKey(int i) {
  // The order is shared: index i also picks the text box (0 to 3 the margins, 4 the width) and the
  // slot in reportLengthsShown_. There is no range check, so callers must stay within 0 to 4.
  static const char* const keys[5] = {"margin0", "margin1", "margin2", "margin3", "width"};
  return keys[i];
}

// A stored selection index within 0..count-1, or -1 (selects nothing and stays stored).
int StoredIndex(const std::string& props, const char* key, int count) {
  // With count 4, "2" gives 2, while "4", "-1" and "1.5" give -1, the last because it differs from
  // its floor. A missing key is not an error: it reads as the first choice, 0.
  const std::string text = ParGet(props, key);
  if (text.empty()) return 0;
  const double value = ccTextToNumber(text);
  return value >= 0 && value < count && value == std::floor(value) ? static_cast<int>(value) : -1;
}

const UserForm* FormOfId(int32_t formId) {
  // frFindForm counts from 0 but the entry is read one slot further on, so index 0 is
  // FormTable[1]. An index outside 0..formCount-1 gives nullptr, which callers have to expect. The
  // pointer leads into the engine's table and is not the caller's to delete.
  const int32_t index = runforms::frFindForm(formId);
  if (index < 0 || index >= Eng().HeadData.formCount) return nullptr;
  return &Eng().FormTable[static_cast<size_t>(index) + 1];
}

}  // namespace options_report_detail

using options_build::Make;
using options_build::PageFrame;
using options_report_detail::Q;

// Creates the controls of three pages and connects their handlers; SetReportStyle fills in the
// values. Settings travel back in two ways. The flags, the column choices, the sort order and the
// printer go into EditedProps as soon as the user changes them. The name, the lengths, the
// grouping and the sorting switch stay in their controls until GetReportStyle reads them.
void OptionsForm::BuildReportPages() {
  namespace d = options_report_detail;
  OptionsControls& c = *c_;
  // The handler keeps the key as a bare pointer and runs long after this method has ended, so pass
  // string literals here.
  auto keyFlag = [this](ui::CheckBox* box, const char* key) {
    box->onClick = [this, box, key] {
      // SetReportStyle raises controlsUpdating_ while it fills the boxes. Without this test,
      // loading a style could write "0" for a flag the stored text does not hold.
      if (!controlsUpdating_) ParSet(EditedProps, key, box->Value() == 1 ? "1" : "0");
    };
  };

  // General: name, default and system style, grouping and sorting.
  c.RSFrame1 = PageFrame(this, "RSFrame1");
  QWidget* p = c.RSFrame1;
  auto* styleStrip = Make<ui::Frame>(p, QStringLiteral("RSSep(1)"), 120, 60, 6540, 1680);
  styleStrip->setCaption(txtGet(d::kRecords, 3));
  c.RSLab[0] = Make<ui::Label>(styleStrip, QStringLiteral("RSLab(0)"), 150, 390, 1200, 255);
  c.RSLab[0]->setCaption(txtGet(d::kGeneral, 1));
  c.RSText = Make<ui::TextBox>(styleStrip, QStringLiteral("RSText"), 1380, 330, 4980, 315);
  // Gets no caption here because its text names the style's form, which is known first in
  // SetReportStyle.
  c.RSDefCheck = Make<ui::CheckBox>(styleStrip, QStringLiteral("RSDefCheck"), 150, 840, 6200, 285);
  keyFlag(c.RSDefCheck, "use_by_default");
  c.RSSysCheck = Make<ui::CheckBox>(styleStrip, QStringLiteral("RSSysCheck"), 150, 1200, 6200, 285);
  c.RSSysCheck->setText(txtGet(d::kGeneral, 3));
  keyFlag(c.RSSysCheck, "is_system");
  auto* recordStrip = Make<ui::Frame>(p, QStringLiteral("RSSep(0)"), 120, 1860, 6540, 1440);
  recordStrip->setCaption(txtGet(d::kRecords, 2));
  c.RSGroupCheck = Make<ui::CheckBox>(recordStrip, QStringLiteral("RSGroupCheck"), 150, 390, 3300, 285);
  c.RSGroupCheck->setText(txtGet(d::kRecords, 0));
  // This just switches the list on or off. The group_by key is worked out in GetReportStyle, from
  // the box and the list together.
  c.RSGroupCheck->onClick = [this] { c_->prnGroupCombo->setEnabled(c_->RSGroupCheck->Value() == 1); };
  c.prnGroupCombo = Make<ui::ComboBox>(recordStrip, QStringLiteral("prnGroupCombo"), 3540, 345, 2820, 315);
  c.RSSortCheck = Make<ui::CheckBox>(recordStrip, QStringLiteral("RSSortCheck"), 150, 870, 3300, 285);
  c.RSSortCheck->setText(txtGet(d::kRecords, 1));
  c.RSSortCheck->onClick = [this] { c_->RSSortButt->setEnabled(c_->RSSortCheck->Value() == 1); };
  c.RSSortButt = Make<ui::CommandButton>(recordStrip, QStringLiteral("RSSortButt"), 3540, 825, 2820, 375);
  c.RSSortButt->setAutoDefault(false);
  c.RSSortButt->onClick = [this] { RSSortButtClick(); };

  // Page layout: title page, one record per page, columns and their order, printed width.
  c.RSFrame3 = PageFrame(this, "RSFrame3");
  p = c.RSFrame3;
  auto* pageStrip = Make<ui::Frame>(p, QStringLiteral("prnSep(2)"), 120, 60, 6540, 1140);
  pageStrip->setCaption(txtGet(d::kPrinterStrips, 2));
  c.TitleCheck = Make<ui::CheckBox>(pageStrip, QStringLiteral("TitleCheck"), 150, 360, 6200, 285);
  c.TitleCheck->setText(txtGet(d::kPage, 0));
  keyFlag(c.TitleCheck, "title_as_front");
  c.OneRecPageCheck = Make<ui::CheckBox>(pageStrip, QStringLiteral("OneRecPageCheck"), 150, 720, 6200, 285);
  c.OneRecPageCheck->setText(txtGet(d::kPage, 1));
  c.OneRecPageCheck->onClick = [this] { OneRecPageClick(); };
  auto* columnStrip = Make<ui::Frame>(p, QStringLiteral("prnSep(3)"), 120, 1320, 6540, 1560);
  columnStrip->setCaption(txtGet(d::kOrder, 3));
  c.RSColLab = Make<ui::Label>(columnStrip, QStringLiteral("RSLab(2)"), 150, 390, 1200, 255);
  c.RSColLab->setCaption(txtGet(d::kColumns, 0));
  c.RSColCombo = Make<ui::ComboBox>(columnStrip, QStringLiteral("RSColCombo"), 1380, 330, 2400, 315);
  // The position in this list is what col_n stores. SetReportStyle checks the stored value against
  // the same count of 4, so a change to the number of entries has to be made in both places.
  for (int i = 1; i <= 4; ++i) c.RSColCombo->AddItem(txtGet(d::kColumns, i));
  c.RSColCombo->onClick = [this] {
    // An index of -1 means that the stored value matched no entry; skipping it keeps that value in
    // EditedProps.
    if (!controlsUpdating_ && c_->RSColCombo->ListIndex() >= 0)
      ParSet(EditedProps, "col_n", std::to_string(c_->RSColCombo->ListIndex()));
  };
  c.RSColHelp = Make<ui::CommandButton>(columnStrip, QStringLiteral("RSColHelp"), 3900, 300, 2460, 375);
  c.RSColHelp->setCaption(txtGet(d::kOrder, 2));
  c.RSColHelp->setAutoDefault(false);
  c.RSColHelp->onClick = [] { ShowHelpTopic("print_columns.htm"); };
  for (int i = 0; i < 2; ++i) {
    c.ColOpt[i] = Make<ui::OptionButton>(columnStrip, QStringLiteral("ColOpt(%1)").arg(i), 150, 810 + i * 360, 6200, 285);
    c.ColOpt[i]->setText(txtGet(d::kOrder, i));
    c.ColOpt[i]->onClick = [this, i] {
      // Both buttons can report a change when the selection moves from one to the other; testing
      // Value() lets just the newly selected one write its index.
      if (!controlsUpdating_ && c_->ColOpt[i]->Value()) ParSet(EditedProps, "col_order", std::to_string(i));
    };
  }
  c.RSWidthLab = Make<ui::Label>(p, QStringLiteral("RSWidthLab"), 270, 3120, 3000, 255);
  c.RSWidthText = Make<ui::TextBox>(p, QStringLiteral("RSWidthText"), 3300, 3060, 1200, 315);

  // Printer and margins.
  c.RSFrame2 = PageFrame(this, "RSFrame2");
  p = c.RSFrame2;
  auto* marginStrip = Make<ui::Frame>(p, QStringLiteral("prnSep(1)"), 120, 60, 6540, 1800);
  marginStrip->setCaption(txtGet(d::kMargins, 0));
  for (int i = 0; i < 4; ++i) {
    c.marLab[i] = Make<ui::Label>(marginStrip, QStringLiteral("marLab(%1)").arg(i), 150, 390 + i * 345, 3000, 255);
    c.marText[i] = Make<ui::TextBox>(marginStrip, QStringLiteral("marText(%1)").arg(i), 3240, 345 + i * 345, 1200, 315);
  }
  // Runs after both the margin boxes and the width box exist, since it treats them as one series
  // of five. The handler passes 100 as the last argument for a margin and 1000 for the width, and
  // writes no key: GetReportStyle reads the finished text.
  for (int i = 0; i < 5; ++i) {
    ui::TextBox* box = i < 4 ? c.marText[i] : c.RSWidthText;
    box->onChange = [this, box, i] {
      if (controlsUpdating_ || SuppressChangeEvents()) return;
      FilterNumericKey(*box, false, 0, i < 4 ? 100 : 1000);
    };
  }
  auto* printerStrip = Make<ui::Frame>(p, QStringLiteral("prnSep(0)"), 120, 1980, 6540, 2520);
  printerStrip->setCaption(txtGet(d::kPrinterStrips, 0));
  c.PrinterButt = Make<ui::CommandButton>(printerStrip, QStringLiteral("PrinterButt"), 150, 330, 3000, 375);
  c.PrinterButt->setCaption(txtGet(d::kPrinterButtons, 1));
  c.PrinterButt->setAutoDefault(false);
  c.PrinterButt->onClick = [this] {
    // The printer dialog is an optional hook that works on EditedProps. The info text is refreshed
    // afterwards because PrinterInfoClick reads the printer keys from there; without a hook the
    // button still shows the current data.
    if (LHosts().printerDialogToProps) LHosts().printerDialogToProps(EditedProps);
    PrinterInfoClick();
  };
  c.prnInfoButt = Make<ui::CommandButton>(printerStrip, QStringLiteral("prnInfoButt"), 3300, 330, 3060, 375);
  c.prnInfoButt->setCaption(txtGet(d::kPrinterButtons, 0));
  c.prnInfoButt->setAutoDefault(false);
  c.prnInfoButt->onClick = [this] { PrinterInfoClick(); };
  c.prnInfoText = Make<ui::Label>(printerStrip, QStringLiteral("prnInfoText"), 150, 840, 6210, 1560);
  c.prnInfoText->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  c.prnInfoText->setWordWrap(true);
}

// Loads a style into the pages. It also notes what the length boxes and the grouping showed at the
// start, which GetReportStyle needs to tell a user's change from an untouched value, so it has to
// run first.
void OptionsForm::SetReportStyle(const std::string& name, const std::string& props, int32_t templateId) {
  namespace d = options_report_detail;
  OptionsControls& c = *c_;
  // The handlers change this working copy, and GetReportStyle starts from it; the caller's props
  // stay as they are.
  EditedProps = props;
  const int32_t formId = ParGetNum(props, "formid");
  // Can be null when the form is not found: the grouping list then stays empty and the default
  // box's caption gets an empty form name.
  const UserForm* form = d::FormOfId(formId);
  setWindowTitle(FillPlaceholder(txtGet(d::kTitles, 1), Q(name)) + Q(ObjectIdSuffix(templateId)));
  // Holds back the handlers' writes until the method ends, then puts the earlier value back by
  // itself.
  QScopedValueRollback<bool> guard(controlsUpdating_, true);
  c.RSText->setText(Q(name));
  c.prnInfoText->setCaption(QString());

  // Grouping field: the value fields of the style's form; a field id that names none of
  // them shows the first.
  c.prnGroupCombo->Clear();
  if (form != nullptr) {
    // Takes the smaller of the stated count and the real size, so a count of 5 with 3 elements
    // loaded reads 3.
    const int count = std::min<int>(form->elementCount, static_cast<int>(form->elements.size()));
    for (int i = 0; i < count; ++i) {
      const FormElement& el = form->elements[static_cast<size_t>(i)];
      // The element's id travels as item data, since group_by stores that id and not the position
      // in the list.
      if (neElementHoldsValue(el, false)) c.prnGroupCombo->AddItem(Q(el.name), el.id);
    }
  }
  const int32_t groupBy = ParGetNum(props, "group_by");
  // Starts at the first entry, or at -1 for an empty list. The loop does not stop at a match, so
  // if an id occurred twice the later entry would be selected.
  int groupIndex = c.prnGroupCombo->ListCount() > 0 ? 0 : -1;
  for (int i = 0; i < c.prnGroupCombo->ListCount(); ++i)
    if (c.prnGroupCombo->ItemData(i) == groupBy) groupIndex = i;
  c.prnGroupCombo->setListIndex(groupIndex);
  c.RSGroupCheck->setValue(groupBy > 0 ? 1 : 0);
  c.prnGroupCombo->setEnabled(groupBy > 0);
  // Remembers the position shown, or -1 for no grouping. If group_by is 7 and no field has that
  // id, position 0 is shown and noted here; when the user leaves it alone, GetReportStyle finds 0
  // again and the stored 7 survives.
  reportGroupShown_ = groupBy > 0 ? groupIndex : -1;

  const QString unit = QStringLiteral(" (") + GetUnitName() + QLatin1Char(')');
  for (int i = 0; i < 5; ++i) {
    ui::TextBox* box = i < 4 ? c.marText[i] : c.RSWidthText;
    box->setText(TwipsToUnitText(ccTextToNumber(ParGet(props, d::LengthKey(i))), false));
    // Read back from the box instead of kept from the conversion, so that the later comparison is
    // with exactly what the control held.
    reportLengthsShown_[i] = box->text();
  }
  // Text 0 of this group captions the frame, so margin i takes text i + 1 and the width takes text
  // 5.
  for (int i = 0; i < 4; ++i) c.marLab[i]->setCaption(txtGet(d::kMargins, i + 1) + unit);
  c.RSWidthLab->setCaption(txtGet(d::kMargins, 5) + unit);

  c.RSDefCheck->setText(FillPlaceholder(txtGet(d::kGeneral, 2), form != nullptr ? Q(form->name) : QString()));
  c.RSDefCheck->setValue(ParGet(props, "use_by_default") == "1" ? 1 : 0);
  c.RSSysCheck->setValue(ParGet(props, "is_system") == "1" ? 1 : 0);
  c.TitleCheck->setValue(ParGet(props, "title_as_front") == "1" ? 1 : 0);
  const bool onePerPage = ParGet(props, "one_rec_per_page") == "1";
  c.OneRecPageCheck->setValue(onePerPage ? 1 : 0);
  // Stored choices outside their range select nothing and stay stored until the user chooses.
  c.RSColCombo->setListIndex(d::StoredIndex(props, "col_n", 4));
  const int order = d::StoredIndex(props, "col_order", 2);
  for (int i = 0; i < 2; ++i) {
    // In an exclusive group Qt does not let the selected button be cleared, so exclusiveness is
    // lifted for the moment. With order -1 both buttons end up off.
    c.ColOpt[i]->setAutoExclusive(false);
    c.ColOpt[i]->setValue(i == order);
    c.ColOpt[i]->setAutoExclusive(true);
    c.ColOpt[i]->setEnabled(!onePerPage);
  }
  c.RSColCombo->setEnabled(!onePerPage);
  // The button's caption is the sort order in words; RSSortButtClick builds it with the same call
  // after a new choice.
  c.RSSortButt->setCaption(Q(DescribeActionParam(130, ParGet(props, "sort"))));
  const bool sorted = ParGetNum(props, "sort_on") > 0;
  c.RSSortCheck->setValue(sorted ? 1 : 0);
  c.RSSortButt->setEnabled(sorted);
}

// Adds the settings that are still in the controls to a copy of EditedProps. The form itself is
// not changed, so this can be called more than once with the same result.
void OptionsForm::GetReportStyle(std::string& name, std::string& props) const {
  namespace d = options_report_detail;
  const OptionsControls& c = *c_;
  name = properties_text::B(c.RSText->text());
  props = EditedProps;
  // A length the user did not touch keeps its stored twips (the box shows it cut to three
  // decimals of the unit).
  for (int i = 0; i < 5; ++i) {
    const ui::TextBox* box = i < 4 ? c.marText[i] : c.RSWidthText;
    if (box->text() == reportLengthsShown_[i]) continue;
    // Rounds to the nearest whole twip: 566.93 is stored as 567.
    ParSet(props, d::LengthKey(i), std::to_string(static_cast<int32_t>(std::lround(UnitToTwips(ccTextToNumber(box->text()))))));
  }
  const bool sorted = c.RSSortCheck->Value() == 1;
  // Compares on with off and not the texts, so a missing sort_on stays missing while the box is
  // off, and any positive number stays as it is while the box is on.
  if (sorted != (ParGetNum(props, "sort_on") > 0)) ParSet(props, "sort_on", sorted ? "1" : "0");
  // Gives -1 when grouping is off and also when the list is empty. If position 2 was shown and the
  // box is now cleared, -1 differs from 2 and "0" is written.
  const int groupIndex = c.RSGroupCheck->Value() == 1 ? c.prnGroupCombo->ListIndex() : -1;
  if (groupIndex != reportGroupShown_)
    ParSet(props, "group_by", groupIndex >= 0 ? std::to_string(c.prnGroupCombo->ItemData(groupIndex)) : "0");
}

void OptionsForm::OneRecPageClick() {
  OptionsControls& c = *c_;
  // SetReportStyle sets the box and the enabled states itself; going on here would write the key
  // and could reset the stored column count.
  if (controlsUpdating_) return;
  const bool on = c.OneRecPageCheck->Value() == 1;
  ParSet(EditedProps, "one_rec_per_page", on ? "1" : "0");
  for (ui::OptionButton* option : c.ColOpt) option->setEnabled(!on);
  c.RSColCombo->setEnabled(!on);
  // Switching the option on just greys the column controls, and their stored values stay.
  // Switching it off goes back to list position 0; if the list already stands there its handler is
  // called directly, so that col_n is written although the selection does not move.
  if (on) return;
  // Several records on a page start again from one column.
  if (c.RSColCombo->ListIndex() == 0)
    c.RSColCombo->onClick();
  else
    c.RSColCombo->setListIndex(0);
}

void OptionsForm::RSSortButtClick() {
  const int32_t formId = static_cast<int32_t>(ccTextToNumber(ParGet(EditedProps, "formid")));
  const std::string sort = PickSortOrder(ParGet(EditedProps, "sort"), formId);
  // A cancel is reported through the shared dialog state and not by the returned text, so it is
  // tested before that text is used. The key and the caption then keep the old order.
  if (Dialogs().gInputCancel == "1") return;
  ParSet(EditedProps, "sort", sort);
  c_->RSSortButt->setCaption(Q(DescribeActionParam(130, sort)));
}

void OptionsForm::PrinterInfoClick() {
  namespace d = options_report_detail;
  ui::Label* info = c_->prnInfoText;
  // Without a usable printer there is nothing to measure, so a message takes the place of the
  // details.
  if (!IsPrinterReady()) {
    info->setCaption(txtGet(1567, 1));
    return;
  }
  // A printer of its own, so that looking at a style's printer leaves the program's printer
  // as it was.
  QPrinter printer(QPrinter::HighResolution);
  const QString wanted = Q(ParGet(EditedProps, "prn_name"));
  // Looked up as printing looks it up: a stored name may be cut short.
  const QString chosen = MatchPrinterName(QPrinterInfo::availablePrinterNames(), printer.printerName(), wanted);
  // With no match the printer object keeps its default device. The name is set before the paper
  // size and the orientation, so that those apply to the chosen printer.
  if (!chosen.isEmpty()) printer.setPrinterName(chosen);
  if (!ParGet(EditedProps, "prn_size").empty())
    printer.setPageSize(QPageSize(PaperSizeOfCode(ParGetNum(EditedProps, "prn_size"))));
  // Just the value 2 asks for landscape; with another value or none, the orientation the printer
  // object came with is kept.
  if (ParGetNum(EditedProps, "prn_orient") == 2) printer.setPageOrientation(QPageLayout::Landscape);
  // The whole sheet in points, without taking off margins and with the orientation already
  // applied, so width and height are swapped for landscape.
  const QRectF page = printer.pageLayout().fullRectPoints();
  // For PDF output the format stands in for the device name.
  const QString device = printer.outputFormat() == QPrinter::PdfFormat ? QStringLiteral("PDF") : printer.printerName();
  QString text;
  text += txtGet(d::kInfo, 0) + QStringLiteral(": ") + device + QLatin1Char('\n');
  text += txtGet(d::kInfo, 1) + QStringLiteral(": ") + QString::number(printer.resolution()) + QStringLiteral(" dpi\n");
  // A point is 20 twips. An A4 sheet, 595 points wide, gives 11900 twips, which are then put into
  // the measuring unit.
  text += txtGet(d::kInfo, 2) + QStringLiteral(": ") + TwipsToUnitText(page.width() * 20.0, true) + QLatin1Char('\n');
  text += txtGet(d::kInfo, 3) + QStringLiteral(": ") + TwipsToUnitText(page.height() * 20.0, true) + QLatin1Char('\n');
  info->setCaption(text);
}

}  // namespace qen
