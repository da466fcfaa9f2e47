// The walk's floor over the avx512 kernel.
#include "plugins/plug_cut_comments/engine/kernels/simd_avx512.h"
// The bare passes follow their kernel's header.
#include "bare_passes.h"
