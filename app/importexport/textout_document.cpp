#include "app/importexport/textout_document.h"

#include <QBuffer>
#include <QByteArray>
#include <QImageReader>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <zip.h>

#include <cstdlib>
#include <map>
#include <vector>

#include "app/core/language_texts.h"
#include "app/core/messages.h"
#include "app/core/paths.h"
#include "app/core/property_string.h"
#include "app/core/settings.h"
#include "app/engine/attachments.h"
#include "app/engine/engine.h"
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

struct Paragraph {
  bool pageBreakBefore = false;
  std::vector<Run> runs;
};

struct Picture {
  std::string name;
  QByteArray bytes;
};

// The tags in lookup order; at the same position the earlier one wins.
const char* const kTags[] = {"<FILE=", "<B>",      "<I>",       "</B>",   "</I>",    "<U>",
                             "</U>",   "<SIZE=",   "</SIZE>",   "<STRIKE>", "</STRIKE>", "<FONT=",
                             "</FONT>", "<PAGEBREAK>", "<P>", "</P>", "</PAGEBREAK>"};
constexpr int kTagCount = 17;

size_t FindNoCase(const std::string& text, const char* tag, size_t from) {
  const size_t n = std::strlen(tag);
  for (size_t i = from; i + n <= text.size(); ++i) {
    size_t k = 0;
    while (k < n && std::toupper(static_cast<unsigned char>(text[i + k])) == tag[k]) ++k;
    if (k == n) return i;
  }
  return std::string::npos;
}

QString Unicode(const std::string& bytes) { return platform::codepage::Current().ToQString(bytes); }

}  // namespace textout_document_detail

struct TextDocument::Impl {
  std::vector<textout_document_detail::Paragraph> paragraphs{1};
  std::vector<textout_document_detail::Picture> pictures;

  void Type(const std::string& text, const textout_document_detail::Style& style) {
    using namespace textout_document_detail;
    // Line breaks inside a text start new paragraphs, as typing them would.
    size_t start = 0;
    while (start <= text.size()) {
      size_t nl = text.find('\n', start);
      std::string piece = text.substr(start, nl == std::string::npos ? std::string::npos : nl - start);
      if (!piece.empty() && piece.back() == '\r') piece.pop_back();
      if (!piece.empty()) {
        Run r;
        r.text = piece;
        r.style = style;
        paragraphs.back().runs.push_back(std::move(r));
      }
      if (nl == std::string::npos) break;
      paragraphs.emplace_back();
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
    p.bytes = QByteArray(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size()));
    QBuffer buffer(&p.bytes);
    QImageReader reader(&buffer);
    const QSize size = reader.size();
    Run r;
    r.kind = Run::kPicture;
    r.text = p.name;
    // 96 pixels to the inch when the picture does not say; at most 16 cm wide.
    r.widthCm = size.isValid() ? size.width() * 2.54 / 96 : 5;
    r.heightCm = size.isValid() ? size.height() * 2.54 / 96 : 5;
    if (r.widthCm > 16) {
      r.heightCm *= 16 / r.widthCm;
      r.widthCm = 16;
    }
    paragraphs.back().runs.push_back(std::move(r));
    pictures.push_back(std::move(p));
  }
};

TextDocument::TextDocument() : d_(std::make_unique<Impl>()) {}
TextDocument::~TextDocument() = default;

void TextDocument::Write(const std::string& markupIn) {
  using namespace textout_document_detail;
  Style style;
  double rememberedSize = 12;
  std::string rememberedFont = "Times New Roman";
  std::string rest = markupIn;
  while (!rest.empty()) {
    size_t best = std::string::npos;
    int tag = -1;
    for (int t = 0; t < kTagCount; ++t) {
      const size_t at = FindNoCase(rest, kTags[t], 0);
      if (at != std::string::npos && (best == std::string::npos || at < best)) {
        best = at;
        tag = t;
      }
    }
    if (tag < 0) {
      d_->Type(rest, style);
      break;
    }
    d_->Type(rest.substr(0, best), style);
    size_t length = std::strlen(kTags[tag]);
    std::string value;
    if (tag == 0 || tag == 7 || tag == 11) {
      const size_t close = rest.find('>', best + 6);
      if (close == std::string::npos) {
        // An unfinished tag is typed as text, so writing always moves on.
        d_->Type(rest.substr(best), style);
        break;
      }
      value = rest.substr(best + 6, close - best - 6);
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
      case 13:
        d_->paragraphs.emplace_back();
        d_->paragraphs.back().pageBreakBefore = true;
        break;
      case 14: d_->paragraphs.emplace_back(); break;
      default: break;
    }
    rest.erase(0, best + length);
  }
}

