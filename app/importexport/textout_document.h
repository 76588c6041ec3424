// Document output: marked-up text (bold, italic, underline, strike-through, size, font,
// paragraphs, page breaks and pictures of stored files) written as an OpenDocument text
// file; and the plain text of OpenDocument and Office Open XML documents read back.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace qen {

struct DbRecord;

class TextDocument {
 public:
  TextDocument();
  ~TextDocument();
  TextDocument(const TextDocument&) = delete;
  TextDocument& operator=(const TextDocument&) = delete;

  // Types the marked-up text at the end of the document. Each call starts from plain
  // 12-point "Times New Roman". Texts are bytes of the database's code page. What is
  // typed goes to a temporary file at once: a document of any length holds only its
  // styles and the names of its pictures in memory.
  void Write(const std::string& markup);
  // Writes the file (an existing one is replaced), once, after the last Write; false
  // with `error` when it cannot (no file is left then).
  bool Save(const std::string& path, std::string& error);

 private:
  struct Impl;
  std::unique_ptr<Impl> d_;
};

// The whole text of an OpenDocument (.odt) or Office Open XML (.docx) file, paragraphs
// joined by CR LF, in the database's code page. Any other file (a binary .doc among
// them) gives a message and an empty text; `ok` tells the two apart.
// `work`, when given, receives how much the read did, so a caller can see a hostile
// document stopped at its bound and not at its end.
struct DocumentReadWork {
  uint64_t unpackedBytes = 0;  // of the document's XML, unpacked and handed to the reader
  uint64_t tokens = 0;         // XML tokens read
};
std::string ReadWordDocumentText(const std::string& path, bool* ok = nullptr, DocumentReadWork* work = nullptr);
// The plain text (UTF-8) of a document's XML (content.xml of OpenDocument, or
// word/document.xml of Office Open XML), read in pieces as from the zip. Empty when the
// XML is damaged.
std::string DocumentXmlText(std::string_view xml, bool openDocument);

}  // namespace qen
