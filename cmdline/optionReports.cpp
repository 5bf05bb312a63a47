// The reports that several options give alike.
#include "cmdline/optionReports.h"

#include "console/messages.h"

BOOL reportInvalidOption(BOOL fContinuable, PCSZ pszOption, PCSZ pszReason)
{
    return showError(fContinuable, SE_USAGE, "invalid option:\r\n%s.\r\n%s", pszOption, pszReason);
}

BOOL reportRepeatedOption(PCSZ pszOption)
{
    return showError(SE_ASK, SE_PLAIN,
                     "the option %.2s has already been specified.\r\nThe previous option values are discarded",
                     pszOption);
}

BOOL reportOptionOfOtherMode(PCSZ pszOption, BOOL fJoin)
{
    return showError(SE_ASK, SE_USAGE, "invalid option:\r\n%s\r\nis not compatible with file-%s", pszOption,
                     fJoin ? "joining" : "splitting");
}
