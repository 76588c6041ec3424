// The backup file: one sequential file, apart from the store file, of head blocks that
// the caller composes from integers and of elements exported in their stored (scrambled)
// form, which can be imported again as new elements. Little-endian:
//
//   head block         [u32 n][n bytes: the integers appended, 2 or 4 bytes each]
//   exported element   [u32 m][u32 its id in the source store][m stored bytes]
//
// There is no signature, count or end marker: a reader knows the order it wrote.
// Process-wide state (one handle, one head block); the exports (bf...) run on the
// program's thread.
#ifndef VAULTRIN_BACKUP_FILE_H
#define VAULTRIN_BACKUP_FILE_H

#include <cstddef>

namespace vaultrin {

// Bytes a head block holds.
inline constexpr size_t kBackupHeadSize = 4052;

}  // namespace vaultrin

#endif
