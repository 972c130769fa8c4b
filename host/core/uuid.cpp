#include "host/core/uuid.hpp"

#include <uuid/uuid.h>

namespace qv::host {

std::string random_uuid() {
  uuid_t bytes;
  // libuuid's random form: 16 bytes from getrandom (or /dev/urandom) with the
  // version and variant bits set.
  uuid_generate_random(bytes);
  char text[37];
  uuid_unparse_lower(bytes, text);
  return std::string(text, 36);
}

}  // namespace qv::host
