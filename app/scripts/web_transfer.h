// Web page fetches through libcurl: http and https only, also across redirects. The FTP
// transfers of the actions live with the network side (network/ftp_transfer.h).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "app/network/ftp_transfer.h"

namespace qen {

// The page's bytes; nullopt for another scheme or a failed fetch (the reason in *error).
std::optional<std::string> FetchWebPage(const std::string& url, std::string* error = nullptr);

}  // namespace qen
