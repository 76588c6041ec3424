#include "controls/formulaedit/reference_spans.h"

#include <algorithm>

namespace qen::quillet {

std::vector<ReferenceSpan> findReferences(QStringView text, int from, int to) {
  const int n = static_cast<int>(text.size());
  if (to < 0 || to > n) to = n;
  from = std::clamp(from, 0, n);
  std::vector<ReferenceSpan> spans;
  int open = -1;
  int caret = -1;
  for (int i = from; i < to; ++i) {
    const QChar c = text[i];
    if (c == u'[') {
      open = i;
      caret = -1;
    } else if (c == u'^') {
      if (open >= 0 && caret < 0) caret = i;
    } else if (c == u']') {
      if (open >= 0) spans.push_back({open, caret, i});
      open = -1;
      caret = -1;
    }
  }
  return spans;
}

std::pair<int, int> affectedRange(QStringView text, int changeStart, int changeEnd) {
  const int n = static_cast<int>(text.size());
  changeStart = std::clamp(changeStart, 0, n);
  changeEnd = std::clamp(changeEnd, changeStart, n);
  // A reference that touches the change has no bracket between its "[" and the change,
  // nor between the change and its "]"; whatever pairing the change made or broke lies
  // within the nearest brackets on each side.
  int first = changeStart;
  for (int i = changeStart - 1; i >= 0; --i) {
    if (text[i] == u'[') {
      first = i;
      break;
    }
    if (text[i] == u']') break;
  }
  int last = changeEnd;
  for (int i = changeEnd; i < n; ++i) {
    if (text[i] == u']') {
      last = i + 1;
      break;
    }
    if (text[i] == u'[') break;
  }
  return {first, last};
}

}  // namespace qen::quillet
