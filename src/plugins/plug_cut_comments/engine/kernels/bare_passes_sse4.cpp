// The walk's floor over the sse4 kernel.
#include "simd_sse4.h"
// The bare passes follow their kernel's header.
#include "bare_passes.h"
