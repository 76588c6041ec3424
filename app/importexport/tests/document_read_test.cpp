// Documents read back as pandoc (an independent reader) reads them: OpenDocument text as
// pandoc writes it (indented XML), Office Open XML with tab-stop lists; and documents made
// to ask for gigabytes (long runs, huge unpacked sizes, deep nesting) end with their
// message within bounds.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <zip.h>
#include <zlib.h>

#include <QCryptographicHash>
#include <QFile>
#include <QProcess>
#include <QStringList>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <iterator>

#include "app/importexport/textout_document.h"
#include "app/importexport/zip_stream.h"
#include "app/importexport/tests/textout_fixture.h"
#include "platform/codepage/codepage.h"

namespace qen::test {
namespace {

class DocumentReadTest : public TextOutTest {
 protected:
  static std::string Run(const QString& program, const QStringList& args, int* code = nullptr) {
    QProcess p;
    p.start(program, args);
    EXPECT_TRUE(p.waitForFinished(60000)) << program.toStdString();
    if (code) *code = p.exitCode();
    return p.readAllStandardOutput().toStdString();
  }
  // A package as Python's zipfile reads it: its test result ("None" when every entry reads
  // back), then one line per entry as ZipLine gives it.
  static std::string ZipListing(const std::string& path) {
    return Run("python3", {"-c",
                           "import sys, zipfile, hashlib\n"
                           "z = zipfile.ZipFile(sys.argv[1])\n"
                           "print(z.testzip())\n"
                           "for i in z.infolist():\n"
                           "  print(i.filename, i.compress_type, i.file_size, hashlib.sha256(z.read(i)).hexdigest())\n",
                           QString::fromStdString(path)});
  }
  // An entry's line of ZipListing: its name, packing (0 stored, 8 deflated), size and digest.
  static std::string ZipLine(const std::string& name, int packing, const std::string& bytes) {
    const QByteArray digest = QCryptographicHash::hash(QByteArray::fromStdString(bytes), QCryptographicHash::Sha256);
    return name + " " + std::to_string(packing) + " " + std::to_string(bytes.size()) + " " + digest.toHex().toStdString() +
           "\n";
  }
  // Non-empty lines, blanks at their ends dropped (pandoc puts a blank line between
  // paragraphs, the program a single line end).
  static std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> out;
    size_t start = 0;
    while (start <= text.size()) {
      size_t end = text.find('\n', start);
      if (end == std::string::npos) end = text.size();
      std::string line = text.substr(start, end - start);
      while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
      if (!line.empty()) out.push_back(line);
      start = end + 1;
    }
    return out;
  }
  void WriteZip(const std::string& path, const std::vector<std::pair<std::string, std::string>>& entries) {
    int code = 0;
    zip_t* z = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    ASSERT_NE(z, nullptr);
    for (const auto& [name, bytes] : entries)
      zip_file_add(z, name.c_str(), zip_source_buffer(z, bytes.data(), bytes.size(), 0), 0);
    ASSERT_EQ(zip_close(z), 0);
  }
  static std::string Utf8(const std::string& bytes) { return platform::codepage::Current().ToUtf8(bytes); }
};

TEST_F(DocumentReadTest, OpenDocumentAsPandocWritesItReadsAsPandocReadsIt) {
  const std::string md = out_ + "letter.md";
  QFile f(QString::fromStdString(md));
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write("# Dear guest\n\nThank you for *your* stay in **our** house.\n\n"
          "The bill comes\\\nin a second line.\n\nCaf\xC3\xA9 and `two  blanks` kept.\n");
  f.close();
  const std::string odt = out_ + "letter.odt";
  int code = -1;
  Run("pandoc", {QString::fromStdString(md), "-o", QString::fromStdString(odt)}, &code);
  ASSERT_EQ(code, 0) << "pandoc is needed (scripts/install-deps.sh)";
  const std::string pandoc = Run("pandoc", {"-t", "plain", "--wrap=none", QString::fromStdString(odt)});
  const std::string ours = Utf8(ReadWordDocumentText(odt));
  // pandoc's own reader drops the blank a text:s element adds ("two <text:s/>blanks"),
  // which the format counts: lines are compared with runs of blanks as one.
  const auto collapse = [](std::vector<std::string> lines) {
    for (std::string& l : lines)
      for (size_t k; (k = l.find("  ")) != std::string::npos;) l.erase(k, 1);
    return lines;
  };
  EXPECT_EQ(collapse(Lines(ours)), collapse(Lines(pandoc))) << ours << "\n---\n" << pandoc;
  EXPECT_EQ(Lines(ours).at(3), "in a second line.");
  EXPECT_NE(ours.find("two  blanks"), std::string::npos) << ours;
}

TEST_F(DocumentReadTest, TabStopListsOfOfficeDocumentsAreNoTabs) {
  const std::string docx = out_ + "tabs.docx";
  const std::string xml =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\">\n"
      "  <w:body>\n"
      "    <w:p>\n"
      "      <w:pPr><w:tabs><w:tab w:val=\"left\" w:pos=\"2880\"/><w:tab w:val=\"right\" w:pos=\"5760\"/></w:tabs></w:pPr>\n"
      "      <w:r><w:t>Name</w:t></w:r>\n"
      "      <w:r><w:tab/><w:t xml:space=\"preserve\">Anna  M\xC3\xBCller</w:t></w:r>\n"
      "    </w:p>\n"
      "    <w:p><w:pPr><w:tabs><w:tab w:val=\"left\" w:pos=\"720\"/></w:tabs></w:pPr><w:r><w:t>Room</w:t></w:r></w:p>\n"
      "  </w:body>\n"
      "</w:document>\n";
  const std::string types =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
      "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
      "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
      "<Override PartName=\"/word/document.xml\" "
      "ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml\"/></Types>";
  const std::string rels =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
      "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" "
      "Target=\"word/document.xml\"/></Relationships>";
  WriteZip(docx, {{"[Content_Types].xml", types}, {"_rels/.rels", rels}, {"word/document.xml", xml}});
  const std::string ours = ReadWordDocumentText(docx);
  EXPECT_EQ(ours, "Name\tAnna  M\xFCller\r\nRoom");
  // pandoc sees the same words (it writes a tab as blanks).
  int code = -1;
  std::string pandoc = Run("pandoc", {"-f", "docx", "-t", "plain", "--wrap=none", QString::fromStdString(docx)}, &code);
  ASSERT_EQ(code, 0);
  const auto words = [](std::string s) {
    for (char& c : s)
      if (c == '\t' || c == '\r' || c == '\n') c = ' ';
    std::string out;
    for (char c : s)
      if (!(c == ' ' && (out.empty() || out.back() == ' '))) out += c;
    while (!out.empty() && out.back() == ' ') out.pop_back();
    return out;
  };
  EXPECT_EQ(words(Utf8(ours)), words(pandoc));
}

constexpr uint64_t kMegabyte = 1u << 20;

long DocumentPeakKilobytes() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_maxrss;
}

