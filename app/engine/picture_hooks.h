// The engine's calls into its pictures (icon_list.cpp, form_pictures.cpp), which need Qt's
// GUI module. They register here when the program links them; a tool on Qt Core alone
// links the engine without them.
#pragma once

#include <QString>

namespace qen {

class Engine;

struct PictureHooks {
  void (*refreshIconList)(Engine& engine) = nullptr;
  void (*convertFormPictures)(Engine& engine) = nullptr;
  // A picture file as a BMP file in the temporary folder; "" when it cannot be read.
  QString (*pictureFileToBmp)(const QString& path) = nullptr;
};

PictureHooks& EnginePictureHooks();

}  // namespace qen
