// The store's questions of rights, answered for the serving copy (net_rights.cpp).
#pragma once

#include <cstdint>

namespace qen::net::net_rights_detail {

// The store's rights check (ffnSetRightsCheck): context is the NetModule.
void StoreRightsCallback(int32_t client, int32_t need, const int32_t* ids, int32_t count, uint8_t* allowed,
                         void* context);

}  // namespace qen::net::net_rights_detail
