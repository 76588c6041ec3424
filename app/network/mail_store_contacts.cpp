/*
 * Turns address-book entries into recipient text in the database's code page. The two choosing
 * functions read the default contacts folder, keep the entries of one type, and show them through
 * the registered list picker under keys made of "ffff" and a number; the returned key leads back
 * to the entry. Expansion needs no picker: it looks a list up by name and walks its members
 * recursively. Each public function that reads the store connects first and gives an empty string
 * when that fails.
 */
#include "network/mail_store_contacts.h"

#include <QSet>

#include <cstdlib>

#include <vector>

#include "core/language_texts.h"
#include "core/messages.h"
#include "core/text_helpers.h"
#include "network/mail_store_connect.h"
#include "platform/codepage/codepage.h"
#include "platform/mailstore/mail_store.h"

namespace qen::mail {

namespace mail_store_contacts_detail {

namespace ms = platform::mailstore;

// Letters the database's code page lacks are told, as anywhere text comes in.
std::string CardBytes(const QString& text) { return platform::codepage::FromTyped(platform::codepage::Current(), text); }
QString CardText(const std::string& bytes) { return platform::codepage::Current().ToQString(bytes); }

void AddEntry(MailPickList& list, const std::string& key, const QString& text) {
  list.keys.push_back(key);
  list.texts.push_back(CardBytes(text));
  list.icons.push_back("dbnext");
}

// Cuts the picker's answer at CR LF and drops empty pieces, so "ffff1\r\n\r\nffff3" gives "ffff1"
// and "ffff3", and an empty answer gives no keys.
std::vector<std::string> SplitKeys(const std::string& keys) {
  std::vector<std::string> out;
  size_t from = 0;
  while (from <= keys.size()) {
    const size_t at = keys.find("\r\n", from);
    const std::string k = keys.substr(from, at == std::string::npos ? std::string::npos : at - from);
    if (!k.empty()) out.push_back(k);
    if (at == std::string::npos) break;
    from = at + 2;
  }
  return out;
}

// One list's addresses; `open` holds the lists being expanded on the way down.
QString Expand(const ms::Folder& contacts, const QString& name, QSet<QString>& open) {
  const std::unique_ptr<ms::Item> list =
      contacts.Find(QStringLiteral("[Subject] = \"") + name + QStringLiteral("\""));
  if (list == nullptr) {
    // This also happens for a nested name that is not found: the user sees the box, that member
    // adds nothing, and the outer list goes on with its next member.
    ShowMessageBox(FillPlaceholder(txtGet(1768, 2), name), kMbWarning);
    return {};
  }
  // The name is folded to lower case so that a list reached under another spelling is still
  // recognised as open.
  const QString self = list->DLName().toLower();
  if (open.contains(self)) return {};
  open.insert(self);
  QString out;
  for (int i = 1; i <= list->MemberCount(); ++i) {
    const ms::Recipient member = list->GetMember(i);
    // An address with "@" is taken as it stands; any other member with a name is looked up as a
    // list in the same folder.
    const QString part = member.Address.contains('@') ? member.Address
                         : member.Name.isEmpty()      ? QString()
                                                      : Expand(contacts, member.Name, open);
    if (part.isEmpty()) continue;
    if (!out.isEmpty()) out += ';';
    out += part;
  }
  // Only lists on the current path stay open. If A holds B and C and both hold D, D is expanded
  // twice and its addresses appear twice; A within B within A stops at the second A.
  open.remove(self);
  return out;
}

}  // namespace mail_store_contacts_detail

using namespace mail_store_contacts_detail;

bool& OutlookContactsCancel() {
  static bool cancel = false;
  return cancel;
}

std::string OutlookContacts(const std::string& caption) {
  if (!mailConnectToOutlook()) return std::string();
  OutlookContactsCancel() = true;
  const std::vector<ms::Item> items = MailStoreSession()->GetDefaultFolder(ms::kFolderContacts).Items();
  MailPickList list;
  // The number is the entry's 1-based place among all items, not among the contacts shown:
  // contact, list, contact gives "ffff1" and "ffff3". The start key "ffff0" therefore matches no
  // row.
  for (size_t i = 0; i < items.size(); ++i)
    if (items[i].TypeName() == QLatin1String("ContactItem")) AddEntry(list, "ffff" + std::to_string(i + 1), items[i].FileAs());
  if (list.keys.empty()) {
    ShowMessageBox(txtGet(1766, 2), kMbWarning);
    return std::string();
  }
  bool cancelled = false;
  const std::string keys = RunMailStorePicker(list, true, "ffff0", caption, &cancelled);
  if (cancelled) return std::string();
  QString out;
  for (const std::string& key : SplitKeys(keys)) {
    // A key without a usable number becomes 0 and is skipped below, as is one past the end.
    const long pos = key.size() > 4 ? std::strtol(key.c_str() + 4, nullptr, 10) : 0;
    if (pos < 1 || static_cast<size_t>(pos) > items.size()) continue;
    const ms::Item& item = items[static_cast<size_t>(pos) - 1];
    if (!out.isEmpty()) out += QStringLiteral("; ");
    out += item.FileAs() + '<' + item.Email1Address() + '>';
  }
  OutlookContactsCancel() = false;
  return CardBytes(out);
}

std::string OutlookDistList(const std::string& caption) {
  if (!mailConnectToOutlook()) return std::string();
  const std::vector<ms::Item> items = MailStoreSession()->GetDefaultFolder(ms::kFolderContacts).Items();
  MailPickList list;
  int found = 0;
  // Here the number counts only the lists found, from 0, so "ffff0" is the first row.
  for (const ms::Item& item : items)
    if (item.TypeName() == QLatin1String("DistListItem")) AddEntry(list, "ffff" + std::to_string(found++), item.DLName());
  if (found == 0) {
    ShowMessageBox(txtGet(1768, 0), kMbWarning);
    return std::string();
  }
  bool cancelled = false;
  const std::string key = RunMailStorePicker(list, false, "ffff0", caption, &cancelled);
  if (cancelled) return std::string();
  // The key is matched against the rows themselves, so its number is never parsed; an unknown key
  // falls through to the empty result.
  for (size_t i = 0; i < list.keys.size(); ++i)
    if (list.keys[i] == key) return list.texts[i];
  return std::string();
}

std::string OutlookGetDistListContacts(const std::string& listName) {
  if (!mailConnectToOutlook()) return std::string();
  QSet<QString> open;
  return CardBytes(Expand(MailStoreSession()->GetDefaultFolder(ms::kFolderContacts), CardText(listName), open));
}

}  // namespace qen::mail
