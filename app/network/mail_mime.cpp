#include "network/mail_mime.h"

#include <QFile>
#include <QFileInfo>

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
  if (mail_mime_detail::IsAscii(clean)) return clean;
  // Encoded words of at most 45 bytes each, so every line stays short.
  std::string out;
  for (size_t i = 0; i < clean.size(); i += 45) {
    if (!out.empty()) out += "\r\n ";
    out += "=?" + charset + "?B?" + Base64Encode(std::string_view(clean).substr(i, 45)) + "?=";
  }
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

std::string ComposeMessage(const OutgoingMail& mail, const QDateTime& when, bool includeBcc) {
  using namespace mail_mime_detail;
  const std::string charset = MailCharset(mail);
  std::string boundary(kMailBoundary);
  while (mail.body.find(boundary) != std::string::npos || mail.html.find(boundary) != std::string::npos)
    boundary += "_x";

  std::string m;
  m += "From: " + CleanHeaderValue(mail.sender) + "\r\n";
  m += "To: " + CleanHeaderValue(mail.recipients) + "\r\n";
  if (!mail.cc.empty()) m += "Cc: " + CleanHeaderValue(mail.cc) + "\r\n";
  if (includeBcc && !mail.bcc.empty()) m += "Bcc: " + CleanHeaderValue(mail.bcc) + "\r\n";
  m += "Subject: " + EncodeHeaderText(mail.subject, charset) + "\r\n";
  m += "Date: " + MailDateText(when) + "\r\n";
  m += "MIME-Version: 1.0\r\n";
  m += "Content-Type: multipart/mixed; boundary=\"" + boundary + "\"\r\n";
  m += "\r\n";
  m += "This is a multi-part message in MIME format.\r\n";
  m += "\r\n";
  m += "--" + boundary + "\r\n";
  if (!mail.html.empty() && !mail.body.empty()) {
    const std::string alt = boundary + "_alt";
    m += "Content-Type: multipart/alternative; boundary=\"" + alt + "\"\r\n\r\n";
    m += "--" + alt + "\r\n" + TextPart(mail.body, "plain", charset) + "\r\n";
    m += "--" + alt + "\r\n" + TextPart(mail.html, "html", charset) + "\r\n";
    m += "--" + alt + "--";
  } else if (!mail.html.empty()) {
    m += TextPart(mail.html, "html", charset);
  } else {
    m += TextPart(mail.body, "plain", charset);
  }
  m += "\r\n";
  for (const std::string& path : mail.attachments) {
    QFile f(QString::fromStdString(path));
    if (f.size() == 0 || !f.open(QIODevice::ReadOnly)) continue;
    const QByteArray bytes = f.readAll();
    if (bytes.isEmpty()) continue;
    std::string name = FileNameOf(path);
    std::string shown = EncodeHeaderText(name, "utf-8");
    if (shown.find("\r\n") != std::string::npos) shown = name;
    m += "\r\n--" + boundary + "\r\n";
    m += "Content-Type: application/octet-stream; name=\"" + shown + "\"\r\n";
    m += "Content-Transfer-Encoding: base64\r\n";
    m += "Content-Disposition: attachment; filename=\"" + shown + "\"\r\n";
    m += "\r\n";
    m += Base64Lines(std::string_view(bytes.constData(), static_cast<size_t>(bytes.size()))) + "\r\n";
  }
  m += "\r\n--" + boundary + "--\r\n";
  return m;
}

std::string SmtpDataBlock(std::string_view message) {
  std::string out;
  out.reserve(message.size() + 16);
  bool lineStart = true;
  for (char c : message) {
    if (lineStart && c == '.') out += '.';
    out += c;
    lineStart = c == '\n';
  }
  if (!out.empty() && out.back() != '\n') out += "\r\n";
  out += ".\r\n";
  return out;
}

}  // namespace qen::mail
