// The display format page, the record-input options page and the file-set page of the
// object properties dialog.
#include <QApplication>
#include <QDate>
#include <QLocale>
#include <QTime>
#include <QScopedValueRollback>

#include <algorithm>
#include <array>

#include "app/commands/folder_picker.h"
#include "app/commands/input_form.h"
#include "app/commands/object_list_controls.h"
#include "app/commands/pickers.h"
#include "app/core/language_texts.h"
#include "app/core/messages.h"
#include "app/core/property_string.h"
#include "app/core/text_lookup.h"
#include "app/engine/engine.h"
#include "app/engine/engine_utils.h"
#include "app/engine/form_lookups.h"
#include "app/engine/queries.h"
#include "app/core/conversions/number_text.h"
#include "app/importexport/mail_template.h"
#include "app/properties/options_build.h"
#include "app/properties/options_controls.h"
#include "app/properties/options_form.h"
#include "app/properties/properties_text.h"
#include "app/scripts/action_describe.h"
#include "app/scripts/text_formula.h"
#include "platform/ui/form_controls.h"
#include "platform/ui/tab_strip.h"

namespace qen {

namespace options_pages_detail {

using properties_text::B;
using properties_text::Q;

// The position is the kind number used throughout the page: the tab key "form" plus the index, the
// language texts' parts and the test values. Reordering the words would pair a format with another
// kind's tab and examples. Each word has four letters because FormatTabForText compares exactly
// the first four.
constexpr const char* kTypeWords[6] = {"math", "date", "time", "bool", "text", "rset"};

// Splits a file-set line into its four fields; missing fields read empty, a missing mask "*".
std::array<std::string, 4> SplitFileSetLine(const std::string& line) {
  std::array<std::string, 4> fields;
  const std::string& sep = FileSetSeparator();
  size_t start = 0;
  for (size_t i = 0; i < 4; ++i) {
    // The separator is searched for in the first three fields; the fourth takes the whole rest of
    // the line, so a further separator would stay inside the mask.
    const size_t at = i < 3 ? line.find(sep, start) : std::string::npos;
    fields[i] = line.substr(start, at == std::string::npos ? std::string::npos : at - start);
    // No separator left: this field has already taken the rest. A line with no separator at all
    // thus becomes a description with empty kind and value, and the mask "*".
    if (at == std::string::npos) {
      start = line.size();
      for (size_t k = i + 1; k < 4; ++k) fields[k].clear();
      break;
    }
    // The step uses the separator's own length, so it may be longer than one character.
    start = at + sep.size();
  }
  // This also covers a mask that is present but empty, so callers never get an empty mask.
  if (fields[3].empty()) fields[3] = "*";
  return fields;
}

// Takes the fields by value, so remaking the description leaves the caller's array alone. Any
// description passed in is a placeholder.
std::string JoinFileSetLine(std::array<std::string, 4> fields) {
  DescribeAttachmentSource(fields);
  const std::string& sep = FileSetSeparator();
  return fields[0] + sep + fields[1] + sep + fields[2] + sep + fields[3];
}

}  // namespace options_pages_detail

using options_pages_detail::B;
using options_build::Make;
using options_build::PageFrame;
using options_pages_detail::Q;

// The match is case-sensitive and on the start of the text: "time hh:mm" gives "form2". An empty,
// shorter or unknown text falls back to "form0", the same tab as "math".
QString FormatTabForText(const std::string& format) {
  const std::string word = format.substr(0, 4);
  for (int i = 0; i < 6; ++i)
    if (word == options_pages_detail::kTypeWords[i]) return QStringLiteral("form%1").arg(i);
  return QStringLiteral("form0");
}

// Builds new lines by the same join as loaded ones, so AddFileLine can find duplicates by
// comparing whole lines. The "-" merely fills the description's place until the join.
std::string FileSetLine(const std::string& kind, const std::string& value, const std::string& mask) {
  return options_pages_detail::JoinFileSetLine({"-", kind, value, mask});
}

// ---- Display format

void OptionsForm::BuildFormatPage() {
  OptionsControls& c = *c_;
  c.FormatFrame = PageFrame(this, "FormatFrame");
  QWidget* p = c.FormatFrame;
  for (int i = 0; i < 3; ++i) {
    // The first label heads the example list; the other two stand side by side above the test box
    // and the sample. FillFormatList later changes the caption of the second by kind.
    static constexpr int kTops[3] = {120, 3030, 3030};
    static constexpr int kLefts[3] = {120, 120, 3480};
    c.FormatLab[i] = Make<ui::Label>(p, QStringLiteral("FormatLab(%1)").arg(i), kLefts[i], kTops[i], 3240, 255);
    c.FormatLab[i]->setCaption(txtGet(1594, i));
  }
  c.FormatExList = Make<ui::ListBox>(p, QStringLiteral("FormatExList"), 120, 390, 6300, 1950);
  c.FormatText = Make<ui::TextBox>(p, QStringLiteral("FormatText"), 120, 2460, 6300, 315);
  c.FTestText = Make<ui::TextBox>(p, QStringLiteral("FTestText"), 120, 3300, 3240, 315);
  c.FormatSampleText = Make<ui::TextBox>(p, QStringLiteral("FormatSampleText"), 3480, 3300, 2940, 315);
  c.FormatSampleText->setReadOnly(true);
  // Single and double click share the list but not the tabs: FormatExListClick does nothing on
  // "form5", and FormatExListDblClick acts nowhere else.
  c.FormatExList->onClick = [this] { FormatExListClick(); };
  connect(c.FormatExList, &QListWidget::itemDoubleClicked, this, [this] { FormatExListDblClick(); });
  c.FormatText->onChange = [this] { UpdateFormatSample(); };
  c.FTestText->onChange = [this] { UpdateFormatSample(); };
}

void OptionsForm::InitFormat() {
  OptionsControls& c = *c_;
  // Arguments 3, 4 and 5 limit the dialog to the date, time or bool tab; any other value offers
  // all six kinds.
  int first = 0, last = 5;
  switch (DialogArg) {
    case 3: first = last = 1; break;
    case 4: first = last = 2; break;
    case 5: first = last = 3; break;
    default: break;
  }
  for (int n = first; n <= last; ++n) c.MainTab->AddTab(QStringLiteral("form%1").arg(n), txtGet(1590, n + 1));
  int chosen = 0;
  // The digit after "form" can serve as the tab index because argument 1 adds all six tabs
  // starting from form0. With a single tab the index stays 0, whatever its key number is.
  if (DialogArg == 1) chosen = FormatTabForText(FormatTag).mid(4).toInt();
  initInProgress_ = false;
  // When the wanted tab is already selected, setting the index would change nothing, so TabSwitch
  // is called directly.
  if (c.MainTab->SelectedIndex() == chosen)
    TabSwitch();
  else
    c.MainTab->setSelectedIndex(chosen);
  // The flag is raised unconditionally, not put back to its earlier value, so it is up on return
  // whatever it was on entry.
  initInProgress_ = true;
  formatTabChosen_ = true;
}

namespace {

// What the test box holds when a kind's page is shown: a value the kind's formats apply to.
QString FormatTestValue(int kind) {
  // The date follows the default locale's short form, while the time has a fixed pattern. The
  // cases follow the order of kTypeWords.
  switch (kind) {
    case 0: return QStringLiteral("12345.6789");
    case 1: return QLocale().toString(QDate::currentDate(), QLocale::ShortFormat);
    case 2: return QTime::currentTime().toString(QStringLiteral("hh:mm:ss"));
    case 3: return QStringLiteral("1");
    case 4: return QStringLiteral("Hello World!");
    case 5: return QStringLiteral("0");
    default: return QString();
  }
}

}  // namespace

void OptionsForm::FillFormatList(int n) {
  OptionsControls& c = *c_;
  c.FormatExList->Clear();
  if (n == 5) {
    // A record-set format lists the fields of a form the user picks, the database's first
    // form proposed.
    const Engine& e = Eng();
    // The first form sits at index 1 of the table, hence the size test before reading it; -1 means
    // there is none to propose.
    const int32_t firstForm = e.HeadData.formCount >= 1 && e.FormTable.size() > 1 ? e.FormTable[1].id : -1;
    const int32_t formId = PickForm(firstForm, std::string(), txtGetBytes(1591));
    // A cancelled pick or an id without a form leaves the field list empty and the format text as
    // it was.
    if (const UserForm* picked = formId > 0 ? FindUserForm(formId) : nullptr) {
      const UserForm& form = *picked;
      for (const FormElement& el : ElementsInUse(form)) {
        // Elements without a value kind above 0 are left out of the field list.
        if (GetFieldValueKind(form, el.id, false) <= 0) continue;
        c.FormatExList->AddItem(Q(el.name));
        // The format text is prepared once, right after the first field goes in; later fields find
        // more than one entry and skip it.
        if (c.FormatExList->ListCount() > 1) continue;
        // The first field starts a format when there is none of this kind yet; the cursor
        // stands where the format under edit ended.
        c.FormatText->setText(Q(FormatTag.rfind("rset", 0) == 0 ? FormatTag : "rset |" + el.name + "|, "));
        // With an empty FormatTag and a first field Name the text becomes "rset |Name|, " and the
        // cursor goes to 0; a stored "rset |A|" stays and the cursor goes to its end, 8. The
        // minimum keeps the position inside the new text when the old format was longer.
        c.FormatText->setCursorPosition(std::min(Q(FormatTag).size(), c.FormatText->text().size()));
      }
    }
    c.FormatExList->setListIndex(0);
  } else {
    // Positions matter here: FormatExListClick reads entry 0 as no format, entry 1 as the format
    // handed in and entries from 2 on as literal examples. Anything inserted before them must
    // change that method too.
    c.FormatExList->AddItem(txtGet(1595, 1));
    c.FormatExList->AddItem(txtGet(1595, 2) + QLatin1Char(' ') + Q(FormatTag));
    // The examples of the kind: one language text, a line each.
    for (const QString& example : txtGet(1592, n).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts))
      c.FormatExList->AddItem(example);
    // Starting on entry 1 keeps the format handed in, so opening the page and confirming does not
    // swap it for an example.
    c.FormatExList->setListIndex(1);
  }
  FormatExListClick();
  c.FormatLab[1]->setCaption(txtGet(1591, n == 5 ? 2 : 1));
  if (n >= 0 && n <= 5) c.FTestText->setText(FormatTestValue(n));
}

