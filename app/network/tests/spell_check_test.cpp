// Spell checking of text boxes with hunspell's English dictionary.
#include <gtest/gtest.h>

#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTemporaryDir>

#include "network/spell_check.h"
#include "network/tests/network_test_support.h"
#include "platform/dialogs/dialogs.h"

namespace qen::net {
namespace {

// Runs the spell checker on real Qt edit boxes, with a scripted user answering its questions.
// SetUp points the shared SpellService at a dictionary file in a temporary folder and installs a
// callback that records each question and replies from a prepared list. A test fills that list,
// runs a check, then compares the questions asked with the resulting text.
class SpellTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test::EnsureApp();
    SpellService& s = SpellService::Instance();
    s.Reset();
    s.language = QStringLiteral("en_US");
    s.dictionaryPath = dir_.filePath("spell_check_dictionary.txt");
    // An answer is a command, "\r\n", then the replacement word if there is one. Once the scripted
    // answers run out, each further question is skipped, so an unexpected word shows up in asked_.
    s.askUser = [this](const QString& word, const QString& suggestions) {
      asked_ << word;
      selected_ << (edit_ ? edit_->selectedText() : QString());
      suggestions_ << suggestions;
      return answers_.isEmpty() ? QStringLiteral("skip\r\n") : answers_.takeFirst();
    };
  }
  void TearDown() override {
    // The callback captures this fixture and the service outlives it, so it must go before the
    // fixture does.
    SpellService::Instance().askUser = nullptr;
    SpellService::Instance().Reset();
  }
  QTemporaryDir dir_;
  // Points at a local of the test body. While it is null, each question records an empty
  // selection.
  QLineEdit* edit_ = nullptr;
  QStringList answers_, asked_, selected_, suggestions_;
};

TEST_F(SpellTest, ReplacementsShiftTheNextSelectionAndSkipAllIsCaseSensitive) {
  QLineEdit edit;
  edit_ = &edit;
  edit.setText("Thiss is a tezt of Teh speling, teh end");
  // "This" is one character shorter than "Thiss", so "tezt" moves from offset 11 to 10; "spelling"
  // is one longer, which puts "teh" back at its original offset.
  answers_ = {"replace\r\nThis", "replace\r\ntest", "skip_all\r\n", "replace\r\nspelling", "skip\r\n"};
  SpellService::Instance().CheckSpell(*SpellBoxFor(&edit));
  ASSERT_FALSE(asked_.isEmpty()) << "no word was asked: the English dictionary (scripts/install-deps.sh) is missing";
  EXPECT_EQ(asked_, QStringList({"Thiss", "tezt", "Teh", "speling", "teh"}));
  // Each word is selected where it stands after the earlier replacements.
  EXPECT_EQ(selected_, asked_);
  EXPECT_EQ(edit.text(), "This is a test of Teh spelling, teh end");
  EXPECT_TRUE(suggestions_[0].contains("This"));
  // "Teh" stays skipped for the run; "teh" is asked again.
  asked_.clear();
  selected_.clear();
  answers_ = {"cancel\r\n"};
  SpellService::Instance().CheckSpell(*SpellBoxFor(&edit));
  EXPECT_EQ(asked_, QStringList({"teh"}));
}

TEST_F(SpellTest, WordsWithDigitsAreNotCheckedNorCut) {
  QLineEdit edit;
  edit_ = &edit;
  // A split at the digits would ask about pieces such as "nd" or "rd".
  edit.setText("The 2nd, 22nd and 42nd floor of A4 paper, mp3 and 3rd wrold");
  SpellService::Instance().CheckSpell(*SpellBoxFor(&edit));
  EXPECT_EQ(asked_, QStringList({"wrold"}));
  EXPECT_EQ(selected_, QStringList({"wrold"}));
}

TEST_F(SpellTest, ReplaceAllChecksAgainAndAddedWordsAreKept) {
  // Before any check nothing is written.
  SpellService::Instance().SaveTahSpell();
  EXPECT_FALSE(QFile::exists(dir_.filePath("spell_check_dictionary.txt")));
  QPlainTextEdit edit;
  edit.setPlainText("Wrold news: the wrold and WROLD. Quenmainish");
  // One replace_all answer covers "Wrold", "wrold" and "WROLD", and puts in "world" exactly as
  // given, without adapting its case.
  answers_ = {"replace_all\r\nworld", "add\r\nQuenmainish"};
  SpellService::Instance().CheckSpell(*SpellBoxFor(&edit));
  ASSERT_FALSE(asked_.isEmpty()) << "no word was asked: the English dictionary (scripts/install-deps.sh) is missing";
  EXPECT_EQ(edit.toPlainText(), "world news: the world and world. Quenmainish");
  EXPECT_EQ(asked_, QStringList({"Wrold", "Quenmainish"}));
  SpellService::Instance().SaveTahSpell();
  QFile file(dir_.filePath("spell_check_dictionary.txt"));
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_EQ(file.readAll(), "Quenmainish\n");
  // The next run reads it back: the word is known.
  SpellService::Instance().Reset();
  SpellService::Instance().dictionaryPath = dir_.filePath("spell_check_dictionary.txt");
  asked_.clear();
  SpellService::Instance().CheckSpell(*SpellBoxFor(&edit));
  // The text already reads "world" everywhere, so this rests on Quenmainish being found in the
  // saved file.
  EXPECT_TRUE(asked_.isEmpty());
}

TEST_F(SpellTest, ATextChecksAsInATextBox) {
  answers_ = {"replace\r\nnote"};
  const QString checked = CheckSpellText("A nnote.");
  ASSERT_FALSE(asked_.isEmpty()) << "no word was asked: the English dictionary (scripts/install-deps.sh) is missing";
  EXPECT_EQ(checked, "A note.");
}

TEST_F(SpellTest, WithoutADictionaryNothingIsCalledCorrectAndTheUsersWordsStay) {
  {
    // The inner scope closes the file, so its words are on disk before the service reads them.
    QFile words(dir_.filePath("spell_check_dictionary.txt"));
    ASSERT_TRUE(words.open(QIODevice::WriteOnly));
    words.write("Quenmainish\nZorblat\n");
  }
  SpellService::Instance().language = QStringLiteral("xx_XX");
  platform::dialogs::ScriptedAnswers answers;
  QLineEdit edit;
  edit.setText("Thiss");
  SpellService::Instance().CheckSpell(*SpellBoxFor(&edit));
  // The missing dictionary is reported once in a message, and no word is asked.
  ASSERT_EQ(answers.Log().size(), 1u);
  EXPECT_FALSE(answers.Log()[0].text.isEmpty());
  EXPECT_TRUE(asked_.isEmpty());
  EXPECT_EQ(edit.text(), "Thiss");
  // The end of the run writes the user dictionary back: the words in it are kept.
  SpellService::Instance().SaveTahSpell();
  QFile words(dir_.filePath("spell_check_dictionary.txt"));
  ASSERT_TRUE(words.open(QIODevice::ReadOnly));
  EXPECT_EQ(words.readAll(), "Quenmainish\nZorblat\n");
}

}  // namespace
}  // namespace qen::net
