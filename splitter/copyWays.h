// What the split and the join share about their two ways of copying: the
// system moves the bytes itself (the copy loop) or they pass through the one
// buffer (the buffer loop), and the copy loop hands over where it stopped.
#pragma once

#include "frame/runState.h"

// How a loop ended: every piece copied, a failure reported, or the system
// refused the copy and the buffer loop goes on from the position reached.
enum CopyEnd { COPY_DONE, COPY_FAILED, COPY_REFUSED };

// Under /V every read and write has its trace line, so only the buffer loop runs.
inline BOOL copyInSystem()
{
    return (rs.flRun & RS_VERBOSE) ? FALSE : TRUE;
}
