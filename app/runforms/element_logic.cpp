// Run-time decisions of form elements that need no window.
#include "app/runforms/element_logic.h"

#include <QDate>
#include <QPainter>
#include <QUrl>
#include <QUrlQuery>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "app/core/date_time_texts.h"
#include "app/core/id_lists.h"
#include "app/core/language_texts.h"
#include "app/core/property_string.h"
#include "app/core/text_helpers.h"
#include "app/engine/engine.h"
#include "app/engine/queries.h"
#include "app/core/conversions/number_text.h"

namespace qen::runforms {

namespace element_logic_detail {

bool IsSectionHeader(const std::string& s) {
  // "::" and ":::" count too: both begin and end with the marker, and end a section.
  return s.size() >= 2 && s.compare(0, 2, "::") == 0 && s.compare(s.size() - 2, 2, "::") == 0;
}

std::string Lower(std::string s) {
  // std::tolower is undefined for negative values, which bytes above 127 have where char is
  // signed.
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

}  // namespace element_logic_detail

// Only CR LF separates entries; a lone line feed stays inside one. A text that ends in CR LF gives
// an empty last entry: "a", "b" and "". After 501 splits the rest becomes one final entry with its
// line breaks, so there are at most 502.
std::vector<std::string> SplitListText(const std::string& listText) {
  std::vector<std::string> entries;
  if (listText.empty()) return entries;
  size_t start = 0;
  while (entries.size() < 501) {
    const size_t crlf = listText.find("\r\n", start);
    if (crlf == std::string::npos) break;
    entries.push_back(listText.substr(start, crlf - start));
    start = crlf + 2;
  }
  entries.push_back(listText.substr(start));
  return entries;
}

// Without a base value the whole list is used: mode 0 sorts upwards, 1 downwards, 2 keeps the
// written order, and other modes list nothing. With a base value only the entries of its section
// are taken, in written order, and the sort mode is ignored.
std::vector<ComboEntry> ComboEntries(const std::string& listText, int16_t sortMode, const std::string& baseValue,
                                     bool canEdit, const std::string& editEntryText) {
  std::vector<ComboEntry> result;
  std::vector<std::string> entries = SplitListText(listText);
  if (baseValue == kNoBaseOnCombo) {
    if (sortMode == 0 || sortMode == 1) {
      std::stable_sort(entries.begin(), entries.end());
      if (sortMode == 1) std::reverse(entries.begin(), entries.end());
    }
    if (sortMode >= 0 && sortMode <= 2) {
      for (const std::string& e : entries) result.push_back({e, 0});
    }
  } else {
    bool inSection = false;
    const std::string header = "::" + baseValue + "::";
    for (const std::string& e : entries) {
      // The order of these three tests keeps headers out of the result: a header ends the section
      // before it could be added, and the matching one opens it only after that. From "::A::",
      // "x", "::B::", "y" the base value A gives just "x".
      if (inSection && element_logic_detail::IsSectionHeader(e)) inSection = false;
      if (inSection) result.push_back({e, 0});
      if (e == header) inSection = true;
    }
    // An unknown base value or an empty section still offers one blank entry.
    if (result.empty()) result.push_back({std::string(), 0});
  }
  // Added after the sorting so that it comes last; the 1 sets it apart from the list's own
  // entries.
  if (canEdit) result.push_back({editEntryText, 1});
  return result;
}

// The rule name is the prefix of its properties: "edit" reads edit_i, edit_rule and edit_groups.
// Mode 0 allows, 2 evaluates a condition on the record, 3 asks for membership in a listed group,
// and an unknown mode refuses.
bool frCheckElRule(const DbRecord& record, const std::string& props, const std::string& ruleName) {
  const int32_t mode = ParGetNum(props, ruleName + "_i");
  switch (mode) {
    case 0:
      return true;
    case 2: {
      const std::string text = ParGet(props, ruleName + "_rule");
      // An empty condition allows, but one that cannot be read or compiled refuses.
      if (text.empty()) return true;
      RuleSet ruleSet;
      if (!RuleSetFromText(ruleSet, text, false)) return false;
      ConditionTree tree = CompileRuleSet(ruleSet, record.id, {}, false, nullptr);
      if (tree.failed) return false;
      return EvaluateCondition(record, tree, nullptr);
    }
    case 3: {
      const Engine& e = Eng();
      // Without a valid current group, for instance at index -1, the group rule refuses.
      if (e.CurrentGroupIndex < 0 || e.CurrentGroupIndex >= static_cast<int32_t>(e.Groups.size())) return false;
      return IdListHas(ParGet(props, ruleName + "_groups"), e.Groups[static_cast<size_t>(e.CurrentGroupIndex)].id);
    }
    default:
      return false;
  }
}

// The record check can be left out by the caller; the element's own rule is asked in either case.
bool frCanEditEl(const DbRecord& record, const FormElement& element, bool checkRecord) {
  if (checkRecord && !Eng().CheckCanEditRecord(record, true)) return false;
  return frCheckElRule(record, element.props, "edit");
}

RightsNote EditRightsNote(const DbRecord& record) {
  Engine& e = Eng();
  RightsNote note;
  const int16_t level = e.GetRecordAccess(record.id, false, -1);
  if (level == 1) {
    note = {txtGetBytes(92, 0), Rgb(255, 0, 0)};
    if (e.NetMode == 1) {
      // A negative index means that no holder was found; the general text then stays without a
      // name.
      const int16_t u = e.neRecordHolderUserIndex(record.id);
      if (u >= 0) note.text = txtGetBytes(92, 3) + " " + e.Users[static_cast<size_t>(u)].name;
    }
  } else if (level >= 2) {
    note = {txtGetBytes(92, 1), Rgb(0, 0, 0)};
  }
  // Comes last because it replaces whatever the access level gave. A level below 1 on a record not
  // held here leaves the note as constructed.
  if (e.neIsRecordHeldHere(record.id)) note = {txtGetBytes(92, 2), Rgb(0, 0, 255)};
  return note;
}

std::string DateEntryText(const std::string& typed) {
  const std::string t = TrimBlanks(typed);
  // The empty answer stands for an entry that is not accepted. A colon marks a time, which is
  // turned away before any date parser sees it.
  if (t.empty() || t.find(':') != std::string::npos) return std::string();
  int y = 0, m = 0, d = 0;
  // The short form first: it is the form a date field offers for editing.
  if (ParseShortDate(t, y, m, d)) return FormatDateYMD(y, m, d);
  if (!ParseDateText(t, y, m, d)) return std::string();
  // Outside the short form, year first is unambiguous; otherwise day-first and month-first
  // readings must agree, so that the same entry never means two dates on two machines.
  const bool yearFirst = t.size() >= 5 && std::isdigit(static_cast<unsigned char>(t[0])) &&
                         std::isdigit(static_cast<unsigned char>(t[3])) && !std::isdigit(static_cast<unsigned char>(t[4]));
  if (!yearFirst && t.find('/') != std::string::npos && d <= 12 && m <= 12 && d != m) return std::string();
  return FormatDateYMD(y, m, d);
}

// Reads the year from the first four characters, the month from positions 5 and 6, and the day
// from the last two, so "2011-03-05" gives 2011, 3, 5. Any other text comes back unchanged:
// "20110305" would give month 30, which is no valid date.
std::string DateEditText(const std::string& stored) {
  auto digits = [&stored](size_t from, size_t count, int& value) {
    if (from + count > stored.size()) return false;
    value = 0;
    for (size_t k = from; k < from + count; ++k) {
      if (!std::isdigit(static_cast<unsigned char>(stored[k]))) return false;
      value = value * 10 + (stored[k] - '0');
    }
    return true;
  };
  int y = 0, m = 0, d = 0;
  if (stored.size() < 8 || !digits(0, 4, y) || !digits(5, 2, m) || !digits(stored.size() - 2, 2, d) ||
      !QDate(y, m, d).isValid())
    return stored;
  return ShortDateEditText(y, m, d);
}

std::string TimeEntryText(const std::string& typed) {
  int h = 0, m = 0, s = 0;
  // The colon is required, so a bare number is not taken for a time.
  if (typed.find(':') == std::string::npos || !ParseTimeText(typed, h, m, s)) return std::string();
  return FormatTimeHMS(h, m, s);
}

// An empty answer means that there is no link to open. Kind 0 builds a mail link, 1 and 2 accept
// web addresses, and other kinds give nothing.
QString SafeLinkForButton(int doing, const std::string& value) {
  const QString text = QString::fromStdString(TrimBlanks(value));
  if (text.isEmpty()) return QString();
  if (doing == 0) {
    // An address, optionally with subject, cc and body fields; everything else dropped.
    QString address = text;
    QString query;
    const int q = text.indexOf('?');
    if (q >= 0) {
      address = text.left(q);
      query = text.mid(q + 1);
    }
    // The prefix is taken off and put back below, so an address gives the same link with or
    // without it.
    if (address.startsWith(QStringLiteral("mailto:"), Qt::CaseInsensitive)) address = address.mid(7);
    if (address.isEmpty() || address.contains(QLatin1Char('/')) || address.contains(QLatin1Char('\\'))) return QString();
    QString link = QStringLiteral("mailto:") + QString::fromLatin1(QUrl::toPercentEncoding(address, "@.+-_"));
    if (!query.isEmpty()) {
      const QUrlQuery given(query);
      QStringList kept;
      // Values are decoded and then encoded again, so an & inside a value cannot start a new
      // field. From "subject=Hi&bcc=x" only "subject=Hi" is kept.
      for (const auto& [key, val] : given.queryItems(QUrl::FullyDecoded)) {
        const QString k = key.toLower();
        if (k == "subject" || k == "cc" || k == "body")
          kept << k + "=" + QString::fromLatin1(QUrl::toPercentEncoding(val));
      }
      if (!kept.isEmpty()) link += "?" + kept.join('&');
    }
    return link;
  }
  if (doing == 1 || doing == 2) {
    QUrl url = QUrl::fromUserInput(text);
    const QString scheme = url.scheme().toLower();
    // A bare host name ("www.example.org") is read as http; a local path as a file: refused.
    if (scheme == "http" || scheme == "https" || scheme == "ftp") return url.toString(QUrl::FullyEncoded);
    // Goes through the mail branch so that the same field filter applies; that branch does not
    // call back here.
    if (scheme == "mailto") return SafeLinkForButton(0, text.toStdString());
    return QString();
  }
  return QString();
}

// The folder part is cut first, so a dot in a folder name does not count. "a.tar.gz" gives "gz" in
// its original case; an extension over 8 characters or with anything but letters and digits gives
// the empty text.
std::string SafeExtension(const std::string& fileName) {
  const size_t slash = fileName.find_last_of("/\\");
  const std::string name = slash == std::string::npos ? fileName : fileName.substr(slash + 1);
  const size_t dot = name.rfind('.');
  if (dot == std::string::npos) return std::string();
  const std::string ext = name.substr(dot + 1);
  if (ext.empty() || ext.size() > 8) return std::string();
  for (char c : ext) {
    if (!std::isalnum(static_cast<unsigned char>(c))) return std::string();
  }
  return ext;
}

bool IsOpenableDocumentName(const std::string& fileName) {
  static const char* const kKnown[] = {"bmp", "gif", "jpg", "jpeg", "png", "tif", "tiff", "ico", "webp", "svg",
                                       "pdf", "txt", "rtf", "odt", "ods", "odp", "doc", "docx", "xls", "xlsx",
                                       "ppt", "pptx", "csv", "htm", "html", "mp3", "wav", "ogg", "mp4", "avi"};
  // Lower case makes "A.PDF" match "pdf". Only the name is judged; the file is not opened.
  const std::string ext = element_logic_detail::Lower(SafeExtension(fileName));
  if (ext.empty()) return false;
  return std::find_if(std::begin(kKnown), std::end(kKnown), [&ext](const char* k) { return ext == k; }) !=
         std::end(kKnown);
}

// Works on one axis. The code tells which edges scale by f, which move by a - d and which stay;
// the computed sizes stop at 0. The examples below use f 1.25, p 100, s 200, a 500 and d 400.
void frScaleElPos(double& position, double& size, int code, double f, double p, double s, double a, double d) {
  switch (code) {
    case 0:
      position = f * p;
      size = f * s;
      break;
    case 1:
      position = p;
      // The near edge stays and the far one moves by 100, so the size is 300.
      size = std::max(0.0, s + a - d);
      break;
    case 2:
      position = p;
      // The near edge stays and the far one scales: 1.25 * 300 = 375, so the size is 275.
      size = std::max(0.0, p * (f - 1) + f * s);
      break;
    case 3:
      position = f * p;
      // The near edge scales to 125 while the far one moves by 100 to 400, so the size is 275.
      size = std::max(0.0, p + s + a - d - f * p);
      break;
    case 5:
      position = p + a - d;
      size = s;
      break;
    case 6:
      // The size stays and the centre scales from 200 to 250, so the position is 150.
      position = f * p + (f * s - s) / 2;
      size = s;
      break;
    default:
      position = p;
      size = s;
      break;
  }
}

// Offers steps of 5 percent, measured on unrounded sizes. For 1000 x 800 the 5 percent step has
// 2000 pixels and is left out, so the list starts at 10 percent.
std::vector<SizeChoice> PictureSizeChoices(int width, int height, std::string* preselected) {
  std::vector<SizeChoice> list;
  std::string pre = "rrrr5";
  for (int p = 5; p <= 100; p += 5) {
    const double w = width * p / 100.0, h = height * p / 100.0;
    if (w * h <= 2500) continue;
    SizeChoice c;
    c.key = "rrrr" + std::to_string(p);
    c.width = static_cast<int>(std::floor(w));
    c.height = static_cast<int>(std::floor(h));
    c.text = std::to_string(c.width) + "x" + std::to_string(c.height) + " (" + std::to_string(p) + "%)";
    // The last width strictly between 200 and 400 wins: for 1000 pixels these are 250, 300 and
    // 350, so 35 percent is preselected.
    if (w > 200 && w < 400) pre = c.key;
    list.push_back(c);
    // Tested after the entry is added, so the first size above a million pixels is still offered:
    // 4000 x 3000 ends with 1200 x 900 at 30 percent.
    if (w * h > 1000000) break;
  }
  if (preselected) *preselected = pre;
  return list;
}

// Only shrinks and keeps the proportions: 4000 x 3000 with a longest side of 1000 becomes 1000 x
// 750. A limit of 0 or less means no limit.
QSize ScaledToLongestSide(QSize size, int longest) {
  const int side = std::max(size.width(), size.height());
  if (longest <= 0 || side <= longest || side <= 0) return size;
  const double s = static_cast<double>(longest) / side;
  return QSize(static_cast<int>(std::nearbyint(size.width() * s)), static_cast<int>(std::nearbyint(size.height() * s)));
}

std::string JpegTempName(const std::string& sourcePath) {
  const size_t slash = sourcePath.find_last_of("/\\");
  const std::string name = slash == std::string::npos ? sourcePath : sourcePath.substr(slash + 1);
  // The last four characters are taken as the dot and extension, so "photo.png" becomes
  // "cphoto.jpg". Shorter names would make size() - 4 wrap around and get a fixed name.
  if (name.size() <= 4) return "cimage.jpg";
  return "c" + name.substr(0, name.size() - 4) + ".jpg";
}

// Has no prefix, unlike JpegTempName, so a source named "photo.bmp" gets the same name again.
std::string BmpTempName(const std::string& sourcePath) {
  const size_t slash = sourcePath.find_last_of("/\\");
  const std::string name = slash == std::string::npos ? sourcePath : sourcePath.substr(slash + 1);
  if (name.size() <= 4) return "image.bmp";
  return name.substr(0, name.size() - 4) + ".bmp";
}

// Stretches the source to exactly the given size, so the caller has to choose one with the right
// proportions. RGB32 has no transparency; clear areas show the white fill.
QImage PreparePicture(const QImage& source, QSize size) {
  if (source.isNull() || size.isEmpty()) return QImage();
  QImage out(size, QImage::Format_RGB32);
  out.fill(Qt::white);
  QPainter p(&out);
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  p.drawImage(QRect(QPoint(0, 0), size), source);
  return out;
}

// Answers the element indexes in tab order and rewrites "tabo" where numbers are missing or
// double, so that they run from 0 without gaps. Elements 0, 1, 2 with the numbers 2, 0, 0 come out
// as 1, 0, 2: element 1 keeps 0, element 0 fills the gap at 1, and element 2 gets 2.
std::vector<int> SettleTabOrder(UserForm& form) {
  std::map<int32_t, std::vector<int>> byNumber;
  std::set<int> pending;
  for (int i = 0; i < static_cast<int>(form.elements.size()); ++i) {
    const FormElement& el = form.elements[static_cast<size_t>(i)];
    // Kinds run from the picture field to the static image; others are damaged elements.
    if (el.kind < kElPicture || el.kind >= kElImage || el.kind == kElLabel || el.kind == kElShape) continue;
    pending.insert(i);
    byNumber[static_cast<int32_t>(ccTextToNumber(ParGet(el.props, "tabo")))].push_back(i);
  }
  std::vector<int> order;
  // Each round places one element, so the loop ends whatever numbers were stored.
  for (int32_t k = 0; !pending.empty(); ++k) {
    int chosen = -1;
    if (const auto bucket = byNumber.find(k); bucket != byNumber.end())
      for (int i : bucket->second)
        if (pending.count(i)) {
          chosen = i;
          break;
        }
    if (chosen < 0) {
      // No waiting element has this number, so the first one in form order takes it. It stays
      // listed under its old number, which is why the search above checks that an element is still
      // pending.
      chosen = *pending.begin();
      ParSet(form.elements[static_cast<size_t>(chosen)].props, "tabo", std::to_string(k));
    }
    pending.erase(chosen);
    order.push_back(chosen);
  }
  return order;
}

}  // namespace qen::runforms
