// The walk's floor over the avx2 kernel.
#include "plugins/plug_cut_comments/engine/kernels/simd_avx2.h"
// The bare passes follow their kernel's header.
#include "bare_passes.h"
