// The walk's floor over the avx512 kernel.
#include "simd_avx512.h"
// The bare passes follow their kernel's header.
#include "bare_passes.h"
