// The sample database's content, added to a freshly created database in the open store.
#pragma once

namespace qendb_sample {

// False when something could not be written.
bool FillSampleDatabase();

}  // namespace qendb_sample
