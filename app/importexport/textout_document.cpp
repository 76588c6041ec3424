#include "app/importexport/textout_document.h"

#include <QBuffer>
#include <QByteArray>
#include <QElapsedTimer>
#include <QImageReader>
#include <QTemporaryFile>
#include <QXmlStreamReader>

#include <algorithm>
#include <array>
#include <QXmlStreamWriter>

#include <zip.h>
#include <zlib.h>

#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "app/core/language_texts.h"
#include "app/core/messages.h"
#include "app/core/paths.h"
#include "app/core/property_string.h"
#include "app/core/settings.h"
#include "app/engine/attachments.h"
#include "app/engine/engine.h"
#include "app/importexport/zip_stream.h"
#include "platform/codepage/codepage.h"

namespace qen {

namespace textout_document_detail {

struct Style {
  bool bold = false, italic = false, underline = false, strike = false;
  double size = 12;
  std::string font = "Times New Roman";
  bool operator<(const Style& o) const {
    return std::tie(bold, italic, underline, strike, size, font) <
           std::tie(o.bold, o.italic, o.underline, o.strike, o.size, o.font);
  }
};

struct Run {
  enum Kind { kText, kPicture } kind = kText;
  std::string text;  // code-page bytes, or the picture's name inside the package
  Style style;
  double widthCm = 0, heightCm = 0;
};

struct Picture {
  std::string name;
  std::string props;  // where its bytes are read again when the package is written
};

// The tags in lookup order; at the same position the earlier one wins.
const char* const kTags[] = {"<FILE=", "<B>",      "<I>",       "</B>",   "</I>",    "<U>",
                             "</U>",   "<SIZE=",   "</SIZE>",   "<STRIKE>", "</STRIKE>", "<FONT=",
                             "</FONT>", "<PAGEBREAK>", "<P>", "</P>", "</PAGEBREAK>"};
constexpr int kTagCount = 17;

// Whether the tag (upper case) stands at position i, in any case.
bool TagAt(const std::string& text, size_t i, const char* tag) {
  const size_t n = std::strlen(tag);
  if (i + n > text.size()) return false;
  for (size_t k = 0; k < n; ++k)
    if (std::toupper(static_cast<unsigned char>(text[i + k])) != tag[k]) return false;
  return true;
}

// The first tag (in lookup order) that stands at position i, or -1. Most "<" begin no tag
// or one of few: the character after it rules out the others at once.
int TagAtPosition(const std::string& text, size_t i) {
  if (i + 1 >= text.size()) return -1;
  const int second = std::toupper(static_cast<unsigned char>(text[i + 1]));
  for (int t = 0; t < kTagCount; ++t)
    if (kTags[t][1] == second && TagAt(text, i, kTags[t])) return t;
  return -1;
}

QString Unicode(const std::string& bytes) { return platform::codepage::Current().ToQString(bytes); }

}  // namespace textout_document_detail

struct TextDocument::Impl {
  // The body of the document goes to a temporary file as it is typed, as UTF-8 XML written
  // here directly (a general XML writer per run cost five times the HTML output) and
  // packed as it goes, as the package will hold it (its head, known only at the end,
  // goes before it there); memory keeps the styles met so far, the names of the pictures
  // and a piece of the body.
  QTemporaryFile body;
  z_stream packer{};
  bool packing = false;
  uint32_t bodyCrc = 0;
  uint64_t bodySize = 0;
  std::string pending;  // body bytes not yet in the file
  std::string utf8;     // a run's text, converted
  std::map<textout_document_detail::Style, int> styles;
  textout_document_detail::Style lastStyle;  // the style of the last run and its span's head
  std::string lastSpan;
  std::vector<textout_document_detail::Picture> pictures;
  bool open = false, written = true;
  static constexpr size_t kPiece = 256 * 1024;

  Impl() {
    // The fastest level: on the text of documents it packs about as tight as the default
    // level in half the time.
    packing = deflateInit2(&packer, Z_BEST_SPEED, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) == Z_OK;
    open = body.open() && packing;
    bodyCrc = static_cast<uint32_t>(crc32(0L, Z_NULL, 0));
    pending = "<text:p>";
  }
  ~Impl() {
    if (packing) deflateEnd(&packer);
  }

