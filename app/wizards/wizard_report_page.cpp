// The report-style pages of the wizard window: a new print layout template for a form,
// either empty or copied from one of the styles kept in the user's template database, with
// one column per chosen field laid out across the page in the records area and its header.
//
// A style marks the sample of its columns with an element named "column_data" or
// "column_title" (in the records area or in the records header); each new column is a copy
// of the sample, placed and sized by its position. The style is always added as a new
// template: the user's own templates are never replaced by a style that happens to share
// their ids.
#include <QFile>
#include <QImage>
#include <QListWidget>
#include <QPainter>

#include <cmath>
#include <map>
#include <vector>

#include "app/commands/launchers.h"
#include "app/commands/object_list_controls.h"
#include "app/core/language_texts.h"
#include "app/core/messages.h"
#include "app/core/property_string.h"
#include "app/core/settings.h"
#include "app/engine/engine.h"
#include "app/engine/form_lookups.h"
#include "app/engine/queries.h"
#include "app/core/conversions/number_text.h"
#include "app/importexport/import_database.h"
#include "app/layout/draw_target.h"
#include "app/layout/layout_tables.h"
#include "app/wizards/wizard_form.h"
#include "app/wizards/wizard_widgets.h"
#include "platform/ui/colour.h"
#include "platform/ui/form_controls.h"

