// Placeholder until this module is written.
#include "sys/sysTable.h"

const SysTable sysPosix = {};

APIRET DosScanEnv(PCSZ, PCSZ *)
{
    return 203;
}

APIRET DosQueryModuleName(ULONG, ULONG, PCH)
{
    return ERROR_GEN_FAILURE;
}
