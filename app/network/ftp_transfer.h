// FTP uploads and deletions by name pattern, through libcurl, while window events keep
// running. Credentials go to libcurl only (never logged; outgoing commands are not
// logged at all); TLS is used where the server offers it. Every step is written to the
// log with the kind "FTP", failures with the kind "Error".
//
// An address is ftp://host[:port]/directory; backslashes count as slashes and the scheme
// may be missing. Files are put into the directory relative to the login directory.
#pragma once

#include <string>
#include <vector>

namespace qen {

// Splits an address: the address becomes the host, the result is the directory ("" or
// ending in "/").
std::string FtpSeparateHostDir(std::string& address);
// The number of files uploaded before the first failure.
int FtpUploadFiles(const std::string& address, const std::string& user, const std::string& password,
                   const std::vector<std::string>& files);
// Deletes the files of the address's directory whose names match the pattern (patterns
// separated by "|", with "?" and "*"). Nothing is deleted when the directory cannot be
// entered or listed. True when the listing was read and every matching file was deleted.
bool FtpDeleteFile(const std::string& address, const std::string& user, const std::string& password,
                   const std::string& pattern);

}  // namespace qen
