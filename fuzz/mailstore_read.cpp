// Fuzz target: the mail store's readers of outside bytes. The first byte picks the reader:
// 'V' an address book file, any other a message file, which is read and then rewritten
// without its first attachment, the rewrite read again. Each must give a result or a
// reason, never crash; inputs are bounded by the replay driver and the readers' own limits.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/mailstore/mime_content.h"
#include "platform/mailstore/vcard.h"

namespace {

void Card(const char* data, size_t size) {
  std::string problem;
  for (const platform::mailstore::VCard& c : platform::mailstore::ReadVCards(std::string_view(data, size), &problem))
    if (c.kind.empty()) std::abort();  // every card has a kind, "individual" at least
}

void Message(const char* data, size_t size) {
  platform::mailstore::MimeContent content;
  std::string why;
  if (!qen_mime_read(data, size, &content, &why)) {
    if (why.empty()) std::abort();  // a refusal always says why
    return;
  }
  if (content.attachments.empty()) return;
  std::string rewritten;
  if (!qen_mime_drop_attachment(data, size, 0, &rewritten, &why)) std::abort();
  platform::mailstore::MimeContent again;
  if (!qen_mime_read(rewritten.data(), rewritten.size(), &again, &why)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0 || size > (1u << 20)) return 0;
  const char* bytes = reinterpret_cast<const char*>(data);
  if (data[0] == 'V') Card(bytes + 1, size - 1);
  else Message(bytes + 1, size - 1);
  return 0;
}
