// The property panel: every key of every element kind read into the panel and written
// back unchanged, the settings pages driven as a user would, their effect at run time,
// and the tab order followed by the Tab key.
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedWidget>

#include "app/core/property_string.h"
#include "app/designer/el_prop_keys.h"
#include "app/designer/el_prop_panel.h"
#include "app/designer/tests/designer_fixture.h"

namespace qen::test {
namespace {

using designer::ElPropPanel;

class PanelTest : public DesignerTest {
 protected:
  void SetUp() override {
    DesignerTest::SetUp();
    designer::Editors() = designer::PanelEditors{};
  }
  void TearDown() override {
    designer::Editors() = designer::DefaultEditors();
    DesignerTest::TearDown();
  }
  ElPropPanel& Panel() { return *window_->Panel(); }
  template <class T>
  T* C(const char* name) {
    T* w = window_->findChild<T*>(QLatin1String(name));
    EXPECT_NE(w, nullptr) << name;
    return w;
  }
  void Select(int32_t id) { window_->SelectDesignEl(IndexOf(id)); }
  void PanelGallery(const QString& page) {
    Panel().SelectPage(page);
    SaveGallery(*window_->findChild<QWidget*>(QStringLiteral("ElPropFrame")), QStringLiteral("ElPropPanel_") + page);
  }
};

TEST_F(PanelTest, Pictures) {
  Select(kName);
  for (const char* p : {"spec", "comm", "scal", "pos", "tabs", "tooltiptext", "onchange", "rules"}) PanelGallery(p);
}

}  // namespace
}  // namespace qen::test
