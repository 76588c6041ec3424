// The template properties dialog: what it hands back unchanged, and a change of each kind.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLineEdit>

#include <initializer_list>
#include <utility>

#include "app/core/property_string.h"
#include "app/layouteditor/template_properties.h"
#include "app/layouteditor/tests/editor_fixture.h"
#include "platform/ui/tests/ui_test_support.h"

namespace qen::test {
namespace {

// Builds the dialog from a property string, reads the string back through Props() before and after
// edits, and compares single keys, so a length lost to the rounding of its box is noticed. The
// edits go through the dialog's own controls, found by object name.
class TemplatePropertiesTest : public EditorTest {};

TEST_F(TemplatePropertiesTest, UntouchedLengthsKeepTheirTwipsAndChangesReachTheKeys) {
  // 12000 twips is 21.164 cm: the box shows 21.16, which is 11998 twips.
  std::string stored;
  // The margins are chosen for rounding too: 333 twips is 0.587 cm, shown as 0.59, which would
  // come back as about 334.5.
  for (const auto& [key, value] : std::initializer_list<std::pair<const char*, const char*>>{
           {"width", "12000"}, {"margin0", "1000"}, {"margin1", "333"}, {"margin2", "0"}, {"margin3", "1440"},
           {"col_n", "2"}, {"sort_on", "1"}})
    ParSet(stored, key, value);
  layouteditor::TemplatePropertiesDialog dialog("Guests", stored, Eng().FormTable[1].id);
  ui::test::saveGallery(dialog, QStringLiteral("TemplatePropertiesDialog"));
  const std::string unchanged = dialog.Props();
  for (const char* key : {"width", "margin0", "margin1", "margin2", "margin3", "col_n", "sort_on"})
    EXPECT_EQ(ParGet(unchanged, key), ParGet(stored, key)) << key;

  dialog.findChild<QDoubleSpinBox*>(QStringLiteral("RSWidth"))->setValue(10.0);
  dialog.findChild<QComboBox*>(QStringLiteral("RSColCombo"))->setCurrentIndex(3);
  dialog.findChild<QCheckBox*>(QStringLiteral("RSSortCheck"))->setChecked(false);
  dialog.findChild<QLineEdit*>(QStringLiteral("RSText"))->setText(QStringLiteral("Guests by room"));
  const std::string changed = dialog.Props();
  // 10 cm at 567 twips each.
  EXPECT_EQ(ParGet(changed, "width"), "5670");
  // Still the stored number: editing the width must not make an untouched margin be recalculated
  // from its rounded display.
  EXPECT_EQ(ParGet(changed, "margin1"), "333");
  EXPECT_EQ(ParGet(changed, "col_n"), "3");
  EXPECT_EQ(ParGet(changed, "sort_on"), "0");
  EXPECT_EQ(dialog.Name(), "Guests by room");
}

}  // namespace
}  // namespace qen::test
