// File names and paths, file checks, and the open and save dialogs.
//
// Paths are plain texts; both "/" and "\" count as folder separators, because stored
// paths may come from Windows. Positions count characters.
#pragma once

#include <QString>

#include <string>
#include <string_view>

class QFile;

namespace qen {

// The text after the last separator (the whole path without one). A path equal to
// language text 12 is returned unchanged.
QString GetFileNamePart(const QString& path);
std::string GetFileNamePart(std::string_view path);
// The text up to and including the last separator; "" without one.
QString GetFolderPart(const QString& path);
std::string GetFolderPart(std::string_view path);
// The file name cut before its first ".".
QString FileNameWithoutExt(const QString& path);
std::string FileNameWithoutExt(std::string_view path);
// The suffix inserted before the last "." of the whole text, or appended without one.
QString InsertBeforeExtension(const QString& name, const QString& suffix);
std::string InsertBeforeExtension(std::string_view name, std::string_view suffix);
// The path shortened for display to at most maxLength characters (when that is ≥ 7).
QString ShortenPath(const QString& path, int maxLength);

// True when the file can be opened for reading.
bool CanOpenFile(const QString& path);
// True when the file could be written: an existing file that is writable, or a missing
// file in a writable folder, and not a file of the open database. The file is neither
// created nor emptied.
bool CanWriteFile(const QString& path);

// Opens the file for reading, or for writing (created or emptied). On failure a critical
// message box names the path, the mode, the caller and the error, and the result is
// false; the program goes on.
bool OpenFileChecked(QFile& file, const QString& path, bool forReading, const char* caller);
// The critical message of a file that could not be opened or written.
void ReportFileError(const QString& path, bool forReading, const char* caller, const QString& error);

// The open and save dialogs. Filters use the form "Description|pattern|…". A title of
// fewer than 2 characters gives language text 1066/2. Both answer "cancel" when the user
// cancels. With multi-select the chosen files come back as the folder followed by the file
// names, separated by byte 0, or as the single path when one file was chosen.
QString ShowOpenFileDialog(const QString& filter, const QString& title, bool multiSelect, const QString& defaultName);
// The filter of the open and save dialogs for database files.
std::string DatabaseFileFilter();
// The filter of the open dialogs that choose one picture to show (a picture field's
// picture, a new database's logo): the kinds the program reads.
QString PictureFileFilter();
// Asks (language text 515, Yes/No/Cancel) before an existing file is chosen unless
// skipQuestion; No shows the dialog again with the last chosen name.
QString ShowSaveFileDialog(const QString& filter, const QString& title, const QString& defaultName,
                           bool skipQuestion);

}  // namespace qen