TEST_F(DocumentReadTest, DocumentsMadeToAskForGigabytesEndWithinBounds) {
  const long before = DocumentPeakKilobytes();
  // A few hundred bytes asking for two thousand million blanks.
  const std::string spaces = out_ + "spaces.odt";
  WriteZip(spaces, {{"content.xml",
                     "<office:document-content xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
                     "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\"><office:body><office:text>"
                     "<text:p>a<text:s text:c=\"2000000000\"/>b</text:p></office:text></office:body>"
                     "</office:document-content>"}});
  const std::string text = ReadWordDocumentText(spaces);
  EXPECT_EQ(text.size(), 10002u);
  // A zip of a few hundred kilobytes that unpacks to 200 MB of blanks.
  const std::string bomb = out_ + "bomb.odt";
  int code = -1;
  QProcess p;
  p.start("python3", {"-c",
                      "import zipfile,sys\n"
                      "with zipfile.ZipFile(sys.argv[1],'w',zipfile.ZIP_DEFLATED) as z:\n"
                      "  with z.open('content.xml','w',force_zip64=True) as f:\n"
                      "    f.write(b'<office:document-content xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" '\n"
                      "            b'xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\">'\n"
                      "            b'<office:body><office:text><text:p>')\n"
                      "    for i in range(200): f.write(b' ' * (1<<20))\n",
                      QString::fromStdString(bomb)});
  ASSERT_TRUE(p.waitForFinished(60000));
  code = p.exitCode();
  ASSERT_EQ(code, 0) << p.readAllStandardError().toStdString();
  platform::dialogs::ScriptedAnswers script;
  script.Add(platform::dialogs::Answer::Press(platform::dialogs::kOk));
  bool ok = true;
  DocumentReadWork work;
  EXPECT_EQ(ReadWordDocumentText(bomb, &ok, &work), "");
  EXPECT_FALSE(ok);
  EXPECT_NE(Texts(script).find("longer than 16 MB"), std::string::npos) << Texts(script);
  // Refused at the bound, not after unpacking all of it.
  EXPECT_LE(work.unpackedBytes, kMegabyte * 18);
  // Elements nested three million deep, in both kinds of document: a few kilobytes packed.
  struct Nested {
    const char* file;
    const char* entry;
    const char* head;
    const char* element;
  } nested[] = {
      {"nested.odt", "content.xml",
       "<office:document-content xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
       "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\"><office:body><office:text><text:p>",
       "<text:span>"},
      {"nested.docx", "word/document.xml",
       "<w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"><w:body><w:p>",
       "<w:r>"},
  };
  for (const Nested& n : nested) {
    SCOPED_TRACE(n.file);
    const std::string path = out_ + n.file;
    QProcess make;
    make.start("python3", {"-c",
                           "import zipfile,sys\n"
                           "with zipfile.ZipFile(sys.argv[1],'w',zipfile.ZIP_DEFLATED) as z:\n"
                           "  with z.open(sys.argv[2],'w',force_zip64=True) as f:\n"
                           "    f.write(sys.argv[3].encode())\n"
                           "    for i in range(30): f.write(sys.argv[4].encode() * 100000)\n"
                           "    f.write(b'x')\n",
                           QString::fromStdString(path), n.entry, n.head, n.element});
    ASSERT_TRUE(make.waitForFinished(60000));
    ASSERT_EQ(make.exitCode(), 0) << make.readAllStandardError().toStdString();
    platform::dialogs::ScriptedAnswers deep;
    deep.Add(platform::dialogs::Answer::Press(platform::dialogs::kOk));
    ok = true;
    EXPECT_EQ(ReadWordDocumentText(path, &ok, &work), "");
    EXPECT_FALSE(ok);
    EXPECT_NE(Texts(deep).find("nested more than 1000 deep"), std::string::npos) << Texts(deep);
    // The 33 MB of elements are refused within the first piece unpacked.
    EXPECT_LE(work.unpackedBytes, kMegabyte);
    EXPECT_LE(work.tokens, 1100u);
  }
  EXPECT_LT(DocumentPeakKilobytes() - before, 200 * 1024) << "kilobytes more at the peak";
}

