// The walk over the portable kernel.
#include "simd_scalar.h"
// The generic walk follows its kernel's header.
#include "bit_walk.h"
