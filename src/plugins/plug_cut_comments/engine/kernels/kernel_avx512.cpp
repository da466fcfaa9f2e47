// The walk over the avx512 kernel.
#include "simd_avx512.h"
// The generic walk follows its kernel's header.
#include "bit_walk.h"