void OptionsForm::FormatExListClick() {
  OptionsControls& c = *c_;
  // On the record-set tab the entries are field names, and a plain click must not overwrite the
  // format being composed.
  if (SelectedTabKey() == QLatin1String("form5")) return;
  const int index = c.FormatExList->ListIndex();
  if (index < 0) return;
  if (index == 0)
    c.FormatText->setText(QString());
  else if (index == 1)
    c.FormatText->setText(Q(FormatTag));
  else
    c.FormatText->setText(c.FormatExList->List(index));
}

void OptionsForm::FormatExListDblClick() {
  OptionsControls& c = *c_;
  if (SelectedTabKey() != QLatin1String("form5") || c.FormatExList->ListIndex() < 0) return;
  // A field is written between bars: double-clicking Name puts |Name| at the caret and leaves the
  // rest of the format in place.
  InsertAtCaret(c.FormatText, QLatin1Char('|') + c.FormatExList->List(c.FormatExList->ListIndex()) + QLatin1Char('|'));
}

void OptionsForm::UpdateFormatSample() {
  // The sample is worked out afresh from both boxes, so a change in either the test value or the
  // format shows at once.
  c_->FormatSampleText->setText(Q(ApplyTextFormat(B(c_->FTestText->text()), B(c_->FormatText->text()))));
}

