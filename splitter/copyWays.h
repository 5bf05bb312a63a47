// What the split and the join share about their two ways of copying: the
// system moves the bytes itself (the copy loop) or they pass through the one
// buffer (the buffer loop), and the copy loop hands over where it stopped.
#pragma once

#include "sys/runState.h"

// How a loop ended: every piece copied, a failure reported, or the system
// refused the copy and the buffer loop goes on from the position reached.
enum CopyEnd { COPY_DONE, COPY_FAILED, COPY_REFUSED };

// Under /V every read and write has its trace line, so only the buffer loop runs.
inline BOOL copyInSystem()
{
    return (rs.flRun & RS_VERBOSE) ? FALSE : TRUE;
}

// The most bytes one copy asks of the system: everything left of the piece,
// where no progress bar is drawn (cbStep 0), or one step of the bar where it
// is; never more than one call of the system moves (1 GiB, a multiple of
// every page size, so that aligned stretches stay aligned).
const ULONG CB_COPY_MOST = 0x40000000;

inline ULONG copyStretch(LONGLONG cbLeft, LONGLONG cbStep)
{
    LONGLONG cb = cbLeft;
    if (cbStep > 0 && cb > cbStep)
        cb = cbStep;
    return cb > (LONGLONG)CB_COPY_MOST ? CB_COPY_MOST : (ULONG)cb;
}
