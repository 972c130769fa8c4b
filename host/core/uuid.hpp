// The host's one source of ids: random UUIDs of version 4 (RFC 9562) from the
// system's entropy source, as 36 characters of lower-case hexadecimal text
// with hyphens. Import jobs, snapshots and careers are named by them.
#pragma once

#include <string>

namespace qv::host {

std::string random_uuid();

}  // namespace qv::host
