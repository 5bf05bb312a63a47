// The program's entry.
#include "frame/mainFlow.h"

int main(int argc, char **argv)
{
    return vumMain(argc, argv);
}
