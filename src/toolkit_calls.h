#pragma once
// The toolkit functions the plug-in calls, with the toolkit's public C signatures. The
// library links against no toolkit library: the host process provides these when it loads
// the plug-in, and the tests and the headless host provide a stand-in.
// The sentinel and format attributes check our calls and leave the signatures as they are.
extern "C" {

typedef struct Ihandle_ Ihandle;
typedef int (*Icallback)(Ihandle*);

Ihandle* IupGetParent(Ihandle* ih);
Ihandle* IupGetChild(Ihandle* ih, int pos);
int IupGetChildCount(Ihandle* ih);
const char* IupConfigGetVariableStr(Ihandle* ih, const char* group, const char* key);
Ihandle* IupItem(const char* title, const char* action);
Icallback IupSetCallback(Ihandle* ih, const char* name, Icallback func);
Ihandle* IupMenu(Ihandle* child, ...) __attribute__((sentinel));  // the children, then null
Ihandle* IupSubmenu(const char* title, Ihandle* child);
Ihandle* IupAppend(Ihandle* ih, Ihandle* child);
int IupMap(Ihandle* ih);
char* IupGetAttribute(Ihandle* ih, const char* name);
void IupSetAttribute(Ihandle* ih, const char* name, const char* value);
void IupSetStrf(Ihandle* ih, const char* name, const char* format, ...)
    __attribute__((format(printf, 3, 4)));
int IupGetInt(Ihandle* ih, const char* name);
Ihandle* IupSetFocus(Ihandle* ih);
void IupMessage(const char* title, const char* msg);

}  // extern "C"

// The toolkit's default callback result.
inline constexpr int IUP_DEFAULT = -2;
// IupMap's answers.
inline constexpr int IUP_NOERROR = 0;
inline constexpr int IUP_ERROR = 1;
