// Interfaces through which the core services call upward: the windows and the open
// database live in higher layers, which register an implementation at start-up. With
// nothing registered the calls fall back to quiet defaults (headless tools and tests).
#pragma once

#include <QString>

#include <string>

namespace qen {

// The communications window's log list.
class LogHost {
 public:
  virtual ~LogHost() = default;
  virtual void AddLine(const QString& text, const QString& kind) = 0;
  virtual bool IsShown() const = 0;
  // Shows the window modeless (owned by the main window) and brings it to the front.
  virtual void Show() = 0;
};

// What the message functions need to know of the open database.
class DatabaseHost {
 public:
  virtual ~DatabaseHost() = default;
  virtual bool NoDatabaseOpen() const = 0;
  // The property string of the open database's head.
  virtual std::string HeadProps() const = 0;
  // Whether path (as the file system spells it) names a file the open database writes, its
  // own file or its redo log: nothing else may write over it.
  virtual bool FileInUse(const std::string& path) const {
    (void)path;
    return false;
  }
};

// The main window's closing road: save what the user wants saved, close the database and
// end the program, the same as closing the main window.
class ProgramCloseHost {
 public:
  virtual ~ProgramCloseHost() = default;
  // Starts the closing road; false when it does not go ahead (the user cancelled it).
  virtual bool CloseProgram() = 0;
};

// Registration; pass nullptr to remove. The registered object must outlive its use.
void SetLogHost(LogHost* host);
LogHost* GetLogHost();
void SetDatabaseHost(DatabaseHost* host);
DatabaseHost* GetDatabaseHost();
void SetProgramCloseHost(ProgramCloseHost* host);
ProgramCloseHost* GetProgramCloseHost();

}  // namespace qen
