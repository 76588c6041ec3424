// The dispatcher frame: trace, "SYS:result", the nesting limit, the debugger stop, the
// "script" shortcut, the catalogue and record checks, the per-computer question, then the
// family that owns the name. Every way out runs the common end, so ActionDepth never
// drifts; an error an action does not catch is logged and answers "0".
#include <QCryptographicHash>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QSysInfo>
#include <QThread>

#include <exception>

#include "app/core/language_texts.h"
#include "app/core/messages.h"
#include "app/core/path_text.h"
#include "app/core/property_string.h"
#include "app/core/settings.h"
#include "app/core/text_helpers.h"
#include "app/engine/engine.h"
#include "app/engine/engine_hosts.h"
#include "app/engine/queries.h"
#include "app/scripts/action_catalog.h"
#include "app/scripts/action_families.h"
#include "app/scripts/script_hosts.h"
#include "app/scripts/script_wide.h"
#include "app/scripts/text_formula.h"
#include "platform/codepage/codepage.h"

namespace qen {

namespace dispatcher_detail {


// The common end: lowers the depth and clears the debugger's run modes after the
// outermost action. Runs from the destructor, so errors cannot skip it.
class DepthGuard {
 public:
  // ExecuteAction builds one guard for each action it lets run, so the count equals the number of
  // actions now nested inside each other.
  DepthGuard() { ++ScriptRun().ActionDepth; }
  ~DepthGuard() {
    ScriptRunState& s = ScriptRun();
    --s.ActionDepth;
    // The trace's kind-1 line "Action Done: name, StackN=n" is dropped, so it is not built.
    if (s.ActionDepth <= 0) {
      // A count below zero is pulled back to 0, so the next outermost action starts from a known
      // level. Nested actions skip the whole block and leave the run modes to the action around
      // them.
      s.ActionDepth = 0;
      s.ScriptStepMode = false;
      s.StopAllScripts = false;
      s.LeaveScript = false;
    }
  }
  DepthGuard(const DepthGuard&) = delete;
  DepthGuard& operator=(const DepthGuard&) = delete;
};

// ExecuteAction puts the per-computer question of CheckFilePermission before these names. An
// action that is to be asked about has to be listed here.
bool IsGatedName(const std::string& name) {
  return name == "writefile" || name == "dircreate" || name == "dirdelete" || name == "deletefiles" ||
         name == "copyfiles" || name == "namefile" || name == "execute";
}

}  // namespace dispatcher_detail

// One state serves the whole process and is built on first use. ResetScriptState assigns into the
// same object, so a reference taken earlier, such as the one ExecuteAction holds, stays valid
// across a reset.
ScriptRunState& ScriptRun() {
  static ScriptRunState state;
  return state;
}

void ResetScriptState() {
  ClearVarStore(GlobalVarStore());
  ScriptRunState& s = ScriptRun();
  // The clock is a hook of the host and not part of a script's run. Assigning a fresh state would
  // wipe it, and ScriptSeconds would then fall back to its own timer.
  double (*clock)() = s.clock;
  s = ScriptRunState{};
  s.clock = clock;
}

// Expansion comes before trimming, so blanks that a variable's value brings in at either end go as
// well.
std::string ActionCall::Trimmed(int k) { return TrimBlanks(Expanded(k)); }
std::string ActionCall::FilePath(int k) { return FileSystemPath(Expanded(k)); }
std::string ActionCall::TrimmedFilePath(int k) { return FileSystemPath(Trimmed(k)); }

// A parameter shorter than three characters comes back whole, and an empty one stays empty;
// "popup" gives "pop".
std::string OptionCode(const std::string& param) { return param.substr(0, 3); }

std::string ExpandParam(const std::string& text, DbRecord& record, VarStore& variables) {
  // Text without "[" holds no formula and goes back unchanged, which spares plain parameters the
  // expansion.
  if (text.find('[') == std::string::npos) return text;
  return ExpandTextFormula(text, record, &variables);
}

void LogActionError(const std::string& text) { TraceLog(2, platform::codepage::Q(text)); }

// PairFirstNumber, PairSecondNumber and ResolveFolderIdParam read their ids through this function,
// so a change here changes how stored references are understood.
int32_t ParamNumber(const std::string& text) { return RoundToInt32(ccTextToNumber(text)); }

// Returns a reference to one of the two arguments, so both must outlive its use. When the id is
// the caller's own record, the work happens on that object and not on a second copy whose changes
// the caller would not see.
DbRecord& RecordToWorkOn(int32_t id, DbRecord& own, DbRecord& loaded) {
  if (id >= 1 && id == own.id) return own;
  Eng().neLoadYqRec(id, loaded, false);
  return loaded;
}

// Derives a number that stays the same between runs on one computer, for use in the permission
// key. It is worked out once per process.
int32_t ComputerNumber() {
  static const int32_t number = [] {
    QByteArray id;
    // The first file that can be read and is not empty wins. Trimming removes the line end, which
    // would otherwise become part of the hash.
    for (const char* path : {"/etc/machine-id", "/var/lib/dbus/machine-id"}) {
      QFile f(QString::fromLatin1(path));
      if (f.open(QIODevice::ReadOnly)) {
        id = f.readAll().trimmed();
        if (!id.isEmpty()) break;
      }
    }
    // Without a machine id the host name stands in, so renaming such a computer gives it a new
    // number.
    if (id.isEmpty()) id = QSysInfo::machineHostName().toUtf8();
    // The prefix is part of the hashed text. Changing it would give the computers new numbers, and
    // permissions already stored would no longer be found.
    const QByteArray hash = QCryptographicHash::hash("quenmain-file-actions:" + id, QCryptographicHash::Sha256);
    uint32_t v = 0;
    // Takes the first four hash bytes, highest first: 01 02 03 04 gives 16909060.
    for (int i = 0; i < 4; ++i) v = (v << 8) | static_cast<uint8_t>(hash[i]);
    // A first byte of 80 hex or more makes the number negative, and the key then contains a minus
    // sign; four FF bytes give "filesystem_act_allow-1".
    return static_cast<int32_t>(v);
  }();
  return number;
}

// The consent lies in the head's properties under a key that ends in the computer's number, so a
// yes given on one computer does not count on another that opens the same database.
bool CheckFilePermission(const std::string& actionName) {
  // Has to be a reference, because ParSet below writes the answer into the head itself.
  std::string& props = Eng().HeadData.props;
  const std::string key = "filesystem_act_allow" + std::to_string(ComputerNumber());
  if (ccTextToNumber(ParGet(props, key)) != 0) return true;
  const std::string question = FillPlaceholder(txtGetBytes(514, 0), actionName);
  // No and Cancel both refuse. Neither is stored, so the next gated action asks again.
  if (ShowMessageBox(question, kMbYesNoCancel + kMbQuestion) != kIdYes) return false;
  ParSet(props, key, "1");
  return true;
}

// A host hook takes the place of Qt's event loop. With neither a hook nor an application object
// the call does nothing.
void LetEventsRun() {
  if (SHosts().processEvents) {
    SHosts().processEvents();
  } else if (QCoreApplication::instance()) {
    QCoreApplication::processEvents();
  }
}

void SleepWithEvents(int ms) {
  if (SHosts().sleep) {
    SHosts().sleep(ms);
    return;
  }
  // Sleeps in slices of at most 20 ms so that windows keep reacting: 50 ms becomes 20, 20 and 10.
  // The time spent on events comes on top, so the wait can last longer than asked.
  for (int left = ms; left > 0; left -= 20) {
    LetEventsRun();
    QThread::msleep(static_cast<unsigned long>(left < 20 ? left : 20));
  }
}

// The value is cut, not rounded: 99.9 is shown as 99. Without a hook the call has no effect.
void SetProgressDisplay(double value, const std::string& text) {
  if (Hosts().setProgress) Hosts().setProgress(static_cast<int32_t>(value), text);
}

void SetPlainProgressDisplay(double value, const std::string& text) {
  if (Hosts().setPlainProgress) Hosts().setPlainProgress(static_cast<int32_t>(value), text);
}

// Without a host clock the seconds count from the first call, which itself returns nearly 0, so
// only differences between two calls mean anything.
double ScriptSeconds() {
  if (ScriptRun().clock) return ScriptRun().clock();
  static QElapsedTimer timer;
  if (!timer.isValid()) timer.start();
  return static_cast<double>(timer.nsecsElapsed()) / 1e9;
}

// The answer tells the outcomes apart: "" when the nesting limit refuses the call, "0" for the
// other refusals and for errors, otherwise what the family left in call.result.
std::string ExecuteAction(const std::string& name, ActionParams& params, DbRecord& record, void* window,
                          VarStore& variables, bool& debugStop) {
  using namespace dispatcher_detail;
  ScriptRunState& s = ScriptRun();
  // The trace's kind-1 line "Making Action Begin: name, StackN=n" is dropped, so it is not built.
  SetVarValue(GlobalVarStore(), "SYS:result", "0", true);
  // Tested before the guard exists, so a refused call neither raises nor lowers the depth. The
  // outermost action sees 0 here, which lets kMaxActionDepth + 1 levels run.
  if (s.ActionDepth > kMaxActionDepth) {
    ShowMessageBox(FillPlaceholder(txtGetBytes(600, 2), name), kMbWarning);
    return std::string();
  }
  // Must stand before the debugger stop, since the returns from there on rely on it to lower the
  // depth.
  DepthGuard guard;
  if (debugStop) {
    const int answer = StartScriptDebugger(variables);
    // Debugging switched off (0) runs the action: a breakpoint never skips it silently.
    if (answer != 0 && answer != 1 && answer != 2) return "0";
  }
  // Handled ahead of the catalogue, so a script needs no entry there and no record. Its text is
  // passed on as it stands, without ExpandParam.
  if (name == "script") {
    try {
      RunScriptText(params[0], record, window, variables);
    } catch (const std::exception& error) {
      LogActionError("Action '" + name + "' failed: " + error.what());
    }
    return "0";
  }
  const int16_t entry = FindActionCatalogEntryNoCase(name);
  // An unknown name answers "0" without a line in the log.
  if (entry < 0) return "0";
  Engine& e = Eng();
  // The id is tested before neIsRecordElement, so the engine is not asked about zero or negative
  // ids. A record with kCreatingRecordId meets the requirement without that lookup.
  if (record.id != kCreatingRecordId && !(record.id > 0 && e.neIsRecordElement(record.id)) &&
      CatalogEntryAt(entry).RecordRequirement > 0) {
    LogActionError("The action '" + name + "' can not be executed without record");
    return "0";
  }
  ActionCall call{name, params, record, window, variables, e.FindFormIndex(record.formId)};
  // Asked after the record check, so the user is not questioned about an action that would be
  // refused anyway.
  if (IsGatedName(name) && !CheckFilePermission(name)) return "0";
  try {
    // A family returns true when it has taken the name, and "||" stops there. The order therefore
    // decides which one wins if two know the same name. If none takes it, call.result keeps its
    // starting value.
    RunFileAction(call) || RunNetAction(call) || RunUserFunctionAction(call) || RunAttachmentAction(call) ||
        RunVariableAction(call) || RunRecordAction(call) || RunDatabaseAction(call) ||
        RunPrintAction(call) || RunNavigationAction(call) || RunSpecialAction(call) || RunFieldAction(call);
  } catch (const std::exception& error) {
    LogActionError("Action '" + name + "' failed: " + error.what());
    return "0";
  }
  return call.result;
}

// Entry for calls from program code, which have no record, window or variables of their own. Local
// variables the action sets are gone when it returns; global ones remain.
std::string ExecuteAction(const std::string& name, const std::vector<std::string>& params) {
  // Loaded on first need, because with an empty catalogue the lookup would find no entry and the
  // action would answer "0".
  if (ActionCatalog().count == 0) LoadActionCatalog(GetProgramFolder().toStdString(), Settings().CurrentLanguage.toStdString());
  ActionParams p;
  // Values beyond the size of ActionParams are dropped, and places without a value keep their
  // default.
  for (size_t i = 0; i < params.size() && i < p.size(); ++i) p[i] = params[i];
  DbRecord none;
  // RecordToWorkOn wants an id of at least 1, so it cannot take this empty record for a stored
  // one.
  none.id = -1;
  VarStore vars;
  bool stop = false;
  ScriptRunState& s = ScriptRun();
  // The earlier value is kept and put back, not simply set to false, because a program call can
  // run inside another one and the outer call must still count as such.
  const bool outer = s.ProgramCall;
  s.ProgramCall = true;
  std::string result;
  try {
    result = ExecuteAction(name, p, none, nullptr, vars, stop);
  } catch (...) {
    s.ProgramCall = outer;
    throw;
  }
  s.ProgramCall = outer;
  return result;
}

// The parsed parameters live only for this call, so what an action changes in them does not reach
// the caller's string. The record and the variables are the caller's own and can change.
std::string RunActionStringFor(const std::string& action, DbRecord& record, void* window, VarStore& variables,
                               bool& debugStop) {
  ActionRecord a = ParseActionString(action);
  return ExecuteAction(a.Name, a.Params, record, window, variables, debugStop);
}

// Starts with an empty variable store and no debugger stop, so the action does not see local
// variables of a script that is running.
std::string RunActionString(const std::string& action, DbRecord& record, void* window) {
  VarStore vars;
  bool stop = false;
  return RunActionStringFor(action, record, window, vars, stop);
}

ScriptHosts& SHosts() {
  static ScriptHosts hosts;
  return hosts;
}

// Fills the hook tables Hosts() and QHosts(), through which the engine and the queries reach the
// script code. It has to run before they need these functions; running it again assigns the same
// ones.
void RegisterScriptsEngineHosts() {
  EngineHosts& h = Hosts();
  h.buildActionString = [](const std::string& name, const std::vector<std::string>& params) {
    return BuildActionString(name, params);
  };
  h.executeAction = [](const std::string& name, const std::vector<std::string>& params) {
    return ExecuteAction(name, params);
  };
  h.setGlobalVariable = [](const std::string& name, const std::string& value) {
    SetVarValue(GlobalVarStore(), name, value, true);
  };
  h.resetScriptState = &ResetScriptState;
  // An older head keeps its variable names in its properties: the scripts that read them
  // are changed to read the global store.
  h.processAllScripts = [](Engine&, const std::string& mode) { ProcessAllScripts(mode, std::string()); };
  h.runActionString = [](const std::string& action) {
    Engine& e = Eng();
    void* window = SHosts().mainWindow ? SHosts().mainWindow() : nullptr;
    // A copy, so the action keeps its record even if the engine's current one changes meanwhile.
    // Changes the action makes to the record object are not written back to RecordNow.
    DbRecord record = e.RecordNow;
    return RunActionString(action, record, window);
  };
  h.runActionFor = [](const std::string& action, DbRecord& record, void* window) {
    return RunActionString(action, record, window);
  };
  h.runActionWithVariables = &actions::RunActionWithVariables;
  h.variableValue = [](const FormulaVariables* variables, const std::string& key, bool datesAsNumbers) {
    return FormulaVariableValue(variables, key, datesAsNumbers);
  };
  QHosts().applyTextFormat = [](const std::string& text, const std::string& format) {
    return ApplyTextFormat(text, format);
  };
  QHosts().expandTextFormula = [](const std::string& text, int32_t recordId, const FormulaVariables* variables) {
    DbRecord record;
    record.id = -1;
    if (recordId > 0) Eng().neLoadYqRec(recordId, record, false);
    // The caller's variables are read, never changed: the expansion works on a copy.
    const VarStore* given = dynamic_cast<const VarStore*>(variables);
    if (given == nullptr) return ExpandTextFormula(text, record, TextFormulaOptions{}, nullptr);
    VarStore store = *given;
    return ExpandTextFormula(text, record, TextFormulaOptions{}, &store);
  };
  QHosts().runActionFor = [](const std::string& action, int32_t contextRecord, const FormulaVariables* variables) {
    DbRecord record;
    record.id = -1;
    if (contextRecord > 0) Eng().neLoadYqRec(contextRecord, record, false);
    const VarStore* given = dynamic_cast<const VarStore*>(variables);
    // Here too the action gets a copy, so variables it sets do not return to the caller.
    VarStore store = given ? *given : VarStore();
    bool stop = false;
    void* window = SHosts().mainWindow ? SHosts().mainWindow() : nullptr;
    RunActionStringFor(action, record, window, store, stop);
  };
  QHosts().resolveFolderParam = [](const std::string& value, const FormulaVariables* variables) {
    VarStore empty;
    // ResolveFolderIdParam takes a store that is not const, hence the cast. No copy is made here.
    // The final true makes an unusable value fall back to the current root folder.
    VarStore* store = const_cast<VarStore*>(dynamic_cast<const VarStore*>(variables));
    return ResolveFolderIdParam(value, store ? *store : empty, true);
  };
}

}  // namespace qen
