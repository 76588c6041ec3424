// The module that reads and rewrites message files with GMime. It keeps true: any bytes give
// either a content or a reason, never a crash; a rewrite leaves every part but the one it
// drops as GMime read it.
#include <gmime/gmime.h>

#include <mutex>

#include "platform/mailstore/mime_content.h"

namespace {

using platform::mailstore::MimeAttachment;
using platform::mailstore::MimeContent;

// Parses a message held in memory and either copies its content out as plain C++ values or writes
// it again with one attachment missing. Both exported functions call Parse, which sets GMime up on
// first use, then go over the part tree with Walk and a lambda that sees one leaf at a time.
// IsAttachment decides for both what counts as an attachment, so an index from qen_mime_read names
// the same part in qen_mime_drop_attachment. Each of them owns the parsed message and must release
// it on every way out; the parts found on the way are borrowed from it.
void Init() {
  static std::once_flag once;
  std::call_once(once, [] { g_mime_init(); });
}

std::string Text(const char* s) { return s == nullptr ? std::string() : std::string(s); }

// The length is given, so a NUL byte inside the text also counts as invalid.
bool ValidUtf8(const std::string& s) { return g_utf8_validate(s.data(), static_cast<gssize>(s.size()), nullptr) != 0; }

// Bytes that claim a charset they are not in are read as Windows-1252, the usual culprit.
std::string AsUtf8(std::string s) {
  if (ValidUtf8(s)) return s;
  gsize written = 0;
  gchar* converted = g_convert(s.data(), static_cast<gssize>(s.size()), "UTF-8", "WINDOWS-1252", nullptr, &written, nullptr);
  // Windows-1252 leaves a few byte values undefined, and one of them can make the conversion fail;
  // ISO-8859-1 has a character for every byte.
  if (converted == nullptr) converted = g_convert(s.data(), static_cast<gssize>(s.size()), "UTF-8", "ISO-8859-1", nullptr, &written, nullptr);
  std::string out = converted != nullptr ? std::string(converted, written) : std::string();
  g_free(converted);
  return out;
}

std::string Addresses(InternetAddressList* list) {
  if (list == nullptr || internet_address_list_length(list) == 0) return {};
  char* s = internet_address_list_to_string(list, nullptr, FALSE);
  std::string out = AsUtf8(Text(s));
  g_free(s);
  return out;
}

std::string PartBytes(GMimePart* part) {
  GMimeDataWrapper* content = g_mime_part_get_content(part);
  if (content == nullptr) return {};
  GMimeStream* mem = g_mime_stream_mem_new();
  // Writing the content wrapper undoes the transfer encoding, so base64 text comes out as the
  // file's own bytes.
  g_mime_data_wrapper_write_to_stream(content, mem);
  GByteArray* array = g_mime_stream_mem_get_byte_array(GMIME_STREAM_MEM(mem));
  // The array belongs to the stream, so it is copied before the stream is released.
  std::string out = array != nullptr ? std::string(reinterpret_cast<const char*>(array->data), array->len) : std::string();
  g_object_unref(mem);
  return out;
}

// Unlike PartBytes, this writes the object with its headers and keeps the transfer encodings,
// giving a message that can be parsed again.
std::string ObjectBytes(GMimeObject* object) {
  GMimeStream* mem = g_mime_stream_mem_new();
  g_mime_object_write_to_stream(object, nullptr, mem);
  GByteArray* array = g_mime_stream_mem_get_byte_array(GMIME_STREAM_MEM(mem));
  std::string out = array != nullptr ? std::string(reinterpret_cast<const char*>(array->data), array->len) : std::string();
  g_object_unref(mem);
  return out;
}

// HTML as plain text: tags dropped, the common entities undone, block ends as line ends;
// comments dropped whole and raw sections (CDATA) kept as text, so that a "<" or ">" they
// hide is no tag. One pass: every search starts where the last one ended.
std::string HtmlToText(const std::string& html) {
  std::string out;
  size_t i = 0;
  while (i < html.size()) {
    const char c = html[i];
    if (c == '<' && html.compare(i, 4, "<!--") == 0) {
      const size_t close = html.find("-->", i + 4);
      i = close == std::string::npos ? html.size() : close + 3;
    } else if (c == '<' && html.compare(i, 9, "<![CDATA[") == 0) {
      const size_t close = html.find("]]>", i + 9);
      const size_t end = close == std::string::npos ? html.size() : close;
      out.append(html, i + 9, end - (i + 9));
      i = close == std::string::npos ? html.size() : close + 3;
    } else if (c == '<') {
      const size_t end = html.find('>', i);
      if (end == std::string::npos) break;
      std::string tag = html.substr(i + 1, end - i - 1);
      for (char& t : tag) t = static_cast<char>(g_ascii_tolower(t));
      // Prefix tests, so "br/" and "br class=x" match as well as "br", and "/h" takes in "/h1" to
      // "/h6".
      if (tag.rfind("br", 0) == 0 || tag == "/p" || tag == "/div" || tag == "/tr" || tag.rfind("/h", 0) == 0) out += "\r\n";
      if (tag.rfind("style", 0) == 0 || tag.rfind("script", 0) == 0) {
        // Skips the style or script text to the next "</", which the loop then handles as an
        // ordinary tag: "<style>p{}</style>x" gives "x".
        const size_t close = html.find("</", end);
        i = close == std::string::npos ? html.size() : close;
        continue;
      }
      i = end + 1;
    } else if (c == '&') {
      static const std::pair<const char*, const char*> kEntities[] = {
          {"&amp;", "&"}, {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&#39;", "'"}, {"&nbsp;", " "}};
      bool done = false;
      // Replaced text is not looked at again, so "&amp;lt;" becomes "&lt;" and not "<".
      for (const auto& [name, text] : kEntities)
        if (html.compare(i, std::char_traits<char>::length(name), name) == 0) {
          out += text;
          i += std::char_traits<char>::length(name);
          done = true;
          break;
        }
      if (!done) out += html[i++];
    } else if (c == '\r' || c == '\n') {
      // Line breaks in the source count as one space, and as none at the start or after a space or
      // line end: "a\r\n\r\nb" gives "a b".
      if (!out.empty() && out.back() != ' ' && out.back() != '\n') out += ' ';
      ++i;
    } else {
      out += html[i++];
    }
  }
  return out;
}

// The parts of a message in reading order. `visit` is given the part and its parent
// (nullptr for the message's own part) and answers true to stop.
template <typename Visit>
bool Walk(GMimeObject* object, GMimeObject* parent, int depth, Visit& visit) {
  // The depth limit keeps deeply nested multiparts from using up the stack; what lies below it is
  // passed over, and the walk goes on with the next sibling.
  if (object == nullptr || depth > 64) return false;
  if (GMIME_IS_MULTIPART(object)) {
    GMimeMultipart* multi = GMIME_MULTIPART(object);
    const int count = g_mime_multipart_get_count(multi);
    for (int i = 0; i < count; ++i)
      if (Walk(g_mime_multipart_get_part(multi, i), object, depth + 1, visit)) return true;
    return false;
  }
  // An attached message is a leaf here, so the attachments inside it are not counted on their own.
  return visit(object, parent);
}

bool IsAttachment(GMimeObject* object) {
  if (GMIME_IS_MESSAGE_PART(object)) return true;
  if (!GMIME_IS_PART(object)) return false;
  GMimePart* part = GMIME_PART(object);
  if (g_mime_part_is_attachment(part)) return true;
  // A text part with a file name is an attachment and so cannot become the body.
  if (g_mime_part_get_filename(part) != nullptr) return true;
  // A part that is not text (a picture, a document) is an attachment even when unnamed.
  GMimeContentType* type = g_mime_object_get_content_type(object);
  return type != nullptr && !g_mime_content_type_is_type(type, "text", "*");
}

GMimeMessage* Parse(const char* data, size_t size, std::string* why) {
  Init();
  if (size > platform::mailstore::kMaxMessageSize) {
    if (why != nullptr) *why = "the message is larger than 256 MB";
    return nullptr;
  }
  GMimeStream* stream = g_mime_stream_mem_new_with_buffer(data, size);
  GMimeParser* parser = g_mime_parser_new_with_stream(stream);
  g_mime_parser_set_format(parser, GMIME_FORMAT_MESSAGE);
  GMimeMessage* message = g_mime_parser_construct_message(parser, nullptr);
  // The message keeps what it needs of the stream, so both can be released here; the caller gets
  // the message and must unref it.
  g_object_unref(parser);
  g_object_unref(stream);
  if (message == nullptr && why != nullptr) *why = "the file holds no message";
  return message;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) bool qen_mime_read(const char* data, size_t size, MimeContent* out,
                                                                    std::string* why) {
  GMimeMessage* message = Parse(data, size, why);
  if (message == nullptr) return false;
  MimeContent& c = *out;
  // Clears what a reused *out still holds. When parsing fails, *out is left untouched.
  c = MimeContent();
  c.subject = AsUtf8(Text(g_mime_message_get_subject(message)));
  InternetAddressList* from = g_mime_message_get_from(message);
  if (from != nullptr && internet_address_list_length(from) > 0) {
    InternetAddress* first = internet_address_list_get_address(from, 0);
    c.fromName = AsUtf8(Text(internet_address_get_name(first)));
    if (INTERNET_ADDRESS_IS_MAILBOX(first))
      c.fromAddress = AsUtf8(Text(internet_address_mailbox_get_addr(INTERNET_ADDRESS_MAILBOX(first))));
    // A sender without a display name is shown by address; a group has no address of its own, so
    // fromAddress stays empty there.
    if (c.fromName.empty()) c.fromName = c.fromAddress;
  }
  c.to = Addresses(g_mime_message_get_to(message));
  c.cc = Addresses(g_mime_message_get_cc(message));
  c.bcc = Addresses(g_mime_message_get_bcc(message));
  c.replyTo = Addresses(g_mime_message_get_reply_to(message));
  GMimeObject* self = GMIME_OBJECT(message);
  c.importance = Text(g_mime_object_get_header(self, "Importance"));
  if (c.importance.empty()) c.importance = Text(g_mime_object_get_header(self, "X-Priority"));
  c.importance = AsUtf8(c.importance);
  if (GDateTime* date = g_mime_message_get_date(message)) c.date = g_date_time_to_unix(date);

  std::string html;
  bool haveText = false;
  // Returns false throughout, so Walk goes through the entire tree.
  auto visit = [&](GMimeObject* object, GMimeObject*) {
    if (IsAttachment(object)) {
      MimeAttachment a;
      if (GMIME_IS_MESSAGE_PART(object)) {
        GMimeMessage* inner = g_mime_message_part_get_message(GMIME_MESSAGE_PART(object));
        if (inner != nullptr) a.bytes = ObjectBytes(GMIME_OBJECT(inner));
        const char* name = g_mime_object_get_content_disposition_parameter(object, "filename");
        a.fileName = name != nullptr ? AsUtf8(name) : "message.eml";
      } else {
        a.fileName = AsUtf8(Text(g_mime_part_get_filename(GMIME_PART(object))));
        a.bytes = PartBytes(GMIME_PART(object));
      }
      c.attachments.push_back(std::move(a));
      return false;
    }
    if (!GMIME_IS_TEXT_PART(object)) return false;
    GMimeContentType* type = g_mime_object_get_content_type(object);
    char* text = g_mime_text_part_get_text(GMIME_TEXT_PART(object));
    std::string body = AsUtf8(Text(text));
    g_free(text);
    if (type != nullptr && g_mime_content_type_is_type(type, "text", "html")) {
      // Kept aside until the walk is over, since a plain part may still follow.
      if (html.empty()) html = body;
    } else if (!haveText) {
      c.body = body;
      // A flag of its own, because an empty plain part still counts as the body: with an empty
      // text/plain followed by HTML, the body stays empty.
      haveText = true;
    }
    return false;
  };
  Walk(g_mime_message_get_mime_part(message), nullptr, 0, visit);
  if (!haveText && !html.empty()) {
    c.body = AsUtf8(HtmlToText(html));
    c.bodyIsHtml = true;
  }
  g_object_unref(message);
  return true;
}

extern "C" __attribute__((visibility("default"))) bool qen_mime_drop_attachment(const char* data, size_t size, int index,
                                                                               std::string* out, std::string* why) {
  GMimeMessage* message = Parse(data, size, why);
  if (message == nullptr) return false;
  int seen = 0;
  GMimeObject* found = nullptr;
  GMimeObject* foundParent = nullptr;
  auto visit = [&](GMimeObject* object, GMimeObject* parent) {
    if (!IsAttachment(object)) return false;
    // Counts attachments in walk order: for index 1 the first match raises seen to 1 and the
    // second is taken. A negative or too large index finds nothing and ends in the error below.
    if (seen++ == index) {
      found = object;
      foundParent = parent;
      return true;
    }
    return false;
  };
  Walk(g_mime_message_get_mime_part(message), nullptr, 0, visit);
  if (found == nullptr) {
    if (why != nullptr) *why = "the message has no such attachment";
    g_object_unref(message);
    return false;
  }
  if (foundParent != nullptr) {
    g_mime_multipart_remove(GMIME_MULTIPART(foundParent), found);
  } else {
    // The message was the attachment alone: an empty text takes its place.
    GMimeTextPart* empty = g_mime_text_part_new_with_subtype("plain");
    g_mime_text_part_set_text(empty, "");
    g_mime_message_set_mime_part(message, GMIME_OBJECT(empty));
    // The message holds its own reference to the new part, so ours is given up.
    g_object_unref(empty);
  }
  *out = ObjectBytes(GMIME_OBJECT(message));
  g_object_unref(message);
  return true;
}
