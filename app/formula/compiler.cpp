/*
 * Turns a formula text into a token record in four steps: characters are filtered, the order of
 * neighbouring characters is checked, a zero is put before leading minus signs, and the text is
 * cut into tokens, with the numbers kept in slots beside them. ccCompile runs the steps and stops
 * at the first one that reports an error; a record that passes then goes through a trial
 * evaluation of its structure. The order of the steps matters, because the zero insertion and the
 * tokenizer count on what the order check has already refused.
 */
#include "app/formula/compiler.h"

#include "app/core/language_texts.h"
#include "app/core/text_helpers.h"
#include "app/core/conversions/number_text.h"
#include "app/formula/evaluator.h"
#include "app/formula/function_table.h"

namespace qen {

namespace compiler {

constexpr std::string_view kAllowed =
    "qwertyuiopasdfghjklzxcvbnmQWERTYUIOPASDFGHJKLZXCVBNM1234567890+-*/().,";

bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsDigitChar(char c) { return c >= '0' && c <= '9'; }
bool IsOp(char c) { return c == '+' || c == '-' || c == '*' || c == '/'; }
bool IsPlusTimesDivide(char c) { return c == '+' || c == '*' || c == '/'; }

char FoldCase(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool SameNameIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (FoldCase(a[i]) != FoldCase(b[i])) return false;
  }
  return true;
}

// The order check over the cleaned text; 0 when the text passes.
int OrderCheck(std::string_view s) {
  // Each character is looked at with its left and right neighbours, '\0' being used beyond the
  // ends, so the leftmost fault decides the code. "2*-3" gives 5 at the minus because two
  // operators touch; "(2" passes the loop and gives 11, as depth is still 1.
  int depth = 0;
  int points = 0;
  const size_t len = s.size();
  for (size_t i = 0; i < len; ++i) {
    const char c = s[i];
    const char p = i > 0 ? s[i - 1] : '\0';
    const char n = i + 1 < len ? s[i + 1] : '\0';
    if (c == '(') ++depth;
    if (c == ')') --depth;
    // Tested at every character, since "2)+(3" ends with depth 0 and the final test alone would
    // let it pass.
    if (depth < 0) return 2;
    if (IsLetter(c) && !(IsLetter(n) || n == '(')) return 3;
    if ((IsDigitChar(c) || c == '.') && n == '(') return 4;
    if ((i == 0 && IsPlusTimesDivide(c)) || (IsOp(c) && i + 1 == len) || (IsOp(c) && IsOp(p))) return 5;
    if ((c == ')' && IsOp(p)) || (c == '(' && IsPlusTimesDivide(n))) return 6;
    if (c == ')' && (IsDigitChar(n) || IsLetter(n))) return 7;
    if ((c == '(' && n == ')' && !IsLetter(p)) || (c == ')' && n == '(')) return 8;
    if (c == '.' && !(IsDigitChar(p) && IsDigitChar(n))) return 9;
    if (IsDigitChar(c) || c == '.') {
      if (c == '.' && ++points > 1) return 10;
    } else {
      // Another character ends the number, so points are counted per number: "1.5+2.5" passes
      // while "1.2.3" gives 10.
      points = 0;
    }
  }
  return depth != 0 ? 11 : 0;
}

}  // namespace compiler

