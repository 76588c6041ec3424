/*
 * Keeps one set of mail import switches for the whole process.
 */
#include "app/scripts/mail_import_switches.h"

namespace qen {

MailImportSwitches& MailImportState() {
  static MailImportSwitches state;
  return state;
}

}  // namespace qen
