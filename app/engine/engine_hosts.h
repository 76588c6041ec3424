// Upward calls of the engine. The engine sits below the windows, the action runner, the
// print layouts and the table sheets; where it needs one of them it calls through this
// table, which those subsystems fill at start-up (RegisterEngineHosts in each of them).
// An entry left empty means "that subsystem is not present": each caller says what it
// does then (usually: the step is skipped, or the operation fails).
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace qen {

class Engine;

struct EngineHosts {
  // ---- Commands and selection dialogs
  // AskText in password mode: the entry, or nullopt when cancelled.
  std::function<std::optional<std::string>(const std::string& prompt)> askPassword;
  // The main window's no-database view.
  std::function<void()> showNoDbView;
  // MakeSimpleActionText: the ActionString of the action with three empty parameters.
  std::function<std::string(const std::string& action)> makeSimpleActionText;
  std::function<void(const std::string& page)> showHelpTopic;

  // ---- Main window
  // SaveExpandedFolders: records the expanded folder-tree nodes into the head.
  std::function<void(Engine&)> saveExpandedFolders;

  // ---- Scripts and actions
  // BuildActionString(name, parameters).
  std::function<std::string(const std::string& name, const std::vector<std::string>& params)> buildActionString;
  // ExecuteAction(name, parameters): the action's result text.
  std::function<std::string(const std::string& name, const std::vector<std::string>& params)> executeAction;

  // ---- Layout templates
  // InitLayoutTables: one default area and template, counts 0.
  std::function<void(Engine&)> initLayoutTables;

  // ---- Table sheets
  // tsSetDefaults(props, form id, sheet id, type, name).
  std::function<void(std::string& props, int32_t formId, int32_t sheetId, int32_t type, const std::string& name)>
      tsSetDefaults;
  // tsSetColumnDefaults(props, field id).
  std::function<void(std::string& props, int32_t fieldId)> tsSetColumnDefaults;
  // tsAddSheet(form id, name): index of the new sheet in the head's table, -1 when full.
  std::function<int32_t(Engine&, int32_t formId, const std::string& name)> tsAddSheet;

  // ---- Import and export
  // ProcessAllScripts(mode).
  std::function<void(Engine&, const std::string& mode)> processAllScripts;

  // ---- Network
  // ffnFileOperation(operation, path, id): the store's client-side file transfer;
  // negative = -percent while under way, 0 failed, positive = element id.
  std::function<int32_t(int16_t op, const std::string& path, int32_t id)> netFileOperation;
  // ---- Database properties dialog, while it defragments the file
  // Draws the progress bar over `percent` of the statistics box with the label text and
  // lets pending window events run.
  std::function<void(int32_t percent, const std::string& label)> showDefragProgress;
  // The stop request of the dialog's defragment button (its tag): 0 go on, 1 stop.
  std::function<int32_t()> defragStopRequest;

  // SetProgress(value, text): the please-wait bar (>= 100 ends it).
  std::function<void(int32_t value, const std::string& text)> setProgress;
};

EngineHosts& Hosts();

}  // namespace qen
