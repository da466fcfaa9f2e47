#pragma once
// The host's counted byte string, passed and returned by value across the library boundary.
#include <cstddef>
#include <cstdint>

// Empty: PDATA null, ILENGTH 0, ICAPACITY 0. Otherwise PDATA comes from malloc, holds a zero
// byte at PDATA[ILENGTH], and whoever receives the string releases it with free(PDATA).
struct TBYTESTRING {
  char* PDATA;
  int64_t ILENGTH;
  int64_t ICAPACITY;
};
// The host reads and writes these records in place.
static_assert(sizeof(TBYTESTRING) == 24);
static_assert(offsetof(TBYTESTRING, ILENGTH) == 8 && offsetof(TBYTESTRING, ICAPACITY) == 16);
