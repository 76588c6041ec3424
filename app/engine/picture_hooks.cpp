/*
 * Keeps one hook table for the whole program, created empty.
 */
#include "app/engine/picture_hooks.h"

namespace qen {

PictureHooks& EnginePictureHooks() {
  static PictureHooks hooks;
  return hooks;
}

}  // namespace qen
