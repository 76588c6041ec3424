// Measuring and drawing text on a layout target: one-line captions (PrintTextAt) and the
// text block of a layout element (DrawTextBlock: margins, line spacing, word wrap,
// alignment, justification, growth). Coordinates are twips.
//
// While the print dialog renders, texts are measured on the printer (Rs().
// PrinterMeasureTarget), so the line breaks of a preview equal those on paper.
#pragma once

#include <QString>

#include <cstdint>
#include <string>
#include <utility>

namespace qen {

class DrawTarget;

// Alignment codes of text blocks and lines.
enum TextAlign : int { kAlignLeft = 0, kAlignRight = 1, kAlignCentre = 2, kAlignJustify = 3 };

void MeasureTextTwips(const DrawTarget& target, const QString& text, double& width, double& height);
double MeasureTextWidth(const DrawTarget& target, const QString& text);
QString TabsToBlanks(const QString& text);
// The mouse cursor's position on the screen, twips.
void GetCursorPosTwips(double& x, double& y);

// Alignment: 0 left, 1 or 200 centred on the target, 100 right. colour -1 keeps the
// target's fore colour. Style "comm" draws on a light box.
void PrintTextAt(DrawTarget& target, double x, double y, const QString& text, const std::string& style,
                 int32_t colour, int alignment);

// Lays the text out in the element's rectangle; draws it unless measureOnly. Result and
// Rs().TextBlockExtent*: the widest line and the height used, twips.
std::pair<int32_t, int32_t> DrawTextBlock(DrawTarget& target, const std::string& elementProps, double x, double y,
                                          double width, double height, const QString& text, int alignment,
                                          int32_t colour, bool measureOnly);
void DrawTextLine(DrawTarget& target, const QString& line, int alignment, double x, double y, double width,
                  bool lastLine, bool measureOnly);

}  // namespace qen
