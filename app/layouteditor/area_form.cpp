#include "app/layouteditor/editor_texts.h"
#include "app/layouteditor/area_form.h"
#include "app/layouteditor/area_form_parts.h"

#include <QApplication>
#include <QGuiApplication>
#include <QHideEvent>
#include <QScreen>
#include <QShowEvent>
#include <QStyle>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenuBar>
#include <QPainter>
#include <QPen>
#include <QPixmap>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QSpinBox>
#include <QSplitter>
#include <QStackedWidget>
#include <QTabBar>
#include <QTabWidget>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextOption>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "app/commands/dialog_protocol.h"
#include "app/commands/help_texts.h"
#include "app/core/colour_units.h"
#include "app/core/control_helpers.h"
#include "app/core/language_texts.h"
#include "app/core/messages.h"
#include "app/core/property_string.h"
#include "app/core/settings.h"
#include "app/core/text_helpers.h"
#include "app/engine/engine.h"
#include "app/engine/queries.h"
#include "app/mainwindow/main_window_hosts.h"
#include "app/core/conversions/number_text.h"
#include "app/layout/draw_target.h"
#include "app/layout/layout_tables.h"
#include "app/layout/render_state.h"
#include "app/layout/text_drawing.h"
#include "app/layouteditor/chart_settings.h"
#include "app/layouteditor/editor_canvas.h"
#include "app/layouteditor/editor_questions.h"
#include "app/mainwindow/main_form.h"
#include "app/mainwindow/main_form_geometry.h"
#include "platform/codepage/codepage.h"
#include "platform/dialogs/dialogs.h"
#include "platform/ui/colour.h"
#include "platform/ui/image_list.h"
#include "platform/ui/wheel_scroll.h"