std::string TextDocument::PlainText() const {
  std::string out;
  for (size_t i = 0; i < d_->paragraphs.size(); ++i) {
    if (i) out += "\r\n";
    for (const auto& r : d_->paragraphs[i].runs)
      if (r.kind == textout_document_detail::Run::kText) out += r.text;
  }
  return out;
}

bool TextDocument::Save(const std::string& path, std::string& error) const {
  using namespace textout_document_detail;
  std::map<Style, int> styles;
  for (const Paragraph& p : d_->paragraphs)
    for (const Run& r : p.runs)
      if (r.kind == Run::kText) styles.emplace(r.style, 0);
  int n = 0;
  for (auto& [style, number] : styles) number = ++n;

  QByteArray content;
  {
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
    for (const Paragraph& p : d_->paragraphs) {
      w.writeStartElement("text:p");
      if (p.pageBreakBefore) w.writeAttribute("text:style-name", "PB");
      for (const Run& r : p.runs) {
        if (r.kind == Run::kPicture) {
          w.writeStartElement("draw:frame");
          w.writeAttribute("text:anchor-type", "as-char");
          w.writeAttribute("svg:width", QString::number(r.widthCm, 'f', 3) + "cm");
          w.writeAttribute("svg:height", QString::number(r.heightCm, 'f', 3) + "cm");
          w.writeEmptyElement("draw:image");
          w.writeAttribute("xlink:href", QString::fromStdString(r.text));
          w.writeAttribute("xlink:type", "simple");
          w.writeAttribute("xlink:show", "embed");
          w.writeAttribute("xlink:actuate", "onLoad");
          w.writeEndElement();
          continue;
        }
        w.writeStartElement("text:span");
        w.writeAttribute("text:style-name", QStringLiteral("T%1").arg(styles[r.style]));
        // Runs of blanks and tabs are written as the format asks, so they survive.
        const QString text = Unicode(r.text);
        QString plain;
        for (qsizetype i = 0; i < text.size(); ++i) {
          const QChar c = text[i];
          if (c == '\t') {
            w.writeCharacters(plain);
            plain.clear();
            w.writeEmptyElement("text:tab");
          } else if (c == ' ' && (i == 0 || text[i - 1] == ' ')) {
            w.writeCharacters(plain);
            plain.clear();
            w.writeEmptyElement("text:s");
          } else if (c.unicode() < 0x20) {
            continue;  // control characters have no place in the document
          } else {
            plain += c;
          }
        }
        w.writeCharacters(plain);
        w.writeEndElement();
      }
      w.writeEndElement();
    }
    w.writeEndDocument();
  }
  QByteArray manifest;
  {
    QXmlStreamWriter w(&manifest);
    w.writeStartDocument();
    w.writeStartElement("manifest:manifest");
    w.writeNamespace("urn:oasis:names:tc:opendocument:xmlns:manifest:1.0", "manifest");
    w.writeAttribute("manifest:version", "1.2");
    const auto entry = [&w](const QString& path, const QString& type) {
      w.writeEmptyElement("manifest:file-entry");
      w.writeAttribute("manifest:full-path", path);
      w.writeAttribute("manifest:media-type", type);
    };
    entry("/", "application/vnd.oasis.opendocument.text");
    entry("content.xml", "text/xml");
    entry("styles.xml", "text/xml");
    for (const Picture& p : d_->pictures) entry(QString::fromStdString(p.name), "");
    w.writeEndDocument();
  }
  const QByteArray stylesXml =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?><office:document-styles "
      "xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" office:version=\"1.2\"/>";
  static const QByteArray kMime = "application/vnd.oasis.opendocument.text";

  std::remove(path.c_str());
  int code = 0;
  zip_t* zip = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
  if (!zip) {
    error = "cannot create " + path;
    return false;
  }
  // The buffers live until zip_close, which reads them.
  std::vector<std::pair<std::string, const QByteArray*>> parts = {
      {"mimetype", &kMime}, {"META-INF/manifest.xml", &manifest}, {"content.xml", &content}, {"styles.xml", &stylesXml}};
  for (const Picture& p : d_->pictures) parts.emplace_back(p.name, &p.bytes);
  bool ok = true;
  for (const auto& [name, bytes] : parts) {
    zip_source_t* source = zip_source_buffer(zip, bytes->constData(), static_cast<zip_uint64_t>(bytes->size()), 0);
    const zip_int64_t index = source ? zip_file_add(zip, name.c_str(), source, ZIP_FL_ENC_UTF_8) : -1;
    if (index < 0) {
      if (source) zip_source_free(source);
      ok = false;
      break;
    }
    // The mimetype entry comes first and uncompressed, as readers of the format expect.
    if (name == "mimetype") zip_set_file_compression(zip, static_cast<zip_uint64_t>(index), ZIP_CM_STORE, 0);
  }
  if (!ok) {
    zip_discard(zip);
    error = "cannot write " + path;
    return false;
  }
  if (zip_close(zip) != 0) {
    error = "cannot write " + path + ": " + zip_strerror(zip);
    zip_discard(zip);
    return false;
  }
  return true;
}

