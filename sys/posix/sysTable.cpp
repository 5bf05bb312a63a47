// The base services as the program calls them: each forwards to the entry of
// the table that is in force, the real services unless a test swapped one.
#include "sys/sysTable.h"
#include "sys/vioCalls.h"

#define SYS_CALL(name, tag, params, args) \
    APIRET Dos##name params                    \
    {                                          \
        return sysTable.pfn##name args;        \
    }
#include "sys/sysCallList.h"
#undef SYS_CALL
