// The walk over the avx2 kernel.
#include "simd_avx2.h"
// The generic walk follows its kernel's header.
#include "bit_walk.h"
