// The single instance of the run state.
#include "frame/runState.h"

#include <cstring>

RunState rs;

void resetRunState()
{
    std::memset(&rs, 0, sizeof rs);
}