  // Packs the pending bytes into the file; the last time the blocks are ended byte-aligned
  // and not final, so the package's entry can go on after them.
  void Flush(bool last = false) {
    if (!open || !written) {
      pending.clear();
      return;
    }
    bodyCrc = static_cast<uint32_t>(crc32(bodyCrc, reinterpret_cast<const Bytef*>(pending.data()),
                                          static_cast<uInt>(pending.size())));
    bodySize += pending.size();
    packer.next_in = reinterpret_cast<Bytef*>(pending.data());
    packer.avail_in = static_cast<uInt>(pending.size());
    char out[64 * 1024];
    do {
      packer.next_out = reinterpret_cast<Bytef*>(out);
      packer.avail_out = sizeof out;
      if (deflate(&packer, last ? Z_SYNC_FLUSH : Z_NO_FLUSH) == Z_STREAM_ERROR) written = false;
      const qint64 produced = static_cast<qint64>(sizeof out - packer.avail_out);
      if (produced > 0 && body.write(out, produced) != produced) written = false;
    } while (written && (packer.avail_out == 0 || packer.avail_in > 0));
    pending.clear();
  }

  void NewParagraph(bool pageBreakBefore) {
    pending += pageBreakBefore ? "</text:p><text:p text:style-name=\"PB\">" : "</text:p><text:p>";
    if (pending.size() >= kPiece) Flush();
  }

  int StyleNumber(const textout_document_detail::Style& style) {
    const auto [it, added] = styles.emplace(style, static_cast<int>(styles.size()) + 1);
    return it->second;
  }

  // The text of a run as element text: markup characters escaped; runs of blanks, tabs
  // written as the format asks, so they survive; control characters dropped (they have no
  // place in the document). The text is UTF-8, whose bytes below 0x80 are characters.
  void AppendText(std::string_view text) {
    size_t plainFrom = 0;
    const auto plain = [&](size_t to) {
      if (to > plainFrom) pending.append(text.data() + plainFrom, to - plainFrom);
    };
    // The bytes that may need more than themselves: markup characters, blanks, tabs and
    // control characters; runs of any other byte are passed over in one go.
    static const auto attention = [] {
      std::array<bool, 256> a{};
      for (int c = 0; c < 0x20; ++c) a[static_cast<size_t>(c)] = true;
      for (unsigned char c : {'<', '>', '&', ' '}) a[c] = true;
      return a;
    }();
    for (size_t i = 0; i < text.size(); ++i) {
      while (i < text.size() && !attention[static_cast<unsigned char>(text[i])]) ++i;
      if (i >= text.size()) break;
      const unsigned char c = static_cast<unsigned char>(text[i]);
      const char* replacement = nullptr;
      if (c == '<') replacement = "&lt;";
      else if (c == '>') replacement = "&gt;";
      else if (c == '&') replacement = "&amp;";
      else if (c == '\t') replacement = "<text:tab/>";
      else if (c == ' ' && (i == 0 || text[i - 1] == ' ')) replacement = "<text:s/>";
      else if (c < 0x20) replacement = "";
      else continue;
      plain(i);
      pending += replacement;
      plainFrom = i + 1;
    }
    plain(text.size());
  }

  void WriteRun(std::string_view bytes, const textout_document_detail::Style& style) {
    if (lastSpan.empty() || style < lastStyle || lastStyle < style) {
      lastStyle = style;
      lastSpan = "<text:span text:style-name=\"T" + std::to_string(StyleNumber(style)) + "\">";
    }
    pending += lastSpan;
    utf8.clear();
    platform::codepage::Current().AppendUtf8(bytes, utf8);
    AppendText(utf8);
    pending += "</text:span>";
    if (pending.size() >= kPiece) Flush();
  }

  void Type(std::string_view text, const textout_document_detail::Style& style) {
    // Line breaks inside a text start new paragraphs, as typing them would.
    size_t start = 0;
    while (start <= text.size()) {
      const size_t nl = text.find('\n', start);
      std::string_view piece = text.substr(start, nl == std::string_view::npos ? std::string_view::npos : nl - start);
      if (!piece.empty() && piece.back() == '\r') piece.remove_suffix(1);
      if (!piece.empty()) WriteRun(piece, style);
      if (nl == std::string_view::npos) break;
      NewParagraph(false);
      start = nl + 1;
    }
  }

