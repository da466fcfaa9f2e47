#pragma once
// The host's record of global handles, read in place at the host's fixed byte offsets.
#include <cstddef>
#include <cstdint>

#include "toolkit_calls.h"

inline constexpr int kEditorSlots = 101;  // editor slots 0 to 100, one per tab position

// Only the fields the plug-in reads are named; the filler keeps them where the host puts
// them. The host may keep more behind HEDITORS: the plug-in never copies the record.
struct THOSTGLOBALS {
  unsigned char RESERVED0[32];
  Ihandle* HTABS;  // tabs control; "VALUEPOS" is the current tab and its editor's slot
  unsigned char RESERVED1[80];
  Ihandle* HCONFIG;  // configuration object holding the plug-in's captions
  unsigned char RESERVED2[24];
  Ihandle* HMENUANCHOR;  // an entry of a drop-down menu: its third ancestor is the menu bar
  unsigned char RESERVED3[14];
  char SZCONFIGGROUP[1002];  // configuration group name, inline and zero-terminated
  Ihandle* HEDITORS[kEditorSlots];
};
// The host lays the record out; these offsets are its binary interface with the plug-in.
static_assert(offsetof(THOSTGLOBALS, HTABS) == 32);
static_assert(offsetof(THOSTGLOBALS, HCONFIG) == 120);
static_assert(offsetof(THOSTGLOBALS, HMENUANCHOR) == 152);
static_assert(offsetof(THOSTGLOBALS, SZCONFIGGROUP) == 174);
static_assert(offsetof(THOSTGLOBALS, HEDITORS) == 1176);
static_assert(sizeof(THOSTGLOBALS) == 1176 + kEditorSlots * 8);
