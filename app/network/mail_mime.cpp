#include "network/mail_mime.h"

#include <QFile>
#include <QFileInfo>
#include <QUuid>

#include <algorithm>
#include <cstring>
#include <memory>

#include "app/core/messages.h"
#include "app/engine/database_file_bytes.h"
#include "core/text_lookup.h"
#include "platform/codepage/codepage.h"

namespace qen::mail {

namespace mail_mime_detail {

bool IsAscii(std::string_view s) {
  for (unsigned char c : s)
    if (c >= 0x80) return false;
  return true;
}

std::string Trim(std::string_view s) {
  size_t a = 0, b = s.size();
  while (a < b && (s[a] == ' ' || s[a] == '\t')) ++a;
  while (b > a && (s[b - 1] == ' ' || s[b - 1] == '\t')) --b;
  return std::string(s.substr(a, b - a));
}

// Line breaks of any kind become CR LF.
std::string NormaliseLineEnds(std::string_view s) {
  std::string out;
  out.reserve(s.size() + s.size() / 32);
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\r') {
      out += "\r\n";
      if (i + 1 < s.size() && s[i + 1] == '\n') ++i;
    } else if (s[i] == '\n') {
      out += "\r\n";
    } else {
      out += s[i];
    }
  }
  return out;
}

bool HasLongLine(std::string_view s) {
  size_t run = 0;
  for (char c : s) {
    if (c == '\n' || c == '\r') run = 0;
    else if (++run > 900) return true;
  }
  return false;
}

// A text part: its head and its encoded body.
std::string TextPart(std::string_view body, const char* subtype, const std::string& charset) {
  std::string out = "Content-Type: text/";
  out += subtype;
  out += "; charset=\"" + charset + "\"\r\n";
  if (IsAscii(body) && !HasLongLine(body)) {
    out += "Content-Transfer-Encoding: 7bit\r\n\r\n";
    out += NormaliseLineEnds(body);
  } else {
    out += "Content-Transfer-Encoding: quoted-printable\r\n\r\n";
    out += QuotedPrintable(NormaliseLineEnds(body));
  }
  return out;
}

std::string FileNameOf(const std::string& path) {
  size_t cut = path.find_last_of("/\\");
  std::string name = cut == std::string::npos ? path : path.substr(cut + 1);
  std::string clean;
  for (unsigned char c : name)
    if (c >= 0x20 && c != 0x7F && c != '"') clean += static_cast<char>(c);
  return clean;
}

// Header lines are folded before they pass this many characters.
constexpr size_t kFoldAt = 76;

// Appends a piece to a header being built, folding (CR LF and a blank) before the piece
// when the line would grow past the fold width. `line` is the current line's length.
void Put(std::string& out, size_t& line, const std::string& piece, bool blankBefore) {
  if (blankBefore) {
    // Never right after the header's name: its value would start with a blank.
    if (line + 1 + piece.size() > kFoldAt && line > 1 && !out.empty() && out.back() != ':') {
      out += "\r\n ";
      line = 1;
    } else {
      out += ' ';
      ++line;
    }
  }
  out += piece;
  line += piece.size();
}

bool IsUtf8Charset(const std::string& charset) { return charset == "utf-8" || charset == "utf8"; }

// Encoded words of at most 75 characters; a UTF-8 text is cut only between characters.
std::vector<std::string> EncodedWords(std::string_view text, const std::string& charset) {
  std::vector<std::string> words;
  // Bytes whose Base64 keeps a word short enough that a header's name and the word fit
  // on one line.
  const size_t room = std::max<size_t>(3, (60 - 7 - std::min<size_t>(charset.size(), 40)) / 4 * 3);
  size_t i = 0;
  while (i < text.size()) {
    size_t n = std::min(room, text.size() - i);
    if (IsUtf8Charset(charset) && i + n < text.size())
      while (n > 1 && (static_cast<unsigned char>(text[i + n]) & 0xC0) == 0x80) --n;
    words.push_back("=?" + charset + "?B?" + Base64Encode(text.substr(i, n)) + "?=");
    i += n;
  }
  return words;
}

// Text a reader would decode as an encoded word ("=?utf-8?B?...?="), so it has to go
// encoded itself to reach the reader as it was written.
bool LooksEncoded(std::string_view text) {
  const size_t open = text.find("=?");
  return open != std::string_view::npos && text.find("?=", open + 2) != std::string_view::npos;
}

