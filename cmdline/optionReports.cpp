// The value of an option and the reports that several options give alike.
#include "cmdline/optionReports.h"

#include "console/messages.h"

PSZ skipColon(PSZ pszText)
{
    return (*pszText == ':') ? pszText + 1 : pszText;
}

PSZ optionValue(PSZ pszOption)
{
    // Text shorter than two characters has no third one, so stepping two ahead would pass its NUL.
    if (pszOption[0] == '\0' || pszOption[1] == '\0')
        return pszOption + ((pszOption[0] == '\0') ? 0 : 1);   // the empty end of the text
    // Both "/Flist" and "/F:list" give "list"; a second colon stays in the value.
    return skipColon(pszOption + 2);
}

BOOL reportInvalidOption(BOOL fContinuable, PCSZ pszOption, PCSZ pszReason)
{
    return showError(fContinuable, SE_USAGE, "invalid option:\r\n%s.\r\n%s", pszOption, pszReason);
}

BOOL reportRepeatedOption(PCSZ pszOption)
{
    // Callers discard the old values themselves, after TRUE.
    return showError(SE_ASK, SE_PLAIN,
                     "the option %.2s has already been specified.\r\nThe previous option values are discarded",
                     pszOption);
}

BOOL reportOptionOfOtherMode(PCSZ pszOption, BOOL fJoin)
{
    // fJoin names the run's mode: /O outside a split passes TRUE and prints "file-joining".
    return showError(SE_ASK, SE_USAGE, "invalid option:\r\n%s\r\nis not compatible with file-%s", pszOption,
                     fJoin ? "joining" : "splitting");
}
