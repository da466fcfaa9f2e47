#pragma once
// Everything is built hidden; only what the host calls by name carries this mark (the
// linker's version script in exports.map is the second guard on the same list).
#define PLUGCC_EXPORT __attribute__((visibility("default")))