// ---- Record-input options

void OptionsForm::BuildInputPages() {
  OptionsControls& c = *c_;
  c.RecInputFrame = PageFrame(this, "RecInputFrame");
  QWidget* p = c.RecInputFrame;
  // Each pair is a language text number and the part within it.
  static constexpr int kCheckText[3][2] = {{193, 0}, {193, 1}, {197, 0}};
  for (int i = 0; i < 3; ++i) {
    c.InputRecCheck[i] = Make<ui::CheckBox>(p, QStringLiteral("InputRecCheck(%1)").arg(i), 120, 120 + i * 360, 6300, 285);
    c.InputRecCheck[i]->setText(txtGet(kCheckText[i][0], kCheckText[i][1]));
  }
  c.InputRecCheck[2]->onClick = [this] { InputRecAllowQueryClick(); };
  c.InputRecLab[0] = Make<ui::Label>(p, QStringLiteral("InputRecLab(0)"), 420, 1260, 1500, 255);
  c.InputRecLab[0]->setCaption(txtGet(197, 1));
  // This label gets no caption here; UpdateInputRecControls fills it with the chosen query's name.
  c.InputRecLab[1] = Make<ui::Label>(p, QStringLiteral("InputRecLab(1)"), 1980, 1260, 2640, 255);
  c.InputRecButt[0] = Make<ui::CommandButton>(p, QStringLiteral("InputRecButt(0)"), 4740, 1200, 1680, 375);
  c.InputRecButt[0]->setCaption(txtGet(197, 2));
  c.InputRecLab[2] = Make<ui::Label>(p, QStringLiteral("InputRecLab(2)"), 420, 1680, 6000, 255);
  c.InputRecLab[2]->setCaption(txtGet(197, 3));
  c.InputRecText = Make<ui::TextBox>(p, QStringLiteral("InputRecText(0)"), 420, 1950, 6000, 315);
  c.InputRecLab[3] = Make<ui::Label>(p, QStringLiteral("InputRecLab(3)"), 120, 2550, 6300, 255);
  c.InputRecLab[3]->setCaption(txtGet(197, 5));
  c.InputRecCombo = Make<ui::ComboBox>(p, QStringLiteral("InputRecCombo"), 120, 2820, 4500, 315);
  c.InputRecCombo->onClick = [this] { InputRecComboClick(); };
  c.InputRecButt[1] = Make<ui::CommandButton>(p, QStringLiteral("InputRecButt(1)"), 4740, 3840, 1680, 375);
  c.InputRecButt[1]->setCaption(txtGet(9, 1));
  for (int i = 0; i < 2; ++i) {
    // In a Qt dialog an auto-default button takes the Enter key while it has the focus; switching
    // this off leaves Enter to the dialog's default button.
    c.InputRecButt[i]->setAutoDefault(false);
    c.InputRecButt[i]->onClick = [this, i] { InputRecButtClick(i); };
  }

  c.FilesFrame = PageFrame(this, "FilesFrame");
  // From here on p is the file-set page. The button helper below captures p by value, so it must
  // be defined after this assignment.
  p = c.FilesFrame;
  c.FilesList = Make<ui::ListBox>(p, QStringLiteral("FilesList"), 120, 120, 4500, 4200);
  // Each line runs on past its description with the stored fields; only the description shows.
  c.FilesList->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  auto button = [this, p](const QString& name, int top, const QString& caption) {
    auto* b = Make<ui::CommandButton>(p, name, 4740, top, 1920, 375);
    b->setCaption(caption);
    b->setAutoDefault(false);
    return b;
  };
  for (int i = 0; i < 2; ++i) {
    c.FilesAddButt[i] = button(QStringLiteral("FilesAddButt(%1)").arg(i), 120 + i * 435, txtGet(2248, i));
    c.FilesAddButt[i]->onClick = [this, i] { FilesAddClick(i); };
  }
  c.FilesMaskButt = button(QStringLiteral("FilesMaskButt"), 1110, txtGet(2250, 0));
  c.FilesDelButt = button(QStringLiteral("FilesDelButt"), 1545, txtGet(2250, 1));
  c.FilesMaskButt->onClick = [this] { FilesMaskClick(); };
  c.FilesDelButt->onClick = [this] { FilesDelClick(); };
}

