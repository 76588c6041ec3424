// Web page fetches through libcurl: http and https only, also across redirects. The FTP
// transfers of the actions live with the network side, which serves them through the script
// hosts (ftpUpload, ftpDelete).
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace qen {

// The page's bytes; nullopt for another scheme or a failed fetch (the reason in *error).
std::optional<std::string> FetchWebPage(const std::string& url, std::string* error = nullptr);

// The same fetch on a worker thread while the calling thread waits: `waiting` runs about
// every 20 ms with the whole seconds passed (to show progress and let events run). After
// `limitMs` the fetch is abandoned: nullopt with *timedOut set.
std::optional<std::string> FetchWebPageWhileWaiting(const std::string& url, int limitMs,
                                                    const std::function<void(int seconds)>& waiting,
                                                    std::string* error = nullptr, bool* timedOut = nullptr);

}  // namespace qen
