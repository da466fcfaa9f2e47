// The walk's floor over the avx2 kernel.
#include "simd_avx2.h"
// The bare passes follow their kernel's header.
#include "bare_passes.h"
