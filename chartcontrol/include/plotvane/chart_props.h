// The chart's settings text and the two small texts inside it.
//
// ChartPropertyString: key BEL value BEL key BEL value ..., no separator before the first
// or after the last field; a new key is appended, a known key keeps its place. Keys are
// compared exactly. ChartFontSpec and ChartNumberFormat are "name*value*name*value..."
// texts kept as values of single keys. None of these formats can escape its separators.
//
// Every routine accepts any text (property strings come from stored forms and templates)
// and never fails. Call from the user-interface thread; the read cache is per thread.
#pragma once

#include <QString>

namespace qen::plotvane {

inline constexpr QChar kChartSep = QChar(7);

// Value of key, empty when absent. Keys are looked for at key positions only (fields
// 0, 2, 4, ... that have a value field), so a value that happens to equal a key never
// stands in for it.
QString PicParGet(const QString& s, const QString& key);
// Replaces the value of the first pair with this key, or appends the pair.
void PicParSet(QString& s, const QString& key, const QString& value);
// Each '*' becomes the separator; the length stays.
QString StarsToSep(const QString& t);
// Value of a name in a "*"-separated setting text, both compared in lower case; the value comes
// back in lower case.
QString SpecGet(const QString& settingText, const QString& name);
// The length characters from 1-based start when all of them lie inside t, else "".
QString SafeMid(const QString& t, int start, int length);
// Every character other than 0-9, 'E', '-' and blank becomes '.'; the length stays.
QString NormalizeNumText(const QString& t);
// The leading number of NormalizeNumText(t) with blanks removed; 0 when there is none.
// Numbers beyond the range of a double read as the largest finite double of their sign.
double NumVal(const QString& t);
// NumVal rounded to the nearest integer, halves to even, held within int.
int NumInt(const QString& t);
// A real as stored in property strings: a point as decimal separator, "E" exponents.
QString RealText(double v);

}  // namespace qen::plotvane