  void AddPicture(const std::string& props) {
    using namespace textout_document_detail;
    const int32_t fileId = ParGetNum(props, "file_id");
    if (fileId < 1 || !Eng().neIsFileElement(fileId)) return;
    const std::vector<uint8_t> bytes = Eng().neReadFileValueBytes(props);
    if (bytes.empty()) return;
    Picture p;
    std::string ext = GetFileExtension(ParGet(props, "file_addedfrom"));
    for (char& c : ext)
      if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    p.name = "Pictures/word" + std::to_string(fileId) + "_" + std::to_string(pictures.size()) + (ext.empty() ? "" : "." + ext);
    p.props = props;
    QByteArray view = QByteArray::fromRawData(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size()));
    QBuffer buffer(&view);
    QImageReader reader(&buffer);
    const QSize size = reader.size();
    // 96 pixels to the inch when the picture does not say; at most 16 cm wide.
    double widthCm = size.isValid() ? size.width() * 2.54 / 96 : 5;
    double heightCm = size.isValid() ? size.height() * 2.54 / 96 : 5;
    if (widthCm > 16) {
      heightCm *= 16 / widthCm;
      widthCm = 16;
    }
    // The name is made of letters, digits, "_", "/" and ".": nothing in it needs escaping.
    pending += "<draw:frame text:anchor-type=\"as-char\" svg:width=\"" +
               QString::number(widthCm, 'f', 3).toStdString() + "cm\" svg:height=\"" +
               QString::number(heightCm, 'f', 3).toStdString() + "cm\"><draw:image xlink:href=\"" + p.name +
               "\" xlink:type=\"simple\" xlink:show=\"embed\" xlink:actuate=\"onLoad\"/></draw:frame>";
    pictures.push_back(std::move(p));
  }

  // The head of content.xml up to the opening of the text, with the styles met.
  QByteArray ContentHead() const {
    using namespace textout_document_detail;
    QByteArray content;
    QXmlStreamWriter w(&content);
    w.writeStartDocument();
    w.writeStartElement("office:document-content");
    w.writeNamespace("urn:oasis:names:tc:opendocument:xmlns:office:1.0", "office");
    w.writeNamespace("urn:oasis:names:tc:opendocument:xmlns:style:1.0", "style");
    w.writeNamespace("urn:oasis:names:tc:opendocument:xmlns:text:1.0", "text");
    w.writeNamespace("urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0", "fo");
    w.writeNamespace("urn:oasis:names:tc:opendocument:xmlns:drawing:1.0", "draw");
    w.writeNamespace("urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0", "svg");
    w.writeNamespace("http://www.w3.org/1999/xlink", "xlink");
    w.writeAttribute("office:version", "1.2");
    w.writeStartElement("office:font-face-decls");
    std::map<std::string, int> fonts;
    for (const auto& [style, number] : styles) fonts.emplace(style.font, 0);
    for (const auto& [font, unused] : fonts) {
      w.writeEmptyElement("style:font-face");
      w.writeAttribute("style:name", Unicode(font));
      w.writeAttribute("svg:font-family", Unicode(font));
    }
    w.writeEndElement();
    w.writeStartElement("office:automatic-styles");
    w.writeStartElement("style:style");
    w.writeAttribute("style:name", "PB");
    w.writeAttribute("style:family", "paragraph");
    w.writeEmptyElement("style:paragraph-properties");
    w.writeAttribute("fo:break-before", "page");
    w.writeEndElement();
    for (const auto& [style, number] : styles) {
      w.writeStartElement("style:style");
      w.writeAttribute("style:name", QStringLiteral("T%1").arg(number));
      w.writeAttribute("style:family", "text");
      w.writeEmptyElement("style:text-properties");
      w.writeAttribute("style:font-name", Unicode(style.font));
      w.writeAttribute("fo:font-size", QString::number(style.size) + "pt");
      w.writeAttribute("fo:font-weight", style.bold ? "bold" : "normal");
      w.writeAttribute("fo:font-style", style.italic ? "italic" : "normal");
      w.writeAttribute("style:text-underline-style", style.underline ? "solid" : "none");
      w.writeAttribute("style:text-line-through-style", style.strike ? "solid" : "none");
      w.writeEndElement();
    }
    w.writeEndElement();
    w.writeStartElement("office:body");
    w.writeStartElement("office:text");
    w.writeCharacters(QString());  // closes the start tag
    return content;
  }
};