// Flat documents of a hundred kilobytes packed: millions of empty sibling elements, one
// element of a million attributes, many elements of hundreds of attributes each. Each is
// refused with its reason, at the bound on elements and attributes (tens of millions read
// took minutes and half a gigabyte). A document of more elements than are read freely, with
// text in proportion, is read whole.
TEST_F(DocumentReadTest, FlatDocumentsOfMarkupWithoutTextAreRefusedWithTheReason) {
  const long before = DocumentPeakKilobytes();
  const std::string head =
      "<office:document-content xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
      "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\"><office:body><office:text>";
  struct Shape {
    const char* name;
    const char* body;  // Python writing the body into f
    const char* reason;  // "" the text is read
  } shapes[] = {
      {"30 million empty siblings", "f.write(b'<text:p>')\nfor i in range(30): f.write(b'<a/>' * 1000000)\n",
       "more elements and attributes than its text"},
      {"one element of a million attributes",
       "f.write(b'<text:p')\nfor i in range(1000000): f.write(b' a%x=\"\"' % i)\nf.write(b'>x')\n",
       "an element of more than 1000 attributes"},
      {"elements of 900 attributes each",
       "a = b''.join(b' a%d=\"1\"' % i for i in range(900))\nf.write(b'<text:p>')\n"
       "for i in range(20000): f.write(b'<text:span' + a + b'/>')\n",
       "more elements and attributes than its text"},
      {"300,000 short paragraphs", "for i in range(300000): f.write(b'<text:p>word</text:p>')\n", ""},
  };
  for (const Shape& shape : shapes) {
    SCOPED_TRACE(shape.name);
    const std::string path = out_ + "flat.odt";
    QProcess make;
    make.start("python3", {"-c",
                           QString("import zipfile,sys\n"
                                   "with zipfile.ZipFile(sys.argv[1],'w',zipfile.ZIP_DEFLATED) as z:\n"
                                   "  with z.open('content.xml','w',force_zip64=True) as f:\n"
                                   "    f.write(sys.argv[2].encode())\n") +
                               QString(shape.body).replace("\n", "\n    ").trimmed().prepend("    ") + "\n",
                           QString::fromStdString(path), QString::fromStdString(head)});
    ASSERT_TRUE(make.waitForFinished(120000));
    ASSERT_EQ(make.exitCode(), 0) << make.readAllStandardError().toStdString();
    platform::dialogs::ScriptedAnswers script;
    bool ok = false;
    DocumentReadWork work;
    if (*shape.reason != 0) {
      script.Add(platform::dialogs::Answer::Press(platform::dialogs::kOk));
      EXPECT_EQ(ReadWordDocumentText(path, &ok, &work), "");
      EXPECT_FALSE(ok);
      EXPECT_NE(Texts(script).find(shape.reason), std::string::npos) << Texts(script);
      // Each unpacks to 10 MB and more (tens of millions of tokens): refused at the bound on
      // markup read freely (200,000 elements, a start and an end token each), not at the end.
      EXPECT_LE(work.unpackedBytes, kMegabyte * 4);
      EXPECT_LE(work.tokens, 600000u);
    } else {
      const std::string text = ReadWordDocumentText(path, &ok);
      EXPECT_TRUE(ok) << Texts(script);
      EXPECT_EQ(text.size(), 300000u * 6 - 2);
    }
  }
  EXPECT_LT(DocumentPeakKilobytes() - before, 200 * 1024) << "kilobytes more at the peak";
}

