// The JPEG library (libjpeg-turbo) is loaded the first time one of its calls is made, not
// when the program starts: only saving a picture as a JPEG file needs it.
//
// This file defines the library's calls the program uses under their own names; each one
// finds the real function in the library on its first use. The program is linked without
// the library, so these are the only definitions it sees. Where the library cannot be
// loaded, starting a compression fails through the caller's own error handler, the way the
// library reports any failure, so the caller's error path runs and nothing is written.
#include <cstddef>
#include <cstdio>
#include <cstring>

#include <jpeglib.h>

#include "platform/os/lazy_jpeg.h"
#include "platform/os/lazy_library.h"

namespace platform::jpeg {
QEN_LAZY_LIBRARY("libjpeg.so.62")
}  // namespace platform::jpeg

#define QEN_JPEG_FN(name) QEN_LAZY_FN(platform::jpeg::Library(), name)

extern "C" {

struct jpeg_error_mgr* jpeg_std_error(struct jpeg_error_mgr* err) {
  QEN_JPEG_FN(jpeg_std_error);
  if (fn) return fn(err);
  // No library: a manager with no message; the caller sets its own exit before any call
  // that can fail.
  std::memset(err, 0, sizeof *err);
  return err;
}

void jpeg_CreateCompress(j_compress_ptr cinfo, int version, size_t structsize) {
  QEN_JPEG_FN(jpeg_CreateCompress);
  if (fn) {
    fn(cinfo, version, structsize);
    return;
  }
  // The library's own way to fail: the error manager's exit, which does not return.
  struct jpeg_error_mgr* err = cinfo->err;
  std::memset(cinfo, 0, structsize);
  cinfo->err = err;
  err->msg_code = 0;
  err->error_exit(reinterpret_cast<j_common_ptr>(cinfo));
}

void jpeg_mem_dest(j_compress_ptr cinfo, unsigned char** outbuffer, unsigned long* outsize) {
  QEN_JPEG_FN(jpeg_mem_dest);
  if (fn) fn(cinfo, outbuffer, outsize);
}

void jpeg_set_defaults(j_compress_ptr cinfo) {
  QEN_JPEG_FN(jpeg_set_defaults);
  if (fn) fn(cinfo);
}

void jpeg_set_quality(j_compress_ptr cinfo, int quality, boolean force_baseline) {
  QEN_JPEG_FN(jpeg_set_quality);
  if (fn) fn(cinfo, quality, force_baseline);
}

void jpeg_start_compress(j_compress_ptr cinfo, boolean write_all_tables) {
  QEN_JPEG_FN(jpeg_start_compress);
  if (fn) fn(cinfo, write_all_tables);
}

JDIMENSION jpeg_write_scanlines(j_compress_ptr cinfo, JSAMPARRAY scanlines, JDIMENSION num_lines) {
  QEN_JPEG_FN(jpeg_write_scanlines);
  return fn ? fn(cinfo, scanlines, num_lines) : 0;
}

void jpeg_finish_compress(j_compress_ptr cinfo) {
  QEN_JPEG_FN(jpeg_finish_compress);
  if (fn) fn(cinfo);
}

void jpeg_destroy_compress(j_compress_ptr cinfo) {
  QEN_JPEG_FN(jpeg_destroy_compress);
  if (fn) fn(cinfo);
}

}  // extern "C"