TextDocument::TextDocument() : d_(std::make_unique<Impl>()) {}
TextDocument::~TextDocument() = default;

void TextDocument::Write(const std::string& markup) {
  using namespace textout_document_detail;
  Style style;
  double rememberedSize = 12;
  std::string rememberedFont = "Times New Roman";
  // One pass over the text: every tag begins with "<", and at one position the tag
  // earlier in the lookup order wins.
  size_t at = 0;
  while (at < markup.size()) {
    size_t best = std::string::npos;
    int tag = -1;
    for (size_t i = markup.find('<', at); i != std::string::npos && tag < 0; i = markup.find('<', i + 1)) {
      tag = TagAtPosition(markup, i);
      if (tag >= 0) best = i;
    }
    if (tag < 0) {
      d_->Type(std::string_view(markup).substr(at), style);
      break;
    }
    d_->Type(std::string_view(markup).substr(at, best - at), style);
    size_t length = std::strlen(kTags[tag]);
    std::string value;
    if (tag == 0 || tag == 7 || tag == 11) {
      const size_t close = markup.find('>', best + 6);
      if (close == std::string::npos) {
        // An unfinished tag is typed as text, so writing always moves on.
        d_->Type(std::string_view(markup).substr(best), style);
        break;
      }
      value = markup.substr(best + 6, close - best - 6);
      length = close - best + 1;
    }
    switch (tag) {
      case 0: d_->AddPicture(value); break;
      case 1: style.bold = true; break;
      case 2: style.italic = true; break;
      case 3: style.bold = false; break;
      case 4: style.italic = false; break;
      case 5: style.underline = true; break;
      case 6: style.underline = false; break;
      case 7: {
        rememberedSize = style.size;
        const double size = std::strtod(value.c_str(), nullptr);
        if (size >= 1 && size <= 1638) style.size = size;
        break;
      }
      case 8: style.size = rememberedSize; break;
      case 9: style.strike = true; break;
      case 10: style.strike = false; break;
      case 11:
        rememberedFont = style.font;
        style.font = value;
        break;
      case 12: style.font = rememberedFont; break;
      case 13: d_->NewParagraph(true); break;
      case 14: d_->NewParagraph(false); break;
      default: break;
    }
    at = best + length;
  }
}

bool TextDocument::Save(const std::string& path, std::string& error) {
  using namespace textout_document_detail;
  Impl& d = *d_;
  d.pending += "</text:p>";  // the last paragraph
  d.Flush(true);
  if (!d.open || !d.written || !d.body.flush()) {
    error = "cannot write the temporary file of " + path;
    return false;
  }
  QByteArray manifest;
  {
    QXmlStreamWriter w(&manifest);
    w.writeStartDocument();
    w.writeStartElement("manifest:manifest");
    w.writeNamespace("urn:oasis:names:tc:opendocument:xmlns:manifest:1.0", "manifest");
    w.writeAttribute("manifest:version", "1.2");
    const auto entry = [&w](const QString& name, const QString& type) {
      w.writeEmptyElement("manifest:file-entry");
      w.writeAttribute("manifest:full-path", name);
      w.writeAttribute("manifest:media-type", type);
    };
    entry("/", "application/vnd.oasis.opendocument.text");
    entry("content.xml", "text/xml");
    entry("styles.xml", "text/xml");
    for (const Picture& p : d.pictures) entry(QString::fromStdString(p.name), "");
    w.writeEndDocument();
  }
  static constexpr std::string_view kStylesXml =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?><office:document-styles "
      "xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" office:version=\"1.2\"/>";
  static constexpr std::string_view kMime = "application/vnd.oasis.opendocument.text";
  static constexpr std::string_view kContentTail = "</office:text></office:body></office:document-content>\n";
  const auto view = [](const QByteArray& b) { return std::string_view(b.constData(), static_cast<size_t>(b.size())); };

  // The package is written front to back: the mimetype first and uncompressed, as readers
  // of the format expect; the body copied from its file a piece at a time; each picture
  // read again from the database as its entry is written.
  ZipStreamWriter zip;
  bool ok = zip.Open(path) && zip.AddStored("mimetype", kMime) && zip.BeginEntry("META-INF/manifest.xml") &&
            zip.Write(view(manifest)) && zip.EndEntry() && zip.BeginEntry("content.xml") &&
            zip.Write(view(d.ContentHead()));
  if (ok && !d.body.seek(0)) ok = false;
  ok = ok && zip.WriteDeflated(
                 [&d](char* into, size_t room) -> int64_t { return d.body.read(into, static_cast<qint64>(room)); },
                 d.bodyCrc, d.bodySize);
  ok = ok && zip.Write(kContentTail) && zip.EndEntry() && zip.BeginEntry("styles.xml") && zip.Write(kStylesXml) &&
       zip.EndEntry();
  for (size_t i = 0; ok && i < d.pictures.size(); ++i) {
    const std::vector<uint8_t> bytes = Eng().neReadFileValueBytes(d.pictures[i].props);
    ok = zip.BeginEntry(d.pictures[i].name) &&
         zip.Write(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size())) && zip.EndEntry();
  }
  if (!zip.Close() || !ok) {
    error = zip.Error().empty() ? "cannot write " + path : zip.Error();
    return false;
  }
  return true;
}

