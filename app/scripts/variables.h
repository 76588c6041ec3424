// Variables of scripts, actions, text formulas and formulas: the twelve system variables
// (computed when read), the open database's global variables (GlobalVarStore; their names
// are the head's GlobalVarNames, lower case, CR LF separated) and the local variables of
// a running script (a VarStore handed from action to action).
//
// Names are lower-cased and trimmed; each entry also keeps the two keys under which
// formulas name it. A name listed as global always lands in GlobalVarStore, whatever
// store the caller passed.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "app/formula/formula_host.h"

namespace qen {

struct VarEntry {
  std::string Name;
  std::string BlockKey;
  std::string Key13;
  std::string Value;
};

class VarStore : public FormulaVariables {
 public:
  std::vector<VarEntry> Entries;  // Entries[0 .. Count-1] in first-set order
  int32_t Count = 0;
  // Name -> index, kept beside the ordered entries for quick lookups.
  std::unordered_map<std::string, int32_t> index;

  VarStore() = default;
  VarStore(const VarStore& other) : FormulaVariables(), Entries(other.Entries), Count(other.Count), index(other.index) {}
  VarStore& operator=(const VarStore& other) {
    Entries = other.Entries;
    Count = other.Count;
    index = other.index;
    return *this;
  }
  std::unique_ptr<FormulaVariables> Clone() const override { return std::make_unique<VarStore>(*this); }
};

struct NameList {
  std::vector<std::string> Names;
  int32_t Count() const { return static_cast<int32_t>(Names.size()); }
};
struct VarNameLists {
  NameList Global, Local, Parameters;
};

// The program-wide store of the open database's global variables.
VarStore& GlobalVarStore();
// The system variables' entries ("_date" ... "_main window"), built on first use.
const std::vector<VarEntry>& SysVarTable();

bool MatchVarEntry(const VarEntry& entry, const std::string& text, bool keyMode);
std::string GetVarValue(VarStore& store, const std::string& name, bool keyMode, bool dateOption, bool quiet);
void SetVarValue(VarStore& store, const std::string& name, const std::string& value, bool alreadyGlobal);
void ClearVarStore(VarStore& store);
std::string MakeVarReference(const std::string& name);

void AddNameOnce(NameList& list, const std::string& name);
void ClearVarNameLists(VarNameLists& lists);
void LoadGlobalVarNames(NameList& list);
bool IsGlobalVarName(const std::string& name);
bool AddGlobalVarName(const std::string& name);
struct ScriptLine;
void CollectScriptVarNames(const std::vector<ScriptLine>& lines, int32_t count, NameList& list);
void CollectUserFunctionParamNames(NameList& list, int32_t userFunctionId, const std::string& parserDefinition);

// The index of the user function with that id; -1 when none.
int32_t FindUserFunction(int32_t id);

// The formula language's variable lookup by key (system, global, then the given store).
std::string FormulaVariableValue(const FormulaVariables* variables, const std::string& key, bool datesAsNumbers);

}  // namespace qen
