// PictureBox: a control the program draws on by hand. It keeps a persistent image
// (what is drawn survives covering and repaints), measures in twips (or pixels when
// asked) and offers the drawing verbs the windows use: Cls, Line, Box, PSet, Point,
// Print at CurrentX/CurrentY, TextWidth/TextHeight and copies of rectangles.
//
// Colours are model values (see colour.h); a colour argument of -1 means the current
// ForeColor. Lines exclude their end pixel; boxes include both corners.
#pragma once

#include <QImage>
#include <QString>
#include <QWidget>
#include <cstdint>
#include <vector>

class QPainter;

namespace qen::ui {

class PictureBox : public QWidget {
  Q_OBJECT

 public:
  enum class Scale { Twips, Pixels };
  static constexpr int32_t kForeColour = -1;

  explicit PictureBox(QWidget* parent = nullptr);

  // Position and size in twips (whatever the scale mode).
  void Move(double left, double top, double width = -1, double height = -1);
  double TwipsWidth() const;
  double TwipsHeight() const;

  void setScaleMode(Scale scale) { scale_ = scale; }
  Scale scaleMode() const { return scale_; }
  // Size of the drawing area in the scale's unit.
  double ScaleWidth() const;
  double ScaleHeight() const;
  // One pixel in the scale's unit (15 for twips).
  int unitsPerPixel() const { return scale_ == Scale::Twips ? 15 : 1; }

  int32_t BackColor() const { return backColor_; }
  // A colour other than the present one erases the picture to it.
  void setBackColor(int32_t colour);
  int32_t ForeColor() const { return foreColor_; }
  void setForeColor(int32_t colour) { foreColor_ = colour; }
  int32_t FillColor() const { return fillColor_; }
  void setFillColor(int32_t colour) { fillColor_ = colour; }
  // 0 solid, 1 transparent (the default): whether Box fills with FillColor.
  int FillStyle() const { return fillStyle_; }
  void setFillStyle(int style) { fillStyle_ = style; }
  int DrawWidth() const { return drawWidth_; }
  void setDrawWidth(int pixels) { drawWidth_ = pixels < 1 ? 1 : pixels; }
  bool FontTransparent() const { return fontTransparent_; }
  void setFontTransparent(bool on) { fontTransparent_ = on; }
  // Kept for the windows that switch it; the image is always persistent.
  bool AutoRedraw() const { return autoRedraw_; }
  void setAutoRedraw(bool on) { autoRedraw_ = on; }
  // 0 none, 1 fixed single; Appearance 0 flat, 1 3-D. The drawing area lies inside.
  int BorderStyle() const { return borderStyle_; }
  void setBorderStyle(int style);
  int Appearance() const { return appearance_; }
  void setAppearance(int appearance);

  double CurrentX = 0;
  double CurrentY = 0;
  QString Tag;

  void Cls();
  void Line(double x1, double y1, double x2, double y2, int32_t colour = kForeColour);
  void Box(double x1, double y1, double x2, double y2, int32_t colour = kForeColour, bool filled = false);
  void PSet(double x, double y, int32_t colour = kForeColour);
  // The colour of a point as a plain RGB value; -1 outside the picture.
  int32_t Point(double x, double y) const;

  // Prints at CurrentX/CurrentY in ForeColor; each line of a CR LF text one line lower.
  // Afterwards CurrentX is 0 and CurrentY the line below the text (newLine) or CurrentX
  // is just after the text (no newLine).
  void Print(const QString& text, bool newLine = true);
  // Prints at (x, y); every line starts at x; colour -1 keeps ForeColor.
  void PrintTextAt(double x, double y, const QString& text, int32_t colour = kForeColour);
  double TextWidth(const QString& text) const;   // widest line
  double TextHeight(const QString& text) const;  // lines × line height

  // Copies a rectangle of another picture's image (positions in each picture's units).
  void PaintPicture(const PictureBox& source, double destX, double destY, double srcX, double srcY,
                    double width, double height);
  void PaintImage(const QImage& image, double destX, double destY);
  // Draws a pixmap with its transparency at a position (icons of an image list).
  void DrawPixmap(const QPixmap& pixmap, double x, double y);

  // The persistent image; draw on it with painter() and call update() after.
  const QImage& image() const {
    materialize();
    return image_;
  }
  QImage& image() {
    materialize();
    return image_;
  }
  // Pixel of a coordinate in the scale's unit.
  int toPixelX(double v) const;
  int toPixelY(double v) const;

 signals:
  void mouseDown(int button, int shift, double x, double y);
  void mouseMove(int button, int shift, double x, double y);
  void mouseUp(int button, int shift, double x, double y);
  void clicked();
  void doubleClicked();
  void resized();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;

 private:
  // Follows the drawing area's size: the image grows or shrinks, keeping what is drawn.
  void ensureImageSize();
  // The image at its size, made now for a box that was blank until this first drawing.
  void materialize() const;
  QSize imageSize() const { return blank_ ? blankSize_ : image_.size(); }
  void setPixel(int x, int y, uint32_t argb);
  void drawPixelLine(int x1, int y1, int x2, int y2, uint32_t argb, bool includeEnd);
  // The pixels of a one-pixel line that fall inside `within` and the image.
  static void drawPixelLineOn(QImage& image, const QRect& within, int x1, int y1, int x2, int y2, uint32_t argb,
                              bool includeEnd);
  void updateMargins();
  uint32_t argbOf(int32_t colour) const;

  // A box nothing has been drawn on since it was made or cleared is all back colour: its
  // image waits (blank_, at blankSize_) until the first drawing, so that the many boxes
  // of a window, most of them never drawn on, cost no memory and no filling at start.
  // A blank box also keeps the first one-pixel lines drawn on it until its image is made
  // (each with the part of the picture it survives in: the smallest size since drawn).
  struct WaitingLine {
    int x1, y1, x2, y2;
    uint32_t argb;
    bool includeEnd;
    QSize keep;
  };
  static constexpr size_t kMostWaitingLines = 16;
  mutable QImage image_;
  mutable bool blank_ = true;
  mutable std::vector<WaitingLine> waitingLines_;
  QSize blankSize_;
  Scale scale_ = Scale::Twips;
  int32_t backColor_ = -2147483633;  // button face
  int32_t foreColor_ = 0;
  int32_t fillColor_ = 0;
  int fillStyle_ = 1;
  int drawWidth_ = 1;
  bool fontTransparent_ = true;
  bool autoRedraw_ = true;
  int borderStyle_ = 0;
  int appearance_ = 1;
  bool pressedInside_ = false;
};

}  // namespace qen::ui