// A word longer than a header line can hold after its name.
bool HasLongWord(std::string_view text) {
  size_t run = 0;
  for (char c : text) {
    run = c == ' ' ? 0 : run + 1;
    if (run > kFoldAt - 10) return true;
  }
  return false;
}

// The text has to go as encoded words to reach a reader unchanged.
bool NeedsEncoding(std::string_view text) { return !IsAscii(text) || LooksEncoded(text) || HasLongWord(text); }

// A display name as a header writes it: atoms as they are, a quoted string where it holds
// special characters, encoded words where it is not ASCII.
void PutDisplayName(std::string& out, size_t& line, std::string_view name, const std::string& charset, bool blankBefore) {
  if (NeedsEncoding(name)) {
    for (const std::string& w : EncodedWords(name, charset)) {
      Put(out, line, w, blankBefore);
      blankBefore = true;
    }
    return;
  }
  if (name.find_first_of("()<>[]:;@\\,.\"") == std::string_view::npos) {
    // Words of the name, each where the line has room.
    size_t p = 0;
    while (p < name.size()) {
      size_t q = name.find(' ', p);
      if (q == std::string_view::npos) q = name.size();
      if (q > p) {
        Put(out, line, std::string(name.substr(p, q - p)), blankBefore);
        blankBefore = true;
      }
      p = q + 1;
    }
    return;
  }
  std::string quoted = "\"";
  for (char c : name) {
    if (c == '"' || c == '\\') quoted += '\\';
    quoted += c;
  }
  Put(out, line, quoted + "\"", blankBefore);
}

// "To: Anna <a@x.org>, =?windows-1252?B?...?= <b@x.org>,\r\n c@x.org": the entries of a
// stored list (";" between them) with "," on the wire, folded.
std::string AddressHeader(const char* name, std::string_view list, const std::string& charset) {
  std::string out = std::string(name) + ":";
  size_t line = out.size();
  bool first = true;
  for (const std::string& raw : SplitRecipients(CleanHeaderValue(list))) {
    std::string entry = Trim(raw);
    if (entry.empty()) continue;
    bool incorrect = false;
    const std::string address = CleanMailAddress(entry, &incorrect);
    if (address.empty()) continue;
    if (!first) out += ',';
    ++line;
    first = false;
    std::string display = Trim(entry.substr(0, std::min(entry.find('<'), entry.size())));
    if (entry.find('<') == std::string::npos) display.clear();
    if (display.size() >= 2 && display.front() == '"' && display.back() == '"') display = display.substr(1, display.size() - 2);
    if (display.empty()) {
      Put(out, line, address, true);
    } else {
      PutDisplayName(out, line, display, charset, true);
      Put(out, line, "<" + address + ">", true);
    }
  }
  return out + "\r\n";
}

// An attachment's name as a parameter: quoted where it is short ASCII, otherwise in the
// UTF-8 form of RFC 2231, in numbered pieces that keep the lines short.
std::string NameParameter(const char* param, const std::string& utf8) {
  bool plain = IsAscii(utf8) && utf8.size() <= 60;
  for (char c : utf8)
    if (c == '"' || c == '\\' || static_cast<unsigned char>(c) < 0x20) plain = false;
  if (plain) return std::string(param) + "=\"" + utf8 + "\"";
  static const char* const kHex = "0123456789ABCDEF";
  std::vector<std::string> pieces(1, "utf-8''");
  for (unsigned char c : utf8) {
    std::string e;
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || std::strchr("!#$&+-.^_`|~", c))
      e = std::string(1, static_cast<char>(c));
    else
      e = std::string{'%', kHex[c >> 4], kHex[c & 15]};
    if (pieces.back().size() + e.size() > 54) pieces.emplace_back();
    pieces.back() += e;
  }
  if (pieces.size() == 1) return std::string(param) + "*=" + pieces[0];
  std::string out;
  for (size_t i = 0; i < pieces.size(); ++i) {
    if (i) out += ";\r\n ";
    out += std::string(param) + "*" + std::to_string(i) + "*=" + pieces[i];
  }
  return out;
}

// "<unique@domain>", the domain taken from the sender's address.
std::string MessageId(const std::string& sender) {
  std::string domain;
  const std::string address = CleanMailAddress(sender, nullptr);
  const size_t at = address.rfind('@');
  if (at != std::string::npos)
    for (char c : address.substr(at + 1))
      if (std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-') domain += c;
  if (domain.empty()) domain = "localhost";
  return "<" + QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString() + "." +
         std::to_string(QDateTime::currentMSecsSinceEpoch()) + "@" + domain + ">";
}

}  // namespace mail_mime_detail