namespace textout_document_detail {

// Bounds for documents read back: what a zip entry may unpack to, how many blanks one
// space element may stand for, and how long the text may grow. A few hundred bytes of a
// hostile file must not ask for gigabytes.
constexpr zip_uint64_t kMaxUnpackedXml = 256u * 1024 * 1024;
constexpr int kMaxSpaceRun = 10000;
constexpr qsizetype kMaxDocumentText = 16 * 1024 * 1024;
// Elements inside elements: real documents stay far below; the XML reader keeps every open
// element, so a few hundred kilobytes nested millions deep would take gigabytes.
constexpr int kMaxNesting = 1000;
// Elements and attributes read: a document holds a few for each character of its text (a
// run's properties, a table's empty cells); a packed entry of a hundred kilobytes holding
// tens of millions of empty ones and no text would keep the reader busy for minutes. So many
// are read freely, and beyond them a few for each character of text so far.
constexpr int64_t kFreeMarkup = 200000;
constexpr int64_t kMarkupPerCharacter = 8;
// Attributes of one element: the XML reader holds a tag whole, all its attributes read,
// before it hands it on; real elements have a few (the namespaces of a root some dozens).
constexpr int64_t kMaxAttributes = 1000;
// However the markup is shaped, reading stops after this long.
constexpr int64_t kMaxReadMilliseconds = 20000;

// Reads the XML of a document as it unpacks, in pieces, turning it into plain text:
// OpenDocument by its white-space rules (runs of blanks, tabs and line ends in the text
// are one blank, none at the start or end of a paragraph; text:s, text:tab and
// text:line-break stand for what they name; text between elements is no text), Office
// Open XML from its w:t runs (a w:tab inside a run is a tab; the w:tab entries of a
// paragraph's tab-stop list are definitions, not text).
class DocumentText {
  enum class Scan { kText, kTagStart, kTag, kQuoted, kBang, kComment, kRaw, kInstruction };

 public:
  explicit DocumentText(bool openDocument) : openDocument_(openDocument), inBody_(!openDocument) {}