namespace qen {

// The preview of a style: a small page drawn as the style prints it. Its title, records
// header and three record rows show the style's own texts, fonts, backgrounds and lines;
// the column samples are laid out as the chosen fields' columns (titles in the header,
// grey marks for the values in the rows), and the page footer closes the page. A picture
// of the installation named after the style is shown instead when there is one.
class StylePreview : public QWidget {
 public:
  struct Box {
    int slot;
    QRect rect;  // twips within the area
    int16_t kind = kLayoutText;
    bool column = false;  // a column sample: repeated once per column
    QString text;         // a text element's text
    std::string font;     // the element's font text
    int32_t back = -1;    // background colour; below 0 none
    int32_t colour = 0;   // text colour
    int lineWidth = 0;    // frame lines, in pixels
  };
  struct Style {
    int32_t width = 10000;
    std::array<int32_t, kAreaSlots> heights{};
    std::vector<Box> boxes;
  };
  explicit StylePreview(QWidget* parent) : QWidget(parent) {}
  void Show(const Style* style, const QString& pictureFile) {
    style_ = style ? *style : Style{};
    hasStyle_ = style != nullptr;
    QImage image;
    picture_ = !pictureFile.isEmpty() && QFile::exists(pictureFile) && image.load(pictureFile) ? image : QImage();
    update();
  }
  // The titles of the columns the style lays out (the chosen fields).
  void SetColumns(const QStringList& titles) {
    columns_ = titles;
    update();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(rect(), QColor(236, 238, 242));
    if (!picture_.isNull()) {
      const QImage scaled = picture_.scaled(size(), Qt::KeepAspectRatio, Qt::SmoothTransformation);
      // The lower right corners meet.
      p.drawImage(width() - scaled.width(), height() - scaled.height(), scaled);
      return;
    }
    if (!hasStyle_) return;
    const QRectF sheet = QRectF(rect()).adjusted(10, 8, -10, 0);
    p.setPen(QColor(170, 170, 180));
    p.setBrush(Qt::white);
    p.drawRect(sheet);
    const double margin = 10;
    const double scale = (sheet.width() - 2 * margin) / std::max(1000, style_.width);
    const QStringList columns = columns_.isEmpty() ? QStringList{QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")} : columns_;
    double y = sheet.top() + margin;
    const int order[6] = {kSlotTitle, kSlotRecordsHeader, kSlotRecords, kSlotRecords, kSlotRecords, kSlotPageFooter};
    for (int slot : order) {
      const double h = std::clamp(style_.heights[static_cast<size_t>(slot)], 100, 2500) * scale;
      // The footer sits at the foot of the sheet.
      const double top = slot == kSlotPageFooter ? sheet.bottom() - h - 2 : y;
      if (top + h > sheet.bottom()) break;
      p.save();
      p.setClipRect(QRectF(sheet.left(), top, sheet.width(), h));
      for (const Box& b : style_.boxes) {
        if (b.slot != slot) continue;
        const int count = b.column ? static_cast<int>(columns.size()) : 1;
        for (int n = 0; n < count; ++n) {
          QRect twips = b.rect;
          if (b.column) {
            const ReportColumn c = ReportColumnAt(style_.width, count, n);
            twips.setX(c.x);
            twips.setWidth(c.width);
          }
          const QRectF r(sheet.left() + margin + twips.x() * scale, top + twips.y() * scale,
                         std::max(2.0, twips.width() * scale), std::max(2.0, twips.height() * scale));
          DrawBox(p, b, r, scale, b.column && b.kind == kLayoutText ? columns[n] : b.text);
        }
      }
      p.restore();
      y += h;
    }
  }

 private:
  static void DrawBox(QPainter& p, const Box& b, const QRectF& r, double scale, const QString& text) {
    if (b.back >= 0) p.fillRect(r, ui::toQColor(b.back));
    if (b.kind == kLayoutFigure) {
      p.setPen(QPen(QColor(60, 60, 60), 1));
      p.drawLine(QPointF(r.left(), r.center().y()), QPointF(r.right(), r.center().y()));
      return;
    }
    QFont font = LayoutFont(b.font.empty() ? std::string("False\rFalse\rDejaVu Sans\r9") : b.font);
    // Points to the preview's pixels: a point is 20 twips.
    font.setPixelSize(std::max(5, static_cast<int>(std::lround(std::max(1.0, font.pointSizeF()) * 20 * scale))));
    if (b.kind == kLayoutText && !text.isEmpty()) {
      p.setFont(font);
      p.setPen(ui::toQColor(b.colour));
      p.drawText(r.adjusted(1, 0, -1, 0), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text);
    } else {
      // A value: a grey mark of the height of the font's letters.
      const double h = std::min(r.height() * 0.6, font.pixelSize() * 0.7);
      p.fillRect(QRectF(r.left() + 2, r.center().y() - h / 2, std::max(2.0, r.width() * 0.55), h), QColor(190, 196, 208));
    }
    if (b.lineWidth > 0) {
      p.setPen(QPen(QColor(40, 40, 40), b.lineWidth));
      p.setBrush(Qt::NoBrush);
      p.drawRect(r);
    }
  }

  Style style_;
  bool hasStyle_ = false;
  QImage picture_;
  QStringList columns_;
};

namespace wizard_report_page_detail {

using wizard_widgets::AddLabel;
using wizard_widgets::B;
using wizard_widgets::Q;

std::map<int32_t, StylePreview::Style>& Styles() {
  static std::map<int32_t, StylePreview::Style> styles;
  return styles;
}

bool IsColumnSample(const LayoutElement& el) {
  const std::string name = ParGet(el.props, "specname");
  return name == "column_data" || name == "column_title";
}

int32_t Whole(double v) { return static_cast<int32_t>(std::nearbyint(v)); }

// Takes the area's first column sample out of it; false when it has none.
bool TakeSample(LayoutArea& area, LayoutElement& sample) {
  const int n = ElementsInUse(area);
  for (int i = 0; i < n; ++i) {
    if (!IsColumnSample(area.elements[static_cast<size_t>(i)])) continue;
    sample = area.elements[static_cast<size_t>(i)];
    DeleteAreaElement(area, i);
    return true;
  }
  return false;
}

// Restores the import's habit of asking while the style is copied without questions.
struct QuietImport {
  bool before = ImportAsksQuestions();
  QuietImport() { ImportAsksQuestions() = false; }
  ~QuietImport() { ImportAsksQuestions() = before; }
};

}  // namespace wizard_report_page_detail

ReportColumn ReportColumnAt(int32_t pageWidth, int count, int n) {
  const double usable = static_cast<double>(pageWidth) - 40;
  ReportColumn c{wizard_report_page_detail::Whole(usable * n / count), wizard_report_page_detail::Whole(usable / count)};
  if (n > 0) {
    c.x += 100;
    c.width -= 100;
  }
  return c;
}

void WizardForm::BuildReportPages() {
  using namespace wizard_report_page_detail;
  tmpFrame[0] = NewPage("tmpFrame0");
  tmpFrame[1] = NewPage("tmpFrame1");
  tmpLab[1] = AddLabel(tmpFrame[0], txtGet(1951, 0), 240, 510, 1215, 255);
  tmpSelCombo = new ui::ComboBox(tmpFrame[0]);
  tmpSelCombo->setObjectName(QStringLiteral("tmpSelCombo"));
  SetTwipsGeometry(tmpSelCombo, 1560, 480, 3495, 315);
  tmpSelCombo->onClick = [this] { ReportStyleClick(); };
  TmpBackPic = new QWidget(tmpFrame[0]);
  SetTwipsGeometry(TmpBackPic, 240, 960, 4815, 2655);
  auto* preview = new StylePreview(TmpBackPic);
  preview->setObjectName(QStringLiteral("tmpViewPic"));
  preview->setGeometry(0, 0, TmpBackPic->width(), TmpBackPic->height());
  tmpViewPic = preview;

  tmpLab[2] = AddLabel(tmpFrame[1], txtGet(1951, 1), 240, 600, 4815, 255);
  tmpNamText = new ui::TextBox(tmpFrame[1]);
  tmpNamText->setObjectName(QStringLiteral("tmpNamText"));
  SetTwipsGeometry(tmpNamText, 240, 900, 4815, 315);
  tmpLab[0] = AddLabel(tmpFrame[1], txtGet(1951, 3), 240, 1470, 4815, 255);
  tmpFCombo = new ui::ComboBox(tmpFrame[1]);
  tmpFCombo->setObjectName(QStringLiteral("tmpFCombo"));
  SetTwipsGeometry(tmpFCombo, 240, 1770, 4815, 315);
  TmpEditCheck = new ui::CheckBox(txtGet(1951, 2), tmpFrame[1]);
  SetTwipsGeometry(TmpEditCheck, 240, 2520, 4815, 315);
}

std::string WizardForm::ReportTemplatesPath() { return NewFormTemplatesPath(); }

void WizardForm::PrepareReport() {
  using namespace wizard_report_page_detail;
  Engine& e = Eng();
  UseWizOpt[0]->setText(txtGet(1950, 1));
  UseWizOpt[1]->setText(txtGet(1950, 2));
  FFLab[0]->setText(txtGet(1950, 0));
  FFLab[1]->setText(txtGet(1952, 0));
  tmpNamText->setText(txtGet(1951, 4));
  const int32_t given = WizPicTag.isEmpty() ? 0 : static_cast<int32_t>(ccTextToNumber(B(WizPicTag)));
  if (given > 0 && e.FindFormIndex(given) >= 0) {
    // The print window's form: the template is for it.
    FillFormCombo(*FFCombo, given, false);
    FillFormCombo(*tmpFCombo, given, false);
    FFCombo->setEnabled(false);
  } else {
    // Otherwise the form of the folder the user works in, which they may change.
    const int32_t shown = runforms::ShownFolderFormId();
    const int32_t first = shown > 0 ? shown : e.HeadData.formCount > 0 ? e.FormTable[1].id : 0;
    FillFormCombo(*FFCombo, first, false);
    FillFormCombo(*tmpFCombo, first, false);
  }
  for (ui::ComboBox* list : {FFCombo, tmpFCombo})
    if (list->ListIndex() < 0 && list->ListCount() > 0) list->setListIndex(0);
  TmpEditCheck->setValue(0);
  TmpEditCheck->setVisible(Tag == QLatin1String("noteditor"));
  FFComboClick();

  tmpSelCombo->Clear();
  Styles().clear();
  const std::string path = ReportTemplatesPath();
  // A missing template database leaves the list empty; only the empty template is offered.
  if (QFile::exists(QString::fromStdString(path)) && wkqImportOpenSource(path)) {
    struct Entry {
      QString name;
      int32_t id;
    };
    std::vector<Entry> entries;
    for (int t = 0; t < TemplatesInUse(); ++t) {
      const LayoutTemplate& lt = e.LayoutTemplates[static_cast<size_t>(t)];
      entries.push_back({Q(lt.name), lt.id});
      StylePreview::Style style;
      style.width = std::max<int32_t>(1000, static_cast<int32_t>(ParGetNum(lt.props, "width")));
      for (int slot = 0; slot < kAreaSlots; ++slot) {
        const LayoutArea* area = TemplateArea(lt, slot);
        if (!area) continue;
        style.heights[static_cast<size_t>(slot)] = area->height;
        for (int i = 0; i < ElementsInUse(*area); ++i) {
          const LayoutElement& el = area->elements[static_cast<size_t>(i)];
          StylePreview::Box box;
          box.slot = slot;
          box.rect = QRect(el.x, el.y, el.width, el.height);
          box.kind = el.kind;
          box.column = IsColumnSample(el);
          box.text = Q(ParGet(el.props, "text"));
          box.font = ParGet(el.props, "font");
          box.back = ParGet(el.props, "bkcol").empty() ? -1 : ParGetNum(el.props, "bkcol");
          box.colour = ParGetNum(el.props, "col");
          box.lineWidth = std::clamp(ParGetNum(el.props, "linew"), 0, 4);
          style.boxes.push_back(std::move(box));
        }
      }
      Styles()[lt.id] = style;
    }
    wkqImportCloseSource();
    for (const Entry& entry : entries) tmpSelCombo->AddItem(entry.name, entry.id);
  }
  const bool any = tmpSelCombo->ListCount() > 0;
  if (any) tmpSelCombo->setListIndex(0);
  ReportStyleClick();
}

void WizardForm::ReportStyleClick() {
  using namespace wizard_report_page_detail;
  auto* preview = static_cast<StylePreview*>(tmpViewPic);
  const int index = tmpSelCombo->ListIndex();
  if (index < 0) {
    preview->Show(nullptr, QString());
    return;
  }
  const int32_t id = tmpSelCombo->ItemData(index);
  const auto found = Styles().find(id);
  preview->Show(found == Styles().end() ? nullptr : &found->second,
                GetProgramFolder() + QStringLiteral("icons/rstemplates/rs%1.gif").arg(id));
}

void WizardForm::ShowReportPage() {
  WizardStepCount = 4;
  switch (WizardStep) {
    case 0: UseWizFrame->show(); break;
    case 1: FormFieldsFrame->show(); break;
    case 2: {
      // The previews lay out the chosen fields as the style's columns.
      QStringList columns;
      for (int r = 0; r < FFList->count(); ++r)
        if (FFList->item(r)->isSelected()) columns << FFList->item(r)->text();
      static_cast<StylePreview*>(tmpViewPic)->SetColumns(columns);
      tmpFrame[0]->show();
      break;
    }
    default: {
      tmpFrame[1]->show();
      // A style's form is the one whose fields were chosen; only the empty template asks here.
      const bool empty = UseWizOpt[0]->isChecked();
      tmpLab[0]->setVisible(empty);
      tmpFCombo->setVisible(empty);
      break;
    }
  }
}

bool WizardForm::FinishReport() {
  using namespace wizard_report_page_detail;
  Engine& e = Eng();
  const std::string name = B(tmpNamText->text());
  int templateIndex = -1;
  if (!UseWizOpt[1]->isChecked()) {
    const int32_t formId = tmpFCombo->ListIndex() < 0 ? 0 : tmpFCombo->ItemData(tmpFCombo->ListIndex());
    templateIndex = CreateTemplateForForm(formId, name);
  } else {
    if (tmpSelCombo->ListIndex() < 0) {
      ShowMessageBox(txtGet(1951, 5), kMbInformation);
      return false;
    }
    int32_t id = tmpSelCombo->ItemData(tmpSelCombo->ListIndex());
    bool unbound = true;
    bool copied = false;
    {
      QuietImport quiet;
      copied = wkqImportLayoutTemplate(ReportTemplatesPath(), id, unbound);
    }
    templateIndex = copied ? FindTemplateIndex(id) : -1;
    if (templateIndex < 0) {
      ShowMessageBox(txtGet(1951, 6), kMbWarning);
      return false;
    }
    const int32_t formId = FFCombo->ListIndex() < 0 ? 0 : FFCombo->ItemData(FFCombo->ListIndex());
    const UserForm* form = FindUserForm(formId);
    LayoutTemplate& lt = e.LayoutTemplates[static_cast<size_t>(templateIndex)];
    ParSet(lt.props, "formid", std::to_string(formId));
    // A style titles its pages with its own name; the new template's pages carry the name
    // the user gave it.
    const std::string styleName = lt.name;
    lt.name = name;
    const int32_t pageWidth = static_cast<int32_t>(ParGetNum(lt.props, "width"));
    std::vector<QListWidgetItem*> columns;
    for (int r = 0; r < FFList->count(); ++r)
      if (FFList->item(r)->isSelected()) columns.push_back(FFList->item(r));
    for (int slot = 0; slot < kAreaSlots; ++slot) {
      const std::optional<int> at = FindAreaIndex(lt.areaIds[static_cast<size_t>(slot)]);
      if (!at) continue;
      LayoutArea& area = e.LayoutAreas[static_cast<size_t>(*at)];
      area.formId = formId;
      for (int i = 0; i < ElementsInUse(area); ++i) {
        LayoutElement& el = area.elements[static_cast<size_t>(i)];
        if (el.kind == kLayoutText && !styleName.empty() && ParGet(el.props, "text") == styleName) ParSet(el.props, "text", name);
      }
      if (slot != kSlotRecords && slot != kSlotRecordsHeader) continue;
      LayoutElement sample;
      const bool hasSample = TakeSample(area, sample);
      const int count = static_cast<int>(columns.size());
      for (int n = 0; n < count; ++n) {
        const int32_t fieldId = columns[static_cast<size_t>(n)]->data(Qt::UserRole).toInt();
        const int index = ElementsInUse(area);
        AddAreaElement(area, index);
        LayoutElement& el = area.elements[static_cast<size_t>(index)];
        if (hasSample) {
          const int32_t ownId = el.id;
          el = sample;
          el.id = ownId;
        }
        const ReportColumn c = ReportColumnAt(pageWidth, count, n);
        el.x = c.x;
        el.width = c.width;
        if (slot == kSlotRecords) {
          el.kind = kLayoutData;
          ParSet(el.props, "field", std::to_string(fieldId));
          int16_t kind = -1, position = -1;
          if (form) runforms::frGetElKindPos(fieldId, *form, kind, position);
          if (kind == kElPicture) {
            el.height = Whole(el.width * 0.75);
            ParSet(el.props, "vary", "");
          }
          SetTableElementDefaults(el, formId);
        } else {
          el.kind = kLayoutText;
          ParSet(el.props, "text", B(columns[static_cast<size_t>(n)]->text()));
        }
        ++area.elementCount;
      }
    }
  }
  const int32_t firstArea = e.LayoutTemplates[static_cast<size_t>(templateIndex)].areaIds[0];
  if (!e.neSaveHead()) ShowMessageBox(txtGet(1951, 7), kMbWarning);
  if (!TmpEditCheck->isHidden() && TmpEditCheck->Value() != 0) ShowLayoutEditor(firstArea);
  return true;
}

void WizardForm::ReportStepMoved(bool forward) {
  if (!forward) {
    if (UseWizOpt[0]->isChecked() && WizardStep == 2) WizardStep = 0;
    return;
  }
  // Columns need fields; an empty template needs neither fields nor a style.
  if (WizardStep == 2 && FFList->selectedItems().isEmpty()) {
    WizardStep = 1;
    ShowMessageBox(txtGet(506, 1), kMbInformation);
  }
  if (UseWizOpt[0]->isChecked() && WizardStep == 1) WizardStep = 3;
  // Without a style to copy the style path goes no further.
  if (UseWizOpt[1]->isChecked() && WizardStep == 3 && tmpSelCombo->ListIndex() < 0) {
    WizardStep = 2;
    ShowMessageBox(txtGet(1951, 5), kMbInformation);
  }
}

}  // namespace qen