std::string CleanHeaderValue(std::string_view value) {
  std::string out;
  out.reserve(value.size());
  for (unsigned char c : value) {
    if (c == '\t') out += ' ';
    else if (c >= 0x20 && c != 0x7F) out += static_cast<char>(c);
  }
  return out;
}

std::string CleanMailAddress(std::string_view entry, bool* incorrect) {
  if (incorrect) *incorrect = false;
  if (entry.empty()) return {};
  for (unsigned char c : entry)
    if (c < 0x20 || c == 0x7F) {  // a line break in an address could add commands
      if (incorrect) *incorrect = true;
      return {};
    }
  size_t lt = entry.find('<');
  size_t gt = entry.find('>');
  std::string result;
  if (lt != std::string_view::npos && gt != std::string_view::npos) {
    if (gt <= lt + 1) return {};
    result = mail_mime_detail::Trim(entry.substr(lt + 1, gt - lt - 1));
  } else {
    result = mail_mime_detail::Trim(entry);
  }
  bool bad = result.find('@') == std::string::npos;
  for (unsigned char c : result)
    if (c < 0x21 || c == 0x7F || c == '<' || c == '>') bad = true;
  if (bad) {
    if (incorrect) *incorrect = true;
    return {};
  }
  return result;
}

std::string CleanRecipientList(std::string_view list) {
  std::string s;
  for (char c : list)
    if (c != ' ') s += c;
  // ";;" becomes ";" with the search going on after each replacement.
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == ';' && i + 1 < s.size() && s[i + 1] == ';') {
      out += ';';
      ++i;
    } else {
      out += s[i];
    }
  }
  return out;
}

std::vector<std::string> SplitRecipients(std::string_view cleanedList) {
  std::vector<std::string> out;
  if (cleanedList.empty()) return out;
  size_t start = 0;
  while (true) {
    size_t p = cleanedList.find(';', start);
    out.emplace_back(cleanedList.substr(start, p == std::string_view::npos ? std::string_view::npos : p - start));
    if (p == std::string_view::npos) break;
    start = p + 1;
  }
  return out;
}

std::string SenderProblem(const OutgoingMail& mail) {
  const std::string sender = mail_mime_detail::Trim(CleanHeaderValue(mail.sender));
  if (sender.empty() || !CleanMailAddress(mail.sender, nullptr).empty()) return {};
  return "Mail was not sent because the sender has no e-mail address: " + sender;
}

std::vector<std::string> UnreadableAttachments(const OutgoingMail& mail) {
  std::vector<std::string> out;
  for (const std::string& path : mail.attachments) {
    const QFileInfo info(QString::fromStdString(path));
    if (!info.isFile() || !info.isReadable()) out.push_back(path);
  }
  return out;
}

std::string MailDateText(const QDateTime& when) {
  static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  const QDate d = when.date();
  const QTime t = when.time();
  const int offset = when.offsetFromUtc() / 60;
  const int absOffset = offset < 0 ? -offset : offset;
  char buf[64];
  std::snprintf(buf, sizeof buf, "%d %s %04d %02d:%02d:%02d %c%02d%02d", d.day(), kMonths[d.month() - 1], d.year(),
                t.hour(), t.minute(), t.second(), offset < 0 ? '-' : '+', absOffset / 60, absOffset % 60);
  return buf;
}

std::string MailCharset(const OutgoingMail& mail) {
  std::string cs = mail.charset;
  if (cs.empty()) cs = platform::codepage::GetCodePageCharsetName(platform::codepage::Current().Number());
  if (cs.empty()) cs = "windows-1252";
  for (char& c : cs) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return CleanHeaderValue(cs);
}

std::string EncodeHeaderText(std::string_view text, const std::string& charset) {
  std::string clean = CleanHeaderValue(text);
  if (!mail_mime_detail::NeedsEncoding(clean)) return clean;
  // Encoded words, one to a line, so every line stays short.
  std::string out;
  for (const std::string& w : mail_mime_detail::EncodedWords(clean, charset)) out += (out.empty() ? "" : "\r\n ") + w;
  return out;
}

