// The one text lookup that acts on a control: kept apart so that the lookups link without
// Qt's widgets.
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>

#include "app/core/text_lookup.h"

namespace qen {

void InsertAtCaret(QWidget* box, const QString& text) {
  if (!box) return;
  if (auto* line = qobject_cast<QLineEdit*>(box)) line->insert(text);
  else if (auto* edit = qobject_cast<QTextEdit*>(box)) edit->insertPlainText(text);
  else if (auto* plain = qobject_cast<QPlainTextEdit*>(box)) plain->insertPlainText(text);
  else return;
  box->setFocus();
}

}  // namespace qen
