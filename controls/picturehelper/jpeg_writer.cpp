/*
 * Compresses a bitmap in memory and puts the finished bytes in place of the target file.
 * WriteJPGFile calls EncodeJPG, which calls encode, where all the work with libjpeg is done; a
 * nonzero code travels back the same way and ends in a warning. The warning handler is a single
 * object shared by the whole process.
 */
#include "controls/picturehelper/jpeg_writer.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <QFile>
#include <QSaveFile>

#include <csetjmp>
#include <cstdio>
#include <cstdlib>

#include <jpeglib.h>

#include "controls/picturehelper/dib_section.h"

namespace qen::pictavo {

namespace jpeg_writer {

// base has to stay the first member: the library only knows a pointer to it, and onError casts
// that pointer back to the whole struct.
struct ErrorManager {
  jpeg_error_mgr base;
  std::jmp_buf jump;
};

// libjpeg does not expect error_exit to return, and its default ends the process; the jump goes
// back to encode instead.
void onError(j_common_ptr info) {
  auto* err = reinterpret_cast<ErrorManager*>(info->err);
  std::longjmp(err->jump, 1);
}

void quiet(j_common_ptr, int) {}

// Kept free of objects with destructors: the encoder leaves it by longjmp on failure.
int encode(const uint8_t* bits, int width, int height, int stride, int quality, unsigned char** out,
           unsigned long* outSize) {
  jpeg_compress_struct info;
  ErrorManager err;
  info.err = jpeg_std_error(&err.base);
  err.base.error_exit = &onError;
  err.base.emit_message = &quiet;
  if (setjmp(err.jump)) {
    // Zero means success to the callers, so a failure without a message number is reported as -1.
    const int code = err.base.msg_code != 0 ? err.base.msg_code : -1;
    jpeg_destroy_compress(&info);
    return code;
  }
  jpeg_create_compress(&info);
  // With *out null the library allocates the buffer itself using malloc, and the caller must free
  // it.
  jpeg_mem_dest(&info, out, outSize);
  info.image_width = static_cast<JDIMENSION>(width);
  info.image_height = static_cast<JDIMENSION>(height);
  info.input_components = 3;
  info.in_color_space = JCS_EXT_BGR;
  // The defaults depend on the input colour space, so that is set first; they also set a quality,
  // so jpeg_set_quality has to follow.
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, quality, TRUE);
  jpeg_start_compress(&info, TRUE);
  // The bitmap's rows run bottom-up; the file's top-down.
  while (info.next_scanline < info.image_height) {
    JSAMPROW row = const_cast<JSAMPROW>(bits + static_cast<size_t>(height - 1 - info.next_scanline) * stride);
    jpeg_write_scanlines(&info, &row, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  return 0;
}

WarningHandler& warningHandler() {
  static WarningHandler handler;
  return handler;
}

// With no handler the warning goes to the error output: a conversion may run inside a
// batch or a tool, where a box nobody answers would stop the work; the caller learns of
// the failure from the result.
void warn(const QString& text) {
  if (const WarningHandler& handler = warningHandler()) {
    handler(text);
  } else {
    std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
  }
}

}  // namespace jpeg_writer

void setWarningHandler(WarningHandler handler) { jpeg_writer::warningHandler() = std::move(handler); }

QByteArray EncodeJPG(const cDIBSection& section, int quality, int* code) {
  unsigned char* out = nullptr;
  unsigned long size = 0;
  // An empty bitmap passes a null pointer and a size of 0 × 0; the library rejects that size when
  // compression starts, before a row is read.
  const int result = jpeg_writer::encode(section.DIBSectionBitsPtr(), section.Width(), section.Height(),
                                         section.BytesPerScanLine(), quality, &out, &size);
  if (code) *code = result;
  QByteArray bytes;
  if (result == 0 && out) bytes = QByteArray(reinterpret_cast<const char*>(out), static_cast<qsizetype>(size));
  std::free(out);
  return bytes;
}

bool WriteJPGFile(const cDIBSection& section, const QString& file, int quality) {
  int code = 0;
  const QByteArray jpeg = EncodeJPG(section, quality, &code);
  if (code != 0) {
    jpeg_writer::warn(QStringLiteral("Failed to save to JPG ") + QString::number(code));
    return false;
  }
  const QByteArray path = QFile::encodeName(file);
  // Taken before saving, because the commit puts a new file with its own times and mode under this
  // name.
  struct stat before {};
  const bool existed = ::stat(path.constData(), &before) == 0;
  QSaveFile out(file);
  // Nothing reaches the target before commit; a short write returns first, and QSaveFile then
  // discards its temporary file.
  if (!out.open(QIODevice::WriteOnly) || out.write(jpeg) != jpeg.size() || !out.commit()) return false;
  if (existed) {
    const struct timespec times[2] = {before.st_atim, before.st_mtim};
    ::utimensat(AT_FDCWD, path.constData(), times, 0);
    ::chmod(path.constData(), before.st_mode & 07777);
  }
  return true;
}

}  // namespace qen::pictavo
