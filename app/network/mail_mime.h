// The byte form of an outgoing mail and the clean-up of addresses and header values.
// Shared by the SMTP client and the system mail route.
#pragma once

#include <QDateTime>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace qen::mail {

// The fixed part boundary; another is chosen only when the mail's own text holds it.
inline constexpr std::string_view kMailBoundary = "_xlma3d3f05c3c6a52d579b68a650fdc7f226c";

struct OutgoingMail {
  std::string recipients;  // ";"-separated, as the caller wrote them
  std::string cc;
  std::string bcc;
  std::string sender;
  std::string subject;
  std::string body;
  std::string html;
  std::string charset;  // empty: the database's code page
  std::vector<std::string> attachments;
};

// A header value with CR, LF and other control characters removed.
std::string CleanHeaderValue(std::string_view value);
// The address of one recipient entry: the text between "<" and ">" when both are there,
// otherwise the whole entry, trimmed. Empty for "<>"; empty and *incorrect set for a
// result without an at sign or with control characters.
std::string CleanMailAddress(std::string_view entry, bool* incorrect);
// A recipient list after the clean-up of blanks and doubled separators, split at ";".
std::string CleanRecipientList(std::string_view list);
std::vector<std::string> SplitRecipients(std::string_view cleanedList);
// Why the mail cannot go as it is: a sender that is given but holds no address (a From
// header must name one). Empty when nothing is wrong.
std::string SenderProblem(const OutgoingMail& mail);
// The attachments (UTF-8 paths) that are not there or cannot be read; empty files, which
// a mail leaves out, are not among them.
std::vector<std::string> UnreadableAttachments(const OutgoingMail& mail);
// "14 Dec 2026 09:05:07 +0100".
std::string MailDateText(const QDateTime& when);
// The charset named in the mail's headers.
std::string MailCharset(const OutgoingMail& mail);
// Subject (or another unstructured header) encoded for the charset where it is not ASCII,
// holds a word too long for a header line or text a reader would take for an encoded word.
std::string EncodeHeaderText(std::string_view text, const std::string& charset);
std::string QuotedPrintable(std::string_view bytes);
// Base64 in lines of at most 76 characters joined by CR LF.
std::string Base64Lines(std::string_view bytes);
// The message a piece at a time, lines ending in CR LF: first the head with the text
// parts, then each attachment read from its file and encoded as it goes, so a mail with
// large attachments never lies whole in memory. includeBcc adds a "Bcc:" header (the
// system transport reads recipients from the headers and removes it).
class MessageWriter {
 public:
  // Bytes of an attachment read and encoded per piece: whole lines of Base64.
  static constexpr size_t kAttachmentPiece = 57 * 1024;

  MessageWriter(const OutgoingMail& mail, const QDateTime& when, bool includeBcc);
  ~MessageWriter();
  MessageWriter(const MessageWriter&) = delete;
  MessageWriter& operator=(const MessageWriter&) = delete;
  // Appends the next piece to `out`; false (nothing appended) once the message is complete.
  bool Next(std::string& out);
  // About the size of the whole message (the attachments by their file sizes).
  size_t EstimatedSize() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> d_;
};
// The whole message at once (the pieces of a MessageWriter joined).
std::string ComposeMessage(const OutgoingMail& mail, const QDateTime& when, bool includeBcc);
// The data of an SMTP DATA command a piece at a time: leading dots doubled, ending in
// CR LF "." CR LF.
class SmtpDataStuffer {
 public:
  void Add(std::string_view piece, std::string& out);
  // The end mark (after a CR LF when the data did not end in one).
  void Finish(std::string& out);

 private:
  bool lineStart_ = true;
  bool written_ = false;
};
// The data of an SMTP DATA command for a whole message.
std::string SmtpDataBlock(std::string_view message);

}  // namespace qen::mail
