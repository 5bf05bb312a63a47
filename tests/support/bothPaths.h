// Running a split or a join once on the copy inside the system and once on
// the buffer loop, and comparing what each run left: files, output, log,
// progress and code must be the same.
#pragma once

#include "sysDouble.h"
#include "testFiles.h"

#include "sys/posix/os2types.h"

#include <functional>
#include <map>
#include <string>

// Everything a run leaves that a user could see.
struct Outcome {
    BOOL fDone = FALSE;
    APIRET rc = NO_ERROR;
    std::string out, err, log;
    std::map<std::string, std::string> files;   // the work directory but the log
    ULONGLONG cbProgress = 0;
    ULONG cProgressSteps = 0;
    unsigned cCopies = 0, cReads = 0, cWrites = 0;
};

void expectSame(const Outcome &copy, const Outcome &loop);

using Arm = std::function<void(SysDouble &)>;
using Hook = std::function<void()>;

// The copy refused: the buffer loop runs.
void forceLoop(SysDouble &sys);

// Starts the log and the progress count, runs the copy with the double armed,
// and collects what the run left in dir.
Outcome runCopy(ScratchDir &dir, BOOL (*pfnCopy)(), const Arm &arm, bool fForceLoop);