// Packages of some ten kilobytes whose markup hides "<" where the reader holds it whole: a
// comment, a section of raw text and a processing instruction of 32 MB each (twice the
// bound), and entities that stand for more and more of each other. Each is refused with its
// reason once the bound is passed, not at the end of what it unpacks to; an entry that says
// it unpacks past the bound is refused before any of it is read; a document with small
// comments, raw text and instructions between its paragraphs is read whole.
TEST_F(DocumentReadTest, MarkupThatHidesItsLengthIsRefusedAtTheBoundInBoundedMemory) {
  const std::string head =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
      "<office:document-content xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
      "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\"><office:body><office:text><text:p>before</text:p>";
  struct Shape {
    const char* name;
    const char* open;
    const char* close;
    int megabytes;       // of "<" between them
    int saysMegabytes;   // the size the entry claims to unpack to; 0 its own
    const char* reason;  // "" the text is read
    uint64_t maxUnpacked;
  } shapes[] = {
      {"a comment", "<!--", "-->", 32, 0, "longer than 16 MB", kMegabyte * 18},
      {"raw text", "<text:p><![CDATA[", "]]></text:p>", 32, 0, "longer than 16 MB", kMegabyte * 18},
      {"a processing instruction", "<?hidden ", "?>", 32, 0, "longer than 16 MB", kMegabyte * 18},
      {"an entry that says it unpacks past the bound", "<!--", "-->", 1, 300, "unpacks to more than 256 MB", 0},
      {"small ones between paragraphs", "<!-- a < b --><?pi x<y?><text:p><![CDATA[1<2]]></text:p>", "", 0, 0, "",
       kMegabyte},
  };
  for (const Shape& shape : shapes) {
    SCOPED_TRACE(shape.name);
    const std::string path = out_ + "hidden.odt";
    QProcess make;
    make.start("python3", {"-c",
                           "import zipfile,sys\n"
                           "with zipfile.ZipFile(sys.argv[1],'w',zipfile.ZIP_DEFLATED) as z:\n"
                           "  with z.open('content.xml','w') as f:\n"
                           "    f.write(sys.argv[2].encode() + sys.argv[3].encode())\n"
                           "    for i in range(int(sys.argv[5])): f.write(b'<' * (1<<20))\n"
                           "    f.write(sys.argv[4].encode() + b'<text:p>after</text:p></office:text></office:body>'\n"
                           "            b'</office:document-content>')\n"
                           // The size the entry claims, written over its own in the local and
                           // the central header (an entry of under 4 GB keeps it there).
                           "said = int(sys.argv[6]) << 20\n"
                           "if said:\n"
                           "  b = bytearray(open(sys.argv[1],'rb').read())\n"
                           "  for mark, at in ((b'PK\\x03\\x04', 22), (b'PK\\x01\\x02', 24)):\n"
                           "    i = b.find(mark)\n"
                           "    b[i+at:i+at+4] = said.to_bytes(4, 'little')\n"
                           "  open(sys.argv[1],'wb').write(b)\n",
                           QString::fromStdString(path), QString::fromStdString(head), shape.open, shape.close,
                           QString::number(shape.megabytes), QString::number(shape.saysMegabytes)});
    ASSERT_TRUE(make.waitForFinished(120000));
    ASSERT_EQ(make.exitCode(), 0) << make.readAllStandardError().toStdString();
    const long before = DocumentPeakKilobytes();
    platform::dialogs::ScriptedAnswers script;
    bool ok = false;
    DocumentReadWork work;
    if (*shape.reason != 0) {
      script.Add(platform::dialogs::Answer::Press(platform::dialogs::kOk));
      EXPECT_EQ(ReadWordDocumentText(path, &ok, &work), "");
      EXPECT_FALSE(ok);
      EXPECT_NE(Texts(script).find(shape.reason), std::string::npos) << Texts(script);
    } else {
      EXPECT_EQ(ReadWordDocumentText(path, &ok, &work), "before\r\n1<2\r\nafter");
      EXPECT_TRUE(ok) << Texts(script);
    }
    EXPECT_LE(work.unpackedBytes, shape.maxUnpacked);
    EXPECT_LT(DocumentPeakKilobytes() - before, 200 * 1024) << "kilobytes more at the peak";
  }
  // Entities that stand for ten of the one before, nine deep (the "billion laughs").
  std::string laughs = "<?xml version=\"1.0\"?><!DOCTYPE d [<!ENTITY l0 \"ha\">";
  for (int k = 1; k <= 9; ++k) {
    laughs += "<!ENTITY l" + std::to_string(k) + " \"";
    for (int i = 0; i < 10; ++i) laughs += "&l" + std::to_string(k - 1) + ";";
    laughs += "\">";
  }
  laughs += "]><w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"><w:body><w:p><w:r>"
            "<w:t>&l9;</w:t></w:r></w:p></w:body></w:document>";
  const std::string entities = out_ + "laughs.docx";
  WriteZip(entities, {{"word/document.xml", laughs}});
  platform::dialogs::ScriptedAnswers script;
  script.Add(platform::dialogs::Answer::Press(platform::dialogs::kOk));
  bool ok = true;
  EXPECT_EQ(ReadWordDocumentText(entities, &ok), "");
  EXPECT_FALSE(ok);
  EXPECT_NE(Texts(script).find("declares a document type"), std::string::npos) << Texts(script);
}