// Tokens are stored from index 1 upwards, so tokens[count] is the last one. A number's token is
// the index of its slot: "2+3" becomes "(", 0, "+", 1, ")" with 2 and 3 in slots 0 and 1.
CompiledFormula ccTokenize(std::string_view text, CompileResult& result) {
  using compiler::SameNameIgnoringCase;
  CompiledFormula f;
  std::string s;
  s.reserve(text.size() + 2);
  s += '(';
  // The added brackets give the evaluator an outer group to reduce, and an empty text becomes
  // "(0)" so that it yields a value.
  s += text.empty() ? std::string_view("0") : text;
  s += ')';

  std::string buffer;
  int state = 0;
  auto last_token = [&f]() -> int { return f.count > 0 ? f.tokens[static_cast<size_t>(f.count)] : 0; };
  // A failure returned through here hands back an empty record. Findings that only set the result
  // let the scan go on, and a later finding may replace their code.
  auto fail = [&](std::string message) {
    result.code = 1;
    result.message = std::move(message);
    return CompiledFormula{};
  };
  auto too_long = [&]() { return fail(txtGetBytes(1156, 2)); };

  for (size_t i = 0; i < s.size(); ++i) {
    const std::string_view c(&s[i], 1);
    if (c[0] != '.' && ccIsNameChar(c)) {
      buffer += c;
      state = 1;
      continue;
    }
    if (c[0] == '.' || (c[0] >= '0' && c[0] <= '9')) {
      buffer += c;
      state = 2;
      continue;
    }
    // A bracket, operator or comma ends the operand gathered in buffer, so the operand's token is
    // appended first. One turn can therefore append two tokens, which is why the limit is tested
    // again further down.
    if (state == 1) {
      if (f.count >= kMaxFormulaTokens) return too_long();
      int16_t token = 0;
      bool found = false;
      const FunctionTable& table = FormulaFunctionTable();
      for (int n = 0; n < kFunctionCount && !found; ++n) {
        const std::string& name = table[static_cast<size_t>(n)].name;
        if (!name.empty() && SameNameIgnoringCase(name, buffer)) {
          token = static_cast<int16_t>(kTokFirstFunction + n);
          found = true;
        }
      }
      // The unknown name keeps token 0 so that the scan can continue; code 12 then stops ccCompile
      // from evaluating the record.
      if (!found) {
        result.code = 12;
        result.message = txtGetBytes(1155, 0) + buffer;
      }
      f.tokens[static_cast<size_t>(++f.count)] = token;
    } else if (state == 2) {
      if (buffer.size() >= 36 || !ccIsNumberTextShort(buffer)) return fail(FillPlaceholder(txtGetBytes(1156, 1), buffer));
      if (f.count >= kMaxFormulaTokens || f.slotsUsed >= kMaxFormulaSlots) return too_long();
      f.Slot(f.slotsUsed) = ccTextToNumber(buffer);
      f.tokens[static_cast<size_t>(++f.count)] = f.slotsUsed;
      ++f.slotsUsed;
    }
    buffer.clear();
    state = 0;
    if (f.count >= kMaxFormulaTokens) return too_long();
    const int before = last_token();
    int16_t token = 0;
    switch (c[0]) {
      case '+':
        token = kTokPlus;
        if (!(before >= 0 || before == kTokClose) || f.count == 0) {
          result.code = 1;
          result.message = txtGetBytes(1155, 2);
        }
        break;
      case '-': token = kTokMinus; break;
      case '*': token = kTokTimes; break;
      case '/': token = kTokDivide; break;
      case '(': token = kTokOpen; break;
      case ')': {
        token = kTokClose;
        // When "(" is the last token, the token before it tells whose brackets are empty.
        const int fn = f.count >= 2 ? f.tokens[static_cast<size_t>(f.count - 1)] : 0;
        const FormulaFunctionEntry* entry = FunctionEntryOfToken(fn);
        if (before == kTokOpen && f.count > 1 && entry && entry->minArgs > 0) {
          result.code = 1;
          result.message = txtGetBytes(1155, 4) + entry->name;
        } else if (before == kTokSeparator) {
          return fail(FillPlaceholder(txtGetBytes(1156, 0), ccMid(s, 2, static_cast<int64_t>(i) + 1)));
        }
        break;
      }
      case ',':
        token = kTokSeparator;
        if (before == kTokOpen || before == kTokSeparator) {
          return fail(FillPlaceholder(txtGetBytes(1156, 0), ccMid(s, 2, static_cast<int64_t>(i) + 1)));
        }
        break;
      default:
        // Only a caller that skipped the checks gets here; such a character is refused.
        return fail(txtGetBytes(1155, 1) + std::string(c));
    }
    f.tokens[static_cast<size_t>(++f.count)] = token;
  }
  return f;
}

CompileResult ccCompile(std::string_view text, CompiledFormula& formula) {
  CompileResult result;
  std::string cleaned;
  cleaned.reserve(text.size());
  for (char c : text) {
    if (c == ' ' || c == '\r' || c == '\n') continue;
    if (compiler::kAllowed.find(c) == std::string_view::npos) {
      result.code = 1;
      result.message = txtGetBytes(1155, 1) + std::string(1, c);
      return result;
    }
    cleaned += c;
  }
  if (const int order = compiler::OrderCheck(cleaned)) {
    result.code = static_cast<int16_t>(order);
    result.message = txtGetBytes(1155, 2);
    return result;
  }
  // A minus that starts the text or follows "(" or "," gets a zero before it.
  std::string code;
  // Twice the length is enough, as at most one zero is added per character.
  code.reserve(cleaned.size() * 2);
  for (size_t i = 0; i < cleaned.size(); ++i) {
    const char c = cleaned[i];
    if (c == '-') {
      const char p = i > 0 ? cleaned[i - 1] : '\0';
      // After the order check a minus can stand only at the start or after a digit, ")", "(" or
      // ",". So "-5+2" becomes "0-5+2" and "2*(-3)" becomes "2*(0-3)", and the evaluator meets the
      // minus between two operands.
      if (!(compiler::IsDigitChar(p) || p == ')')) code += '0';
    }
    code += c;
  }
  formula = ccTokenize(code, result);
  // The check evaluation replaces the whole result, so it runs only while no earlier error is held
  // there.
  if (result.code == kCompileGood) ccCheckEvaluation(formula, result);
  return result;
}

}  // namespace qen
