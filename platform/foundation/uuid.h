// Random (version 4) UUIDs as text: 36 characters, upper-case hexadecimal
// with hyphens, "E621E1F8-C36C-495A-93FC-0C247A3E6E5F".
#ifndef TOLVA_PLATFORM_FOUNDATION_UUID_H_
#define TOLVA_PLATFORM_FOUNDATION_UUID_H_

#include <string>

namespace platform::foundation {

std::string NewUUIDString();

}  // namespace platform::foundation

#endif  // TOLVA_PLATFORM_FOUNDATION_UUID_H_
