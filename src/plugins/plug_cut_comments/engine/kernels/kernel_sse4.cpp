// The walk over the sse4 kernel.
#include "simd_sse4.h"
// The generic walk follows its kernel's header.
#include "bit_walk.h"