// Entries written as they come, read back by Python's zipfile (an independent reader that
// checks every entry's CRC): empty, short, larger than the writer's buffers, not
// compressible, and named in UTF-8; the first stored as it is.
TEST_F(DocumentReadTest, ThePackageWriterIsReadBackEntryByEntry) {
  std::string noise(300 * 1024, '\0');
  uint32_t x = 12345;
  for (char& c : noise) {
    x = x * 1103515245u + 12345u;
    c = static_cast<char>(x >> 24);
  }
  std::string text;
  for (int i = 0; text.size() < 3u * 1024 * 1024; ++i) text += "<text:p>line " + std::to_string(i) + "</text:p>\n";
  const std::vector<std::pair<std::string, std::string>> entries = {
      {"mimetype", "application/vnd.oasis.opendocument.text"},
      {"empty", ""},
      {"short.txt", "abc"},
      {"noise.bin", noise},
      {"content.xml", text},
      {"Pictures/gr\xC3\xBC\xC3\x9F" "e.png", "\x89PNG"},
  };
  const std::string path = out_ + "package.zip";
  ZipStreamWriter zip;
  ASSERT_TRUE(zip.Open(path)) << zip.Error();
  ASSERT_TRUE(zip.AddStored(entries[0].first, entries[0].second));
  for (size_t i = 1; i < entries.size(); ++i) {
    ASSERT_TRUE(zip.BeginEntry(entries[i].first));
    // The bytes in uneven parts, as a writer hands them over.
    const std::string& bytes = entries[i].second;
    for (size_t at = 0; at < bytes.size(); at += 70001) ASSERT_TRUE(zip.Write(std::string_view(bytes).substr(at, 70001)));
    ASSERT_TRUE(zip.EndEntry());
  }
  ASSERT_TRUE(zip.Close()) << zip.Error();
  std::string expected = "None\n";
  for (size_t i = 0; i < entries.size(); ++i) expected += ZipLine(entries[i].first, i == 0 ? 0 : 8, entries[i].second);
  EXPECT_EQ(ZipListing(path), expected);
  // The first entry's bytes lie where readers of the format look for them.
  QFile f(QString::fromStdString(path));
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  EXPECT_EQ(f.read(38 + entries[0].second.size()).mid(30).toStdString(), "mimetype" + entries[0].second);
}

