// FTP uploads and deletes and web page fetches through libcurl. Credentials are handed
// to libcurl only (never logged); FTP asks for TLS where the server offers it. Web
// fetches accept http and https only, also across redirects.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace qen {

// The number of files uploaded into the server's folder before the first failure.
int FtpUploadFiles(const std::string& server, const std::string& user, const std::string& password,
                   const std::vector<std::string>& files);
bool FtpDeleteFile(const std::string& server, const std::string& user, const std::string& password,
                   const std::string& name);
// The page's bytes; nullopt for another scheme or a failed fetch (the reason in *error).
std::optional<std::string> FetchWebPage(const std::string& url, std::string* error = nullptr);

}  // namespace qen
