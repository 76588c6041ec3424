// What the property pages' tests ask of a section heading: it is there and shown on its
// page with its own caption, its groove is painted out to the right, it fits on the page and
// no other shown control of the page lies over it.
#pragma once

#include <gtest/gtest.h>

#include <QImage>
#include <QString>
#include <QWidget>

#include "app/properties/separator_strip.h"
#include "platform/ui/colour.h"

namespace qen::test {

inline void ExpectHeading(QWidget& window, const QString& name, const QString& caption) {
  SCOPED_TRACE(name.toStdString());
  auto* heading = window.findChild<SeparatorStrip*>(name);
  ASSERT_NE(heading, nullptr) << "no heading";
  EXPECT_TRUE(heading->isVisibleTo(&window));
  EXPECT_FALSE(caption.isEmpty());
  EXPECT_NE(caption, QStringLiteral("-")) << "a placeholder for a caption";
  EXPECT_EQ(heading->text(), caption);
  QWidget* page = heading->parentWidget();
  ASSERT_NE(page, nullptr);
  const QRect at = heading->geometry();
  EXPECT_TRUE(page->rect().contains(at)) << "the heading runs off its page";
  for (QWidget* other : page->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
    if (other == heading || !other->isVisibleTo(&window)) continue;
    EXPECT_FALSE(other->geometry().intersects(at)) << other->objectName().toStdString() << " lies over the heading";
  }
  // The groove runs to the right edge, past any caption.
  const QImage shot = heading->grab().toImage();
  ASSERT_FALSE(shot.isNull());
  const QRgb groove = shot.pixel(shot.width() - 4, heading->height() / 2);
  EXPECT_EQ(qRgb(qRed(groove), qGreen(groove), qBlue(groove)),
            ui::toQColor(ui::systemColourValue(ui::kSysButtonShadow)).rgb())
      << "no groove drawn";
}

}  // namespace qen::test