void OptionsForm::InitInput() {
  OptionsControls& c = *c_;
  static constexpr const char* kKeys[3] = {"inputrec_blockfolder", "inputrec_blocknew", "inputrec_allowquery"};
  {
    // Filling the boxes asks nothing; the quick-search rule is checked right after.
    QScopedValueRollback<bool> guard(controlsUpdating_, true);
    for (int i = 0; i < 3; ++i) c.InputRecCheck[i]->setValue(ParGetNum(InputOptionsText, kKeys[i]) != 0 ? 1 : 0);
  }
  c.InputRecText->setText(Q(ParGet(InputOptionsText, "inputrec_query_comment")));
  c.InputRecCombo->Clear();
  // Entry 0 is the empty choice and carries form id 0, which ApplyInput stores as no form.
  c.InputRecCombo->AddItem(QString(), 0);
  FillFormCombo(*c.InputRecCombo, ParGetNum(InputOptionsText, "inputrec_formid"), true);
  const int32_t formId = ParGetNum(InputOptionsText, "inputrec_formid");
  // Stays -1 when no form is stored or the stored one is not in the list; ApplyInput then leaves
  // the stored id untouched.
  int selected = -1;
  for (int i = 1; i < c.InputRecCombo->ListCount(); ++i)
    if (c.InputRecCombo->itemData(i).toInt() == formId && formId != 0) selected = i;
  c.InputRecCombo->setListIndex(selected);
  // Called by hand so that the second box's state fits the selection before the page is shown.
  InputRecComboClick();
  // The combo's tag decides whether a form can be chosen at all; InputRecComboClick reads the same
  // tag to decide whether one is required.
  const bool chooser = ccTextToNumber(TagOf(c.InputRecCombo)) > 0;
  c.InputRecCombo->setVisible(chooser);
  c.InputRecLab[3]->setVisible(chooser);
  UpdateInputRecControls();
  // A stored quick search without a query is not kept: the box asks for one now.
  if (c.InputRecCheck[2]->Value() == 1) InputRecAllowQueryClick();
}