namespace qen::layouteditor {

namespace area_form_detail {


// A small box painted in a stored colour for the colour buttons. A system colour shows as
// the screen paints it now; with noneWhenNegative (the background) it means no colour: a
// white box crossed out.
QIcon ColourSwatch(const std::string& stored, bool noneWhenNegative) {
  QPixmap box(28, 16);
  const int32_t value = RoundEven(ccTextToNumber(stored));
  const bool none = noneWhenNegative && value < 0;
  box.fill(none ? QColor(Qt::white) : ui::toQColor(value));
  QPainter p(&box);
  p.setPen(QColor(90, 90, 90));
  p.drawRect(box.rect().adjusted(0, 0, -1, -1));
  if (none) {
    p.setPen(QPen(QColor(200, 0, 0), 2));
    p.drawLine(2, box.height() - 3, box.width() - 3, 2);
  }
  return QIcon(box);
}

// The name of the field a data element shows, in the form it reads its record from.
QString FieldCaption(const LayoutElement& el, int32_t areaFormId) {
  const int32_t field = ParGetNum(el.props, "field");
  if (field <= 0) return QString();
  const UserForm* form = FindUserForm(GetElementSourceForm(el, areaFormId));
  const FormElement* fe = form ? FindFormElement(*form, field) : nullptr;
  return fe ? platform::codepage::Q(fe->name) : T(3763, 18);
}

// The panel's title: the element's kind and its description.
QString ElementTitle(const LayoutArea& area, int index) {
  const LayoutElement& el = area.elements[static_cast<size_t>(index)];
  const QString kind = T(3753, std::clamp<int>(el.kind, 0, kLayoutChart));
  // An image and a figure are described by a fixed word for the design captions, which
  // would only repeat the kind here; a chart or an empty text has nothing to add.
  if (el.kind == kLayoutImage || el.kind == kLayoutFigure) return kind;
  const QString shown = platform::codepage::Q(DescribeLayoutElement(index, area, std::string()));
  return shown.trimmed().isEmpty() ? kind : kind + QStringLiteral(": ") + shown;
}

// A button captioned with what it holds, cut to the room (pixels) with the whole text as
// its tip; the plain caption while it holds nothing.
void SetFittedCaption(QPushButton* button, const QString& shown, const QString& plain, int room) {
  QString text = shown.simplified();
  if (text.isEmpty()) {
    button->setText(plain);
    button->setToolTip(QString());
    return;
  }
  const QString cut = button->fontMetrics().elidedText(text, Qt::ElideRight, room);
  button->setText(cut);
  button->setToolTip(cut == text ? QString() : text);
}

}  // namespace area_form_detail

using namespace area_form_detail;

AreaForm::AreaForm(QWidget* parent) : QDialog(parent), c_(std::make_unique<Controls>()) {
  setObjectName(QStringLiteral("AreaForm"));
  setWindowTitle(T(3750));
  BuildWindow();
  resize(1100, 720);
}

AreaForm::~AreaForm() {
  // A box that loses the focus while the window is taken down (its last typed length
  // finished) must not reach the model, which is gone before the widgets.
  for (QObject* child : findChildren<QObject*>()) QObject::disconnect(child, nullptr, this, nullptr);
}

EditorCanvas* AreaForm::Canvas() const { return c_->canvas; }
QScrollBar* AreaForm::VerticalBar() const { return c_->vbar; }
QTreeWidget* AreaForm::TemplateList() const { return c_->templates; }
QWidget* AreaForm::InPlaceEditor() const { return c_->inplace->isVisible() ? c_->inplace : nullptr; }

void AreaForm::FillTemplateList() {
  QSignalBlocker block(c_->templates);
  c_->templates->clear();
  Engine& e = Eng();
  // A node per form with its templates under it, in the order of the template table; a
  // template whose form is gone stands on its own.
  const ui::ImageList* icons = MenuIcons();
  const auto icon = [icons](const std::string& key) {
    const QString k = QString::fromStdString(key);
    return icons && icons->contains(k) ? QIcon(icons->pixmap(k)) : QIcon();
  };
  std::map<int32_t, QTreeWidgetItem*> forms;
  for (int t = 0; t < TemplatesInUse(); ++t) {
    const LayoutTemplate& tmpl = e.LayoutTemplates[static_cast<size_t>(t)];
    const int32_t formId = ParGetNum(tmpl.props, "formid");
    QTreeWidgetItem* parent = nullptr;
    if (const UserForm* form = FindUserForm(formId)) {
      QTreeWidgetItem*& node = forms[form->id];
      if (!node) {
        node = new QTreeWidgetItem(c_->templates, {T(1601) + QStringLiteral(" ") + platform::codepage::Q(form->name)});
        node->setData(0, Qt::UserRole, QStringLiteral("form%1").arg(form->id));
        node->setIcon(0, icon(form->icon));
      }
      parent = node;
    }
    auto* item = parent ? new QTreeWidgetItem(parent, {platform::codepage::Q(tmpl.name)})
                        : new QTreeWidgetItem(c_->templates, {platform::codepage::Q(tmpl.name)});
    item->setData(0, Qt::UserRole, QStringLiteral("temp%1").arg(tmpl.id));
    item->setIcon(0, icon("ar"));
    if (t == model_.templateIndex) c_->templates->setCurrentItem(item);
  }
  c_->templates->expandAll();
}

void AreaForm::Start(int32_t areaId) {
  if (!model_.OpenArea(areaId)) model_.OpenTemplate(0);
  ApplyEditorSettings();
  FillTemplateList();
  Changed();
  ShowAreaTop();
}

void AreaForm::OpenSlot(int slot) {
  if (slot == model_.slot) return;
  // Each area of the template comes back scrolled where it was left.
  if (model_.slot >= 0 && model_.slot < kAreaSlots) slotScroll_[static_cast<size_t>(model_.slot)] = c_->vbar->value();
  model_.OpenSlot(slot);
  Changed();
  if (const std::optional<int> v = slotScroll_[static_cast<size_t>(model_.slot)]) c_->vbar->setValue(*v);
  else ShowAreaTop();
}

void AreaForm::ShowAreaTop() {
  // The edited area's top with its band's header strip just above it.
  c_->vbar->setValue(-static_cast<int>(std::ceil(kBandHeader / 150)));
}

void AreaForm::ApplyEditorSettings() {
  const ProgramSettings& s = Settings();
  // A step under one pixel (what a fresh settings file holds) makes no usable grid: the
  // editor's own step stands in for it.
  SetGrid(!s.LayoutGridShown ? 0 : s.LayoutGridStep >= kScreenTpp ? s.LayoutGridStep : kDefaultGridStep);
  const QString unit = GetUnitName();
  for (QLabel* label : c_->unitLabels)
    label->setText(label->property("caption").toString() + (label->property("caption").toString().isEmpty()
                                                                ? unit
                                                                : QStringLiteral(" (") + unit + QStringLiteral(")")));
  for (QDoubleSpinBox* box : c_->geometry) box->setRange(0, kMaxTwips / UnitTwips());
  c_->rulerX->update();
  c_->rulerY->update();
  ShowElementProperties();
}

void AreaForm::SetGrid(double step) {
  model_.gridStep = step;
  if (c_->gridAction) {
    QSignalBlocker block(c_->gridAction);
    c_->gridAction->setChecked(step > 0);
  }
  c_->canvas->Invalidate();
}

void AreaForm::UpdateScrollRange() {
  const int32_t height = std::max<int32_t>(model_.area.height, 0);
  const int visible = static_cast<int>(c_->canvas->height() * kScreenTpp);
  QSignalBlocker block(c_->vbar);
  // The bands of the other areas stand above and below the edited one.
  const int above = static_cast<int>(std::ceil(c_->canvas->BandsAbove() / 150));
  const int below = static_cast<int>(c_->canvas->BandsBelow());
  c_->vbar->setRange(-above, std::max(0, (height + below + 600 - visible) / 150));
  c_->vbar->setPageStep(std::max(1, visible / 150));
  model_.viewTop = 150.0 * c_->vbar->value();
  const int visibleX = static_cast<int>(c_->canvas->width() * kScreenTpp);
  QSignalBlocker blockX(c_->hbar);
  c_->hbar->setRange(0, std::max(0, (model_.TemplateWidth() + 1000 - visibleX) / 150));
  c_->hbar->setPageStep(std::max(1, visibleX / 150));
  c_->hbar->setVisible(c_->hbar->maximum() > 0);
}

void AreaForm::Changed() {
  model_.LimitTemplateWidth();
  // The page and the area take in what is drawn; an area that grew is shown at its bottom,
  // where the element that made it grow went.
  const EditorCanvas::Extent drawn = c_->canvas->DrawnExtent();
  const EditorModel::Growth grown = model_.GrowToDrawing(drawn.right, drawn.bottom, drawn.bandsRight);
  for (int i = 0; i < c_->slotList->count(); ++i)
    if (c_->slotList->item(i)->data(Qt::UserRole).toInt() == model_.slot) c_->slotList->setCurrentRow(i);
  UpdateScrollRange();
  if (grown == EditorModel::Growth::Height) c_->vbar->setValue(c_->vbar->maximum());
  ShowElementProperties();
  c_->canvas->Invalidate();
  c_->rulerX->update();
  c_->rulerY->update();
}

void AreaForm::ShowElementProperties() {
  loading_ = true;
  if (c_->inplace->isVisible() && (model_.HasMulti() || model_.selected != inplaceElement_)) LeaveInPlaceText();
  const bool multi = model_.HasMulti();
  const bool one = !multi && model_.selected >= 0 && model_.selected < ElementsInUse(model_.area);
  for (QAction* a : c_->elementActions) a->setEnabled(one || multi);
  c_->orderMenu->setEnabled(one || multi);
  c_->contentsAction->setEnabled(one);
  // F2 names what it does with the selected element's kind.
  c_->contentsAction->setText(
      one ? T(3769, std::clamp<int>(model_.area.elements[static_cast<size_t>(model_.selected)].kind, 0, kLayoutChart))
          : T(3766, 7));
  c_->pasteAction->setEnabled(model_.ClipboardCount() > 0);
  // While several elements are selected their page of alignment buttons comes first; the
  // pages that set how every selected element looks (colours, borders, background picture,
  // font) stay, showing the first one's settings and writing into all of them.
  const std::vector<int> chosen = model_.SelectedIndexes();
  const bool selectedValid = model_.selected >= 0 && model_.selected < ElementsInUse(model_.area);
  const int shown = one || (multi && selectedValid) ? model_.selected : multi && !chosen.empty() ? chosen.front() : -1;
  const bool hasMultiPage = c_->pages->indexOf(c_->multiPage) >= 0;
  if (multi && !hasMultiPage) c_->pages->addTab(c_->multiPage, T(3756, 5));
  if (!multi && hasMultiPage) c_->pages->removeTab(c_->pages->indexOf(c_->multiPage));
  for (int i = 0; i < c_->pages->count(); ++i) {
    QWidget* page = c_->pages->widget(i);
    const bool forAll = page == c_->multiPage || page == c_->pageStack[0] || page == c_->pageStack[1];
    c_->pages->setTabEnabled(i, page == c_->multiPage || one || (multi && forAll));
  }
  constexpr int kSeveralShown = -2;
  if (multi) {
    if (shownElement_ != kSeveralShown || !c_->pages->isTabEnabled(c_->pages->currentIndex()))
      c_->pages->setCurrentWidget(c_->multiPage);
  } else if (!c_->pages->isTabEnabled(c_->pages->currentIndex()) || shownElement_ != model_.selected) {
    c_->pages->setCurrentIndex(0);
  }
  shownElement_ = multi ? kSeveralShown : model_.selected;
  // No page of an element is left on screen, greyed, once nothing is selected.
  c_->pages->setVisible(one || multi);
  c_->elementTitle->setVisible(one || multi);
  if (shown < 0 || shown >= ElementsInUse(model_.area)) {
    c_->formatRow->hide();
    c_->elementTitle->setText(QString());
    loading_ = false;
    return;
  }
  if (one) {
    // A polygon or star needs three corners: one stored with fewer (or none) gets three
    // when it is selected, so that it is drawn and printed as the panel shows it.
    LayoutElement& figure = model_.area.elements[static_cast<size_t>(model_.selected)];
    if (figure.kind == kLayoutFigure && ParGetNum(figure.props, "fig_vertex") < 3) {
      ParSet(figure.props, "fig_vertex", "3");
      c_->canvas->Invalidate();
    }
  }
  const LayoutElement& el = model_.area.elements[static_cast<size_t>(shown)];
  c_->elementTitle->setText(multi ? T(3756, 5) : ElementTitle(model_.area, shown));
  c_->contents->setCurrentIndex(std::clamp<int>(el.kind, 0, kLayoutChart));
  QString text = platform::codepage::Q(ParGet(el.props, "text"));
  text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  if (c_->text->toPlainText() != text) c_->text->setPlainText(text);
  c_->recordSource->setCurrentIndex(std::clamp(ParGetNum(el.props, "rec_source"), 0, 2));
  c_->special->setCurrentIndex(std::clamp(ParGetNum(el.props, kSpecialKindKey), 0, 14));
  const QString spectext = platform::codepage::Q(ParGet(el.props, "spectext"));
  if (c_->specialText->toPlainText() != spectext) c_->specialText->setPlainText(spectext);
  const int specialKind = std::clamp(ParGetNum(el.props, kSpecialKindKey), 0, 14);
  // An input text (0) has its label and its text; an edition value (8) its key; a variable
  // value (14) the variable. Other specials have nothing to set.
  c_->specialTextLabel->setVisible(specialKind == 0);
  c_->specialText->setVisible(specialKind == 0);
  c_->specialNameLabel->setVisible(specialKind == 0 || specialKind == 8);
  c_->specialNameLabel->setText(T(1613, specialKind == 8 ? 2 : 0));
  c_->specialName->setVisible(specialKind == 0 || specialKind == 8);
  const QString specname = platform::codepage::Q(ParGet(el.props, "specname"));
  if (c_->specialName->text() != specname) c_->specialName->setText(specname);
  c_->variable->setText(platform::codepage::Q(ParGet(el.props, "specvar")));
  c_->variable->setVisible(specialKind == 14);
  c_->variableButton->setVisible(specialKind == 14);
  c_->linePosition->setText(T(3768, 10 + std::clamp(ParGetNum(el.props, "fig_line_pos"), 0, 3)));
  c_->variableLabel->setVisible(specialKind == 14);
  c_->figure->setCurrentIndex(std::clamp(ParGetNum(el.props, "fig_i"), 0, 4));
  c_->rotation->setValue(std::clamp(ParGetNum(el.props, "fig_rot"), 0, 359));
  c_->star->setValue(std::max(1.0, ccTextToNumber(ParGet(el.props, "fig_star"))));
  c_->vertices->setValue(std::max(3, ParGetNum(el.props, "fig_vertex")));
  const double values[4] = {static_cast<double>(el.x), static_cast<double>(el.y), static_cast<double>(el.width),
                            static_cast<double>(el.height)};
  for (int i = 0; i < 4; ++i) c_->geometry[i]->setValue(values[i] / UnitTwips());
  c_->varx->setChecked(ParGet(el.props, "varx") == "1");
  c_->vary->setChecked(ParGet(el.props, "vary") == "1");
  c_->alignx->setChecked(!ParGet(el.props, "alignx").empty());
  c_->aligny->setChecked(!ParGet(el.props, "aligny").empty());
  c_->alignx->setText(FollowsCaption(el, "alignx"));
  c_->aligny->setText(FollowsCaption(el, "aligny"));
  c_->absolute->setChecked(ParGet(el.props, "absolutepos") == "1");
  c_->alignx->setEnabled(!c_->absolute->isChecked());
  c_->aligny->setEnabled(!c_->absolute->isChecked());
  c_->lineWidth->setValue(ParGetNum(el.props, "linew"));
  // A figure draws its own outline: it has no border sides to leave out.
  for (int i = 0; i < 4; ++i) {
    c_->borderPart[i]->setChecked(ParGet(el.props, "border_skip_part" + std::to_string(i)) != "1");
    c_->borderPart[i]->setVisible(el.kind != kLayoutFigure);
  }
  c_->textAlign->setCurrentIndex(std::clamp(ParGetNum(el.props, "talign"), 0, 3));
  const QString spacing = platform::codepage::Q(ParGet(el.props, "linespace"));
  if (c_->lineSpacing->currentText() != spacing) {
    c_->lineSpacing->setCurrentIndex(c_->lineSpacing->findText(spacing));
    c_->lineSpacing->setEditText(spacing);
  }
  // The buttons show what they stand for: the colours, the field's name, the formula.
  c_->colour->setIcon(ColourSwatch(ParGet(el.props, "col"), false));
  c_->background->setIcon(ColourSwatch(ParGet(el.props, "bkcol"), true));
  // Only a colour of its own can be taken away: not the system's, not "none", nor black.
  c_->noBackground->setEnabled(RoundEven(ccTextToNumber(ParGet(el.props, "bkcol"))) > 0);
  c_->borderColour->setIcon(ColourSwatch(ParGet(el.props, "bordercol"), false));
  const int room = std::max(200, c_->pages->width() - 60);
  const QString fieldName = el.kind == kLayoutData ? FieldCaption(el, model_.area.formId) : QString();
  const QString formulaText =
      el.kind == kLayoutFormula ? platform::codepage::Q(neGetFormulaSource(el.formula)) : QString();
  SetFittedCaption(c_->field, fieldName, T(3757, 1), room);
  SetFittedCaption(c_->formula, formulaText, T(3757, 3), room);
  for (int i = 0; i < 4; ++i)
    c_->margin[i]->setValue(ccTextToNumber(ParGet(el.props, "margin" + std::to_string(i))) / UnitTwips());
  const bool value = el.kind == kLayoutData || el.kind == kLayoutFormula || el.kind == kLayoutSpecial;
  const int16_t drawClass = GetElementDrawClass(model_.area, shown);
  // Text settings apply to what is drawn as text; colours and borders to all but tables
  // (with several selected: to any of them).
  for (int which = 0; which < 2; ++which) {
    bool applies = false;
    for (int i : multi ? chosen : std::vector<int>{shown}) {
      const int16_t cls = GetElementDrawClass(model_.area, i);
      applies = applies || (which == 0 ? cls != 3 : cls == 0);
    }
    c_->pageStack[which]->setCurrentIndex(applies ? 0 : 1);
    c_->notApplyingNote[which]->setText(drawClass == 3 ? T(1654, 1) : T(1654, 0));
    // The table settings are one table's: not offered while several elements are selected.
    c_->notApplyingTable[which]->setVisible(drawClass == 3 && one);
  }
  c_->formatRow->setVisible(value && drawClass == 0);
  c_->format->setText(platform::codepage::Q(ParGet(el.props, "txtformat")));
  c_->tableSettings->setVisible(drawClass == 3);
  const bool hasPicture = !ParGet(el.props, "pic").empty();
  const bool repeat = ParGet(el.props, "picsize") == "1";
  c_->picRepeat->setChecked(repeat);
  c_->picRepeat->setEnabled(hasPicture);
  c_->noBkPicture->setEnabled(hasPicture);
  c_->picScale[0]->setValue(std::clamp(RoundEven(ccTextToNumber(ParGet(el.props, "picscx"))), 1, 1000));
  c_->picScale[1]->setValue(std::clamp(RoundEven(ccTextToNumber(ParGet(el.props, "picscy"))), 1, 1000));
  for (QSpinBox* box : c_->picScale) box->setEnabled(hasPicture && repeat);
  // Growing follows what the element draws: a text both ways, a table across and always down
  // to its rows (a table of its designed height would print its further rows over whatever
  // follows it), a picture, image, figure or chart not at all.
  c_->varx->setEnabled(drawClass == 0 || drawClass == 3);
  c_->vary->setEnabled(drawClass == 0);
  if (!c_->varx->isEnabled()) c_->varx->setChecked(false);
  if (drawClass == 3) c_->vary->setChecked(true);
  else if (!c_->vary->isEnabled()) c_->vary->setChecked(false);
  loading_ = false;
  if (!one) return;
  const bool growsDown = drawClass == 3 || (c_->vary->isEnabled() && ParGet(el.props, "vary") == "1");
  const bool growsAcross = c_->varx->isEnabled() && ParGet(el.props, "varx") == "1";
  if ((ParGet(el.props, "vary") == "1") != growsDown) SetKey("vary", growsDown ? "1" : "");
  if ((ParGet(el.props, "varx") == "1") != growsAcross) SetKey("varx", growsAcross ? "1" : "");
}

QString AreaForm::FollowsCaption(const LayoutElement& el, const char* key) const {
  // Named by what the element it follows shows (a field's name, a formula), on one line.
  const int sub = key == std::string("alignx") ? 0 : 1;
  if (ParGet(el.props, key).empty()) return T(3760, 2 + sub) + QStringLiteral("...");
  const std::optional<int> anchor = FindAreaElementIndex(model_.area, ParGetNum(el.props, key));
  if (!anchor) return T(3760, 5 + sub).replace(QStringLiteral("[*]"), T(3760, 7));
  QString name = platform::codepage::Q(DescribeLayoutElement(*anchor, model_.area, std::string()));
  name = name.section(QRegularExpression(QStringLiteral("[\\r\\n]")), 0, 0, QString::SectionSkipEmpty).simplified();
  if (name.isEmpty()) name = T(3753, std::clamp<int>(model_.area.elements[static_cast<size_t>(*anchor)].kind, 0, kLayoutChart));
  name = fontMetrics().elidedText(name, Qt::ElideRight, 220);
  return T(3760, 5 + sub).replace(QStringLiteral("[*]"), QStringLiteral("\u201C") + name + QStringLiteral("\u201D"));
}

void AreaForm::LeaveInPlaceText() {
  c_->inplace->hide();
  inplaceElement_ = -1;
  c_->canvas->setFocus();
  c_->canvas->Invalidate();
}

void AreaForm::EditTextInPlace() {
  const int i = model_.selected;
  if (i < 0 || model_.HasMulti()) return;
  const LayoutElement& el = model_.area.elements[static_cast<size_t>(i)];
  if (el.kind != kLayoutText) return;
  // Over the element, in its font, colours and alignment.
  const QPoint a = c_->canvas->ToPixels(el.x, el.y - model_.viewTop);
  const QPoint b = c_->canvas->ToPixels(static_cast<double>(el.x) + el.width,
                                        static_cast<double>(el.y) + el.height - model_.viewTop);
  c_->inplace->setGeometry(QRect(a, b).normalized().adjusted(0, 0, 1, 1) | QRect(a, QSize(60, 20)));
  QFont font = LayoutFont(ParGet(el.props, "font"));
  font.setPixelSize(std::max(6, static_cast<int>(std::lround(font.pointSizeF() * 20 / kScreenTpp))));
  c_->inplace->setFont(font);
  const int32_t bk = RoundEven(ccTextToNumber(ParGet(el.props, "bkcol")));
  const int32_t col = RoundEven(ccTextToNumber(ParGet(el.props, "col")));
  QPalette palette = c_->inplace->palette();
  palette.setColor(QPalette::Base, bk < 0 ? QColor(Qt::white) : QColor(bk & 0xFF, (bk >> 8) & 0xFF, (bk >> 16) & 0xFF));
  palette.setColor(QPalette::Text, col < 0 ? QColor(Qt::black) : QColor(col & 0xFF, (col >> 8) & 0xFF, (col >> 16) & 0xFF));
  c_->inplace->setPalette(palette);
  QString text = platform::codepage::Q(ParGet(el.props, "text"));
  text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  loading_ = true;
  c_->inplace->setPlainText(text);
  const int align = ParGetNum(el.props, "talign");
  QTextOption option = c_->inplace->document()->defaultTextOption();
  option.setAlignment(align == kAlignRight    ? Qt::AlignRight
                      : align == kAlignCentre ? Qt::AlignHCenter
                      : align == kAlignJustify ? Qt::AlignJustify
                                               : Qt::AlignLeft);
  c_->inplace->document()->setDefaultTextOption(option);
  loading_ = false;
  inplaceElement_ = i;
  c_->inplace->setProperty("elementHeight", c_->inplace->height());
  c_->inplace->show();
  FitInPlaceText();
  c_->inplace->raise();
  c_->inplace->setFocus();
  c_->inplace->moveCursor(QTextCursor::End);
}

void AreaForm::FitInPlaceText() {
  // At least the element's height, taller while the typed lines need it.
  const int lines = c_->inplace->document()->lineCount();
  const int needed = lines * c_->inplace->fontMetrics().lineSpacing() + 8;
  c_->inplace->resize(c_->inplace->width(), std::max(c_->inplace->property("elementHeight").toInt(), needed));
}

void AreaForm::EditDisplayFormatOfElement() {
  if (model_.selected < 0 || model_.HasMulti()) return;
  const LayoutElement& el = model_.area.elements[static_cast<size_t>(model_.selected)];
  // The format page follows the value: a field's own kind, a formula's number, else text.
  int16_t kind = 1;
  if (el.kind == kLayoutFormula) {
    kind = 2;
  } else if (el.kind == kLayoutData) {
    // A field whose form is gone has no kind to go by: its format is edited as a text's.
    if (const UserForm* form = FindUserForm(GetElementSourceForm(el, model_.area.formId))) {
      kind = DisplayFormatKind(GetFieldValueKind(*form, ParGetNum(el.props, "field"), true));
    }
  }
  if (const auto format = Questions().displayFormat(ParGet(el.props, "txtformat"), kind)) {
    c_->format->setText(platform::codepage::Q(*format));
    SetKey("txtformat", *format);
    Changed();
  }
}

void AreaForm::EditTableSettings() {
  if (model_.selected < 0 || model_.HasMulti()) return;
  LayoutElement& el = model_.area.elements[static_cast<size_t>(model_.selected)];
  const auto edited = Questions().tableSettings(el.props);
  if (!edited) return;
  el.props = *edited;
  DrawTarget measure(nullptr, c_->canvas, kScreenTpp, kScreenTpp, false);
  model_.FitVariableElement(model_.selected, measure);
  Changed();
}

void AreaForm::SetKey(const std::string& key, const std::string& value) {
  if (loading_) return;
  std::vector<int> targets = model_.SelectedIndexes();
  if (targets.empty()) return;
  for (int i : targets) ParSet(model_.area.elements[static_cast<size_t>(i)].props, key, value);
  if (key == "text" || key == "font" || key == "linespace" || key == "varx" || key == "vary" || key == "margin0" ||
      key == "margin1" || key == "margin2" || key == "margin3") {
    DrawTarget measure(nullptr, c_->canvas, kScreenTpp, kScreenTpp, false);
    for (int i : targets) model_.FitVariableElement(i, measure);
  }
  c_->canvas->Invalidate();
  if (key != "text" && key != "spectext") {
    loading_ = true;
    const LayoutElement& el = model_.area.elements[static_cast<size_t>(targets.front())];
    const double values[4] = {static_cast<double>(el.x), static_cast<double>(el.y), static_cast<double>(el.width),
                              static_cast<double>(el.height)};
    for (int i = 0; i < 4; ++i) c_->geometry[i]->setValue(values[i] / UnitTwips());
    loading_ = false;
  }
}

void AreaForm::ElementGeometryTyped() {
  if (loading_ || model_.selected < 0 || model_.HasMulti()) return;
  const LayoutElement& el = model_.area.elements[static_cast<size_t>(model_.selected)];
  const int32_t now[4] = {el.x, el.y, el.width, el.height};
  double v[4];
  for (int i = 0; i < 4; ++i) {
    // The boxes show the lengths rounded to their decimals: a box that still shows the
    // element's own length keeps its twips, so typing one length moves nothing else.
    const QDoubleSpinBox& box = *c_->geometry[i];
    const bool untouched = box.textFromValue(box.value()) == box.textFromValue(now[i] / UnitTwips());
    v[i] = untouched ? now[i] : std::round(box.value() * UnitTwips());
  }
  model_.SetElementHorizontal(model_.selected, v[0], v[2]);
  model_.SetElementVertical(model_.selected, v[1], v[3]);
  Changed();
}

void AreaForm::SetAlignCheck(const std::string& key, bool on) {
  if (loading_ || model_.selected < 0) return;
  if (!on) {
    model_.SetAlignReference(key, 0);
  } else {
    const int32_t now = ParGetNum(model_.area.elements[static_cast<size_t>(model_.selected)].props, key);
    const std::optional<int32_t> id = Questions().areaElement(model_.area, now);
    if (!id) {
      model_.SetAlignReference(key, 0);
    } else if (!model_.SetAlignReference(key, *id)) {
      Questions().message(B(3763, 3));
    }
  }
  Changed();
}

void AreaForm::EditContents() {
  if (model_.selected < 0 || model_.HasMulti()) return;
  LayoutElement& el = model_.area.elements[static_cast<size_t>(model_.selected)];
  EditorQuestions& q = Questions();
  switch (el.kind) {
    case kLayoutText: return EditTextInPlace();
    case kLayoutData: {
      const int32_t form = GetElementSourceForm(el, model_.area.formId);
      if (const auto f = q.field(form, ParGetNum(el.props, "field"))) {
        ParSet(el.props, "field", std::to_string(*f));
        // The field belongs to the source form: its table settings come from there.
        SetTableElementDefaults(el, form);
      }
      break;
    }
    case kLayoutFormula: {
      if (const auto f = q.formula(el.formula, model_.area.formId)) el.formula = *f;
      break;
    }
    case kLayoutSpecial: {
      if (const auto s = q.special(ParGetNum(el.props, kSpecialKindKey))) ParSet(el.props, kSpecialKindKey, std::to_string(*s));
      break;
    }
    case kLayoutImage: {
      if (const auto p = q.picture(ParGet(el.props, "static_image"))) ParSet(el.props, "static_image", *p);
      break;
    }
    case kLayoutChart: {
      if (const auto s = q.chartSettings(el.formula)) el.formula = *s;
      break;
    }
    case kLayoutFigure:
      // A figure's content is its fill.
      c_->background->click();
      break;
    default: break;
  }
  DrawTarget measure(nullptr, c_->canvas, kScreenTpp, kScreenTpp, false);
  model_.FitVariableElement(model_.selected, measure);
  Changed();
}

void AreaForm::ChangeRecordSource(int source) {
  if (loading_ || model_.selected < 0 || model_.HasMulti()) return;
  bool ok = false;
  if (source == 0) {
    ok = model_.SetRecordSource(model_.selected, 0, 0, 0, std::string());
  } else {
    const LayoutElement& el = model_.area.elements[static_cast<size_t>(model_.selected)];
    RecordSourceAnswer current;
    current.formId = ParGetNum(el.props, "rec_source_form");
    current.recordId = ParGetNum(el.props, "rec_source_id");
    current.variable = ParGet(el.props, "rec_source_var");
    if (const auto a = Questions().recordSource(source, current))
      ok = model_.SetRecordSource(model_.selected, source, a->formId, a->recordId, a->variable);
  }
  // A cancelled or unusable answer leaves the element as it was (the panel shows its
  // source again); a new source asks for its field, as the field button does.
  if (ok) return EditContents();
  Changed();
}

int AreaForm::AddElement(int16_t kind) {
  if (ElementsInUse(model_.area) >= kMaxAreaElements) {
    Questions().message(FillPlaceholder(B(3763, 0), static_cast<double>(kMaxAreaElements)));
    return -1;
  }
  if (kind == kLayoutChart && model_.slot == 0) {
    Questions().message(B(3763, 13));
    return -1;
  }
  EditorQuestions& q = Questions();
  const int32_t form = model_.area.formId;
  // The content first: a cancelled question adds nothing.
  std::vector<std::pair<std::string, std::string>> keys;
  std::string formula, chartProps;
  std::optional<RecordSourceAnswer> source;
  int sourceKind = 0;
  switch (kind) {
    case kLayoutText: {
      const auto t = q.text(B(3763, 9), "Hello");
      if (!t || t->empty()) return -1;
      keys = {{"text", *t}};
      break;
    }
    case kLayoutData: {
      // On the records area a field shows the printed record; elsewhere there is no
      // printed record of its own, so the field reads a fixed record or one a variable names.
      int32_t sourceForm = form;
      if (ParGet(model_.area.props, "onlyform") != "1") {
        const std::optional<int> choice = q.recordSourceKind();
        if (!choice) return -1;
        source = q.recordSource(*choice, RecordSourceAnswer{});
        if (!source) return -1;
        sourceKind = *choice;
        sourceForm = source->formId;
      }
      const auto f = q.field(sourceForm, 0);
      if (!f) return -1;
      keys = {{"field", std::to_string(*f)}, {"rec_source", "0"}};
      break;
    }
    case kLayoutFormula: {
      const auto f = q.formula(std::string(), form);
      if (!f) return -1;
      formula = *f;
      break;
    }
    case kLayoutSpecial: {
      const auto s = q.special(0);
      if (!s) return -1;
      keys = {{kSpecialKindKey, std::to_string(*s)}};
      if (*s == 0) keys.emplace_back("specname", "Variable Text");
      break;
    }
    case kLayoutImage: {
      const auto p = q.picture(std::string());
      if (!p || p->empty()) return -1;
      keys = {{"static_image", *p}};
      break;
    }
    case kLayoutFigure: {
      const auto f = q.figure();
      if (!f) return -1;
      keys = {{"fig_i", std::to_string(*f)}};
      break;
    }
    case kLayoutChart: {
      model_.WriteBack();
      const auto chosen = q.chartWizard(12, form, std::string());
      if (!chosen) return -1;
      chartProps = *chosen;
      break;
    }
    default: return -1;
  }
  const int index = model_.AddElement(kind);
  if (index < 0) return -1;
  LayoutElement& el = model_.area.elements[static_cast<size_t>(index)];
  for (const auto& [k, v] : keys) ParSet(el.props, k, v);
  if (kind == kLayoutFormula) el.formula = formula;
  if (kind == kLayoutChart) ApplyNewChartSettings(el, chartProps, form);
  if (kind == kLayoutData) {
    if (source && !model_.SetRecordSource(index, sourceKind, source->formId, source->recordId, source->variable)) {
      // An answer the element cannot use: nothing is added.
      model_.DeleteSelected();
      Changed();
      return -1;
    }
    // The field chosen on the source form (the source's form may have cleared it).
    ParSet(el.props, "field", keys.front().second);
    SetTableElementDefaults(el, GetElementSourceForm(el, form));
  }
  DrawTarget measure(nullptr, c_->canvas, kScreenTpp, kScreenTpp, false);
  model_.FitVariableElement(index, measure);
  Changed();
  return index;
}

void AreaForm::RunCommand(const std::string& key) {
  EditorQuestions& q = Questions();
  // Another template's areas start at their tops.
  if (key == "new" || key == "clone" || key == "delete") slotScroll_ = {};
  if (key == "copy" || key == "cut") {
    if (model_.SelectedIndexes().empty()) return q.message(B(3763, 2));
    model_.Copy();
    if (key == "cut") model_.DeleteSelected();
  } else if (key == "paste") {
    if (model_.ClipboardCount() == 0) return;
    const int skipped = model_.Paste();
    if (skipped > 0) q.message(FillPlaceholder(B(3763, 1), static_cast<double>(skipped)));
  } else if (key == "del") {
    if (!model_.DeleteSelected()) q.message(B(3763, 2));
  } else if (key == "front") {
    model_.BringSelectedToFront();
  } else if (key == "back") {
    model_.SendSelectedToBack();
  } else if (key.size() == 3 && key[0] == 'a' && (key[1] == 'x' || key[1] == 'y')) {
    model_.AlignSelected(key);
  } else if (key == "new") {
    model_.WriteBack();
    // The last template of the table opens, the wizard's new one or, when it made none,
    // the one that was last before.
    q.templateWizard();
    model_.OpenTemplate(TemplatesInUse() - 1);
    FillTemplateList();
  } else if (key == "clone") {
    const LayoutTemplate* t = model_.EditedTemplate();
    if (!t) return;
    const auto name = q.text(B(3763, 7), FillPlaceholder(B(3763, 8), t->name));
    if (!name) return;
    model_.CloneTemplate(*name);
    FillTemplateList();
    Save();
  } else if (key == "delete") {
    const LayoutTemplate* t = model_.EditedTemplate();
    if (!t) return;
    if (TemplatesInUse() <= 1) return q.message(B(3763, 5));
    if (!q.confirm(FillPlaceholder(B(3763, 6), t->name))) return;
    model_.DeleteEditedTemplate();
    FillTemplateList();
    Save();
  } else if (key == "up" || key == "down") {
    if (!model_.MoveTemplate(key == "up")) QApplication::beep();
    FillTemplateList();
  } else if (key == "props") {
    if (model_.templateIndex < 0) return;
    model_.WriteBack();
    LayoutTemplate& t = Eng().LayoutTemplates[static_cast<size_t>(model_.templateIndex)];
    std::string name = t.name, props = t.props;
    const int32_t form = ParGetNum(t.props, "formid");
    const bool grouped = ParGetNum(t.props, "group_by") > 0;
    if (!q.templateProperties(name, props, form, t.id)) return;
    ApplyTemplateProperties(model_.templateIndex, name, props);
    if (!grouped && ParGetNum(props, "group_by") > 0) {
      // Grouping just switched on: the records area gets its group header and, when a
      // field to total is chosen, the group total.
      const std::optional<int32_t> total = q.groupTotalField(form);
      int group = -1;
      if (model_.InitGrouping(total.value_or(0), &group)) {
        // The group's value is as wide as what it shows.
        DrawTarget measure(nullptr, c_->canvas, kScreenTpp, kScreenTpp, false);
        model_.FitVariableElement(group, measure);
      }
    } else {
      model_.OpenArea(model_.area.id);
    }
    FillTemplateList();
  }
  Changed();
  if (key == "new" || key == "clone" || key == "delete") ShowAreaTop();
}

bool AreaForm::Save() {
  model_.WriteBack();
  Engine& e = Eng();
  if (e.NetMode == 2) {
    Questions().message(B(3763, 10));
    return true;
  }
  if (!e.neSaveHead()) {
    Questions().message(B(3763, 4));
    return false;
  }
  return true;
}

void AreaForm::reject() {
  if (!Eng().NoDatabaseOpen && !Save()) return;
  QDialog::reject();
}

void AreaForm::AbsolutePositionClick(bool on) {
  if (loading_) return;
  SetKey("absolutepos", on ? "1" : "");
  c_->alignx->setEnabled(!on);
  c_->aligny->setEnabled(!on);
  if (!on || model_.selected < 0) return;
  // The place on the page, in the user's unit; a cancelled answer switches it off again.
  const std::string unit = " (" + platform::codepage::B(GetUnitName()) + "):";
  const std::optional<std::string> x = Questions().text(B(1667, 0) + unit, "0");
  const std::optional<std::string> y = x ? Questions().text(B(1667, 1) + unit, "0") : std::nullopt;
  if (!x || !y) {
    c_->absolute->setChecked(false);
    return;
  }
  const auto twips = [](const std::string& answer) {
    return std::to_string(std::lround(std::max(0.0, ccTextToNumber(answer)) * UnitTwips()));
  };
  SetKey("absoluteposx", twips(*x));
  SetKey("absoluteposy", twips(*y));
  c_->alignx->setChecked(false);
  c_->aligny->setChecked(false);
}

void AreaForm::keyPressEvent(QKeyEvent* event) {
  const Qt::KeyboardModifiers mods = event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
  switch (event->key()) {
    case Qt::Key_Left: return ArrowKey(-1, 0, mods);
    case Qt::Key_Right: return ArrowKey(1, 0, mods);
    case Qt::Key_Up: return ArrowKey(0, -1, mods);
    case Qt::Key_Down: return ArrowKey(0, 1, mods);
    case Qt::Key_Delete: return RunCommand("del");
    default: break;
  }
  QDialog::keyPressEvent(event);
}

void AreaForm::ArrowKey(int dx, int dy, Qt::KeyboardModifiers mods) {
  // Keys do nothing while several elements are selected.
  if (model_.HasMulti()) return;
  // One step of the grid, shown or not; one screen pixel when no step is set.
  const double set = Settings().LayoutGridStep;
  const double step = model_.gridStep > 0 ? model_.gridStep : set >= kScreenTpp ? set : kScreenTpp;
  const int count = ElementsInUse(model_.area);
  const bool one = model_.selected >= 0 && model_.selected < count;
  if (mods == Qt::NoModifier) {
    if (one) {
      const LayoutElement& el = model_.area.elements[static_cast<size_t>(model_.selected)];
      model_.SetElementHorizontal(model_.selected, std::max(0.0, el.x + dx * step), el.width);
      model_.SetElementVertical(model_.selected, std::max(0.0, el.y + dy * step), el.height);
    } else {
      return;
    }
  } else if (mods == Qt::ShiftModifier) {
    // Resizes the selected element by a step; a size below the least one is refused with
    // a beep, the other direction still changes.
    if (!one) return;
    const LayoutElement& el = model_.area.elements[static_cast<size_t>(model_.selected)];
    double width = el.width + dx * step, height = el.height + dy * step;
    if (width < kLeastKeyedSize) {
      width = el.width;
      QApplication::beep();
    }
    if (height < kLeastKeyedSize) {
      height = el.height;
      QApplication::beep();
    }
    const int32_t x = el.x, y = el.y;
    model_.SetElementHorizontal(model_.selected, x, std::min<double>(width, kMaxTwips));
    model_.SetElementVertical(model_.selected, y, std::min<double>(height, kMaxTwips));
  } else if (mods == Qt::ControlModifier) {
    // Left and right select the previous and the next element, round the area.
    if (dx == 0 || count == 0) return;
    int next = 0;
    if (dx > 0) next = one && model_.selected + 1 < count ? model_.selected + 1 : 0;
    else next = one && model_.selected > 0 ? model_.selected - 1 : count - 1;
    model_.SelectElements({next});
  } else {
    return;
  }
  Changed();
}

EditorPlacement& LayoutEditorPlacement() {
  static EditorPlacement placement;
  return placement;
}

void AreaForm::PlaceOnOpening() {
  EditorPlacement& kept = LayoutEditorPlacement();
  if (!kept.placed) {
    CenterOnMainWindow(this);
    setWindowState(windowState() | Qt::WindowMaximized);
    kept.placed = true;
    return;
  }
  // The screen may have shrunk or changed since: the window comes back inside it.
  const QScreen* screen = QGuiApplication::screenAt(kept.normal.center());
  if (!screen) screen = QGuiApplication::primaryScreen();
  const QRect area = screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
  const mainwindow::PixelRect r = mainwindow::RestoredWindowRect(
      {kept.normal.x(), kept.normal.y(), kept.normal.width(), kept.normal.height()},
      {area.x(), area.y(), area.width(), area.height()}, style()->pixelMetric(QStyle::PM_TitleBarHeight));
  setWindowState(windowState() & ~Qt::WindowMaximized);
  setGeometry(r.left, r.top, r.width, r.height);
  if (kept.maximised) setWindowState(windowState() | Qt::WindowMaximized);
}

void AreaForm::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  if (!event->spontaneous()) c_->canvas->setFocus();
}

void AreaForm::hideEvent(QHideEvent* event) {
  QDialog::hideEvent(event);
  if (event->spontaneous()) return;
  EditorPlacement& kept = LayoutEditorPlacement();
  if (!kept.placed) return;
  kept.maximised = isMaximized();
  kept.normal = kept.maximised ? normalGeometry() : geometry();
}

void RunLayoutEditor(int32_t areaId) {
  QPointer<AreaForm> window = new AreaForm(MainForm::Instance());
  window->setAttribute(Qt::WA_DeleteOnClose, false);
  window->Start(areaId);
  window->PlaceOnOpening();
  platform::dialogs::RunModal(*window);
  delete window.data();
}

}  // namespace qen::layouteditor
