/*
 * Supplies neutral answers to the questions a formula evaluation asks of the rest of the program,
 * and decides which host object receives them. GetFormulaHost reads the registered pointer at each
 * call and falls back to a plain FormulaHost when it is null. A few base methods do real work: the
 * error indicator is kept in memory, errors go to a message box, and the date and random numbers
 * come from Qt and the standard library. A derived host that leaves a method out inherits that
 * behaviour.
 */
#include "app/formula/formula_host.h"

#include <QDate>

#include <random>

#include "app/core/messages.h"
#include "app/core/conversions/number_text.h"

namespace qen {

namespace formula_host {

// The indicator of the default host: remembered here so that a first error shows a box
// and later ones do not, as with the main window's indicator.
struct Indicator {
  bool visible = false;
  std::string text;
};

Indicator& DefaultIndicator() {
  static Indicator indicator;
  return indicator;
}

// Returns the pointer itself by reference, so that SetFormulaHost can assign through it; null
// means no host is registered.
FormulaHost*& Registered() {
  static FormulaHost* host = nullptr;
  return host;
}

}  // namespace formula_host

std::string FormulaHost::FieldValueText(const FormulaRecord&, int32_t, bool) { return {}; }
bool FormulaHost::IsRecord(int32_t) { return false; }
FormulaRecord FormulaHost::LoadRecord(int32_t recordId) {
  FormulaRecord r;
  r.id = recordId;
  return r;
}
int FormulaHost::FormIndexOf(int32_t) { return -1; }
std::string FormulaHost::FormName(int32_t) { return {}; }
bool FormulaHost::FormExists(int32_t) { return false; }
bool FormulaHost::FormHasElement(int32_t, int32_t) { return false; }
std::string FormulaHost::ElementName(int32_t, int32_t) { return {}; }
std::string FormulaHost::ElementProperty(int32_t, int32_t, std::string_view) { return {}; }
bool FormulaHost::RelatedGrid(int32_t, int32_t, RelatedGridInfo&) { return false; }
std::vector<int32_t> FormulaHost::RelatedIds(const FormulaRecord&, int32_t, int32_t) { return {}; }
void FormulaHost::NoteFieldRead(int32_t) {}
bool FormulaHost::IsFolder(int32_t) { return false; }
std::string FormulaHost::FolderName(int32_t) { return {}; }
SharedIdList FormulaHost::FolderRecordIds(int32_t) { return {}; }
bool FormulaHost::QueryExists(int32_t) { return false; }
std::vector<int32_t> FormulaHost::RunQuery(int32_t, const FormulaRecord&, const std::string&, const std::string&,
                                           const FormulaVariables*) {
  return {};
}
std::string FormulaHost::VariableValue(const FormulaVariables*, std::string_view, bool) { return {}; }
std::vector<int32_t> FormulaHost::PrintJobIds() { return {}; }
// 0 to −1 is an empty range: a loop from first to last inclusive runs zero times, which agrees
// with the empty PrintJobIds.
void FormulaHost::PrintGroupRange(int32_t& first, int32_t& last) {
  first = 0;
  last = -1;
}
int32_t FormulaHost::PrintFormId() { return 0; }
std::vector<int32_t> FormulaHost::TextOutRunIds() { return {}; }
int32_t FormulaHost::TextOutFormId() { return 0; }
bool FormulaHost::AskText(const std::string&, const std::string&, std::string&) { return false; }
int32_t FormulaHost::FormHostRecordId() { return -1; }
bool FormulaHost::ErrorIndicatorVisible() { return formula_host::DefaultIndicator().visible; }
void FormulaHost::SetErrorIndicator(bool visible, const std::string& text) {
  formula_host::DefaultIndicator() = {visible, text};
}
void FormulaHost::ShowFormulaError(const std::string& message) { ShowMessageBox(message, kMbWarning); }
void FormulaHost::ShowHelpTopic(const std::string&) {}
double FormulaHost::Today() {
  const QDate d = QDate::currentDate();
  return ccDateSerial(d.year(), d.month(), d.day());
}
// The engine is static, so it is seeded once and later calls continue the same sequence.
double FormulaHost::RandomFraction() {
  static std::mt19937_64 engine{std::random_device{}()};
  return std::uniform_real_distribution<double>(0.0, 1.0)(engine);
}
int FormulaHost::FormCount() { return 0; }
int32_t FormulaHost::FormIdAt(int) { return 0; }
int32_t FormulaHost::FieldIdByName(int, std::string_view) { return -1; }
std::vector<std::pair<int32_t, std::string>> FormulaHost::Queries() { return {}; }
std::string FormulaHost::RecordTitle(int32_t) { return {}; }
int32_t FormulaHost::RecordPositionInFolder(int32_t, int32_t) { return -1; }

// The reference stays bound to the host found at this moment; a caller that keeps it across
// SetFormulaHost goes on using the earlier host.
FormulaHost& GetFormulaHost() {
  static FormulaHost fallback;
  FormulaHost* h = formula_host::Registered();
  return h ? *h : fallback;
}

// Stores the bare pointer, so a host must be replaced or unregistered before it is destroyed.
void SetFormulaHost(FormulaHost* host) { formula_host::Registered() = host; }

}  // namespace qen
