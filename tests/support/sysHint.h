// The last two lines of a report of a failed system call: the system's
// reason for the code, then the hint that names `vum help SYSnnnn`.
#pragma once

#include <string>

// The reason vum gives for rc when it knows no error number behind it (the
// test double's faults, a short read); for the common codes the same words
// as the system's text of the error number that gives them.
std::string sysReason(unsigned rc);

// sysReason(rc) + "\n" + "Type 'vum help SYSnnnn' to get more details on the
// cause of the problem.\n".
std::string sysHint(unsigned rc);
// The same with the reason given.
std::string sysHint(unsigned rc, const std::string &reason);