void OptionsForm::UpdateInputRecControls() {
  OptionsControls& c = *c_;
  const bool on = c.InputRecCheck[2]->Value() != 0;
  for (QWidget* w : {static_cast<QWidget*>(c.InputRecButt[0]), static_cast<QWidget*>(c.InputRecText),
                     static_cast<QWidget*>(c.InputRecLab[0]), static_cast<QWidget*>(c.InputRecLab[1]),
                     static_cast<QWidget*>(c.InputRecLab[2])})
    w->setEnabled(on);
  const int32_t id = ParGetNum(InputOptionsText, "inputrec_query_id");
  // The question marks stay when no query is stored, when its id no longer exists or when its
  // index is not found.
  QString name = QStringLiteral("???");
  if (id > 0 && Eng().neQueryIdExists(id)) {
    const int16_t index = FindQueryIndex(id, false);
    if (index >= 0) name = Q(Eng().HeadData.queries[static_cast<size_t>(index)].name);
  }
  c.InputRecLab[1]->setCaption(name);
}

void OptionsForm::InputRecAllowQueryClick() {
  // InitInput raises this flag while it fills the boxes, so loading stored values cannot open the
  // query picker.
  if (controlsUpdating_) return;
  OptionsControls& c = *c_;
  UpdateInputRecControls();
  // Reads the stored id anew at each call, because the picker may change it between the two tests
  // below.
  auto hasQuery = [this] {
    const int32_t id = ParGetNum(InputOptionsText, "inputrec_query_id");
    return id > 0 && Eng().neQueryIdExists(id);
  };
  if (c.InputRecCheck[2]->Value() == 1 && !hasQuery()) InputRecButtClick(0);
  // If the picker was left without a usable query, the tick is taken back, so quick search cannot
  // stay on without one.
  if (c.InputRecCheck[2]->Value() == 1 && !hasQuery()) c.InputRecCheck[2]->setValue(0);
}