std::string QuotedPrintable(std::string_view bytes) {
  static const char* const kHex = "0123456789ABCDEF";
  std::string out;
  size_t lineLen = 0;
  auto put = [&](const std::string& piece) {
    if (lineLen + piece.size() > 75) {
      out += "=\r\n";
      lineLen = 0;
    }
    out += piece;
    lineLen += piece.size();
  };
  for (size_t i = 0; i < bytes.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(bytes[i]);
    if (c == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') {
      out += "\r\n";
      lineLen = 0;
      ++i;
      continue;
    }
    const bool atLineEnd = i + 1 == bytes.size() || bytes[i + 1] == '\r';
    const bool plain = (c >= 33 && c <= 126 && c != '=') || ((c == ' ' || c == '\t') && !atLineEnd);
    // A dot at the start of a line is encoded too, so no transport can take it for the end.
    if (plain && !(c == '.' && lineLen == 0)) {
      put(std::string(1, static_cast<char>(c)));
    } else {
      put(std::string{'=', kHex[c >> 4], kHex[c & 15]});
    }
  }
  return out;
}

std::string Base64Lines(std::string_view bytes) {
  const std::string b64 = Base64Encode(bytes);
  std::string out;
  out.reserve(b64.size() + b64.size() / 38 + 2);
  for (size_t i = 0; i < b64.size(); i += 76) {
    if (i) out += "\r\n";
    out.append(b64, i, 76);
  }
  return out;
}

namespace mail_mime_detail {

// Fills the piece but at the file's end: a short piece in the middle would end a Base64
// line early.
qint64 ReadPiece(QFile& f, std::vector<char>& piece) {
  qint64 got = 0;
  const qint64 want = static_cast<qint64>(piece.size());
  while (got < want) {
    const qint64 n = f.read(piece.data() + got, want - got);
    if (n <= 0) break;
    got += n;
  }
  return got;
}

}  // namespace mail_mime_detail

struct MessageWriter::Impl {
  OutgoingMail mail;
  std::string boundary;
  std::string head;  // the head and the text parts, handed out first
  size_t attachment = 0;
  std::unique_ptr<QFile> file;  // the attachment being encoded
  bool started = false, finished = false;
  size_t estimate = 0;
};

MessageWriter::MessageWriter(const OutgoingMail& mail, const QDateTime& when, bool includeBcc)
    : d_(std::make_unique<Impl>()) {
  using namespace mail_mime_detail;
  d_->mail = mail;
  // The open database file goes with its last saved changes, or the mail goes without it.
  std::erase_if(d_->mail.attachments, [](const std::string& path) {
    std::string why;
    if (WriteBackIfOpenDatabase(path, &why)) return false;
    LogMessage(QString::fromStdString(why + "; the mail goes without it"), QStringLiteral("Error"));
    return true;
  });
  const std::string charset = MailCharset(mail);
  std::string boundary(kMailBoundary);
  while (mail.body.find(boundary) != std::string::npos || mail.html.find(boundary) != std::string::npos)
    boundary += "_x";
  d_->boundary = boundary;

  // Every header is 7-bit and folded: names and the subject in encoded words, addresses
  // with "," between them.
  std::string& m = d_->head;
  if (CleanMailAddress(mail.sender, nullptr).empty()) {
    // No address to name (the routes refuse such a sender): at least no 8-bit header.
    std::string from = "From:";
    size_t line = from.size();
    const std::string clean = Trim(CleanHeaderValue(mail.sender));
    if (!clean.empty()) PutDisplayName(from, line, clean, charset, true);
    m += from + "\r\n";
  } else {
    m += AddressHeader("From", mail.sender, charset);
  }
  m += AddressHeader("To", mail.recipients, charset);
  if (!mail.cc.empty()) m += AddressHeader("Cc", mail.cc, charset);
  if (includeBcc && !mail.bcc.empty()) m += AddressHeader("Bcc", mail.bcc, charset);
  {
    std::string subject = "Subject:";
    size_t line = subject.size();
    const std::string clean = CleanHeaderValue(mail.subject);
    if (!NeedsEncoding(clean)) {
      // Folded only at its blanks, so that unfolding gives it back as it was.
      size_t p = 0;
      while (p <= clean.size()) {
        size_t q = clean.find(' ', p);
        if (q == std::string::npos) q = clean.size();
        Put(subject, line, clean.substr(p, q - p), true);
        p = q + 1;
      }
    } else {
      for (const std::string& w : EncodedWords(clean, charset)) Put(subject, line, w, true);
    }
    m += subject + "\r\n";
  }
  m += "Date: " + MailDateText(when) + "\r\n";
  m += "Message-ID: " + MessageId(mail.sender) + "\r\n";
  m += "MIME-Version: 1.0\r\n";
  m += "Content-Type: multipart/mixed;\r\n boundary=\"" + boundary + "\"\r\n";
  m += "\r\n";
  m += "This is a multi-part message in MIME format.\r\n";
  m += "\r\n";
  m += "--" + boundary + "\r\n";
  if (!mail.html.empty() && !mail.body.empty()) {
    const std::string alt = boundary + "_alt";
    m += "Content-Type: multipart/alternative;\r\n boundary=\"" + alt + "\"\r\n\r\n";
    m += "--" + alt + "\r\n" + TextPart(mail.body, "plain", charset) + "\r\n";
    m += "--" + alt + "\r\n" + TextPart(mail.html, "html", charset) + "\r\n";
    m += "--" + alt + "--";
  } else if (!mail.html.empty()) {
    m += TextPart(mail.html, "html", charset);
  } else {
    m += TextPart(mail.body, "plain", charset);
  }
  m += "\r\n";
  d_->estimate = m.size() + boundary.size() + 8;
  for (const std::string& path : mail.attachments) {
    const qint64 size = QFileInfo(QString::fromStdString(path)).size();
    if (size > 0) d_->estimate += static_cast<size_t>(size) / 57 * 78 + 78 + 300 + path.size() * 3;
  }
}

