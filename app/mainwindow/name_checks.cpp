/*
 * Settles the names users give, reads parser definition texts into a shared table and deletes
 * single files. The two name functions return the final name and tell the user about it in a
 * message box. LoadParserFiles empties the table, sends each file it can open through
 * ReadParserText and keeps those that follow the form, while the others leave a line in the log.
 * Callers reach the result through ParserFileTable, and a new load invalidates references to its
 * entries.
 */
#include "app/mainwindow/name_checks.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>

#include <algorithm>
#include <filesystem>

#include "app/core/language_texts.h"
#include "app/core/messages.h"
#include "app/core/settings.h"
#include "platform/codepage/codepage.h"

namespace qen {

namespace name_checks_detail {

using platform::codepage::Q;
using platform::codepage::B;

std::string Trim(const std::string& s) {
  const size_t a = s.find_first_not_of(' ');
  if (a == std::string::npos) return std::string();
  const size_t b = s.find_last_not_of(' ');
  return s.substr(a, b - a + 1);
}

// One value of comma-separated input: blanks around it ignored, a text may be quoted.
std::string CsvValue(const std::string& line, size_t& at) {
  while (at < line.size() && line[at] == ' ') ++at;
  std::string value;
  if (at < line.size() && line[at] == '"') {
    // For the line "a,b", 7 with its quotes, the first call returns a,b and leaves `at` at 6; the
    // second skips the blank and returns 7. A text without a closing quote runs to the end of the
    // line, and anything between the closing quote and the next comma is dropped.
    const size_t end = line.find('"', at + 1);
    value = line.substr(at + 1, end == std::string::npos ? std::string::npos : end - at - 1);
    at = end == std::string::npos ? line.size() : end + 1;
    const size_t comma = line.find(',', at);
    at = comma == std::string::npos ? line.size() : comma + 1;
    return value;
  }
  const size_t comma = line.find(',', at);
  // `at` never passes the line's length, so a call after the last value returns an empty string
  // instead of making substr throw.
  value = Trim(line.substr(at, comma == std::string::npos ? std::string::npos : comma - at));
  at = comma == std::string::npos ? line.size() : comma + 1;
  return value;
}

}  // namespace name_checks_detail

std::string FixObjectName(const std::string& name) {
  using namespace name_checks_detail;
  std::string result = Trim(name);
  QString message;
  if (result.empty()) {
    result = B(txtGet(2674)) + std::to_string(QRandomGenerator::global()->bounded(100));
    message = txtGet(2675);
  }
  // The two changes exclude each other: an empty result means the name was blanks alone, so it
  // holds none of these characters. Each one found is replaced separately, so "a;#b" becomes
  // "a__b".
  if (name.find_first_of(";,[]^#$%") != std::string::npos) {
    for (char& ch : result)
      if (std::string_view(";,[]^#$%").find(ch) != std::string_view::npos) ch = '_';
    message = txtGet(2675, 1);
  }
  if (!message.isEmpty()) {
    ShowMessageBox(message + "\r\n\r\n" + txtGet(2677).replace("[*]", Q(name)) + Q(result) + "\".", kMbOk);
  }
  return result;
}

std::string MakeDefaultName(const std::string& name, const std::function<bool(const std::string&)>& taken) {
  using namespace name_checks_detail;
  // A random start keeps the names varied; the search makes sure the one given is free.
  const int start = QRandomGenerator::global()->bounded(100);
  std::string result = name + std::to_string(start);
  for (int k = 0; k < 100 && taken && taken(result); ++k) result = name + std::to_string((start + k + 1) % 100);
  // Reached with a taken name only when all of 0 .. 99 are in use; counting then goes on from 100
  // until a free one turns up. With an empty `taken` both loops are passed over.
  for (int extra = 100; taken && taken(result); ++extra) result = name + std::to_string(extra);
  ShowMessageBox(txtGet(2666).replace("[*]", Q(name)) + Q(result) + "\"", kMbWarning);
  return result;
}

bool ReadParserText(const std::string& text, ParserFile& parser, std::string& problem) {
  using namespace name_checks_detail;
  parser = ParserFile{};
  std::vector<std::string> lines;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(at, end - at);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
    at = end + 1;
  }
  if (lines.size() < 2) {
    problem = "no name line";
    return false;
  }
  size_t pos = 0;
  // The first line of the text is required but not read. The second holds the name and then the
  // number; a number that does not start with digits reads as 0.
  parser.name = CsvValue(lines[1], pos);
  parser.number = static_cast<int32_t>(std::strtol(CsvValue(lines[1], pos).c_str(), nullptr, 10));
  size_t i = 2;
  int16_t kind = 0;
  for (;; ++i) {
    if (i >= lines.size()) {
      problem = "the file ends before FIELD_ID,START,END";
      return false;
    }
    if (lines[i] == "FIELD_ID,START,END") break;
    // Lines before NOKEYWORDS get kind 0 and later ones kind 1. A second NOKEYWORDS line no longer
    // meets the test and is stored as a keyword.
    if (lines[i] == "NOKEYWORDS" && kind == 0) {
      kind = 1;
      continue;
    }
    if (parser.keywords.size() >= kParserFileLimit) {
      problem = "more than 129 keywords";
      return false;
    }
    parser.keywords.push_back(lines[i]);
    parser.keywordKinds.push_back(kind);
  }
  for (++i; i < lines.size(); ++i) {
    if (Trim(lines[i]).empty()) continue;
    if (parser.fieldIds.size() >= kParserFileLimit) {
      problem = "more than 129 field rows";
      return false;
    }
    size_t p = 0;
    const std::string id = CsvValue(lines[i], p);
    std::string start = CsvValue(lines[i], p);
    std::string end = CsvValue(lines[i], p);
    // The word RETURN stands for a line break, which a one-line value could not hold. The three
    // vectors grow together, so one index names the same row in each.
    if (start == "RETURN") start = "\r\n";
    if (end == "RETURN") end = "\r\n";
    parser.fieldIds.push_back(static_cast<int32_t>(std::strtol(id.c_str(), nullptr, 10)));
    parser.starts.push_back(start);
    parser.ends.push_back(end);
  }
  return true;
}

std::vector<ParserFile>& ParserFileTable() {
  static std::vector<ParserFile> table;
  return table;
}

void LoadParserFiles() {
  std::vector<ParserFile>& table = ParserFileTable();
  table.clear();
  const QDir dir(GetProductFolder() + QStringLiteral("parsers"));
  for (const QString& name : dir.entryList({QStringLiteral("*.txt")}, QDir::Files, QDir::Name)) {
    QFile file(dir.filePath(name));
    if (!file.open(QIODevice::ReadOnly)) continue;
    ParserFile parser;
    std::string problem;
    if (ReadParserText(file.readAll().toStdString(), parser, problem)) {
      table.push_back(std::move(parser));
    } else {
      // A damaged file is skipped; the start goes on.
      LogMessage(QStringLiteral("Parser file skipped: %1 (%2)").arg(name, QString::fromStdString(problem)), "msg");
    }
  }
}

bool KillFilesQuiet(const std::string& path) {
  std::error_code ec;
  // The error_code form reports failure without throwing. For a missing path it returns false but
  // leaves `ec` clear, which is why the result comes from `ec`. It also removes an empty
  // directory.
  std::filesystem::remove(std::filesystem::path(path), ec);
  return !ec;
}

}  // namespace qen