void OptionsForm::InputRecComboClick() {
  OptionsControls& c = *c_;
  // When the tag asks for a form, both the empty entry (0) and no selection (-1) count as no form
  // chosen.
  const bool free = ccTextToNumber(TagOf(c.InputRecCombo)) == 0 || c.InputRecCombo->ListIndex() > 0;
  c.InputRecCheck[1]->setEnabled(free);
  // Without a form the second box is ticked as well as disabled, and ApplyInput stores that 1.
  // Choosing a form later enables the box again but leaves the tick for the user to remove.
  if (!free) c.InputRecCheck[1]->setValue(1);
}

void OptionsForm::InputRecButtClick(int index) {
  OptionsControls& c = *c_;
  const int32_t recType = ParGetNum(InputOptionsText, "rel_rectype");
  if (index == 0) {
    const int32_t current = ParGetNum(InputOptionsText, "inputrec_query_id");
    // A record type of 0 or a missing one is passed as -1. A result of 0 or less, or the same
    // query again, leaves the options text unchanged.
    const int32_t chosen = PickQuery(current, std::string(), txtGetBytes(197, 4), recType > 0 ? recType : -1);
    if (chosen > 0 && chosen != current) ParSet(InputOptionsText, "inputrec_query_id", std::to_string(chosen));
    UpdateInputRecControls();
    return;
  }
  // The page's values go into InputOptionsText first, because PickRecordText is handed that text
  // and would otherwise get the state before the latest edits.
  ApplyInput();
  PickRecordText(recType, std::string(), ParGetNum(InputOptionsText, "rel_root"), false, InputOptionsText);
  (void)c;
}

void OptionsForm::ApplyInput() {
  OptionsControls& c = *c_;
  static constexpr const char* kKeys[3] = {"inputrec_blockfolder", "inputrec_blocknew", "inputrec_allowquery"};
  auto set = [this](const char* key, const std::string& value, bool emptyIsZero) {
    // Example: with no stored key an unticked box gives "0" and nothing is written, but with a
    // stored "1" the "0" replaces it. The comment passes false for emptyIsZero, so a typed "0"
    // there is kept as text.
    const std::string stored = ParGet(InputOptionsText, key);
    // A missing key already reads as 0 or empty: confirming unchanged adds nothing.
    if (stored == value || (stored.empty() && (value.empty() || (emptyIsZero && value == "0")))) return;
    ParSet(InputOptionsText, key, value);
  };
  for (int i = 0; i < 3; ++i) set(kKeys[i], std::to_string(c.InputRecCheck[i]->Value() == 1 ? 1 : 0), true);
  set("inputrec_query_comment", B(c.InputRecText->text()), false);
  // With no entry selected (a stored form that no longer exists) the stored value stays.
  const int index = c.InputRecCombo->ListIndex();
  if (index >= 0) set("inputrec_formid", std::to_string(c.InputRecCombo->itemData(index).toInt()), true);
}

// ---- File set