MessageWriter::~MessageWriter() = default;

size_t MessageWriter::EstimatedSize() const { return d_->estimate; }

bool MessageWriter::Next(std::string& out) {
  using namespace mail_mime_detail;
  Impl& d = *d_;
  if (d.finished) return false;
  if (!d.started) {
    d.started = true;
    out += d.head;
    d.head = std::string();
    return true;
  }
  std::vector<char> piece(kAttachmentPiece);
  while (true) {
    if (d.file) {
      // Whole lines of 76 characters per piece, so the pieces join as one encoding does.
      const qint64 n = ReadPiece(*d.file, piece);
      if (n > 0) {
        out += "\r\n";
        out += Base64Lines(std::string_view(piece.data(), static_cast<size_t>(n)));
        return true;
      }
      d.file.reset();
      out += "\r\n";
      return true;
    }
    if (d.attachment >= d.mail.attachments.size()) {
      out += "\r\n--" + d.boundary + "--\r\n";
      d.finished = true;
      return true;
    }
    const std::string& path = d.mail.attachments[d.attachment++];
    auto f = std::make_unique<QFile>(QString::fromStdString(path));
    if (f->size() == 0 || !f->open(QIODevice::ReadOnly)) continue;
    // The first piece is read before the part's head: a file that gives nothing is left out.
    const qint64 n = ReadPiece(*f, piece);
    if (n <= 0) continue;
    const std::string name = FileNameOf(path);  // a path: UTF-8
    out += "\r\n--" + d.boundary + "\r\n";
    out += "Content-Type: application/octet-stream;\r\n " + NameParameter("name", name) + "\r\n";
    out += "Content-Transfer-Encoding: base64\r\n";
    out += "Content-Disposition: attachment;\r\n " + NameParameter("filename", name) + "\r\n";
    out += "\r\n";
    out += Base64Lines(std::string_view(piece.data(), static_cast<size_t>(n)));
    d.file = std::move(f);
    return true;
  }
}

std::string ComposeMessage(const OutgoingMail& mail, const QDateTime& when, bool includeBcc) {
  MessageWriter writer(mail, when, includeBcc);
  std::string m;
  while (writer.Next(m)) {
  }
  return m;
}

void SmtpDataStuffer::Add(std::string_view piece, std::string& out) {
  for (char c : piece) {
    if (lineStart_ && c == '.') out += '.';
    out += c;
    lineStart_ = c == '\n';
  }
  written_ = written_ || !piece.empty();
}

void SmtpDataStuffer::Finish(std::string& out) {
  if (written_ && !lineStart_) out += "\r\n";
  out += ".\r\n";
  lineStart_ = true;
  written_ = false;
}

std::string SmtpDataBlock(std::string_view message) {
  std::string out;
  out.reserve(message.size() + 16);
  SmtpDataStuffer stuffer;
  stuffer.Add(message, out);
  stuffer.Finish(out);
  return out;
}

}  // namespace qen::mail
