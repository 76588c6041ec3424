// Shared by the network tests: the application object, a temporary folder, a log catcher.
#pragma once

#include <QCoreApplication>
#include <QStringList>
#include <QTemporaryDir>

#include "core/hosts.h"
#include "platform/ui/tests/ui_test_support.h"

namespace qen::net::test {

inline void EnsureApp() { qen::ui::test::app(); }

// Catches the log lines while it lives.
class LogCatcher : public LogHost {
 public:
  LogCatcher() { SetLogHost(this); }
  ~LogCatcher() override { SetLogHost(nullptr); }
  void AddLine(const QString& text, const QString& kind) override { lines << kind + QStringLiteral(": ") + text; }
  bool IsShown() const override { return true; }
  void Show() override {}
  bool Has(const QString& part) const {
    for (const QString& l : lines)
      if (l.contains(part)) return true;
    return false;
  }
  QStringList lines;
};

}  // namespace qen::net::test
