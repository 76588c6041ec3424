// The action families behind the dispatcher. Each Run...Action answers false when the
// name is not one of its own; otherwise it has run the action and left its result text.
#pragma once

#include <cstdint>
#include <string>

#include "app/scripts/action_runner.h"

namespace qen {

struct ActionCall {
  const std::string& name;
  ActionParams& p;  // p[0] is parameter 1
  DbRecord& record;
  void* window;
  VarStore& vars;
  int32_t formIndex;  // index of the record's form in the forms table, -1 when none
  std::string result = "0";

  // Parameter k (1-based) as stored, expanded, or expanded and trimmed.
  const std::string& Raw(int k) const { return p[static_cast<size_t>(k - 1)]; }
  std::string Expanded(int k) { return ExpandParam(Raw(k), record, vars); }
  std::string Trimmed(int k);
  // Parameter k expanded (and trimmed) as a path: the file system's name of the file that
  // the database's text names.
  std::string FilePath(int k);
  std::string TrimmedFilePath(int k);
  std::string Code(int k) const { return OptionCode(Raw(k)); }
};

bool RunFileAction(ActionCall& c);
bool RunNetAction(ActionCall& c);
bool RunUserFunctionAction(ActionCall& c);
bool RunAttachmentAction(ActionCall& c);
bool RunVariableAction(ActionCall& c);
bool RunRecordAction(ActionCall& c);
bool RunDatabaseAction(ActionCall& c);
bool RunPrintAction(ActionCall& c);
bool RunNavigationAction(ActionCall& c);
bool RunSpecialAction(ActionCall& c);
bool RunFieldAction(ActionCall& c);

// The per-computer question before an action reaches the file system or starts a
// program: true when this database may do so on this computer (asked once; the grant
// is kept under "filesystem_act_allow" + ComputerNumber() in the database's properties).
bool CheckFilePermission(const std::string& actionName);
// This computer's number: the first 32 bits of a hash of the machine's id, signed.
int32_t ComputerNumber();
// Logs an error line (kind 2 of the trace). The text is the database's (code page), as the
// parameters and ids it quotes are; a path or a system's message in it is turned into the
// database's letters first (PathAsText).
void LogActionError(const std::string& text);
// Rounds a parameter read as a number to the nearest whole number (halves to even).
int32_t ParamNumber(const std::string& text);
// ResolveFolderIdParam: "vari" + name or a number; with useCurrent an id that is no
// folder becomes the folder shown.
int32_t ResolveFolderIdParam(const std::string& text, VarStore& variables, bool useCurrent);
int32_t PairFirstNumber(const std::string& text);
int32_t PairSecondNumber(const std::string& text);
// The parameter types whose value is an element reference: element id, a blank, form id.
bool IsElementParamType(int type);
std::string ShowChoicePopup(const std::string& caption, const std::string& list, const std::string& mode);
void EditElementListItems(int32_t formIndex, int32_t elementId, DbRecord& record, void* window);
// The record that work over a list of record ids does for one id: the script's own record
// when the id is its own, else the record loaded into `loaded`. A copy of its own record
// would miss what was changed in it so far, and the copy's change would be lost: the save of
// a record that a script works on waits, and the script's own copy is the one saved later.
DbRecord& RecordToWorkOn(int32_t id, DbRecord& own, DbRecord& loaded);
// Lets window events run / sleeps while they run (hosts, else Qt).
void LetEventsRun();
void SleepWithEvents(int ms);
void SetProgressDisplay(double value, const std::string& text);
// The bar at value with the text alone: no percentage in the caption (a bar that only
// shows that work goes on).
void SetPlainProgressDisplay(double value, const std::string& text);
// Seconds since some start, from ScriptRun().clock when a test set one.
double ScriptSeconds();

}  // namespace qen
