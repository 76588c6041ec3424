/*
 * Writes an action as one text whose parts are divided by byte 8, and reads such a text back into
 * an ActionRecord. The vector form of BuildActionString fills a record and passes it to the other
 * one. ParseActionString asks neIsActionText first and relies on its answer when it cuts off the
 * "ACT" mark.
 */
#include "app/scripts/action_text.h"

namespace qen {

bool neIsActionText(const std::string& text) {
  // The literal is in two parts because "\x08ACT" would take A and C as further hex digits.
  return text.size() >= 6 && text.compare(0, 4, "\x08" "ACT") == 0;
}

std::string BuildActionString(const ActionRecord& record) {
  std::string text = "\x08" "ACT" + record.Name;
  // Writes four parameters, so a fifth one held in the record is not stored.
  for (int i = 0; i < 4; ++i) text += "\x08" + record.Params[static_cast<size_t>(i)];
  return text;
}

std::string BuildActionString(const std::string& name, const std::vector<std::string>& params) {
  ActionRecord record;
  record.Name = name;
  for (size_t i = 0; i < params.size() && i < 4; ++i) record.Params[i] = params[i];
  return BuildActionString(record);
}

ActionRecord ParseActionString(const std::string& text) {
  ActionRecord record;
  if (!neIsActionText(text)) return record;
  // Piece 0 is the empty text before the first separator, piece 1 "ACT" and the name.
  size_t start = 1;
  int piece = 1;
  while (true) {
    const size_t end = text.find('\x08', start);
    const std::string part = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (piece == 1) {
      // Piece 1 holds at least "ACT", as neIsActionText has checked, so the cut cannot throw.
      record.Name = part.substr(3);
    } else if (piece - 2 < kActionParams) {
      // Piece 2 is parameter 1 and goes to index 0.
      record.Params[static_cast<size_t>(piece - 2)] = part;
    }  // further pieces: a damaged text; they are dropped
    if (end == std::string::npos) break;
    start = end + 1;
    ++piece;
  }
  if (record.Name == "moverec") {
    std::string& scope = record.Params[1];
    if (scope == "cur") scope = "1";
    else if (scope == "sel" || scope.empty()) scope = "3";
  }
  return record;
}

}  // namespace qen
