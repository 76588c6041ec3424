// The designer's property panel.
#include "app/designer/el_prop_panel.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QSignalBlocker>
#include <QStackedWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

#include "app/commands/action_editor.h"
#include "app/commands/dialog_state.h"
#include "app/commands/list_picker.h"
#include "app/commands/commands_hosts.h"
#include "app/commands/element_picker.h"
#include "app/commands/engine_commands.h"
#include "app/commands/folder_picker.h"
#include "app/commands/help_texts.h"
#include "app/commands/options_wrappers.h"
#include "app/commands/pick_lists.h"
#include "app/commands/pickers.h"
#include "app/commands/value_dialogs.h"
#include "app/core/control_helpers.h"
#include "app/core/language_texts.h"
#include "app/core/messages.h"
#include "app/core/property_string.h"
#include "app/designer/design_geometry.h"
#include "app/designer/design_layers.h"
#include "app/designer/design_model.h"
#include "app/designer/designer_form.h"
#include "app/designer/el_prop_keys.h"
#include "app/engine/engine.h"
#include "app/engine/form_lookups.h"
#include "app/engine/queries.h"
#include "app/engine/record_operations.h"
#include "app/engine/relations.h"
#include "app/core/conversions/number_text.h"
#include "app/formula/formula_form.h"
#include "app/mainwindow/formula_services.h"
#include "app/runforms/element_logic.h"
#include "app/runforms/form_host.h"
#include "app/scripts/action_describe.h"
#include "platform/codepage/codepage.h"
#include "platform/dialogs/dialogs.h"
#include "platform/ui/colour.h"

