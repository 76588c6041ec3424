// What the mail store reads out of a message file, and what it asks to have rewritten. The
// reading and the rewriting are done with GMime in a module of their own
// (libqen_mime.so), loaded with the first message read, so that the program starts without
// GMime and the libraries it brings (GLib's I/O, GPGME).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace platform::mailstore {

struct MimeAttachment {
  std::string fileName;  // UTF-8, decoded; "" when the part names none
  std::string bytes;     // the content, its transfer encoding undone
};

// Texts are UTF-8: headers with their encoded words decoded, the body converted from the
// charset its part declares.
struct MimeContent {
  std::string subject;
  std::string fromName;     // the first sender's display name, or its address
  std::string fromAddress;
  std::string to, cc, bcc, replyTo;  // "Name <address>, ..." as decoded
  std::string importance;   // the Importance header, else the X-Priority header ("" for none)
  int64_t date = 0;         // the Date header, seconds since 1970 (0 when it has none)
  std::string body;         // the first plain text part; else the first HTML part, as text
  bool bodyIsHtml = false;
  std::vector<MimeAttachment> attachments;
};

// Messages larger than this are not read (a damaged or hostile file may be huge).
inline constexpr size_t kMaxMessageSize = 256u << 20;

}  // namespace platform::mailstore

// The module's entries. Both give false with the reason in *why for input they cannot read.
// qen_mime_read: the content of a message. qen_mime_drop_attachment: the message without
// its attachment `index` (0 based, in the order qen_mime_read lists them), everything else
// as it was.
#define QEN_MIME_MODULE "libqen_mime.so"
extern "C" bool qen_mime_read(const char* data, size_t size, platform::mailstore::MimeContent* out, std::string* why);
extern "C" bool qen_mime_drop_attachment(const char* data, size_t size, int index, std::string* out, std::string* why);