namespace textout_document_detail {

bool ReadZipEntry(const std::string& path, const char* name, QByteArray& out, bool& isZip) {
  int code = 0;
  zip_t* zip = zip_open(path.c_str(), ZIP_RDONLY, &code);
  isZip = zip != nullptr;
  if (!zip) return false;
  zip_stat_t st;
  bool ok = false;
  if (zip_stat(zip, name, 0, &st) == 0 && (st.valid & ZIP_STAT_SIZE) && st.size < 256u * 1024 * 1024) {
    zip_file_t* f = zip_fopen(zip, name, 0);
    if (f) {
      out.resize(static_cast<qsizetype>(st.size));
      ok = zip_fread(f, out.data(), st.size) == static_cast<zip_int64_t>(st.size);
      zip_fclose(f);
    }
  }
  zip_close(zip);
  return ok;
}

QString XmlText(const QByteArray& xml, bool openDocument) {
  QXmlStreamReader r(xml);
  QString out;
  bool inBody = !openDocument;
  bool paragraphOpen = false;
  while (!r.atEnd()) {
    r.readNext();
    const QStringView name = r.qualifiedName();
    if (r.isStartElement()) {
      if (openDocument && name == u"office:body") inBody = true;
      if (!inBody) continue;
      if (name == u"text:s") {
        const int count = r.attributes().value("text:c").toInt();
        out += QString(std::max(1, count), ' ');
      } else if (name == u"text:tab" || name == u"w:tab") {
        out += '\t';
      } else if (name == u"text:line-break" || name == u"w:br" || name == u"w:cr") {
        out += "\r\n";
      } else if (name == u"text:p" || name == u"text:h" || name == u"w:p") {
        if (paragraphOpen) out += "\r\n";
        paragraphOpen = true;
      }
    } else if (r.isCharacters() && inBody) {
      if (!openDocument) {
        // Office Open XML keeps text only inside w:t elements; the reader tracks them below.
        continue;
      }
      out += r.text();
    } else if (r.isEndElement()) {
      if (openDocument && name == u"office:body") inBody = false;
    }
    if (!openDocument && r.isStartElement() && name == u"w:t") out += r.readElementText();
  }
  if (r.hasError()) return {};
  return out;
}

}  // namespace textout_document_detail

std::string ReadWordDocumentText(const std::string& path, bool* ok) {
  using namespace textout_document_detail;
  QByteArray xml;
  bool isZip = false;
  bool found = ReadZipEntry(path, "content.xml", xml, isZip);
  bool openDocument = true;
  if (!found && isZip) {
    found = ReadZipEntry(path, "word/document.xml", xml, isZip);
    openDocument = false;
  }
  if (ok) *ok = found;
  if (!found) {
    const QString why = isZip ? QStringLiteral("The file holds no document text.")
                              : QStringLiteral("Only OpenDocument (.odt) and Office Open XML (.docx) documents can be read.");
    ShowMessageBox(txtGet(599, 0) + "\r\n\r\n" + why, 48);
    return {};
  }
  return platform::codepage::Current().FromQString(XmlText(xml, openDocument));
}

}  // namespace qen