namespace qen::designer {

using platform::codepage::B;
using platform::codepage::Q;

namespace {

// A folder's path, or a mark that asks for one.
QString FolderCaption(int32_t folderId) {
  // FolderPathShown gives the path text. When that text is empty, the button shows "..." instead,
  // so it is never blank and can still be seen and clicked.
  const QString path = Q(FolderPathShown(folderId));
  return path.isEmpty() ? QStringLiteral("...") : path;
}

// An action is shown by its description ("Show message (hi, ...)"), never as its stored
// encoding; it is changed through the action chooser of its button.
QString ActionShown(const std::string& action) { return action.empty() ? QString() : Q(DescribeAction(action, true)); }

// Stored lines end in CR LF; the text box knows only line feeds.
QString LinesShown(const QString& stored) {
  // Works on a copy, since QString::replace changes the string in place. Stored "a\r\nb" becomes
  // "a\nb" for the text box.
  QString s = stored;
  return s.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
}
// The inverse of LinesShown, meant only for text that comes out of a text box. Each line feed
// gains a carriage return, so text that already holds CR LF must not pass through here: "a\r\nb"
// would become "a\r\r\nb".
QString LinesStored(const QString& shown) {
  QString s = shown;
  return s.replace(QStringLiteral("\n"), QStringLiteral("\r\n"));
}

// Controls carry stored text in a dynamic property named "Tag", which is empty when it was never
// set. B and Q convert between the stored byte strings and Qt's strings, so values go through this
// pair and not through setProperty directly.
std::string Tag(const QObject* o) { return B(o->property("Tag").toString()); }
void SetTag(QObject* o, const std::string& v) { o->setProperty("Tag", Q(v)); }

// Text to a whole number with the fraction cut off. The range is tested on the double before the
// cast, because casting a double that does not fit an int is undefined. Both limits are exclusive:
// 2147483648 and -2147483648 both give 0, as does a result that is not a number, since its
// comparisons are false.
int ToInt(const std::string& s) {
  const double d = ccTextToNumber(s);
  return d > -2147483648.0 && d < 2147483648.0 ? static_cast<int>(d) : 0;
}

// The "Colour" property is the value that StoreElPropPanel reads back, and the icon is only its
// picture. The picture is sized from the button's present width, at least 8 pixels, so after a
// change of width this has to run again with the same colour.
void ShowColour(QPushButton* b, int32_t colour) {
  b->setProperty("Colour", colour);
  QPixmap pm(std::max(8, b->width() - 12), 14);
  pm.fill(ui::toQColor(colour));
  QPainter p(&pm);
  p.setPen(Qt::black);
  // An outline drawn with a one-pixel pen reaches one pixel beyond the rectangle's width and
  // height, so the rectangle is made one smaller to keep the right and bottom edges inside the
  // pixmap.
  p.drawRect(pm.rect().adjusted(0, 0, -1, -1));
  // The painter must let go of the pixmap before the pixmap is handed to the icon.
  p.end();
  b->setIcon(QIcon(pm));
  b->setIconSize(pm.size());
}

// The back colour's box beside the fore colour's, and alone on its row; both boxes share
// the row's width.
constexpr int kColourBoxWidth = 1555, kWholeColourRowWidth = 2775, kColourBoxGap = 120;  // twips

// One key per line of the page list, in the order of the caption table in Build, which is read
// with the same index. A page added or moved here needs the same change there, and a key without a
// branch in ArrangeElPropPages ends up on the rules page.
const char* const kPageKeys[8] = {"kind", "comm", "scal", "pos", "tabs", "tooltiptext", "onchange", "rules"};

}  // namespace

// One shared table, filled with the real dialogs on first use and handed out by reference. The
// panel opens its pickers and editors through it, so assigning another function to an entry
// replaces that dialog for every panel.
PanelEditors& Editors() {
  static PanelEditors editors = DefaultEditors();
  return editors;
}

// Wraps the program's dialogs so that they share one convention: a value means the user confirmed
// it, nullopt means cancelled or not available, and the caller then leaves the stored value alone.
// Several dialogs report a cancel through shared state and not through their result, so that state
// is read directly after the dialog returns, before another dialog can change it.
PanelEditors DefaultEditors() {
  PanelEditors e;
  e.colour = [](int32_t c) -> std::optional<int32_t> {
    const int32_t chosen = PickColor(c);
    if (Dialogs().gInputCtlCancel) return std::nullopt;
    return chosen;
  };
  e.font = [](const FontSpec& f) -> std::optional<FontSpec> {
    const FontSpec chosen = PickFont(f);
    if (Dialogs().gFontDialogCancel == "1") return std::nullopt;
    return chosen;
  };
  e.icon = [](const std::string& key) -> std::optional<std::string> { return PickIcon(key, 0); };
  e.picture = [](const std::string& key) -> std::optional<std::string> { return PickPicture(key); };
  e.action = [](const std::string& action, int32_t formId, const std::string& filter) -> std::optional<std::string> {
    // Without a host for the action window the user gets a message, and the nullopt makes the
    // caller keep the action it had.
    if (!CHosts().runActionWindow) {
      ShowMessageBox(txtGet(1196, 5), kMbInformation);
      return std::nullopt;
    }
    std::string f = filter;
    const std::string edited = EditAction(action, formId, f, std::string());
    if (ActionEditCancel() == "1") return std::nullopt;
    return edited;
  };
  e.rule = [](const std::string& text, int32_t formId) -> std::optional<std::string> {
    RuleSet rs;
    // An empty or unreadable rule text opens the editor on a fresh rule set for this form. The old
    // text is replaced only if the editor is confirmed, because the cancel below returns before
    // anything is converted back to text.
    if (text.empty() || !RuleSetFromText(rs, text, false)) InitRuleSet(rs, formId, -1);
    if (!EditRuleSet(rs)) return std::nullopt;
    return RuleSetToText(rs);
  };
  e.groups = [](const std::string& groups) -> std::optional<std::string> {
    const std::string chosen = PickGroups(groups);
    if (ListPickerCancel() == "1") return std::nullopt;
    return chosen;
  };
  e.folder = [](int32_t folder, const std::string& caption) -> std::optional<int32_t> {
    const int32_t chosen = PickFolder(folder, caption, true);
    // A negative folder counts as no choice, while 0 passes as a real answer.
    if (chosen < 0 || Dialogs().SelectRootCancel == "1") return std::nullopt;
    return chosen;
  };
  e.element = [](int32_t formId, int32_t current, const std::string& caption,
                 const std::string& filter) -> std::optional<int32_t> {
    const int32_t chosen = PickFormElement(formId, current, caption, std::string(), filter, -1);
    // The list picker has two results that end without a choice here, "1" and "2". Testing only
    // one of them would store whatever the picker returned for the other.
    if (ListPickerCancel() == "1" || ListPickerCancel() == "2") return std::nullopt;
    return chosen;
  };
  e.form = [](int32_t current) -> std::optional<int32_t> {
    const int32_t chosen = PickForm(current, B(txtGet(190, 4)), std::string());
    if (chosen < 0) return std::nullopt;
    return chosen;
  };
  e.listText = [](const std::string& text, const std::string& prompt) -> std::optional<std::string> {
    return AskTextInPicker(text, prompt);
  };
  e.optionsPage = [](int16_t mode, const std::string& text, int16_t kind) -> std::optional<std::string> {
    if (!CHosts().optionsPage) {
      ShowMessageBox(txtGet(1196, 6), kMbInformation);
      return std::nullopt;
    }
    // The page edits its text argument in place, so it works on a copy and the result counts only
    // when the page does not answer "1".
    std::string edited = text;
    if (CHosts().optionsPage(mode, edited, kind) == "1") return std::nullopt;
    return edited;
  };
  e.formula = [](const std::string& value, int formIndex, int32_t elementId) -> std::optional<std::string> {
    CodeForm form(QApplication::activeWindow());
    ProgramFormulaServices services;
    form.SetServices(&services);
    const std::string edited = form.Edit(value, elementId, formIndex, kFormulaDesignerElement);
    if (form.Cancelled()) return std::nullopt;
    return edited;
  };
  e.inputOptions = [](const std::string& props) -> std::optional<std::string> {
    return EditRecordInputOptions(props, 0);
  };
  // The dialog host reads its options as the words "True" and "False".
  e.tableSheet = [](const std::string& props) -> std::optional<std::string> {
    const std::string edited = ShowTableSheetDialog(props, "False", "True", "True");
    if (Dialogs().gSheetDialogCancel) return std::nullopt;
    return edited;
  };
  // The nine sets by their names, the grid's own set chosen when the list opens, so that
  // OK without another choice keeps it.
  e.relationSet = [](int current, int32_t formId, int32_t target) -> std::optional<int> {
    PickList list;
    PickListResize(list, 9, false);
    for (int n = 0; n <= 8; ++n) {
      list.keys[static_cast<size_t>(n)] = "ffff" + std::to_string(n);
      list.texts[static_cast<size_t>(n)] = neGetRelationSetName(formId, target, n);
      list.icons[static_cast<size_t>(n)] = "relset";
    }
    const std::string chosen =
        RunPickList(list, 9, false, "ffff" + std::to_string(current), B(txtGet(1454, 0)), B(txtGet(1454, 1)));
    if (ListPickerCancel() == "1") return std::nullopt;
    // The number follows the four letters of the key: "ffff3" gives 3. A key of four characters or
    // fewer, or a number outside 0 to 8, falls back to the set the grid already has.
    const int n = chosen.size() > 4 ? ToInt(chosen.substr(4)) : current;
    return n >= 0 && n <= 8 ? n : current;
  };
  e.relationSetName = [](const std::string& name) -> std::optional<std::string> {
    return AskText(B(txtGet(1454, 2)), name, false);
  };
  return e;
}

// Build makes the controls once, and LoadElPropPanel fills the same controls anew for each
// selection. The designer is held by reference and must outlive the panel. It is needed for the
// name, alignment and scaling controls, which are looked up in the designer and not in the panel.
ElPropPanel::ElPropPanel(DesignerForm& designer, QWidget* parent) : QWidget(parent), designer_(designer) {
  setObjectName(QStringLiteral("ElPropPanel"));
  Build();
}

// Gives null for a name no page was made under. ArrangeElPropPages relies on that to leave the
// current page in place instead of switching to nothing.
QWidget* ElPropPanel::Frame(const QString& name) const {
  const auto it = frames_.find(name);
  return it == frames_.end() ? nullptr : it->second;
}

// The name serves twice, as the widget's object name and as the key that Frame looks up. Using a
// name again would replace the map entry while the first page stays in the stack.
QWidget* ElPropPanel::MakeFrame(const QString& name) {
  auto* f = new QWidget(stack_);
  f->setObjectName(name);
  stack_->addWidget(f);
  frames_[name] = f;
  return f;
}

void ElPropPanel::Build() {
  auto* v = new QVBoxLayout(this);
  v->setContentsMargins(0, 0, 0, 0);
  pages_ = new QListWidget(this);
  pages_->setObjectName(QStringLiteral("ElPropList"));
  pages_->setViewMode(QListView::ListMode);
  pages_->setFlow(QListView::LeftToRight);
  pages_->setWrapping(true);
  pages_->setFixedHeight(46);
  // Pairs of text numbers, matched by position with kPageKeys. Each line of the list stores its
  // page key under UserRole and its ghosted flag under UserRole + 1, which SetGhosted and
  // PageGhosted read and write.
  const std::pair<int, int> captions[8] = {{140, 1}, {140, 0}, {130, 0}, {130, 1}, {130, 2}, {130, 3}, {130, 4}, {130, 5}};
  for (int i = 0; i < 8; ++i) {
    auto* item = new QListWidgetItem(txtGet(captions[i].first, captions[i].second), pages_);
    item->setData(Qt::UserRole, QLatin1String(kPageKeys[i]));
    item->setData(Qt::UserRole + 1, false);
  }
  // The first line is selected before the signal is connected. ArrangeElPropPages uses the stack,
  // the title label and the rule controls, none of which exist yet at this point.
  pages_->setCurrentRow(0);
  connect(pages_, &QListWidget::currentRowChanged, this, [this] { ArrangeElPropPages(); });
  v->addWidget(pages_);
  auto* title = new QLabel(this);
  title->setObjectName(QStringLiteral("ElPropTabLab"));
  QFont bold = title->font();
  bold.setBold(true);
  title->setFont(bold);
  v->addWidget(title);
  stack_ = new QStackedWidget(this);
  v->addWidget(stack_, 1);

  auto grid = [](QWidget* f) {
    auto* g = new QGridLayout(f);
    g->setContentsMargins(2, 2, 2, 2);
    return g;
  };
  auto label = [](QWidget* f, const QString& name, const QString& text) {
    auto* l = new QLabel(text, f);
    l->setObjectName(name);
    l->setWordWrap(true);
    return l;
  };
  // Every button made here starts with an empty Tag and ignores clicks while the panel is loading.
  // The handler is copied into the connection, so it must not capture locals of Build by
  // reference.
  auto button = [this](QWidget* f, const QString& name, const QString& text, std::function<void()> click) {
    auto* b = new QPushButton(text, f);
    b->setObjectName(name);
    b->setProperty("Tag", QString());
    connect(b, &QPushButton::clicked, this, [this, click] {
      if (!loading_) click();
    });
    return b;
  };
  auto check = [this](QWidget* f, const QString& name, const QString& text) {
    auto* c = new QCheckBox(text, f);
    c->setObjectName(name);
    // toggled also fires when code changes the tick, unlike clicked. While the panel loads, the
    // loading_ test in Commit stops the store. Code that sets a tick at other times must block the
    // signal or accept a store.
    connect(c, &QCheckBox::toggled, this, [this] { Commit(); });
    return c;
  };
  auto combo = [this](QWidget* f, const QString& name, const QStringList& items) {
    auto* c = new QComboBox(f);
    c->setObjectName(name);
    c->addItems(items);
    // activated comes only from the user's choice, so setCurrentIndex in ApplyKey or
    // SetCBaseCheckCaption does not store anything by itself.
    connect(c, &QComboBox::activated, this, [this] { Commit(); });
    return c;
  };
  auto line = [this](QWidget* f, const QString& name) {
    auto* e = new QLineEdit(f);
    e->setObjectName(name);
    // textEdited fires for typing but not for setText. Code that fills one of these boxes outside
    // a load has to call Commit itself, as FormatClick does.
    connect(e, &QLineEdit::textEdited, this, [this] { Commit(); });
    return e;
  };
  auto text = [this](QWidget* f, const QString& name) {
    auto* e = new QPlainTextEdit(f);
    e->setObjectName(name);
    e->setTabChangesFocus(true);
    // textChanged fires for setPlainText as well as for typing, so replacing the text from code
    // commits it unless the box's signals are blocked or a load is running.
    connect(e, &QPlainTextEdit::textChanged, this, [this] { Commit(); });
    return e;
  };
  // The description of an action beside its button, which opens the action chooser.
  auto actionText = [](QWidget* f, const QString& name, const QString&) {
    auto* e = new QLineEdit(f);
    e->setObjectName(name);
    e->setReadOnly(true);
    return e;
  };

  // ---- Common page.
  {
    QWidget* f = MakeFrame(QStringLiteral("DefaultFrame"));
    QGridLayout* g = grid(f);
    g->addWidget(label(f, QStringLiteral("BorderLab"), txtGet(160, 0) + QLatin1Char(':')), 0, 0);
    g->addWidget(combo(f, QStringLiteral("BorderCombo"), {txtGet(160, 1), txtGet(160, 2), txtGet(160, 3)}), 0, 1, 1, 2);
    g->addWidget(label(f, QStringLiteral("ColLab"), txtGet(170, 0)), 1, 0);
    // The back colour's box takes the whole row when the fore colour has none.
    auto* colours = new QHBoxLayout;
    colours->setSpacing(ui::twipsToPixelsX(kColourBoxGap));
    QPushButton* fore = button(f, QStringLiteral("ColPic2"), QString(), [this] { ColourClick(2); });
    // The fore colour's box gets what the row has left: 2775 - 1555 - 120 = 1100 twips. The two
    // boxes and the gap then take exactly the width the back colour's box has when it stands
    // alone.
    fore->setFixedWidth(ui::twipsToPixelsX(kWholeColourRowWidth - kColourBoxWidth - kColourBoxGap));
    colours->addWidget(button(f, QStringLiteral("ColPic1"), QString(), [this] { ColourClick(1); }));
    colours->addWidget(fore);
    colours->addStretch(1);
    g->addLayout(colours, 1, 1, 1, 2);
    g->addWidget(check(f, QStringLiteral("TranspCheck"), txtGet(2654, 27)), 2, 0, 1, 3);
    g->addWidget(label(f, QStringLiteral("FontLab"), QString()), 4, 0, 1, 2);
    g->addWidget(button(f, QStringLiteral("FontButt"), txtGet(210, 3), [this] { FontClick(); }), 4, 2);
    // A related-records grid's columns belong to its look as much as its border does, so its
    // table-sheet settings are reachable from here too.
    g->addWidget(button(f, QStringLiteral("BButt(6)"), txtGet(1451, 0), [this] { BButtClick(6); }), 5, 0, 1, 3);
    g->setRowStretch(6, 1);
  }
  // These three pages get no controls here. They are made so that ArrangeElPropPages can show them
  // and Frame can hand them out by name.
  MakeFrame(QStringLiteral("ScalingFrame"));
  MakeFrame(QStringLiteral("PosFrame"));
  MakeFrame(QStringLiteral("TabsFrame"));
  // ---- Tab order and the element's part.
  {
    QWidget* f = MakeFrame(QStringLiteral("PrivateFrame(0)"));
    QGridLayout* g = grid(f);
    g->addWidget(label(f, QStringLiteral("TabOrdLab"), txtGet(2654, 18)), 0, 0, 1, 4);
    auto* list = new QListWidget(f);
    list->setObjectName(QStringLiteral("TabOrdList"));
    g->addWidget(list, 1, 0, 1, 4);
    // One place earlier and later carry the window's own arrows, as the part buttons do;
    // the two numbering buttons say what they do.
    const QString captions[4] = {QStringLiteral("/\\"), QStringLiteral("\\/"), txtGet(133, 0), txtGet(133, 1)};
    // The buttons fill two rows of two, each two columns wide. Button 1 lands in row 2, column 2,
    // and button 2 in row 3, column 0. The index is also what tabOrdButt_Click uses to tell moving
    // from numbering.
    for (int i = 0; i < 4; ++i)
      g->addWidget(button(f, QStringLiteral("tabOrdButt(%1)").arg(i), captions[i], [this, i] { tabOrdButt_Click(i); }),
                   2 + i / 2, 2 * (i % 2), 1, 2);
    g->addWidget(label(f, QStringLiteral("TabListLab(1)"), txtGet(2654, 23)), 4, 0, 1, 4);
    auto* parts = new QListWidget(f);
    parts->setObjectName(QStringLiteral("tabList(1)"));
    parts->setMaximumHeight(80);
    // itemClicked comes only from the mouse, so selecting the element's part while loading does
    // not count as a choice.
    connect(parts, &QListWidget::itemClicked, this, [this] { ElementPartClick(); });
    g->addWidget(parts, 5, 0, 1, 4);
  }
  // ---- The form's own settings.
  {
    // The number in a special page's name is the element kind plus 2. The form itself has kind -1
    // and so gets page 1, kind 0 gets page 2, and page 0 stays free for the tab order.
    QWidget* f = MakeFrame(QStringLiteral("PrivateFrame(1)"));
    QGridLayout* g = grid(f);
    g->addWidget(label(f, QStringLiteral("FormPicLab"), txtGet(200, 2)), 0, 0);
    auto* pic = button(f, QStringLiteral("FormPic"), QString(), [this] { FormIconClick(); });
    pic->setFixedSize(40, 40);
    g->addWidget(pic, 0, 1);
    g->addWidget(check(f, QStringLiteral("FormCheck1"), txtGet(200, 1)), 1, 0, 1, 2);
    g->addWidget(button(f, QStringLiteral("FormBackButt"), txtGet(1061, 0), [this] { FormBackClick(false); }), 2, 0);
    g->addWidget(button(f, QStringLiteral("FormDelBack"), txtGet(200, 4), [this] { FormBackClick(true); }), 2, 1);
    g->setRowStretch(3, 1);
  }
  // ---- Picture field.
  {
    QWidget* f = MakeFrame(QStringLiteral("PrivateFrame(2)"));
    QGridLayout* g = grid(f);
    // The size label also keeps the resize choice, and the options line its size.
    g->addWidget(label(f, QStringLiteral("ILab2(0)"), txtGet(185, 0)), 0, 0);
    g->addWidget(combo(f, QStringLiteral("ICombo2"), {txtGet(185, 1), txtGet(185, 2)}), 0, 1);
    g->addWidget(label(f, QStringLiteral("ILab2(1)"), QString()), 1, 0, 1, 2);
    g->addWidget(button(f, QStringLiteral("ImFButt(0)"), txtGet(154, 1), [this] { ImageOptionsClick(); }), 2, 0, 1, 2);
    g->setRowStretch(3, 1);
  }
  // ---- Label.
  {
    QWidget* f = MakeFrame(QStringLiteral("PrivateFrame(3)"));
    QGridLayout* g = grid(f);
    g->addWidget(label(f, QStringLiteral("LLab1(1)"), txtGet(205, 1)), 0, 0);
    g->addWidget(text(f, QStringLiteral("LText1(1)")), 1, 0);
    g->setRowStretch(2, 1);
    // The search without a name works because the frame has a single text box. With a second one
    // the height limit could land on the wrong box.
    f->findChild<QPlainTextEdit*>()->setMaximumHeight(160);
  }
  // ---- Text field.
  {
    QWidget* f = MakeFrame(QStringLiteral("PrivateFrame(4)"));
    QGridLayout* g = grid(f);
    g->addWidget(label(f, QStringLiteral("TLabel2(0)"), txtGet(1613, 3)), 0, 0, 1, 2);
    g->addWidget(line(f, QStringLiteral("TFormatText")), 1, 0);
    g->addWidget(button(f, QStringLiteral("TFormatButt(0)"), txtGet(2654, 5), [this] { FormatClick(); }), 1, 1);
    g->addWidget(label(f, QStringLiteral("TLabel2(1)"), txtGet(1044, 0)), 2, 0, 1, 2);
    g->addWidget(button(f, QStringLiteral("TFormatButt(1)"), QString(), [this] { FormulaClick(); }), 3, 0, 1, 2);
    g->addWidget(check(f, QStringLiteral("MathElDisableCheck(0)"), txtGet(1045, 0)), 4, 0, 1, 2);
    g->addWidget(check(f, QStringLiteral("MathElDisableCheck(1)"), txtGet(137, 0)), 5, 0, 1, 2);
    g->setRowStretch(6, 1);
  }
  // ---- Button with a relation.
  {
    QWidget* f = MakeFrame(QStringLiteral("PrivateFrame(5)"));
    QGridLayout* g = grid(f);
    for (int i = 0; i < 3; ++i) {
      g->addWidget(label(f, QStringLiteral("BLab(%1)").arg(i), QString()), 2 * i, 0);
      g->addWidget(button(f, QStringLiteral("BButt(%1)").arg(i), QString(), [this, i] { BButtClick(i); }), 2 * i + 1, 0);
    }
    // The record id is kept a number while it is typed.
    auto* uid = new QLineEdit(f);
    uid->setObjectName(QStringLiteral("BText(0)"));
    connect(uid, &QLineEdit::textEdited, this, [this, uid] {
      if (loading_) return;
      // The box is wired by hand and not through the line helper, because the filter must clean
      // the text before Commit reads it. The early return also keeps the filter from touching the
      // text during a load.
      FilterNumericKey(*uid, true, -1e100, 1e100);
      Commit();
    });
    g->addWidget(uid, 6, 0);
    g->setRowStretch(7, 1);
  }
  // ---- Combo box.
  {
    QWidget* f = MakeFrame(QStringLiteral("PrivateFrame(6)"));
    QGridLayout* g = grid(f);
    g->addWidget(label(f, QStringLiteral("CLab1"), txtGet(207, 0)), 0, 0, 1, 2);
    g->addWidget(text(f, QStringLiteral("CText1")), 1, 0, 1, 2);
    // The list editor works on the stored form of the text with CR LF, so the box's text is
    // converted on the way out and back. No Commit is needed afterwards, since setPlainText raises
    // textChanged, which commits. A cancel leaves the box untouched.
    g->addWidget(button(f, QStringLiteral("CEditList"), txtGet(2650, 0), [this] {
                   auto* box = findChild<QPlainTextEdit*>(QStringLiteral("CText1"));
                   if (auto answer = Editors().listText(B(LinesStored(box->toPlainText())), B(txtGet(2650, 1))))
                     box->setPlainText(LinesShown(Q(*answer)));
                 }),
                 2, 0, 1, 2);
    auto* base = new QCheckBox(txtGet(2652, 0), f);
    base->setObjectName(QStringLiteral("CBaseCheck"));
    // clicked is used and not the usual toggled, since ticking this box opens a picker.
    // LoadKindRows and SetCBaseCheckCaption change the tick from code, and with toggled each of
    // those changes would open the picker again.
    connect(base, &QCheckBox::clicked, this, [this](bool on) { CBaseCheckClick(on); });
    g->addWidget(base, 3, 0, 1, 2);
    g->addWidget(label(f, QStringLiteral("cSortLab"), txtGet(2653, 1)), 4, 0);
    g->addWidget(combo(f, QStringLiteral("cSortCombo"), {txtGet(179, 0), txtGet(179, 1), txtGet(179, 2)}), 4, 1);
    g->addWidget(check(f, QStringLiteral("CCheck1"), txtGet(207, 1)), 5, 0, 1, 2);
  }
  // ---- Check box.
  {
    QWidget* f = MakeFrame(QStringLiteral("PrivateFrame(7)"));
    QGridLayout* g = grid(f);
    g->addWidget(check(f, QStringLiteral("FCheck1"), txtGet(208, 0)), 0, 0);
    g->addWidget(check(f, QStringLiteral("FCheck2"), txtGet(208, 1)), 1, 0);
    g->setRowStretch(2, 1);
  }
  // ---- Multi-line text.
  {
    QWidget* f = MakeFrame(QStringLiteral("PrivateFrame(8)"));
    QGridLayout* g = grid(f);
    g->addWidget(label(f, QStringLiteral("MLab1(0)"), txtGet(203, 0)), 0, 0);
    g->addWidget(line(f, QStringLiteral("MText1")), 0, 1);
    g->addWidget(label(f, QStringLiteral("MLab1(1)"), txtGet(203, 1)), 1, 0);
    g->addWidget(combo(f, QStringLiteral("MTextSpellCombo"), {txtGet(204, 0), txtGet(204, 1)}), 1, 1);
    g->setRowStretch(2, 1);
  }
  // ---- List.
  {
    QWidget* f = MakeFrame(QStringLiteral("PrivateFrame(9)"));
    QGridLayout* g = grid(f);
    g->addWidget(label(f, QStringLiteral("Plab1"), txtGet(207, 0)), 0, 0);
    g->addWidget(text(f, QStringLiteral("PText1")), 1, 0);
    g->addWidget(check(f, QStringLiteral("PCheck1"), txtGet(208, 0)), 2, 0);
  }
  // ---- Action button.
  {
    QWidget* f = MakeFrame(QStringLiteral("PrivateFrame(10)"));
    QGridLayout* g = grid(f);
    auto* icon = button(f, QStringLiteral("RBButt2(0)"), QString(), [this] {
      auto* b = findChild<QPushButton*>(QStringLiteral("RBButt2(0)"));
      if (auto key = Editors().icon(Tag(b))) SetTag(b, *key);
      SetDesignElProp(false);
    });
    icon->setFixedHeight(40);
    g->addWidget(icon, 0, 0);
    // The icon's key lives in the Tag of RBButt2(0), so clearing the icon empties that button's
    // Tag and not the Tag of the button clicked.
    g->addWidget(button(f, QStringLiteral("RBButt2(1)"), txtGet(2654, 13), [this] {
                   SetTag(findChild<QPushButton*>(QStringLiteral("RBButt2(0)")), std::string());
                   SetDesignElProp(false);
                 }),
                 0, 1);
    g->addWidget(check(f, QStringLiteral("RBHideCaptionCheck"), txtGet(2654, 11)), 1, 0, 1, 2);
    // Slot numbers from 100 address the RBButt2 buttons: 102 makes ActionClick read and write the
    // Tag of RBButt2(2) and show the description in RBText(2).
    g->addWidget(button(f, QStringLiteral("RBButt2(2)"), txtGet(1196, 0), [this] { ActionClick(102); }), 2, 0, 1, 2);
    g->addWidget(actionText(f, QStringLiteral("RBText(2)"), QStringLiteral("RBButt2(2)")), 3, 0, 1, 2);
    g->setRowStretch(4, 1);
  }
  // ---- Related-records grid.
  {
    QWidget* f = MakeFrame(QStringLiteral("PrivateFrame(11)"));
    QGridLayout* g = grid(f);
    g->addWidget(label(f, QStringLiteral("BLab(4)"), txtGet(190, 0)), 0, 0);
    g->addWidget(button(f, QStringLiteral("BButt(4)"), QString(), [this] { BButtClick(4); }), 1, 0);
    g->addWidget(button(f, QStringLiteral("BButt(3)"), txtGet(194, 0), [this] { BButtClick(3); }), 2, 0);
    g->addWidget(button(f, QStringLiteral("BButt(5)"), txtGet(1451, 0), [this] { BButtClick(5); }), 3, 0);
    g->addWidget(label(f, QStringLiteral("BLab(3)"), txtGet(1452, 0)), 4, 0);
    // A button in spite of its name. Its Tag holds the number of the relation set and its caption
    // shows the set's name.
    auto* set = button(f, QStringLiteral("RelSetLab"), QString(), [this] { RelSetClick(); });
    g->addWidget(set, 5, 0);
    g->addWidget(check(f, QStringLiteral("OneWayCheck"), txtGet(194, 1)), 6, 0);
    g->setRowStretch(7, 1);
  }
  // ---- Action text.
  {
    QWidget* f = MakeFrame(QStringLiteral("PrivateFrame(12)"));
    QGridLayout* g = grid(f);
    g->addWidget(button(f, QStringLiteral("RBButt2(3)"), txtGet(1196, 0), [this] { ActionClick(103); }), 0, 0);
    g->addWidget(actionText(f, QStringLiteral("RBText(3)"), QStringLiteral("RBButt2(3)")), 1, 0);
    // What the element does in work mode: the text typed is the action's answer.
    QLabel* note = label(f, QStringLiteral("RBLab(3)"), txtGet(1350, 3));
    note->setWordWrap(true);
    g->addWidget(note, 2, 0);
    g->setRowStretch(3, 1);
  }
  // ---- Shape.
  {
    QWidget* f = MakeFrame(QStringLiteral("PrivateFrame(13)"));
    QGridLayout* g = grid(f);
    // A width is stored as its line (line 0 draws 1 pixel wide) and a style as its number;
    // the numbered style names are the same in every language, so they are not translated.
    QStringList shapes, widths;
    for (int i = 0; i < 6; ++i) shapes << txtGet(216, i);
    for (int i = 1; i <= 12; ++i) widths << QString::number(i);
    const QStringList styles = {QStringLiteral("0 - Transparent"), QStringLiteral("1 - Solid"),
                                QStringLiteral("2 - Dash"),        QStringLiteral("3 - Dot"),
                                QStringLiteral("4 - Dash-Dot"),    QStringLiteral("5 - Dash-Dot-Dot")};
    // The combo's position is what gets stored, not the text it shows. In the width list position
    // 0 reads "1" and position 11 reads "12", so reordering or extending a list at its front would
    // change the meaning of stored values.
    for (int i = 0; i < 3; ++i) {
      g->addWidget(label(f, QStringLiteral("GrLab(%1)").arg(i), txtGet(2654, 15 + i)), i, 0);
      g->addWidget(combo(f, QStringLiteral("GrCombo(%1)").arg(i), i == 0 ? shapes : i == 1 ? widths : styles), i, 1);
    }
    g->setRowStretch(3, 1);
  }
  // ---- Static image.
  {
    QWidget* f = MakeFrame(QStringLiteral("PrivateFrame(14)"));
    QGridLayout* g = grid(f);
    g->addWidget(button(f, QStringLiteral("StImButt(0)"), txtGet(2654, 14), [this] {
                   auto* b = findChild<QPushButton*>(QStringLiteral("StImButt(0)"));
                   if (auto key = Editors().picture(Tag(b))) SetTag(b, *key);
                   SetDesignElProp(false);
                 }),
                 0, 0);
    g->setRowStretch(1, 1);
  }
  // ---- Tool tip.
  {
    QWidget* f = MakeFrame(QStringLiteral("PrivateFrame(200)"));
    QGridLayout* g = grid(f);
    g->addWidget(label(f, QStringLiteral("LLab1(0)"), txtGet(205, 0)), 0, 0);
    g->addWidget(text(f, QStringLiteral("LText1(0)")), 1, 0);
    g->addWidget(label(f, QStringLiteral("LLab1(2)"), txtGet(205, 2)), 2, 0);
    g->setRowStretch(3, 1);
    f->findChild<QPlainTextEdit*>()->setMaximumHeight(160);
  }
  // ---- Events.
  {
    QWidget* f = MakeFrame(QStringLiteral("OnChangeFrame"));
    QGridLayout* g = grid(f);
    // Each event slot takes three grid rows: caption, choice with its button, and the action's
    // description. Slot 3 ends in row 11, which is why the controls below start at row 12. The
    // choice lists stay empty here because LoadElPropPanel refills them for each selection.
    for (int i = 0; i < 4; ++i) {
      g->addWidget(label(f, QStringLiteral("ocLab(%1)").arg(i), QString()), 3 * i, 0, 1, 2);
      auto* c = new QComboBox(f);
      c->setObjectName(QStringLiteral("ocCombo(%1)").arg(i));
      connect(c, &QComboBox::activated, this, [this, i](int index) {
        if (loading_) return;
        // Only list position 1 goes with an action of the slot's own, so the chooser button works
        // for that position alone. LoadElPropPanel applies the same test after a load, and the two
        // must stay alike.
        findChild<QPushButton*>(QStringLiteral("ocButt(%1)").arg(i))->setEnabled(index == 1);
        SetDesignElProp(false);
      });
      g->addWidget(c, 3 * i + 1, 0);
      g->addWidget(button(f, QStringLiteral("ocButt(%1)").arg(i), txtGet(1196, 0), [this, i] { ActionClick(i); }),
                   3 * i + 1, 1);
      g->addWidget(actionText(f, QStringLiteral("ocText(%1)").arg(i), QStringLiteral("ocButt(%1)").arg(i)), 3 * i + 2, 0, 1, 2);
    }
    g->addWidget(check(f, QStringLiteral("evUpdateOtherCheck"), txtGet(1196, 1)), 12, 0, 1, 2);
    g->addWidget(button(f, QStringLiteral("oc2Butt"), txtGet(1196, 2), [this] { ActionClick(200); }), 13, 0, 1, 2);
    g->addWidget(label(f, QStringLiteral("ocLab(100)"), txtGet(1190, 0)), 14, 0, 1, 2);
    g->setRowStretch(15, 1);
  }
  // ---- Access rules.
  {
    QWidget* f = MakeFrame(QStringLiteral("RulesFrame"));
    QGridLayout* g = grid(f);
    // Row r owns evCombo(r), evButt(r), the heading evLab(2r) and the detail line evLab(2r + 1).
    // For the second row these are evLab(2) and evLab(3), the names LoadKindRows uses to hide that
    // row.
    for (int r = 0; r < 2; ++r) {
      g->addWidget(label(f, QStringLiteral("evLab(%1)").arg(2 * r), txtGet(2641, 4 + 2 * r)), 3 * r, 0, 1, 2);
      auto* c = new QComboBox(f);
      c->setObjectName(QStringLiteral("evCombo(%1)").arg(r));
      c->addItems({txtGet(2641, 0), txtGet(2641, 1), txtGet(2641, 2), txtGet(2641, 3)});
      // The group list is kept on the combo while a rule text is kept in the button's Tag.
      // Switching between the two choices therefore loses neither.
      c->setProperty("Groups", QString());
      connect(c, &QComboBox::activated, this, [this] {
        if (loading_) return;
        SetEVControls();
        Commit();
      });
      g->addWidget(c, 3 * r + 1, 0);
      g->addWidget(button(f, QStringLiteral("evButt(%1)").arg(r), txtGet(2640, 0), [this, r] { RuleClick(r); }), 3 * r + 1, 1);
      g->addWidget(label(f, QStringLiteral("evLab(%1)").arg(2 * r + 1), QString()), 3 * r + 2, 0, 1, 2);
    }
    g->addWidget(label(f, QStringLiteral("RuleLab(0)"), txtGet(137, 1)), 6, 0, 1, 2);
    g->setRowStretch(7, 1);
  }
  {
    // The page that stands in for any ghosted page.
    QWidget* f = MakeFrame(QStringLiteral("GhFrame"));
    QGridLayout* g = grid(f);
    g->addWidget(label(f, QStringLiteral("GHLab"), txtGet(172, 0)), 0, 0);
    g->setRowStretch(1, 1);
  }
}

// Marks the page and greys its line but does not disable it, so a ghosted page can still be
// selected and then shows GhFrame. The visible page is not switched here. A caller has to run
// ArrangeElPropPages afterwards, as LoadElPropPanel does at its end.
void ElPropPanel::SetGhosted(const QString& key, bool ghosted) {
  for (int i = 0; i < pages_->count(); ++i) {
    QListWidgetItem* item = pages_->item(i);
    if (item->data(Qt::UserRole).toString() != key) continue;
    item->setData(Qt::UserRole + 1, ghosted);
    item->setForeground(ghosted ? palette().color(QPalette::Disabled, QPalette::Text) : palette().color(QPalette::Text));
  }
}

// A key that is not in the list counts as not ghosted.
bool ElPropPanel::PageGhosted(const QString& key) const {
  for (int i = 0; i < pages_->count(); ++i)
    if (pages_->item(i)->data(Qt::UserRole).toString() == key) return pages_->item(i)->data(Qt::UserRole + 1).toBool();
  return false;
}

// With no line selected the special page is assumed, so callers always get a usable key.
QString ElPropPanel::PageKey() const {
  QListWidgetItem* item = pages_->currentItem();
  return item ? item->data(Qt::UserRole).toString() : QStringLiteral("kind");
}

// An unknown key leaves the selection as it is. The pages are arranged explicitly because
// setCurrentRow signals only when the row really changes, and the selection behind the same page
// may be a different one.
void ElPropPanel::SelectPage(const QString& key) {
  for (int i = 0; i < pages_->count(); ++i)
    if (pages_->item(i)->data(Qt::UserRole).toString() == key) pages_->setCurrentRow(i);
  ArrangeElPropPages();
}

void ElPropPanel::ArrangeElPropPages() {
  const QString key = PageKey();
  const bool ghosted = PageGhosted(key);
  // A negative kind means the form itself is shown. A form has no scaling page, so its "scal" line
  // shows the position page and its "pos" line shows TabsFrame.
  const bool form = kind_ < 0;
  QString frame;
  if (ghosted) frame = QStringLiteral("GhFrame");
  else if (key == QLatin1String("kind")) frame = QStringLiteral("PrivateFrame(%1)").arg(kind_ + 2);
  else if (key == QLatin1String("comm")) frame = QStringLiteral("DefaultFrame");
  else if (key == QLatin1String("scal")) frame = form ? QStringLiteral("PosFrame") : QStringLiteral("ScalingFrame");
  else if (key == QLatin1String("pos")) frame = form ? QStringLiteral("TabsFrame") : QStringLiteral("PosFrame");
  else if (key == QLatin1String("tabs")) frame = QStringLiteral("PrivateFrame(0)");
  else if (key == QLatin1String("tooltiptext")) frame = QStringLiteral("PrivateFrame(200)");
  else if (key == QLatin1String("onchange")) frame = QStringLiteral("OnChangeFrame");
  else frame = QStringLiteral("RulesFrame");
  // A kind without a page of its own finds no frame, and the page shown before stays.
  if (QWidget* w = Frame(frame)) stack_->setCurrentWidget(w);
  if (auto* sheet = findChild<QPushButton*>(QStringLiteral("BButt(6)")))
    sheet->setVisible(key == QLatin1String("comm") && kind_ == kElRelatedGrid);
  // The name is edited on the special page only, and never for several elements at once.
  const bool name = key == QLatin1String("kind") && !designer_.MultiSelection();
  // The name controls belong to the designer window and not to the panel, so they are looked up
  // there and skipped if absent.
  for (const char* n : {"NameLab", "NameTxt"})
    if (QWidget* w = designer_.findChild<QWidget*>(QLatin1String(n))) w->setVisible(name);
  // Must follow the change of page. SetEVControls asks whether the rule choices are visible within
  // the panel, and the stack hides every page but the current one.
  SetEVControls();
  SetElPanelTitle();
}

void ElPropPanel::SetElPanelTitle() {
  // The title: the page and what it shows.
  const bool form = kind_ < 0;
  // The form can be null and the element index can be out of date by the time the title is drawn.
  // Both cases give an empty name instead of a read past the list.
  const UserForm* f = FormAt(formIndex_);
  std::string name;
  if (f) name = form ? f->name : elementIndex_ >= 0 && elementIndex_ < static_cast<int>(f->elements.size())
                                     ? f->elements[static_cast<size_t>(elementIndex_)].name
                                     : std::string();
  QListWidgetItem* item = pages_->currentItem();
  findChild<QLabel*>(QStringLiteral("ElPropTabLab"))
      ->setText((item ? item->text() : QString()) + QStringLiteral(" - ") + Q(name));
}

void ElPropPanel::ApplyKey(const ElPropKey& k, const std::string& value) {
  const QString name = QLatin1String(k.control);
  QObject* o = findChild<QObject*>(name);
  // A key whose control does not exist is passed over. ReadKey does the same by returning the old
  // value, so such a key survives a load and a store unchanged.
  if (!o) return;
  // The form of a key decides the class its control must have: a combo box for Position and Use, a
  // check box for Tick and InvTick. Those casts are used without a test, so an entry in the key
  // table has to name a control of the matching class.
  switch (k.form) {
    case KeyForm::Kept:
    case KeyForm::IdText: SetTag(o, TextOfValue(k.form, value)); break;
    case KeyForm::Groups: o->setProperty("Groups", Q(value)); break;
    case KeyForm::Position:
    case KeyForm::Use: {
      auto* c = qobject_cast<QComboBox*>(o);
      const int choice = ChoiceOfValue(k.form, value);
      // A value the list has no line for is kept as it stands until a line is chosen.
      c->setProperty("Raw", Q(value));
      c->setCurrentIndex(choice >= 0 && choice < c->count() ? choice : -1);
      break;
    }
    case KeyForm::Tick:
    case KeyForm::InvTick: qobject_cast<QCheckBox*>(o)->setChecked(ChoiceOfValue(k.form, value) != 0); break;
    default:
      // The remaining forms are text. The same key form can sit on a one-line or a multi-line box,
      // and only the multi-line one needs its line ends converted.
      if (auto* e = qobject_cast<QLineEdit*>(o)) e->setText(Q(TextOfValue(k.form, value)));
      else if (auto* t = qobject_cast<QPlainTextEdit*>(o)) t->setPlainText(LinesShown(Q(TextOfValue(k.form, value))));
      break;
  }
}

// The counterpart of ApplyKey, branch by branch. A change to how one of them treats a form needs
// the same change in the other, or an untouched element would be altered by the next store.
std::string ElPropPanel::ReadKey(const ElPropKey& k, const std::string& old) const {
  const QObject* o = findChild<QObject*>(QLatin1String(k.control));
  if (!o) return old;
  switch (k.form) {
    case KeyForm::Kept:
    case KeyForm::IdText: return Tag(o);
    case KeyForm::Groups: return B(o->property("Groups").toString());
    case KeyForm::Position:
    case KeyForm::Use: {
      const auto* c = qobject_cast<const QComboBox*>(o);
      // No line selected means ApplyKey met a value the list cannot show, so the raw text goes
      // back unchanged. With three lines and a stored "7", the combo shows nothing and "7" is
      // returned. Once the user picks a line its position is returned instead.
      if (c->currentIndex() < 0) return B(c->property("Raw").toString());
      return ValueOfChoice(k.form, c->currentIndex());
    }
    case KeyForm::Tick:
    case KeyForm::InvTick: return ValueOfChoice(k.form, qobject_cast<const QCheckBox*>(o)->isChecked() ? 1 : 0);
    default:
      if (const auto* e = qobject_cast<const QLineEdit*>(o)) return ValueOfText(k.form, B(e->text()));
      if (const auto* t = qobject_cast<const QPlainTextEdit*>(o)) return ValueOfText(k.form, B(LinesStored(t->toPlainText())));
      return old;
  }
}

// Shows one element, or the form when the index is out of range. The order matters: general
// defaults first, then the kind's rows and lists, then the stored keys, then captions that depend
// on those keys, and last the visibility that depends on all of it.
void ElPropPanel::LoadElPropPanel(int formIndex, int elementIndex) {
  UserForm* form = FormAt(formIndex);
  if (!form) return;
  // Setting ticks and texts below raises the same signals as a user's edit. While loading_ is true
  // Commit and the button handlers do nothing, so a half-filled panel is never written back. The
  // rollback restores the former value on every way out.
  QScopedValueRollback<bool> loading(loading_, true);
  formIndex_ = formIndex;
  elementIndex_ = elementIndex >= 0 && elementIndex < static_cast<int>(form->elements.size()) ? elementIndex : -1;
  const FormElement* el = elementIndex_ >= 0 ? &form->elements[static_cast<size_t>(elementIndex_)] : nullptr;
  kind_ = el ? el->kind : -1;
  // The sign tells the two cases apart: element 12 is kept as 12, form 12 as -12. Later calls find
  // the element by this id and not by its index, which changes when elements are added, removed or
  // moved.
  objectId_ = el ? el->id : -form->id;
  const std::string& props = el ? el->props : form->props;
  // The events page starts ghosted and a kind has to open it through the events helper in
  // LoadKindRows. Shapes, static images, action buttons and buttons whose "doing" is 4 never do so
  // and keep it ghosted.
  SetGhosted(QStringLiteral("onchange"), true);
  for (int i = 0; i < 4; ++i) {
    auto* c = findChild<QComboBox*>(QStringLiteral("ocCombo(%1)").arg(i));
    // LoadKindRows renames the first line and sometimes appends a third. Without refilling the
    // lists here, those changes would carry over to the next element shown and pile up.
    c->clear();
    c->addItems({txtGet(1195, 0), txtGet(1195, 1)});
    c->setEnabled(i == 0);
  }
  findChild<QLabel*>(QStringLiteral("ocLab(0)"))->setText(txtGet(1190, 2));
  for (int i = 1; i < 4; ++i) findChild<QLabel*>(QStringLiteral("ocLab(%1)").arg(i))->setText(txtGet(1192, i));
  auto* border = findChild<QComboBox*>(QStringLiteral("BorderCombo"));
  auto* transp = findChild<QCheckBox*>(QStringLiteral("TranspCheck"));
  auto* col1 = findChild<QPushButton*>(QStringLiteral("ColPic1"));
  auto* col2 = findChild<QPushButton*>(QStringLiteral("ColPic2"));
  auto* parts = findChild<QListWidget*>(QStringLiteral("tabList(1)"));
  // The fore colour's box is assumed present, and LoadKindRows clears the flag for selections that
  // have none.
  secondColour_ = true;
  if (el) {
    // A style the list has no line for selects nothing. StoreElPropPanel writes the style only
    // when a line is selected, so the odd value is kept.
    border->setCurrentIndex(el->borderStyle >= 0 && el->borderStyle < border->count() ? el->borderStyle : -1);
    border->setProperty("Raw", el->borderStyle);
    ShowColour(col1, el->backColor);
    ShowColour(col2, el->foreColor);
    transp->setText(txtGet(170, 2));
    transp->setChecked(el->transparent);
    findChild<QLabel*>(QStringLiteral("FontLab"))->setText(Q(FontSpecCaption(el->font, 0)));
    parts->clear();
    const QIcon tab(QPixmap::fromImage(PartIconPicture()));
    // The first line carries id 0 and stands for all parts. The form's parts follow, so list row
    // and part index differ by one.
    auto* all = new QListWidgetItem(tab, txtGet(184, 1), parts);
    all->setData(Qt::UserRole, 0);
    int chosen = -1;
    // The count and the length of the list are both respected, so a count larger than the stored
    // parts does not read past the end.
    for (int s = 0; s < form->sheetCount && s < static_cast<int>(form->sheets.size()); ++s) {
      auto* item = new QListWidgetItem(tab, Q(form->sheets[static_cast<size_t>(s)].name), parts);
      item->setData(Qt::UserRole, form->sheets[static_cast<size_t>(s)].id);
      if (form->sheets[static_cast<size_t>(s)].id == el->sheetId) chosen = s;
    }
    // chosen starts at -1, so an element whose part id matches no part gets row 0. An element on
    // part 2, counted from 0, gets row 3.
    parts->setCurrentRow(chosen + 1);
    parts->setProperty("Raw", el->sheetId);
    SetGhosted(QStringLiteral("tooltiptext"), false);
    SetGhosted(QStringLiteral("rules"), false);
    findChild<QLabel*>(QStringLiteral("RuleLab(0)"))->hide();
    findChild<QCheckBox*>(QStringLiteral("evUpdateOtherCheck"))->show();
  } else {
    SetGhosted(QStringLiteral("tooltiptext"), true);
    SetGhosted(QStringLiteral("rules"), true);
    findChild<QLabel*>(QStringLiteral("RuleLab(0)"))->show();
    findChild<QCheckBox*>(QStringLiteral("evUpdateOtherCheck"))->hide();
    // The form borrows the element's controls on the common page: the border choice holds its
    // background mode, the first colour box its back colour and the transparency tick its
    // background flag. StoreElPropPanel reads them back by the same pairing in its form branch.
    border->setCurrentIndex(form->backgroundMode >= 0 && form->backgroundMode < border->count() ? form->backgroundMode : -1);
    border->setProperty("Raw", form->backgroundMode);
    ShowColour(col1, form->backColor);
    transp->setText(txtGet(2654, 28));
    transp->setChecked(form->backgroundFlag);
    // A form has no font of its own here. The caption shows the main font kept in the engine's
    // head data, which FontClick changes as well.
    findChild<QLabel*>(QStringLiteral("FontLab"))->setText(Q(FontSpecCaption(Eng().HeadData.mainFont, 0)));
    findChild<QCheckBox*>(QStringLiteral("FormCheck1"))->setChecked(form->pictureMode != 0);
    findChild<QCheckBox*>(QStringLiteral("FormCheck1"))->setProperty("Raw", form->pictureMode);
    auto* pic = findChild<QPushButton*>(QStringLiteral("FormPic"));
    SetTag(pic, form->icon);
    ShowIconInPicture(pic, Q(form->icon));
    findChild<QPushButton*>(QStringLiteral("FormDelBack"))->setEnabled(!form->backgroundPicture.empty());
  }
  // Rows common to every selection; the kind rows then hide or grey some of them.
  parts->setVisible(el != nullptr);
  findChild<QLabel*>(QStringLiteral("TabListLab(1)"))->setVisible(el != nullptr);
  findChild<QLabel*>(QStringLiteral("ColLab"))->setText(txtGet(170, 0));
  // Undoes what the previous selection's kind hid or greyed. LoadKindRows only takes things away
  // from these rows, so a control it learns to hide must also be restored here.
  for (const char* n : {"BorderCombo", "ColPic1", "TranspCheck", "FontButt"}) findChild<QWidget*>(QLatin1String(n))->show();
  for (const char* n : {"BorderLab", "ColLab", "FontLab"}) findChild<QWidget*>(QLatin1String(n))->setEnabled(true);
  findChild<QWidget*>(QStringLiteral("oc2Butt"))->hide();
  // The choice lists must have their final length before the keys are applied. A relation button's
  // second event slot can hold "2", and that line exists only after this call. With the short list
  // ApplyKey would select nothing.
  LoadKindRows(kind_);
  // The stored keys into their controls (after the kind rows set the choice lists).
  const int doing = el && el->kind == kElButton ? ToInt(ParGet(props, "doing")) : -1;
  for (const ElPropKey& k : KeysOfKind(kind_, doing)) {
    const std::string value = ParGet(props, k.key);
    // An empty stored value is treated as an absent key and replaced by the meaning it has at run
    // time. The control then shows that default, and the next store writes it out as an ordinary
    // value.
    ApplyKey(k, value.empty() && k.absent ? std::string(k.absent) : value);
  }
  // The descriptions are derived from the Tags that ApplyKey has just set, so this has to come
  // after the keys.
  for (int i = 0; i < 4; ++i)
    findChild<QLineEdit*>(QStringLiteral("ocText(%1)").arg(i))
        ->setText(ActionShown(Tag(findChild<QPushButton*>(QStringLiteral("ocButt(%1)").arg(i)))));
  for (int i = 2; i <= 3; ++i)
    findChild<QLineEdit*>(QStringLiteral("RBText(%1)").arg(i))
        ->setText(ActionShown(Tag(findChild<QPushButton*>(QStringLiteral("RBButt2(%1)").arg(i)))));
  // Adding 100 selects the second group of cases in LoadKindRows. For the form this gives 99,
  // which matches no case, so nothing changes.
  LoadKindRows(100 + kind_);  // captions that follow the keys just applied
  col2->setVisible(secondColour_);
  col1->setFixedWidth(ui::twipsToPixelsX(secondColour_ ? kColourBoxWidth : kWholeColourRowWidth));
  // The swatch was drawn for the old width, so it is drawn again from the colour the button keeps.
  ShowColour(col1, col1->property("Colour").toInt());
  // A caption goes with the controls the kind hides: no "Border:" beside nothing.
  findChild<QWidget*>(QStringLiteral("BorderLab"))->setVisible(!findChild<QWidget*>(QStringLiteral("BorderCombo"))->isHidden());
  findChild<QWidget*>(QStringLiteral("ColLab"))->setVisible(!findChild<QWidget*>(QStringLiteral("ColPic1"))->isHidden() || secondColour_);
  const bool g = PageGhosted(QStringLiteral("onchange"));
  findChild<QLabel*>(QStringLiteral("ocLab(100)"))->setVisible(g);
  for (int i = 0; i < 4; ++i) {
    auto* c = findChild<QComboBox*>(QStringLiteral("ocCombo(%1)").arg(i));
    auto* b = findChild<QPushButton*>(QStringLiteral("ocButt(%1)").arg(i));
    b->setEnabled(!g && c->currentIndex() == 1);
    c->setVisible(!g);
    b->setVisible(!g);
    // The form has only the first two event slots, so the description and caption of slots 2 and 3
    // are hidden for it. The choice and its button follow two lines below.
    findChild<QLineEdit*>(QStringLiteral("ocText(%1)").arg(i))->setVisible(!g && (el || i < 2));
    findChild<QLabel*>(QStringLiteral("ocLab(%1)").arg(i))->setVisible(!g && (el || i < 2));
    if (!el && i >= 2) c->hide(), b->hide();
  }
  SetEVControls();
  FillTabOrder();
  // Comes last because it picks the page by the ghost flags and the kind that were settled above.
  ArrangeElPropPages();
}

// Runs twice per load. The plain kind sets rows, lists and ghosting before the keys are applied,
// and 100 plus the kind sets captions that read the applied Tags. The form at formIndex_ must
// exist, which LoadElPropPanel has checked.
void ElPropPanel::LoadKindRows(int kind) {
  UserForm* form = FormAt(formIndex_);
  const FormElement* el = elementIndex_ >= 0 ? &form->elements[static_cast<size_t>(elementIndex_)] : nullptr;
  // The helpers use the widget they find without a test, so a name passed to them must match one
  // made in Build exactly.
  auto hide = [this](const char* n) { findChild<QWidget*>(QLatin1String(n))->hide(); };
  auto grey = [this](const char* n) { findChild<QWidget*>(QLatin1String(n))->setEnabled(false); };
  auto show = [this](const char* n, bool on) { findChild<QWidget*>(QLatin1String(n))->setVisible(on); };
  auto events = [this] { SetGhosted(QStringLiteral("onchange"), false); };
  auto slot = [this](int i) { return findChild<QComboBox*>(QStringLiteral("ocCombo(%1)").arg(i)); };
  // Replaces only the text of a slot's first line. The stored value is the position, so what is
  // stored stays the same while the wording fits the kind.
  auto first = [&slot](int i, int sub) { slot(i)->setItemText(0, txtGet(1195, sub)); };
  auto button = [this](const QString& n) { return findChild<QPushButton*>(n); };
  auto editRow = [this](bool on) {
    for (const char* n : {"evLab(2)", "evLab(3)", "evCombo(1)", "evButt(1)"}) findChild<QWidget*>(QLatin1String(n))->setVisible(on);
  };
  // The second rule row is hidden by default and switched on by the kinds that use it. The caption
  // pass for an element must not touch it, or it would undo what the first pass chose.
  if (kind < 100) editRow(false);
  const std::string props = el ? el->props : std::string();
  switch (kind) {
    case -1:
      events();
      findChild<QLabel*>(QStringLiteral("ocLab(0)"))->setText(txtGet(1192, 4));
      findChild<QLabel*>(QStringLiteral("ocLab(1)"))->setText(txtGet(1192, 5));
      hide("FontButt"), grey("FontLab");
      secondColour_ = false;
      findChild<QLabel*>(QStringLiteral("ColLab"))->setText(txtGet(170, 1));
      slot(1)->setEnabled(true);
      break;
    case kElShape: hide("BorderCombo"); break;
    case kElImage:
      hide("TranspCheck"), hide("FontButt"), grey("FontLab");
      secondColour_ = false;
      break;
    case kElPicture:
      slot(2)->setEnabled(true), slot(3)->setEnabled(true);
      first(2, 4), first(3, 4);
      secondColour_ = false;
      hide("TranspCheck"), hide("FontButt"), grey("FontLab");
      events();
      SetGhosted(QStringLiteral("tooltiptext"), true);
      editRow(true);
      break;
    case kElText: {
      hide("TranspCheck");
      // The last event slot opens only for field types 0, 1, 4 and 5. For the others it stays
      // disabled, as LoadElPropPanel left it.
      const int t = ToInt(ParGet(props, "ttype"));
      if (t == 0 || t == 5 || t == 4 || t == 1) {
        findChild<QLabel*>(QStringLiteral("ocLab(3)"))->setText(txtGet(1192, 6));
        slot(3)->setEnabled(true);
      }
      events();
      editRow(true);
      break;
    }
    case kElButton: {
      const int d = ToInt(ParGet(props, "doing"));
      slot(1)->setEnabled(true), slot(2)->setEnabled(true);
      hide("TranspCheck");
      // Only "doing" 3 gives the second slot a third line, at position 2. The other buttons get a
      // different wording for the first line and keep two lines.
      if (d == 3) {
        first(1, 2);
        slot(1)->addItem(txtGet(1195, 3));
      } else {
        first(1, 5);
      }
      first(2, 4);
      // With "doing" 4 neither the events page nor the second rule row is opened, so the page
      // stays ghosted from LoadElPropPanel.
      if (d != 4) events(), editRow(true);
      break;
    }
    case kElRelatedGrid:
      slot(1)->setEnabled(true), slot(2)->setEnabled(true), slot(3)->setEnabled(true);
      first(2, 4), first(3, 2);
      slot(3)->addItem(txtGet(1195, 3));
      findChild<QWidget*>(QStringLiteral("oc2Butt"))->show();
      hide("BorderCombo"), hide("TranspCheck"), hide("ColPic1"), hide("FontButt");
      secondColour_ = false;
      events();
      editRow(true);
      break;
    case kElCombo:
    case kElCheck:
      hide("BorderCombo"), grey("BorderLab"), hide("TranspCheck");
      events();
      editRow(true);
      break;
    case kElMultiLine:
      hide("TranspCheck");
      events();
      editRow(true);
      break;
    case kElList:
      hide("BorderCombo"), hide("TranspCheck");
      events();
      editRow(true);
      break;
    case kElActionButton:
      hide("BorderCombo"), hide("TranspCheck"), grey("BorderLab");
      editRow(true);
      break;
    // Captions that follow the stored keys.
    case 100 + kElPicture: {
      // Both numbers come from Tags and not from visible controls: the options button keeps the
      // first and the size label the second. An empty Tag counts as 0.
      const int j = ToInt(Tag(button(QStringLiteral("ImFButt(0)"))));
      const int r = ToInt(Tag(findChild<QLabel*>(QStringLiteral("ILab2(0)"))));
      // Two lines: the title, then how a picture is stored and whether it is made smaller.
      // A choice this program does not know shows as its number, not as some other text.
      auto choice = [](int c) { return c >= 0 && c <= 2 ? txtGet(153, c) : QString::number(c); };
      findChild<QLabel*>(QStringLiteral("ILab2(1)"))
          ->setText(txtGet(154, 0) + QLatin1Char('\n') + txtGet(154, 2) + choice(j) + QStringLiteral(", ") +
                    txtGet(154, 3) + choice(r));
      break;
    }
    case 100 + kElText: {
      // The "ttype" number decides which rows appear: the formula button and the first tick for 2,
      // the second tick for 3 and 4, and the display format for every type except 0 and 1.
      const int t = ToInt(ParGet(props, "ttype"));
      show("TFormatButt(1)", t == 2), show("TLabel2(1)", t == 2);
      if (t == 2) button(QStringLiteral("TFormatButt(1)"))->setText(Q(neGetFormulaSource(runforms::frGetElFormula(*form, el->id))));
      show("MathElDisableCheck(0)", t == 2), show("MathElDisableCheck(1)", t == 3 || t == 4);
      const bool format = t != 0 && t != 1;
      show("TLabel2(0)", format), show("TFormatButt(0)", format), show("TFormatText", format);
      break;
    }
    case 100 + kElButton: {
      // One page serves three layouts. With "doing" 3 all three buttons show, with 4 only the
      // second and third, and with 5 the number box with its caption. Any other value hides them
      // all.
      const int d = ToInt(ParGet(props, "doing"));
      show("BButt(0)", d == 3), show("BButt(1)", d == 3 || d == 4), show("BButt(2)", d == 3 || d == 4);
      show("BLab(0)", d == 3 || d == 5), show("BLab(1)", d == 3 || d == 4), show("BLab(2)", d == 4), show("BText(0)", d == 5);
      findChild<QLabel*>(QStringLiteral("BLab(0)"))->setText(d == 5 ? txtGet(191, 0) : txtGet(190, 0));
      findChild<QLabel*>(QStringLiteral("BLab(1)"))->setText(d == 4 ? txtGet(192, 0) : txtGet(190, 2));
      findChild<QLabel*>(QStringLiteral("BLab(2)"))->setText(txtGet(190, 2));
      QPushButton* b0 = button(QStringLiteral("BButt(0)"));
      QPushButton* b1 = button(QStringLiteral("BButt(1)"));
      QPushButton* b2 = button(QStringLiteral("BButt(2)"));
      if (d == 3) {
        b2->setText(txtGet(194, 0));
        b0->setText(FolderCaption(ToInt(Tag(b0))));
        const int fi = Eng().FindFormIndex(ToInt(Tag(b1)));
        const UserForm* target = FormAt(fi);
        const int ei = target ? FindElementIndex(*target, ToInt(Tag(b2))) : -1;
        b1->setText(ei >= 0 ? Q(target->elements[static_cast<size_t>(ei)].name) : QStringLiteral("???"));
      } else if (d == 4) {
        // With "doing" 4 the second button's Tag names a related-records grid on this same form,
        // and the third button's Tag an element of the form that grid points to.
        const int ri = FindElementIndex(*form, ToInt(Tag(b1)));
        if (ri >= 0) {
          const FormElement& rel = form->elements[static_cast<size_t>(ri)];
          b1->setText(Q(rel.name));
          const int32_t f = ToInt(ParGet(rel.props, "rel_rectype"));
          // The first button is hidden in this layout, yet its Tag carries the related form's id.
          // BButtClick reads it from there when the third button asks for an element of that form.
          SetTag(b0, std::to_string(f));
          const UserForm* target = FormAt(Eng().FindFormIndex(f));
          const int fi = target ? FindElementIndex(*target, ToInt(Tag(b2))) : -1;
          b2->setText(fi >= 0 ? Q(target->elements[static_cast<size_t>(fi)].name) : QStringLiteral("???"));
        } else {
          b1->setText(QStringLiteral("???"));
        }
        // Without a valid grid there is no related form to choose an element from, so the third
        // button is withdrawn even though it was shown above.
        b2->setVisible(ri >= 0);
      }
      break;
    }
    case 100 + kElRelatedGrid: {
      QPushButton* b4 = button(QStringLiteral("BButt(4)"));
      b4->setText(FolderCaption(ToInt(Tag(b4))));
      QPushButton* set = button(QStringLiteral("RelSetLab"));
      // A relation set's name depends on three things: this form, the form the grid points to and
      // the set's number. Changing any of them can change the caption.
      set->setText(Q(neGetRelationSetName(form->id, ToInt(ParGet(props, "rel_rectype")), ToInt(Tag(set)))));
      break;
    }
    case 100 + kElCombo: {
      auto* base = findChild<QCheckBox*>(QStringLiteral("CBaseCheck"));
      // The tick follows the stored base first. SetCBaseCheckCaption then takes it away again if
      // that base element no longer exists.
      base->setChecked(ParGetNum(props, "base_on") > 0);
      SetCBaseCheckCaption();
      break;
    }
    case 100 + kElActionButton: {
      QPushButton* b = button(QStringLiteral("RBButt2(0)"));
      // If no icon could be shown, the old one is removed so that the previous element's picture
      // does not stay on the button. The text appears only when there is no key at all.
      if (!ShowIconInPicture(b, Q(Tag(b)))) b->setIcon(QIcon());
      b->setText(Tag(b).empty() ? txtGet(848, 0) : QString());
      break;
    }
    case 100 + kElImage: {
      QPushButton* b = button(QStringLiteral("StImButt(0)"));
      b->setText(Tag(b).empty() ? txtGet(2654, 14) : Q(Tag(b)));
      break;
    }
    default: break;
  }
}

// Writes the whole panel into the form or element, not just the control that changed. That is
// harmless only because each control gives back what it was loaded with, so a new control must be
// filled by LoadElPropPanel before it is read here.
void ElPropPanel::StoreElPropPanel() {
  UserForm* form = FormAt(formIndex_);
  if (!form) return;
  if (objectId_ < 0) {
    // If the form at this index is no longer the one that was loaded, nothing is written, so one
    // form's settings never land in another.
    if (form->id != -objectId_) return;
    form->icon = Tag(findChild<QPushButton*>(QStringLiteral("FormPic")));
    // The name is made valid when its edit ends, never half-typed here.
    auto* border = findChild<QComboBox*>(QStringLiteral("BorderCombo"));
    if (border->currentIndex() >= 0) form->backgroundMode = static_cast<int16_t>(border->currentIndex());
    form->backColor = findChild<QPushButton*>(QStringLiteral("ColPic1"))->property("Colour").toInt();
    auto* flag = findChild<QCheckBox*>(QStringLiteral("FormCheck1"));
    // A flag other than 0 or 1 stays while the box still shows it ticked.
    if (!(flag->isChecked() && form->pictureMode != 0)) form->pictureMode = flag->isChecked() ? 1 : 0;
    form->backgroundFlag = findChild<QCheckBox*>(QStringLiteral("TranspCheck"))->isChecked();
    // The old value goes along so that a key without a control keeps it.
    for (const ElPropKey& k : FormPropKeys()) ParSet(form->props, k.key, ReadKey(k, ParGet(form->props, k.key)));
    return;
  }
  // The element is found again by id, since its place in the list may have changed since the load.
  // One that is gone ends the store, and the new index is kept for the title and the tab order.
  const int index = FindElementIndex(*form, objectId_);
  if (index < 0) return;
  elementIndex_ = index;
  FormElement& el = form->elements[static_cast<size_t>(index)];
  // The name and alignment controls belong to the designer window. They must show the same element
  // as the panel when this runs, or their contents would go to the wrong one.
  if (auto* name = designer_.findChild<QLineEdit*>(QStringLiteral("NameTxt"))) el.name = B(name->text());
  auto* border = findChild<QComboBox*>(QStringLiteral("BorderCombo"));
  if (border->currentIndex() >= 0) el.borderStyle = static_cast<int16_t>(border->currentIndex());
  el.backColor = findChild<QPushButton*>(QStringLiteral("ColPic1"))->property("Colour").toInt();
  el.foreColor = findChild<QPushButton*>(QStringLiteral("ColPic2"))->property("Colour").toInt();
  el.transparent = findChild<QCheckBox*>(QStringLiteral("TranspCheck"))->isChecked();
  if (auto* align = designer_.findChild<QComboBox*>(QStringLiteral("AlignCombo")); align && align->currentIndex() >= 0)
    el.alignment = static_cast<int16_t>(align->currentIndex());
  // The scaling modes as the toggles show them; a stored mode the toggles cannot show
  // stays while they still show it.
  std::array<bool, 6> on{};
  for (int i = 0; i < 6; ++i)
    if (auto* b = designer_.findChild<QPushButton*>(QStringLiteral("ScButt(%1)").arg(i)))
      on[static_cast<size_t>(i)] = b->property("Tag").toString() == QLatin1String("1");
  if (TogglesOfScaleMode(el.valueB) != std::array<bool, 3>{on[0], on[1], on[2]}) el.valueB = ScaleModeFromToggles(on[0], on[1], on[2]);
  if (TogglesOfScaleMode(el.valueC) != std::array<bool, 3>{on[3], on[4], on[5]}) el.valueC = ScaleModeFromToggles(on[3], on[4], on[5]);
  auto* parts = findChild<QListWidget*>(QStringLiteral("tabList(1)"));
  if (QListWidgetItem* item = parts->currentItem()) {
    const int32_t id = item->data(Qt::UserRole).toInt();
    // A part id no part of the form has (an old file) stays until a part is chosen.
    if (!(parts->currentRow() == 0 && parts->property("Raw").toInt() != 0 && parts->property("Kept").toBool()))
      el.sheetId = id;
  }
  // Read from the stored text, so that only the keys belonging to the button's present "doing" are
  // written and those of other uses stay as they are.
  const int doing = el.kind == kElButton ? ToInt(ParGet(el.props, "doing")) : -1;
  for (const ElPropKey& k : KeysOfKind(el.kind, doing)) ParSet(el.props, k.key, ReadKey(k, ParGet(el.props, k.key)));
}

// The common end of the direct edits. A control's signal comes here, SetDesignElProp stores the
// panel, the designer's view is refreshed from the stored data, and the pages are arranged again.
void ElPropPanel::Commit() {
  if (loading_) return;
  SetDesignElProp(false);
}

// The flag matters only for the form: when it is true the data is stored but the form is not set
// up anew. For an element the view is refreshed either way.
void ElPropPanel::SetDesignElProp(bool name) {
  if (loading_) return;
  StoreElPropPanel();
  UserForm* form = FormAt(formIndex_);
  if (!form) return;
  if (objectId_ < 0) {
    // The comma joins both calls under the one condition. Splitting them into two statements
    // without braces would run the redraw in every case.
    if (!name) designer_.Host()->frSet(formIndex_), designer_.RedrawSurfaceLook();
  } else {
    designer_.Host()->ReapplyElement(objectId_);
  }
  // Brings the title up to date with a changed name and refreshes the rule controls.
  ArrangeElPropPages();
}

// Number 1 is the back colour and 2 the fore colour. The chosen colour travels in the button's
// "Colour" property, and the store picks it up from there. A cancel leaves the property alone, so
// the old colour is stored again.
void ElPropPanel::ColourClick(int which) {
  auto* b = findChild<QPushButton*>(QStringLiteral("ColPic%1").arg(which));
  if (auto c = Editors().colour(b->property("Colour").toInt())) ShowColour(b, *c);
  SetDesignElProp(false);
}

void ElPropPanel::FontClick() {
  UserForm* form = FormAt(formIndex_);
  if (!form) return;
  if (objectId_ < 0) {
    // With the form selected the font changed is the engine's main font, not a setting of this one
    // form.
    FontSpec& f = Eng().HeadData.mainFont;
    if (auto chosen = Editors().font(f)) f = *chosen;
  } else {
    const int i = FindElementIndex(*form, objectId_);
    if (i < 0) return;
    FormElement& el = form->elements[static_cast<size_t>(i)];
    // The font goes straight into the element, because StoreElPropPanel does not handle fonts and
    // no control keeps one.
    if (auto chosen = Editors().font(el.font)) el.font = *chosen;
    findChild<QLabel*>(QStringLiteral("FontLab"))->setText(Q(FontSpecCaption(el.font, 0)));
  }
  SetDesignElProp(false);
}

void ElPropPanel::PickFontFor(const std::vector<int>& indexes) {
  UserForm* form = FormAt(formIndex_);
  if (!form || indexes.empty()) return;
  // The dialog opens with the font of the element that comes first in the form's list, whatever
  // order the selection was made in.
  const int first = *std::min_element(indexes.begin(), indexes.end());
  if (first < 0 || first >= static_cast<int>(form->elements.size())) return;
  const auto chosen = Editors().font(form->elements[static_cast<size_t>(first)].font);
  if (!chosen) return;
  // Only the form's data is changed here, so redrawing is left to the caller. Indexes outside the
  // list are skipped.
  for (int i : indexes)
    if (i >= 0 && i < static_cast<int>(form->elements.size())) form->elements[static_cast<size_t>(i)].font = *chosen;
}

// Here 0 means the fore colour and any other number the back colour, unlike ColourClick, where 1
// is back and 2 is fore. As in PickFontFor, nothing is redrawn.
void ElPropPanel::PickColourFor(int which, const std::vector<int>& indexes) {
  UserForm* form = FormAt(formIndex_);
  if (!form || indexes.empty()) return;
  // Several elements start from black, whatever their colours are.
  const auto chosen = Editors().colour(0);
  if (!chosen) return;
  for (int i : indexes) {
    if (i < 0 || i >= static_cast<int>(form->elements.size())) continue;
    (which == 0 ? form->elements[static_cast<size_t>(i)].foreColor : form->elements[static_cast<size_t>(i)].backColor) = *chosen;
  }
}

// Slots 0 to 3 are the event rows, 100 and up the RBButt2 buttons, and 200 the relation set's
// action. For the first two the action is kept in the button's Tag and shown beside it by its
// description.
void ElPropPanel::ActionClick(int slot) {
  UserForm* form = FormAt(formIndex_);
  if (!form) return;
  if (slot == 200) {
    // The relation set's action lives in the form itself.
    const std::string key =
        "mmr_relset_onchange" + std::to_string(ToInt(Tag(findChild<QPushButton*>(QStringLiteral("RelSetLab")))));
    // The key ends in the set's number, so set 3 uses "mmr_relset_onchange3". Every grid on the
    // form that uses the same set number shares this one action. It is written directly and no
    // control holds it, so no store of the panel follows.
    if (auto action = Editors().action(ParGet(form->props, key), form->id, "only_onsomerec")) ParSet(form->props, key, *action);
    return;
  }
  const QString name = slot >= 100 ? QStringLiteral("RBButt2(%1)").arg(slot - 100) : QStringLiteral("ocButt(%1)").arg(slot);
  const QString shown = slot >= 100 ? QStringLiteral("RBText(%1)").arg(slot - 100) : QStringLiteral("ocText(%1)").arg(slot);
  auto* b = findChild<QPushButton*>(name);
  if (auto action = Editors().action(Tag(b), form->id, std::string())) {
    SetTag(b, *action);
    findChild<QLineEdit*>(shown)->setText(ActionShown(*action));
  }
  SetDesignElProp(false);
}

// Fits each rule row to its choice: 0 and 1 need nothing more and disable the button, 2 describes
// the rule in the button's Tag, 3 lists the names of the groups kept on the combo. Only the
// display changes here, nothing is stored.
void ElPropPanel::SetEVControls() {
  for (int r = 0; r < 2; ++r) {
    auto* c = findChild<QComboBox*>(QStringLiteral("evCombo(%1)").arg(r));
    auto* b = findChild<QPushButton*>(QStringLiteral("evButt(%1)").arg(r));
    auto* l = findChild<QLabel*>(QStringLiteral("evLab(%1)").arg(2 * r + 1));
    // The detail line follows its row. isVisibleTo asks about the hidden state up to the panel, so
    // the answer holds even before the panel itself is on screen.
    l->setVisible(c->isVisibleTo(this));
    b->setEnabled(true);
    switch (c->currentIndex()) {
      case 0:
      case 1:
        l->hide();
        b->setEnabled(false);
        b->setText(txtGet(2640, 0));
        break;
      case 2:
        b->setText(txtGet(2640, 1));
        l->setText(Q(DescribeActionParam(161, Tag(b))));
        break;
      case 3:
        b->setText(txtGet(2640, 2));
        l->setText(Q(Eng().neGroupNamesOfIds(B(c->property("Groups").toString()))));
        break;
      default: break;
    }
  }
}

// Which editor opens depends on the row's choice. A cancel, or a choice that needs no details,
// returns at once without a store.
void ElPropPanel::RuleClick(int row) {
  UserForm* form = FormAt(formIndex_);
  if (!form) return;
  auto* c = findChild<QComboBox*>(QStringLiteral("evCombo(%1)").arg(row));
  auto* b = findChild<QPushButton*>(QStringLiteral("evButt(%1)").arg(row));
  if (c->currentIndex() == 2) {
    if (auto rule = Editors().rule(Tag(b), form->id)) SetTag(b, *rule);
    else return;
  } else if (c->currentIndex() == 3) {
    if (auto groups = Editors().groups(B(c->property("Groups").toString()))) c->setProperty("Groups", Q(*groups));
    else return;
  } else {
    return;
  }
  SetEVControls();
  Commit();
}

// Serves all BButt buttons, whose meaning depends on the element's kind and, for a button, on its
// "doing". Picked ids go into the Tags, while the option dialogs return the element's whole
// property text, which replaces the old one at once.
void ElPropPanel::BButtClick(int index) {
  UserForm* form = FormAt(formIndex_);
  if (!form || objectId_ < 0) return;
  const int ei = FindElementIndex(*form, objectId_);
  if (ei < 0) return;
  FormElement& el = form->elements[static_cast<size_t>(ei)];
  auto b = [this](int i) { return findChild<QPushButton*>(QStringLiteral("BButt(%1)").arg(i)); };
  if (el.kind == kElRelatedGrid) {
    if (index == 3) {
      if (auto p = Editors().inputOptions(el.props)) el.props = *p;
    } else if (index == 4) {
      if (auto f = Editors().folder(ToInt(Tag(b(4))), B(txtGet(190, 0)))) SetTag(b(4), std::to_string(*f));
    } else if (index == 5 || index == 6) {
      if (auto p = Editors().tableSheet(el.props)) el.props = *p;
    } else if (index == 7) {
      RelSetClick();
      return;
    } else {
      return;
    }
  } else {
    const int doing = ToInt(ParGet(el.props, "doing"));
    if (doing == 3 && index == 0) {
      if (auto f = Editors().folder(ToInt(Tag(b(0))), B(txtGet(190, 3)))) SetTag(b(0), std::to_string(*f));
    } else if (doing == 3 && index == 1) {
      int32_t target = ToInt(Tag(b(1)));
      if (Eng().FindFormIndex(target) < 0) {
        // The target form is chosen only while none is valid; a cancel ends the click.
        const auto chosen = Editors().form(-1);
        if (!chosen || *chosen < 0) return;
        target = *chosen;
        // The form is kept before its element is asked for, so a cancel in the next picker still
        // leaves the form chosen. Other branches treat a cancel as keeping the old Tag.
        SetTag(b(1), std::to_string(target));
      }
      if (auto f = Editors().element(target, ToInt(Tag(b(2))), B(txtGet(190, 5)), std::string()))
        SetTag(b(2), std::to_string(*f));
    } else if (doing == 3 && index == 2) {
      if (auto p = Editors().inputOptions(el.props)) el.props = *p;
    } else if (doing == 4 && index == 1) {
      // The grid is chosen among this form's own elements, with the "onlyrel" filter.
      if (auto f = Editors().element(form->id, ToInt(Tag(b(1))), B(txtGet(192, 1)), "onlyrel"))
        SetTag(b(1), std::to_string(*f));
    } else if (doing == 4 && index == 2) {
      // The form to choose from is the one LoadKindRows put into the first button's Tag when it
      // found the related grid.
      if (auto f = Editors().element(ToInt(Tag(b(0))), ToInt(Tag(b(2))), B(txtGet(190, 5)), std::string()))
        SetTag(b(2), std::to_string(*f));
    } else {
      return;
    }
  }
  // The store has to come first. LoadElPropPanel fills the Tags from the stored keys, so loading
  // before storing would throw the new choice away. The reload then brings the captions in line
  // with it.
  SetDesignElProp(false);
  LoadElPropPanel(formIndex_, ei);
}

void ElPropPanel::RelSetClick() {
  UserForm* form = FormAt(formIndex_);
  if (!form || objectId_ < 0) return;
  const int ei = FindElementIndex(*form, objectId_);
  if (ei < 0) return;
  const int32_t target = ToInt(ParGet(form->elements[static_cast<size_t>(ei)].props, "rel_rectype"));
  auto* set = findChild<QPushButton*>(QStringLiteral("RelSetLab"));
  const auto n = Editors().relationSet(ToInt(Tag(set)), form->id, target);
  if (!n) return;
  SetTag(set, std::to_string(*n));
  const std::string present = neGetRelationSetName(form->id, target, *n);
  // A cancelled name keeps the present one, but the set chosen before it still counts. Only a
  // cancel in the first dialog leaves everything unchanged.
  const std::string name = Editors().relationSetName(present).value_or(present);
  neSetRelationSetName(form->id, target, *n, name);
  set->setText(Q(name));
  Commit();
  CheckRelSet();
}

// Looks for another grid on this form with the same set number and the same target form, and asks
// at the first one found. Yes opens the choice again, which ends in this check once more, so it
// repeats until the set is free, the user says no or the choice is cancelled.
void ElPropPanel::CheckRelSet() {
  UserForm* form = FormAt(formIndex_);
  if (!form || objectId_ < 0) return;
  const int ei = FindElementIndex(*form, objectId_);
  if (ei < 0) return;
  auto* set = findChild<QPushButton*>(QStringLiteral("RelSetLab"));
  const int n = ToInt(Tag(set));
  const int32_t target = ToInt(ParGet(form->elements[static_cast<size_t>(ei)].props, "rel_rectype"));
  for (int i = 0; i < static_cast<int>(form->elements.size()); ++i) {
    const FormElement& other = form->elements[static_cast<size_t>(i)];
    if (i == ei || other.kind != kElRelatedGrid) continue;
    if (ToInt(ParGet(other.props, "link_id")) != n || ToInt(ParGet(other.props, "rel_rectype")) != target) continue;
    QString text = txtGet(1457, 1);
    text.replace(text.indexOf(QStringLiteral("[*1]")), 4, Q(other.name));
    if (const int at = text.indexOf(QStringLiteral("[*2]")); at >= 0) text.replace(at, 4, set->text());
    if (ShowMessageBox(text, kMbYesNo + kMbQuestion) == kIdYes) RelSetClick();
    return;
  }
}

void ElPropPanel::SetCBaseCheckCaption() {
  UserForm* form = FormAt(formIndex_);
  if (!form || objectId_ < 0) return;
  const int ei = FindElementIndex(*form, objectId_);
  if (ei < 0) return;
  auto* base = findChild<QCheckBox*>(QStringLiteral("CBaseCheck"));
  auto* sort = findChild<QComboBox*>(QStringLiteral("cSortCombo"));
  auto* edit = findChild<QCheckBox*>(QStringLiteral("CCheck1"));
  // A combo shown earlier may have left these two disabled, so they are enabled before the present
  // one is judged.
  sort->setEnabled(true);
  edit->setEnabled(true);
  const int32_t id = ParGetNum(form->elements[static_cast<size_t>(ei)].props, "base_on");
  if (id > 0) {
    const int bi = FindElementIndex(*form, id);
    if (bi >= 0) {
      base->setText(txtGet(2652, 1) + QLatin1Char(' ') + Q(form->elements[static_cast<size_t>(bi)].name));
      // A combo based on another has its sorting held at position 2 and its edit tick off, and
      // neither can be changed while the base stands.
      if (base->isChecked()) {
        sort->setEnabled(false);
        sort->setCurrentIndex(2);
        edit->setEnabled(false);
        // setChecked would raise toggled and so commit in the middle of the change. The sort
        // choice needs no such block, since activated does not fire for changes made by code.
        const QSignalBlocker block(edit);
        edit->setChecked(false);
      }
    } else {
      base->setText(txtGet(2652, 1) + QStringLiteral(" ???"));
      base->setChecked(false);
    }
  } else {
    base->setText(txtGet(2652, 0));
  }
}

void ElPropPanel::CBaseCheckClick(bool on) {
  UserForm* form = FormAt(formIndex_);
  if (loading_ || !form || objectId_ < 0) return;
  const int ei = FindElementIndex(*form, objectId_);
  if (ei < 0) return;
  auto* base = findChild<QCheckBox*>(QStringLiteral("CBaseCheck"));
  if (on) {
    std::optional<int32_t> chosen;
    // Asks again for as long as the combo itself is picked as its own base. A cancel or any other
    // element ends the loop.
    for (;;) {
      chosen = Editors().element(form->id, 0, std::string(), "combo");
      if (!chosen || *chosen != objectId_) break;
      ShowMessageBox(txtGet(2652, 2), kMbInformation);
    }
    // A circle of combos could never fill its lists: the user is warned first.
    if (chosen && *chosen > 0 && BasedOnCycle(*form, ei, *chosen) && ShowMessageBox(txtGet(1457, 2), kMbYesNo + kMbQuestion) != kIdYes)
      chosen.reset();
    // A cancel, a refused circle, a number not above 0 and an unknown element all end as -1, and
    // the box is then unticked again.
    const int bi = chosen && *chosen > 0 ? FindElementIndex(*form, *chosen) : -1;
    if (bi >= 0) {
      FormElement& el = form->elements[static_cast<size_t>(ei)];
      ParSet(el.props, "base_on", std::to_string(*chosen));
      // The new list text would commit at once through textChanged. It is held back so that one
      // Commit at the end stores the list together with the sort and edit settings.
      const QSignalBlocker block(findChild<QPlainTextEdit*>(QStringLiteral("CText1")));
      findChild<QPlainTextEdit*>(QStringLiteral("CText1"))
          ->setPlainText(LinesShown(Q(BasedOnList(ParGet(form->elements[static_cast<size_t>(bi)].props, "liststr")))));
    } else {
      base->setChecked(false);
    }
  } else {
    // Only the link to the base is dropped. The list text copied from it stays in the box and can
    // be edited on.
    ParSet(form->elements[static_cast<size_t>(ei)].props, "base_on", "0");
  }
  // Must run before Commit, since it may change the sort and edit controls that the store then
  // reads.
  SetCBaseCheckCaption();
  Commit();
}

void ElPropPanel::ImageOptionsClick() {
  auto* jpeg = findChild<QPushButton*>(QStringLiteral("ImFButt(0)"));
  auto* size = findChild<QLabel*>(QStringLiteral("ILab2(0)"));
  auto* to = findChild<QLabel*>(QStringLiteral("ILab2(1)"));
  // The page takes three fields parted by semicolons. The first two pass through ToInt, so an
  // empty Tag is sent as 0, while the third goes as it stands.
  const std::string text = std::to_string(ToInt(Tag(jpeg))) + ";" + std::to_string(ToInt(Tag(size))) + ";" + Tag(to);
  const auto answer = Editors().optionsPage(kOptionsPictureMode, text, 0);
  if (!answer) return;
  const size_t a = answer->find(';');
  const size_t b = a == std::string::npos ? std::string::npos : answer->find(';', a + 1);
  // An answer with fewer than two semicolons is dropped whole, so the Tags never get a partial
  // set. "1;2;800" has them at 1 and 3 and gives "1", "2" and "800". Any further semicolon stays
  // in the third field.
  if (b == std::string::npos) return;
  SetTag(jpeg, answer->substr(0, a));
  SetTag(size, answer->substr(a + 1, b - a - 1));
  SetTag(to, answer->substr(b + 1));
  SetDesignElProp(false);
  // The line that describes the options is built from these Tags in the caption pass, so the panel
  // is loaded again after the store.
  LoadElPropPanel(formIndex_, elementIndex_);
}

void ElPropPanel::FormatClick() {
  UserForm* form = FormAt(formIndex_);
  if (!form || objectId_ < 0) return;
  const int ei = FindElementIndex(*form, objectId_);
  if (ei < 0) return;
  // The value kind of the field picks the format editor's page.
  const int16_t kind = DisplayFormatKind(GetFieldValueKind(*form, objectId_, true));
  // 100 is the answer for a field that has no display format to edit, and the user is told so
  // before any page opens.
  if (kind == 100) {
    ShowMessageBox(txtGet(1596, 0), kMbInformation);
    return;
  }
  auto* box = findChild<QLineEdit*>(QStringLiteral("TFormatText"));
  if (auto format = Editors().optionsPage(kOptionsFormatMode, B(box->text()), kind)) {
    box->setText(Q(*format));
    // Needed because setText does not raise textEdited, the signal that commits typed changes.
    Commit();
  }
}

void ElPropPanel::FormulaClick() {
  UserForm* form = FormAt(formIndex_);
  if (!form || objectId_ < 0) return;
  const std::string old = runforms::frGetElFormula(*form, objectId_);
  const auto edited = Editors().formula(old, formIndex_, objectId_);
  // Written back even after a cancel, then with the text read before the editor opened, so the
  // element ends with its old formula. The formula is set directly on the form's data, which is
  // why no Commit follows.
  runforms::frSetElFormula(*form, objectId_, edited.value_or(old));
  findChild<QPushButton*>(QStringLiteral("TFormatButt(1)"))->setText(Q(neGetFormulaSource(runforms::frGetElFormula(*form, objectId_))));
}

void ElPropPanel::FormIconClick() {
  UserForm* form = FormAt(formIndex_);
  if (!form || objectId_ >= 0) return;
  auto* pic = findChild<QPushButton*>(QStringLiteral("FormPic"));
  if (auto key = Editors().icon(Tag(pic))) SetTag(pic, *key);
  ShowIconInPicture(pic, Q(Tag(pic)));
  // The icon must be in the form before the two calls below, since they show it outside the panel.
  // The surface does not depend on it, so the host is not set up again.
  StoreElPropPanel();
  // The header above the panel and the form's node show the new icon at once.
  designer_.frSetFormInfo();
  designer_.SetFormsList();
}

void ElPropPanel::FormBackClick(bool remove) {
  UserForm* form = FormAt(formIndex_);
  if (!form || objectId_ >= 0) return;
  // The background picture is written straight to the form, and StoreElPropPanel does not handle
  // it. Removing clears it without a question. A cancelled choice keeps it and merely redraws.
  if (remove) {
    form->backgroundPicture.clear();
  } else if (auto key = Editors().picture(form->backgroundPicture)) {
    form->backgroundPicture = *key;
  }
  findChild<QPushButton*>(QStringLiteral("FormDelBack"))->setEnabled(!form->backgroundPicture.empty());
  designer_.Host()->frSet(formIndex_);
  designer_.RedrawSurfaceLook();
}

void ElPropPanel::ElementPartClick() {
  if (loading_ || objectId_ < 0) return;
  auto* parts = findChild<QListWidget*>(QStringLiteral("tabList(1)"));
  parts->setProperty("Raw", 0);
  SetDesignElProp(false);
  const int row = parts->currentRow();
  // Row 0 means all parts and needs no switch. From row 1 on the part's index is the row less one,
  // and if the designer shows a different part it turns to the element's new one.
  if (row >= 1 && row - 1 != designer_.Host()->FormFormPart()) designer_.ShowPartOf(objectId_);
}

void ElPropPanel::FillTabOrder() {
  UserForm* form = FormAt(formIndex_);
  auto* list = findChild<QListWidget*>(QStringLiteral("TabOrdList"));
  // Read before the list is cleared, because clearing it also drops the selection.
  const int keep = list->currentRow();
  list->clear();
  if (!form) return;
  const std::vector<int> order = runforms::SettleTabOrder(*form);
  for (size_t k = 0; k < order.size(); ++k) {
    auto* item = new QListWidgetItem(QStringLiteral("%1 - %2").arg(k + 1).arg(Q(form->elements[static_cast<size_t>(order[k])].name)), list);
    // The text counts from 1, while the data holds the element's index in the form. Those indexes
    // hold only until the form's elements change, after which the list has to be filled again.
    item->setData(Qt::UserRole, order[k]);
  }
  // The line of the element shown; with the form shown the first line; else the line that
  // was selected.
  int row = elementIndex_ < 0 && list->count() > 0 ? 0 : -1;
  for (int k = 0; k < list->count() && elementIndex_ >= 0; ++k)
    if (list->item(k)->data(Qt::UserRole).toInt() == elementIndex_) row = k;
  // An element that is not in the tab order finds no line and leaves the old selection, cut to the
  // list's new length: row 5 of a list that now has three lines becomes row 2, and an empty list
  // gives -1.
  list->setCurrentRow(row >= 0 ? row : std::min(keep, list->count() - 1));
}

void ElPropPanel::tabOrdButt_Click(int index) {
  UserForm* form = FormAt(formIndex_);
  auto* list = findChild<QListWidget*>(QStringLiteral("TabOrdList"));
  if (!form) return;
  if (index == 2 || index == 3) {
    // Buttons 2 and 3 map to the modes 0 and 1 of AssignTabOrder: column by column, and row by
    // row.
    AssignTabOrder(*form, index - 2);
    FillTabOrder();
    list->setCurrentRow(list->count() > 0 ? 0 : -1);
  } else if (index == 0 || index == 1) {
    const int p = list->currentRow();
    const int q = index == 0 ? p - 1 : p + 1;
    // Covers no selection as well as the two ends. With nothing selected p is -1, and moving down
    // would otherwise give the valid row 0.
    if (p < 0 || q < 0 || q >= list->count()) {
      QApplication::beep();
      return;
    }
    const int a = list->item(p)->data(Qt::UserRole).toInt();
    const int b = list->item(q)->data(Qt::UserRole).toInt();
    // The two neighbours trade places. Moving row 3 up gives its element the place 2 and the
    // element above it the place 3. These are list rows counted from 0, and the refill below
    // settles the order anew from them.
    ParSet(form->elements[static_cast<size_t>(a)].props, "tabo", std::to_string(q));
    ParSet(form->elements[static_cast<size_t>(b)].props, "tabo", std::to_string(p));
    FillTabOrder();
    // FillTabOrder selects the line of the element shown in the panel, which need not be the one
    // moved. Selecting the new row lets repeated clicks carry the same element further.
    list->setCurrentRow(q);
  }
}

}  // namespace qen::designer