  // False when the text grew past its bound (the rest is left out) or the document was
  // refused (Refusal says why).
  bool Add(const QByteArray& piece) {
    if (!clock_.isValid()) clock_.start();
    // The time is looked at for each piece too: a run the reader holds whole yields no
    // token until it ends.
    if (clock_.elapsed() > kMaxReadMilliseconds) {
      refusal_ = "Reading the document took longer than " + std::to_string(kMaxReadMilliseconds / 1000) + " seconds.";
      return false;
    }
    // The tags are looked at before the XML reader holds them: one with too many attributes
    // is refused before it is read whole.
    if (!ScanTags(piece)) return false;
    r_.addData(piece);
    while (!r_.atEnd()) {
      r_.readNext();
      if (r_.hasError()) return r_.error() == QXmlStreamReader::PrematureEndOfDocumentError;
      if (r_.isStartElement() && ++nesting_ > kMaxNesting) {
        refusal_ = "The document's elements are nested more than " + std::to_string(kMaxNesting) + " deep.";
        return false;
      }
      // Comments and processing instructions are markup without text too.
      if (r_.isComment() || r_.isProcessingInstruction()) ++markup_;
      if (r_.isStartElement() || r_.isComment() || r_.isProcessingInstruction()) {
        if (r_.isStartElement()) markup_ += 1 + r_.attributes().size();
        if (markup_ > kFreeMarkup + kMarkupPerCharacter * static_cast<int64_t>(out_.size())) {
          refusal_ = "The document holds more elements and attributes than its text can account for (" +
                     std::to_string(markup_) + " for " + std::to_string(out_.size()) + " characters).";
          return false;
        }
      }
      if ((++tokens_ & 0xFFF) == 0 && clock_.elapsed() > kMaxReadMilliseconds) {
        refusal_ = "Reading the document took longer than " + std::to_string(kMaxReadMilliseconds / 1000) + " seconds.";
        return false;
      }
      if (r_.isEndElement()) --nesting_;
      Token();
      if (out_.size() > kMaxDocumentText) {
        out_.truncate(kMaxDocumentText);
        full_ = true;
        return false;
      }
    }
    return true;
  }
  bool Failed() const {
    return !refusal_.empty() || (r_.hasError() && r_.error() != QXmlStreamReader::PrematureEndOfDocumentError);
  }
  // Why the document was refused for its shape (empty when it was not).
  const std::string& Refusal() const { return refusal_; }
  bool Full() const { return full_; }
  uint64_t Tokens() const { return tokens_; }
  QString Text() {
    EndParagraph();
    return out_;
  }

 private:
  // Follows the bytes as the XML reader will see them (the state carried from piece to
  // piece): counts the attributes of each tag, and the length of each run the reader holds
  // whole before it hands it on (a text, a tag, a comment, a section of raw text, a
  // processing instruction). False, refused, when one grows past its bound: a comment full
  // of "<" is as long to the reader as it is to the disk. A document type declaration is
  // refused outright: no OpenDocument or Office document holds one, and its entities are
  // the classic way to make a few bytes stand for gigabytes.
  bool ScanTags(const QByteArray& piece) {
    for (const char c : piece) {
      if (++run_ > kMaxDocumentText) {
        refusal_ = "The document holds a text, tag or comment longer than " + std::to_string(kMaxDocumentText >> 20) +
                   " MB.";
        return false;
      }
      switch (scan_) {
        case Scan::kText:
          if (c == '<') Start(Scan::kTagStart);
          break;
        case Scan::kTagStart:
          attributes_ = 0;
          if (c == '!') {
            scan_ = Scan::kBang;
            matched_ = 0;
            break;
          }
          if (c == '?') {
            scan_ = Scan::kInstruction;
            matched_ = 0;
            break;
          }
          scan_ = Scan::kTag;
          [[fallthrough]];
        case Scan::kTag:
          if (c == '"' || c == '\'') {
            quote_ = c;
            scan_ = Scan::kQuoted;
          } else if (c == '>') {
            Start(Scan::kText);
          } else if (c == '=' && ++attributes_ > kMaxAttributes) {
            refusal_ = "The document holds an element of more than " + std::to_string(kMaxAttributes) + " attributes.";
            return false;
          }
          break;
        case Scan::kQuoted:
          if (c == quote_) scan_ = Scan::kTag;
          break;
        case Scan::kBang: {
          // "<!--" opens a comment, "<![CDATA[" a section of raw text; anything else is a
          // declaration.
          static constexpr char kRawMark[] = "[CDATA[";
          if (matched_ == 0 && c == '-') {
            matched_ = -1;
          } else if (matched_ == -1 && c == '-') {
            Start(Scan::kComment);
            run_ = 4;
          } else if (matched_ >= 0 && matched_ < 7 && c == kRawMark[matched_]) {
            if (++matched_ == 7) {
              Start(Scan::kRaw);
              run_ = 9;
            }
          } else {
            refusal_ = "The document declares a document type, which no OpenDocument or Office document does.";
            return false;
          }
          break;
        }
        case Scan::kComment:
          // Ends at "-->".
          if (c == '-') matched_ = std::min(matched_ + 1, 2);
          else if (c == '>' && matched_ == 2) Start(Scan::kText);
          else matched_ = 0;
          break;
        case Scan::kRaw:
          // Ends at "]]>".
          if (c == ']') matched_ = std::min(matched_ + 1, 2);
          else if (c == '>' && matched_ == 2) Start(Scan::kText);
          else matched_ = 0;
          break;
        case Scan::kInstruction:
          // Ends at "?>".
          if (c == '>' && matched_ == 1) Start(Scan::kText);
          else matched_ = c == '?' ? 1 : 0;
          break;
      }
    }
    return true;
  }
  void Start(Scan state) {
    scan_ = state;
    run_ = 0;
    matched_ = 0;
  }