// Bytes packed elsewhere (the body of a document, packed as it was typed) join an entry
// between bytes the entry packs itself: the entry unpacks, with its checksum, to the three
// parts in order, also when the part after them repeats what came before (the entry's own
// packing must not point back across the joined bytes).
TEST_F(DocumentReadTest, ThePackageWriterJoinsBytesPackedElsewhere) {
  std::string lines;
  for (int i = 0; lines.size() < 1024 * 1024; ++i) lines += "<text:p>line " + std::to_string(i) + "</text:p>\n";
  std::string noise(200 * 1024, '\0');
  uint32_t x = 777;
  for (char& c : noise) {
    x = x * 1103515245u + 12345u;
    c = static_cast<char>(x >> 24);
  }
  const std::string head = "<office:document-content><office:text>" + std::string(3000, 'h');
  struct Case {
    const char* name;
    std::string before, joined, after;
  } cases[] = {
      {"a head, lines, the head again", head, lines, head + "</office:text>"},
      {"nothing before, noise, the noise again", "", noise, noise},
      {"nothing joined", head, "", head},
      {"lines before and after", lines.substr(0, 300000), lines, lines.substr(0, 300000)},
  };
  const std::string path = out_ + "joined.zip";
  ZipStreamWriter zip;
  ASSERT_TRUE(zip.Open(path)) << zip.Error();
  for (size_t k = 0; k < std::size(cases); ++k) {
    const Case& c = cases[k];
    // Packed as the document packs its body: raw blocks, ended byte-aligned, not final.
    z_stream z{};
    ASSERT_EQ(deflateInit2(&z, Z_BEST_SPEED, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY), Z_OK);
    std::string packed(compressBound(static_cast<uLong>(c.joined.size())) + 64, '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(c.joined.data()));
    z.avail_in = static_cast<uInt>(c.joined.size());
    z.next_out = reinterpret_cast<Bytef*>(packed.data());
    z.avail_out = static_cast<uInt>(packed.size());
    ASSERT_EQ(deflate(&z, Z_SYNC_FLUSH), Z_OK);
    packed.resize(packed.size() - z.avail_out);
    deflateEnd(&z);
    const uint32_t crc = static_cast<uint32_t>(
        crc32(crc32(0L, Z_NULL, 0), reinterpret_cast<const Bytef*>(c.joined.data()), static_cast<uInt>(c.joined.size())));
    size_t at = 0;
    const auto read = [&](char* into, size_t room) -> int64_t {
      const size_t n = std::min<size_t>({room, packed.size() - at, 70001});  // uneven pieces
      std::memcpy(into, packed.data() + at, n);
      at += n;
      return static_cast<int64_t>(n);
    };
    ASSERT_TRUE(zip.BeginEntry("part" + std::to_string(k)));
    ASSERT_TRUE(zip.Write(c.before));
    ASSERT_TRUE(zip.WriteDeflated(read, crc, c.joined.size()));
    ASSERT_TRUE(zip.Write(c.after));
    ASSERT_TRUE(zip.EndEntry());
  }
  ASSERT_TRUE(zip.Close()) << zip.Error();
  std::string expected = "None\n";
  for (size_t k = 0; k < std::size(cases); ++k)
    expected += ZipLine("part" + std::to_string(k), 8, cases[k].before + cases[k].joined + cases[k].after);
  EXPECT_EQ(ZipListing(path), expected);
}

TEST_F(DocumentReadTest, APackageThatCannotBeWrittenFailsAndLeavesNoFile) {
  ZipStreamWriter missing;
  EXPECT_FALSE(missing.Open(out_ + "no/such/folder/a.zip"));
  EXPECT_FALSE(missing.Error().empty());
  // A disk that fills after 64 KB.
  const std::string path = out_ + "full.zip";
  struct rlimit old {};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
  const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = old;
  small.rlim_cur = 64 * 1024;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  ZipStreamWriter zip;
  bool ok = zip.Open(path) && zip.BeginEntry("a");
  std::string noise(1 << 20, '\0');
  uint32_t x = 777;
  for (char& c : noise) {
    x = x * 1103515245u + 12345u;
    c = static_cast<char>(x >> 24);
  }
  ok = ok && zip.Write(noise) && zip.EndEntry();
  const bool closed = zip.Close();
  setrlimit(RLIMIT_FSIZE, &old);
  std::signal(SIGXFSZ, oldHandler);
  EXPECT_FALSE(ok && closed);
  EXPECT_FALSE(closed);
  EXPECT_NE(zip.Error().find("full.zip"), std::string::npos) << zip.Error();
  EXPECT_FALSE(QFile::exists(QString::fromStdString(path)));
}

// A document longer than any buffer on the way, with styles met late: pandoc reads the
// same paragraphs as the program's own reader, and every style used is declared.
TEST_F(DocumentReadTest, ALongDocumentWrittenAsTypedReadsBackAsPandocReadsIt) {
  TextDocument doc;
  std::string expected;
  for (int i = 0; i < 20000; ++i) {
    const std::string n = std::to_string(i);
    doc.Write(i % 1000 == 999 ? "<B>Bold " + n + "</B> <SIZE=" + std::to_string(8 + i / 1000) + ">sized</SIZE><P>"
                              : "Line " + n + " caf\xE9<P>");
    expected += (i % 1000 == 999 ? "Bold " + n + " sized" : "Line " + n + " caf\xE9") + "\r\n";
  }
  doc.Write("<PAGEBREAK>End</PAGEBREAK>");
  expected += "\r\nEnd";
  const std::string odt = out_ + "long.odt";
  std::string error;
  ASSERT_TRUE(doc.Save(odt, error)) << error;
  EXPECT_EQ(ReadWordDocumentText(odt), expected);
  int code = 0;
  const std::string pandoc = Run("pandoc", {"-f", "odt", "-t", "plain", "--wrap=none", QString::fromStdString(odt)}, &code);
  ASSERT_EQ(code, 0) << "pandoc is needed (scripts/install-deps.sh)";
  std::vector<std::string> ours = Lines(Utf8(expected));
  std::vector<std::string> theirs = Lines(pandoc);
  // pandoc marks bold words with asterisks or capitals; the words are the same.
  for (std::string& line : theirs) line.erase(std::remove(line.begin(), line.end(), '*'), line.end());
  for (std::string& line : theirs)
    if (line.rfind("BOLD ", 0) == 0) line = "Bold" + line.substr(4, line.find(' ', 5) - 4) + line.substr(line.find(' ', 5));
  EXPECT_EQ(ours, theirs);
  const std::string xml = Run("python3", {"-c",
                                          "import sys, zipfile, re\n"
                                          "x = zipfile.ZipFile(sys.argv[1]).read('content.xml').decode()\n"
                                          "used = set(re.findall(r'text:style-name=\"(T\\d+)\"', x))\n"
                                          "declared = set(re.findall(r'style:name=\"(T\\d+)\"', x))\n"
                                          "print(len(used), used == declared)\n",
                                          QString::fromStdString(odt)});
  EXPECT_EQ(xml, "21 True\n");
}

// Blanks, tabs and control characters in typed text: each run read back as typed (control
// characters left out), whether or not it needs the format's blank and tab elements.
TEST_F(DocumentReadTest, BlanksAndTabsOfTypedTextReadBackAsTyped) {
  struct Case {
    const char* typed;
    const char* read;
    bool pandocReadsAlike;  // pandoc writes tabs and runs of blanks its own way
  };
  const Case cases[] = {{"plain words", "plain words", true},
                        {"a\tb", "a\tb", false},
                        {"two  blanks", "two  blanks", false},
                        {" lead", " lead", false},
                        {"x\x01y", "xy", true},
                        {"<B>bold</B>  <I>it</I>", "bold  it", false},
                        {"a < b & c > d <BX> &amp; \"q\" 'q'", "a < b & c > d <BX> &amp; \"q\" 'q'", true},
                        {"Caf\xE9 \x80 \x93q\x94 \xFF", "Caf\xE9 \x80 \x93q\x94 \xFF", true},
                        {"one\r\ntwo &", "one\r\ntwo &", true}};
  platform::dialogs::ScriptedAnswers quiet;  // a document that cannot be read is told, not waited on
  for (const Case& k : cases) {
    SCOPED_TRACE(k.typed);
    TextDocument doc;
    doc.Write(k.typed);
    const std::string odt = out_ + "blanks.odt";
    std::string error;
    ASSERT_TRUE(doc.Save(odt, error)) << error;
    EXPECT_EQ(ReadWordDocumentText(odt), k.read);
    if (!k.pandocReadsAlike) continue;
    int code = 0;
    std::string theirs = Run("pandoc", {"-f", "odt", "-t", "plain", "--wrap=none", QString::fromStdString(odt)}, &code);
    ASSERT_EQ(code, 0) << "pandoc is needed (scripts/install-deps.sh)";
    theirs.erase(std::remove(theirs.begin(), theirs.end(), '*'), theirs.end());  // its mark for bold
    EXPECT_EQ(Lines(theirs), Lines(Utf8(k.read)));
  }
  EXPECT_EQ(Texts(quiet), "");
}

}  // namespace
}  // namespace qen::test
