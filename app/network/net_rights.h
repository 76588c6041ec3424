// The store's questions of rights, answered for the serving copy (net_rights.cpp).
#pragma once

#include <cstdint>

namespace qen::net::net_rights_detail {

// The store's rights check (ffnSetRightsCheck): context is the NetModule.
void StoreRightsCallback(int32_t client, int32_t need, const int32_t* ids, int32_t count, uint8_t* allowed,
                         void* context);
// The store's quicker read check (ffnSetReadCheck).
int32_t StoreReadCheck(int32_t client, int32_t id, const uint8_t* plain, int32_t have, int32_t length,
                       uint32_t changes, void* context);

// Forgets the levels and which folders they were made for (a share begins or ends: the
// next may be of another database).
void ForgetReadLevels();

}  // namespace qen::net::net_rights_detail
