// Writing a bitmap as a JPEG file with libjpeg-turbo.
//
// The file is encoded in memory and written beside the target under a temporary name,
// then renamed over it: a failed write leaves an earlier file of that name as it was.
// When the target existed, its access and modification times and its permission bits are
// set back on the new file (Linux keeps no creation time that could be restored).
#pragma once

#include <QByteArray>
#include <QString>

#include <functional>

namespace qen::pictavo {

class cDIBSection;

// The JPEG bytes of a bitmap at a quality (the encoder takes 1 to 100; values outside are
// clamped by it). Empty with *code set to the encoder's message number on failure.
QByteArray EncodeJPG(const cDIBSection& section, int quality, int* code);

// Where the writer's warnings go. By default the error output, never a box; the host may
// route them through its own message boxes (and tests collect them). An empty handler
// restores the default.
using WarningHandler = std::function<void(const QString& text)>;
void setWarningHandler(WarningHandler handler);

// Encodes and writes the file. An encoder failure shows the warning "Failed to save to
// JPG " with the code; a file that cannot be written gives false without a message.
bool WriteJPGFile(const cDIBSection& section, const QString& file, int quality);

}  // namespace qen::pictavo
