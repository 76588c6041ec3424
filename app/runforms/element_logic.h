// The decisions of forms at run time that need no window: combo lists, access rules,
// the record-bar note, typed date and time entries, what a button may open, picture
// sizes and file names. The form host applies their results to its controls.
#pragma once

#include <QImage>
#include <QString>

#include <cstdint>
#include <string>
#include <vector>

#include "app/engine/engine_types.h"

namespace qen::runforms {

// The base-value marker of a combo box whose entries are not sectioned.
inline constexpr const char* kNoBaseOnCombo = "No Base on Combo";

struct ComboEntry {
  std::string text;
  int32_t itemData = 0;  // 1: the list-editing entry
};
// The entries of a combo box from its list text: sort mode 0 ascending, 1
// descending, 2 as listed, other: none; with a base value only the entries of the
// sections headed "::<base>::". canEdit adds the list-editing entry (item data 1).
std::vector<ComboEntry> ComboEntries(const std::string& listText, int16_t sortMode, const std::string& baseValue,
                                     bool canEdit, const std::string& editEntryText);

// The list text split at CR LF: at most 502 entries, the last keeping the rest.
std::vector<std::string> SplitListText(const std::string& listText);

// The form's tab order made consistent and answered as element indexes in that order:
// each place 0, 1, 2, ... goes to the first element in list order that holds it; a place
// nobody holds goes to the first element not yet placed, whose number ("tabo") is
// rewritten, so gaps and duplicates disappear. Labels, shapes, static images and elements
// of an unknown kind take no part. The designer's list and the Tab key at run time follow
// this one order.
std::vector<int> SettleTabOrder(UserForm& form);

// An element's access rule ("visible" or "edit") for the record and the current user.
// A rule set that cannot be read counts as not satisfied.
bool frCheckElRule(const DbRecord& record, const std::string& props, const std::string& ruleName);
// Whether the element may be edited: the record rights (when asked) and the edit rule.
bool frCanEditEl(const DbRecord& record, const FormElement& element, bool checkRecord);

// The record-bar note of the current user's rights on the record: text and colour
// (0x00BBGGRR); an empty text for level 0.
struct RightsNote {
  std::string text;
  int32_t colour = 0;
};
RightsNote EditRightsNote(const DbRecord& record);

// A typed date: the stored "YYYY-MM-DD", or "" when refused (holds ":", not a date, or,
// outside the locale's short form, ambiguous between day-first and month-first readings).
std::string DateEntryText(const std::string& typed);
// A stored date as a date field offers it for editing: its year (characters 1 to 4), month
// (6 and 7) and day (the last two) in the locale's short form with the year in full. A
// stored text that names no date is offered as it stands.
std::string DateEditText(const std::string& stored);
// A typed time: "HH:MM:SS", or "" when refused (no ":" or no time of day).
std::string TimeEntryText(const std::string& typed);

// What a button's value may open. Only http, https, ftp and mailto links are opened,
// never a program, a script or a local file; e-mail addresses are percent-encoded and
// keep only the subject, cc and body fields. An empty text: nothing may be opened.
QString SafeLinkForButton(int doing, const std::string& value);
// Whether a stored file may be opened with its program: pictures and documents of known
// types only (never a program, script or desktop entry).
bool IsOpenableDocumentName(const std::string& fileName);
// A file extension taken from database text, safe for a temporary file name: 1 to 8
// letters and digits; "" otherwise.
std::string SafeExtension(const std::string& fileName);

// One axis of an element on a form scaled to its window (placement code 2): design
// position p and size s, factor f, available size a, the form's design size d. Codes
// outside 0..6 leave the element as designed (code 4).
void frScaleElPos(double& position, double& size, int code, double f, double p, double s, double a, double d);

// Picture preparation: the size choices of a picture ("<w>x<h> (<p>%)" with key
// "rrrr<p>") while the area stays above 2,500 pixels, up to about 1 megapixel.
struct SizeChoice {
  std::string key;
  std::string text;
  int width = 0;
  int height = 0;
};
std::vector<SizeChoice> PictureSizeChoices(int width, int height, std::string* preselected = nullptr);
// The size for a longest side (never enlarged); a target of 0 or less leaves it as is.
QSize ScaledToLongestSide(QSize size, int longest);
// Temporary names: the JPEG copy "c<name minus extension>.jpg" ("cimage.jpg") and the
// BMP copy "<name minus extension>.bmp" ("image.bmp").
std::string JpegTempName(const std::string& sourcePath);
std::string BmpTempName(const std::string& sourcePath);
// The picture drawn over white (transparent parts become white) and scaled smoothly.
QImage PreparePicture(const QImage& source, QSize size);

}  // namespace qen::runforms
