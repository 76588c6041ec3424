#include "app/sheets/sheet_dialog_support.h"

#include "app/core/language_texts.h"
#include "app/engine/engine.h"
#include "app/engine/engine_utils.h"
#include "app/engine/queries.h"
#include "platform/codepage/codepage.h"
#include "platform/ui/form_controls.h"
#include "platform/ui/units.h"

namespace qen {

QString Caption(int id, int sub) { return txtGet(id, sub); }

QString ShownText(const std::string& bytes) { return platform::codepage::Current().ToQString(bytes); }
std::string StoredText(const QString& text) { return platform::codepage::Current().FromQString(text); }

bool IsFormListed(const UserForm&) {
  // The engine's form record does not name its "unlisted" mark yet; every form is offered.
  return true;
}

}  // namespace qen
