// The MD5 digest (RFC 1321), used to derive the stored-password key.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

std::array<uint8_t, 16> MD5Digest(std::string_view bytes);