  void Blank() {
    // A blank pending from collapsed white space is written before the next text.
    if (pendingBlank_ && !atParagraphStart_) out_ += ' ';
    pendingBlank_ = false;
  }
  void Put(const QString& text) {
    Blank();
    out_ += text;
    atParagraphStart_ = false;
  }
  void StartParagraph() {
    if (paragraphs_++ > 0) out_ += "\r\n";
    atParagraphStart_ = true;
    pendingBlank_ = false;
  }
  void EndParagraph() { pendingBlank_ = false; }

  void Token() {
    const QStringView name = r_.qualifiedName();
    // Elements being passed over (notes, properties) with everything inside them.
    if (skipDepth_ > 0) {
      if (r_.isStartElement()) ++skipDepth_;
      else if (r_.isEndElement()) --skipDepth_;
      return;
    }
    if (r_.isStartElement()) {
      if (openDocument_ && name == u"office:body") inBody_ = true;
      if (!inBody_) return;
      if (openDocument_) {
        if (name == u"text:p" || name == u"text:h") {
          if (depth_++ == 0) StartParagraph();
          else pendingBlank_ = false;
        } else if (depth_ > 0 && name == u"text:s") {
          const int count = r_.attributes().value(QLatin1String("text:c")).toInt();
          Put(QString(std::clamp(count, 1, kMaxSpaceRun), ' '));
        } else if (depth_ > 0 && name == u"text:tab") {
          Put(QStringLiteral("\t"));
        } else if (depth_ > 0 && name == u"text:line-break") {
          Put(QStringLiteral("\r\n"));
          atParagraphStart_ = true;
        } else if (depth_ > 0 && (name == u"text:note" || name == u"office:annotation")) {
          skipDepth_ = 1;  // notes and comments are not the running text
        }
      } else {
        if (name == u"w:p") {
          StartParagraph();
        } else if (name == u"w:pPr" || name == u"w:rPr") {
          skipDepth_ = 1;  // properties, tab-stop lists among them
        } else if (name == u"w:t") {
          inRunText_ = true;
        } else if (name == u"w:tab") {
          Put(QStringLiteral("\t"));
        } else if (name == u"w:br" || name == u"w:cr") {
          Put(QStringLiteral("\r\n"));
        }
      }
    } else if (r_.isCharacters() && inBody_ && openDocument_ && depth_ > 0) {
      // White space collapses to one blank, carried across element boundaries.
      const QStringView text = r_.text();
      QString run;
      for (const QChar c : text) {
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
          if (!run.isEmpty()) {
            Put(run);
            run.clear();
          }
          pendingBlank_ = true;
        } else {
          run += c;
        }
      }
      if (!run.isEmpty()) Put(run);
    } else if (r_.isCharacters() && !openDocument_ && inRunText_) {
      Put(r_.text().toString());
    } else if (r_.isEndElement()) {
      if (name == u"w:t") inRunText_ = false;
      if (openDocument_ && name == u"office:body") inBody_ = false;
      if (openDocument_ && (name == u"text:p" || name == u"text:h") && depth_ > 0 && --depth_ == 0) EndParagraph();
    }
  }

  QXmlStreamReader r_;
  QString out_;
  bool openDocument_;
  bool inBody_;
  bool atParagraphStart_ = true;
  bool pendingBlank_ = false;
  bool full_ = false;
  bool inRunText_ = false;
  int skipDepth_ = 0;
  int depth_ = 0;  // text:p / text:h nesting (a frame's paragraphs sit inside one)
  int paragraphs_ = 0;
  int nesting_ = 0;
  int64_t markup_ = 0;  // elements and attributes read
  uint64_t tokens_ = 0;
  QElapsedTimer clock_;
  char quote_ = 0;
  int matched_ = 0;  // characters of the opening or closing mark seen so far
  int64_t run_ = 0;  // bytes of the run being scanned
  int64_t attributes_ = 0;  // of the tag being scanned
  Scan scan_ = Scan::kText;
  std::string refusal_;
};

