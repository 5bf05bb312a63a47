// The single instance of the run state.
#include "sys/runState.h"

namespace {

// Every field zero but the handles, which are none.
constexpr RunState RS_FRESH = {nullptr, 0, 0, 0, 0, nullptr, HFILE_NONE, HFILE_NONE};

} // namespace

RunState rs = RS_FRESH;

void resetRunState()
{
    rs = RS_FRESH;
}

char szDefaultWholeFile[] = "wholefil.vum";

BOOL joinNameGiven()
{
    return rs.pszWholeFile != szDefaultWholeFile ? TRUE : FALSE;
}
