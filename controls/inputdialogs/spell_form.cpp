/*
 * Asks what to do with a word the dictionary does not know and returns the answer as text. A
 * caller may set captions with Init, must load the word with Fill, and then calls Run, which
 * blocks until the form is hidden. Buttons, Enter and a double click on a suggestion all end in
 * choose, which stores the answer and hides the form. Edits of the replacement field pass through
 * replacementChanged, which decides which buttons are enabled.
 */
#include "controls/inputdialogs/spell_form.h"

#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

#include "platform/ui/colour.h"
#include "platform/ui/units.h"

namespace qen::QEN_INPUT_NS {

namespace spell_form {

// The index is shared by these actions, the built-in captions, the button positions and the
// caption lines in Init, so a change of order must be made in all of them. choose also relies on 2
// to 4 being the actions that carry a text.
const char* const kActions[6] = {"skip", "skip_all", "replace", "replace_all", "add", "cancel"};
// Readable captions until the host hands over its language's (Init).
const char* const kBuiltInButtons[6] = {"Skip", "Skip All", "Replace", "Replace All", "Add Word", "Cancel"};

}  // namespace spell_form

SpellForm::SpellForm(QWidget* parent) : CancelOnCloseDialog(parent, Qt::Tool | Qt::MSWindowsFixedSizeDialogHint) {
  setObjectName(QStringLiteral("SpellForm"));
  setFixedSize(ui::twipsToPixelsX(7440), ui::twipsToPixelsY(3360));
  setWindowTitle(QStringLiteral("Spelling"));

  const char* labels[3] = {"Not in dictionary:", "Change to:", "Suggestions:"};
  const int labelTops[3] = {120, 480, 840};
  const int labelWidths[3] = {1935, 1935, 1575};
  for (int i = 0; i < 3; ++i) {
    SpellLab[i] = new QLabel(QString::fromLatin1(labels[i]), this);
    SpellLab[i]->setObjectName(QStringLiteral("SpellLab%1").arg(i));
    SpellLab[i]->setGeometry(ui::twipsRect(120, labelTops[i], labelWidths[i], 255));
  }
  FindText = new QLineEdit(this);
  FindText->setObjectName(QStringLiteral("FindText"));
  FindText->setGeometry(ui::twipsRect(1800, 120, 5535, 285));
  QFont bold = FindText->font();
  bold.setBold(true);
  FindText->setFont(bold);
  QPalette pal = FindText->palette();
  pal.setColor(QPalette::Base, ui::toQColor(ui::systemColourValue(ui::kSysButtonFace)));
  FindText->setPalette(pal);

  RepText = new QLineEdit(this);
  RepText->setObjectName(QStringLiteral("RepText"));
  RepText->setGeometry(ui::twipsRect(1800, 480, 5535, 285));
  SugList = new QListWidget(this);
  SugList->setObjectName(QStringLiteral("SugList"));
  SugList->setGeometry(ui::twipsRect(1800, 840, 2175, 2385));

  struct Place { int left, top; };
  const Place places[6] = {{5760, 840}, {5760, 1320}, {4080, 840}, {4080, 1320}, {4080, 1800}, {5760, 2880}};
  for (int i = 0; i < 6; ++i) {
    SpellButt[i] = new QPushButton(QString::fromLatin1(spell_form::kBuiltInButtons[i]), this);
    SpellButt[i]->setObjectName(QStringLiteral("SpellButt%1").arg(i));
    SpellButt[i]->setGeometry(ui::twipsRect(places[i].left, places[i].top, 1575, 375));
    // Push buttons in a dialog are auto-default otherwise, and Enter could click one of them; here
    // Enter in the replacement field or the list is handled by eventFilter.
    SpellButt[i]->setAutoDefault(false);
    QObject::connect(SpellButt[i], &QPushButton::clicked, this, [this, i] { choose(i); });
  }
  // The chain follows the order of work, from the words to the replace buttons and then the skip
  // buttons, not the order of the button indexes.
  setTabOrder(FindText, RepText);
  setTabOrder(RepText, SugList);
  setTabOrder(SugList, SpellButt[2]);
  setTabOrder(SpellButt[2], SpellButt[3]);
  setTabOrder(SpellButt[3], SpellButt[4]);
  setTabOrder(SpellButt[4], SpellButt[0]);
  setTabOrder(SpellButt[0], SpellButt[1]);
  setTabOrder(SpellButt[1], SpellButt[5]);

  QObject::connect(RepText, &QLineEdit::textChanged, this, [this] { replacementChanged(); });
  // A click (or the arrow keys) on a suggestion puts it into the replacement field.
  // The list making its first row current when it gains the focus is no choice: only a
  // row that is also selected counts.
  QObject::connect(SugList, &QListWidget::currentRowChanged, this, [this](int row) {
    // The row is -1 when the list has no current item, so it is tested before item() is used.
    if (row >= 0 && SugList->item(row)->isSelected()) RepText->setText(SugList->item(row)->text());
  });
  // Needed beside the row signal, which stays silent when the clicked row is already current, for
  // example after the user has edited the replacement by hand.
  QObject::connect(SugList, &QListWidget::itemClicked, this,
                   [this](QListWidgetItem* item) { RepText->setText(item->text()); });
  // The clicks before it have already copied the suggestion into the field, so this replaces with
  // that text.
  QObject::connect(SugList, &QListWidget::itemDoubleClicked, this, [this] { choose(2); });
  RepText->installEventFilter(this);
  SugList->installEventFilter(this);
}

void SpellForm::Init(const QString& TextSS) {
  const QStringList lines = TextSS.split(QStringLiteral("\r\n"));
  for (int i = 0; i < 3 && i < lines.size(); ++i) SpellLab[i]->setText(lines[i]);
  for (int i = 0; i < 6 && i + 3 < lines.size(); ++i) SpellButt[i]->setText(lines[i + 3]);
  if (lines.size() > 9) setWindowTitle(lines[9]);
}

void SpellForm::Fill(const QString& WordSS, const QString& Suggestions) {
  SugList->clear();
  if (!Suggestions.isEmpty()) {
    SugList->addItems(Suggestions.split(QStringLiteral("\r\n")));
    SugList->setEnabled(true);
  } else {
    SugList->setEnabled(false);
  }
  // Set before RepText, whose change signal compares the two fields.
  FindText->setText(WordSS);
  RepText->setText(WordSS);
  // Called directly because textChanged is not sent when the field already holds the same text.
  // With both fields equal, the two replace buttons start disabled.
  replacementChanged();
  // Drops the answer of an earlier run, so Fill belongs before Run and not after it.
  resultText_.clear();
}

void SpellForm::replacementChanged() {
  const QString text = RepText->text();
  const bool differs = text != FindText->text();
  SpellButt[2]->setEnabled(differs);
  SpellButt[3]->setEnabled(differs);
  // Only blanks count as empty here: a word of other white space can still be added.
  QString trimmed = text;
  while (trimmed.startsWith(u' ')) trimmed.remove(0, 1);
  while (trimmed.endsWith(u' ')) trimmed.chop(1);
  SpellButt[4]->setEnabled(!trimmed.isEmpty());
}

void SpellForm::choose(int i) {
  // The answer has two parts split by CR LF: replacing with "the" gives "replace", CR LF, "the",
  // while skipping gives "skip" and CR LF with nothing after it.
  resultText_ = QString::fromLatin1(spell_form::kActions[i]) + QStringLiteral("\r\n");
  if (i >= 2 && i <= 4) resultText_ += RepText->text();
  // Hiding a modal dialog ends its exec(), which lets Run return.
  hide();
}

void SpellForm::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // Done on each show, so typing at once overwrites the whole proposed word.
  RepText->setFocus();
  RepText->selectAll();
}

bool SpellForm::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    // Enter replaces, also while the Replace button is disabled.
    if ((key == Qt::Key_Return || key == Qt::Key_Enter) && (watched == RepText || watched == SugList)) {
      choose(2);
      // Returning true stops the key here, so neither the widget nor the dialog handles Enter a
      // second time.
      return true;
    }
  } else if (event->type() == QEvent::KeyRelease && watched == RepText) {
    // Down moves from the field to the suggestions. With no suggestions the list is disabled and
    // cannot take the focus.
    if (static_cast<QKeyEvent*>(event)->key() == Qt::Key_Down) SugList->setFocus();
  }
  return QDialog::eventFilter(watched, event);
}

QString SpellForm::Run() {
  exec();
  return resultText_;
}

}  // namespace qen::QEN_INPUT_NS