// Whether the zip holds the entry; `isZip` tells a zip without it from no zip at all.
bool HasZipEntry(const std::string& path, const char* name, bool& isZip) {
  int code = 0;
  zip_t* zip = zip_open(path.c_str(), ZIP_RDONLY, &code);
  isZip = zip != nullptr;
  if (!zip) return false;
  const bool has = zip_name_locate(zip, name, 0) >= 0;
  zip_close(zip);
  return has;
}

// Unpacks the entry piece by piece into the reader; false when it cannot be read or
// unpacks to more than the bound.
bool ReadZipEntry(const std::string& path, const char* name, DocumentText& reader, std::string& why,
                  uint64_t& unpacked) {
  int code = 0;
  zip_t* zip = zip_open(path.c_str(), ZIP_RDONLY, &code);
  if (!zip) return false;
  bool ok = false;
  // A size the entry says it unpacks to past the bound is refused before any of it is read.
  zip_stat_t stat;
  zip_stat_init(&stat);
  if (zip_stat(zip, name, 0, &stat) == 0 && (stat.valid & ZIP_STAT_SIZE) && stat.size > kMaxUnpackedXml) {
    why = "The document's text unpacks to more than " + std::to_string(kMaxUnpackedXml >> 20) + " MB.";
    zip_close(zip);
    return false;
  }
  if (zip_file_t* f = zip_fopen(zip, name, 0)) {
    QByteArray piece(1 << 20, Qt::Uninitialized);
    zip_uint64_t total = 0;
    ok = true;
    for (;;) {
      const zip_int64_t n = zip_fread(f, piece.data(), static_cast<zip_uint64_t>(piece.size()));
      if (n < 0) {
        ok = false;
        why = "The document cannot be unpacked.";
        break;
      }
      if (n == 0) break;
      total += static_cast<zip_uint64_t>(n);
      unpacked = total;
      if (total > kMaxUnpackedXml) {
        ok = false;
        why = "The document's text unpacks to more than " + std::to_string(kMaxUnpackedXml >> 20) + " MB.";
        break;
      }
      if (!reader.Add(piece.left(static_cast<qsizetype>(n)))) break;
    }
    zip_fclose(f);
  }
  zip_close(zip);
  return ok;
}

}  // namespace textout_document_detail

std::string DocumentXmlText(std::string_view xml, bool openDocument) {
  textout_document_detail::DocumentText reader(openDocument);
  for (size_t i = 0; i < xml.size(); i += 4096) {
    const std::string_view piece = xml.substr(i, 4096);
    if (!reader.Add(QByteArray(piece.data(), static_cast<qsizetype>(piece.size())))) break;
  }
  if (reader.Failed()) return {};
  return reader.Text().toStdString();
}

std::string ReadWordDocumentText(const std::string& path, bool* ok, DocumentReadWork* work) {
  using namespace textout_document_detail;
  bool isZip = false;
  const char* entry = "content.xml";
  bool openDocument = true;
  bool found = HasZipEntry(path, entry, isZip);
  if (!found && isZip) {
    entry = "word/document.xml";
    openDocument = false;
    found = HasZipEntry(path, entry, isZip);
  }
  DocumentText reader(openDocument);
  std::string why;
  uint64_t unpacked = 0;
  const bool read = found && ReadZipEntry(path, entry, reader, why, unpacked);
  if (work) *work = {unpacked, reader.Tokens()};
  if (found && (!read || reader.Failed())) {
    found = false;
    if (why.empty()) why = reader.Refusal();
    if (why.empty()) why = "The document's text is damaged.";
  }
  if (ok) *ok = found;
  if (!found) {
    if (why.empty())
      why = isZip ? "The file holds no document text."
                  : "Only OpenDocument (.odt) and Office Open XML (.docx) documents can be read.";
    ShowMessageBox(txtGet(599, 0) + "\r\n\r\n" + QString::fromStdString(why), kMbWarning);
    return {};
  }
  if (reader.Full())
    TraceLog(2, QStringLiteral("The text of %1 is longer than %2 characters; the rest was left out")
                    .arg(QString::fromStdString(path))
                    .arg(kMaxDocumentText));
  return platform::codepage::Current().FromQString(reader.Text());
}

}  // namespace qen