void OptionsForm::FilesSetList(const std::string& text) {
  c_->FilesList->Clear();
  if (text.empty()) return;
  size_t start = 0;
  // The bound includes the end of the text: after a closing line break start equals the size,
  // substr gives an empty line, and the loop ends without adding it.
  while (start <= text.size()) {
    const size_t at = text.find("\r\n", start);
    const std::string line = text.substr(start, at == std::string::npos ? std::string::npos : at - start);
    // Empty lines are dropped. The others are split and joined again, which renews the description
    // and fills in a missing mask, so the list holds lines in one uniform shape.
    if (!line.empty())
      c_->FilesList->AddItem(Q(options_pages_detail::JoinFileSetLine(options_pages_detail::SplitFileSetLine(line))));
    if (at == std::string::npos) break;
    start = at + 2;
  }
}

std::string OptionsForm::FilesGetFromList() const {
  std::string text;
  for (int i = 0; i < c_->FilesList->ListCount(); ++i) {
    // Line breaks go between lines and not after the last; an empty list gives an empty text,
    // which FilesSetList reads back as an empty list.
    if (i > 0) text += "\r\n";
    text += B(c_->FilesList->List(i));
  }
  return text;
}

void OptionsForm::AddFileLine(const std::string& line) {
  for (int i = 0; i < c_->FilesList->ListCount(); ++i) {
    // The whole line is compared, mask included, so the same path with another mask counts as a
    // different entry.
    if (B(c_->FilesList->List(i)) == line) {
      ShowMessageBox(txtGet(2246), kMbInformation);
      return;
    }
  }
  c_->FilesList->AddItem(Q(line));
}

void OptionsForm::FilesAddClick(int index) {
  if (index == 0) {
    const std::string path = AskText(txtGetBytes(2242), std::string(), false, "*.*");
    // The separator cannot be part of a stored value.
    if (path.empty() || path.find(FileSetSeparator()) != std::string::npos) return;
    AddFileLine(FileSetLine("file", path, "*"));
    return;
  }
  // The answers 0, 1 and 2 stand for the current record, one picked record and a query's records;
  // any other answer adds nothing.
  const int16_t choice = AskChoice3(txtGetBytes(2244), txtGetBytes(2244, 1), txtGetBytes(2244, 2), txtGetBytes(2244, 3));
  if (choice == 0) {
    // The value stays empty because this kind names no fixed record.
    AddFileLine(FileSetLine("current_rec", std::string(), "*"));
  } else if (choice == 1) {
    const int32_t id = static_cast<int32_t>(ccTextToNumber(PickRecord(-1, 0, std::string(), -1, false, false, std::string())));
    if (id > 0) AddFileLine(FileSetLine("rec_by_id", std::to_string(id), "*"));
  } else if (choice == 2) {
    const int32_t id = PickQuery(-1, std::string(), std::string(), -1);
    if (id > 0) AddFileLine(FileSetLine("recs_by_query", std::to_string(id), "*"));
  }
}

void OptionsForm::FilesDelClick() {
  const int index = c_->FilesList->ListIndex();
  if (index < 0) {
    QApplication::beep();
    return;
  }
  // QListWidget::takeItem removes the entry but hands its ownership to the caller, so it must be
  // deleted here.
  delete c_->FilesList->takeItem(index);
}

void OptionsForm::FilesMaskClick() {
  const int index = c_->FilesList->ListIndex();
  if (index < 0) {
    ShowMessageBox(txtGet(2246, 1), kMbInformation);
    return;
  }
  // The list entry holds the complete stored line, not just the visible description, so the
  // present mask can be read from it and offered for editing.
  std::array<std::string, 4> fields = options_pages_detail::SplitFileSetLine(B(c_->FilesList->List(index)));
  const std::string mask = AskText(txtGetBytes(2246, 2), fields[3]);
  // An empty answer keeps the old mask. A separator is refused because the stored line could no
  // longer be split into the same fields.
  if (mask.empty() || mask.find(FileSetSeparator()) != std::string::npos) return;
  fields[3] = mask;
  // The text is replaced in the existing item, so the entry keeps its place in the list and in the
  // saved order.
  c_->FilesList->item(index)->setText(Q(options_pages_detail::JoinFileSetLine(fields)));
}

}  // namespace qen
