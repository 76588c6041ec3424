// A new, empty database in a freshly created store file.
#include "app/core/property_string.h"
#include "app/core/settings.h"
#include "app/engine/engine.h"
#include "app/engine/engine_hosts.h"
#include "store/include/vaultrin.h"

namespace qen {

// Fills the in-memory head with defaults, then writes the first elements, head, forms and two
// folders to the store. ResetTables comes first because everything after it fills the cleared
// tables. It returns false at the first failed store step, and the folder records are written only
// once the head and forms are saved.
bool Engine::neCreateNewDatabase() {
  ResetTables();
  DatabaseHead& h = HeadData;
  h.treeWidth = 3000;
  h.contentSplit = 3000;
  h.mainFont = Settings().MainFont;
  h.secondFont = Settings().DefaultElementFont;
  h.nextFormId = 1;
  h.nextFolderSerial = 1;
  h.nextQueryId = 1000;
  h.buttonCount = 1;
  neInitDefaultUserButton(h.buttons[0]);
  if (Hosts().initLayoutTables) Hosts().initLayoutTables(*this);
  // The two built-in table sheets every database has.
  if (Hosts().tsSetDefaults) {
    Hosts().tsSetDefaults(h.sheets[0], -1, 1001, 2, "Simple List");
    Hosts().tsSetDefaults(h.sheets[1], -1, 1002, 3, "Search Results");
  }
  h.sheetCount = 2;
  h.nextSheetId = 2000;
  SetDefaultUsersAndGroups();
  LoginStandInSecret();

  int32_t a = 200, b = 100, c = 0, version = 118;
  if (ffWriteHeadBytes(&a, &b, &c, &version) == 0) return false;

  // Head, forms and top folder take the fixed ids 1, 2 and 3 of a fresh store.
  int32_t headId = 0, formsId = 0, topId = 0, binId = 0;
  neCreateElement(headId, kHeadTypeWord);
  neCreateElement(formsId, kFormsTypeWord);
  neCreateElement(topId, 0);
  neCreateElement(binId, 0);
  // The first three ids must match the constants, which holds only if nothing was created in the
  // store before. The bin's id just has to lie above the top folder's.
  if (headId != kHeadElementId || formsId != kFormsElementId || topId != kTopFolderId || binId <= kTopFolderId) {
    return false;
  }

  neInitForm(0);
  h.formCount = 1;

  RootRecord top;
  neInitRoot(top, 0);
  top.id = kTopFolderId;
  top.parentId = -1;
  top.name = EngineText(3902, 0);
  // The link is kept on both sides: the top folder lists the bin here, and the bin names the top
  // folder as its parent below.
  top.subFolderIds = {binId};

  RootRecord bin;
  neInitRoot(bin, 0);
  bin.id = binId;
  bin.parentId = kTopFolderId;
  bin.name = EngineText(3902, 1);
  bin.icon = "<ico>recycle";
  h.recycleBinId = binId;

  if (!neSaveHead() || !neSaveAllFR()) return false;
  return neWriteRoot(kTopFolderId, top) && neWriteRoot(binId, bin);
}

}  // namespace qen
