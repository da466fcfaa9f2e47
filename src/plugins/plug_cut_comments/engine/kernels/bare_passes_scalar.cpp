// The walk's floor over the scalar kernel.
#include "simd_scalar.h"
// The bare passes follow their kernel's header.
#include "bare_passes.h"
