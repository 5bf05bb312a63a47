/*
 * Turns free text, raw bytes and mode bits into short words for naming test cases, without making
 * them unique.
 */
#include "caseNames.h"

#include "sys/runState.h"

#include <cctype>

std::string caseWords(const std::string &text)
{
    const size_t CCH_MAX = 24;
    std::string name;
    bool fGap = false;
    for (unsigned char ch : text) {
        if (std::isalnum(ch)) {
            // A gap is written only when a next character comes, so a run gives one '_' and
            // leading ones give none.
            if (fGap && !name.empty())
                name += '_';
            fGap = false;
            name += (char)ch;
        } else {
            fGap = true;
        }
        if (name.size() >= CCH_MAX)
            break;
    }
    if (fGap && !name.empty())
        name += '_';   // "/W:" is not "/W"
    // A '_' and a letter added at length 23 make 25, hence the cut.
    if (name.size() > CCH_MAX)
        name.resize(CCH_MAX);
    return name.empty() ? "case" : name;
}

std::string shownBytes(const std::string &bytes)
{
    std::string shown;
    for (char ch : bytes)
        shown += ch == '\r' ? "CR" : ch == '\n' ? "LF" : ch == '\0' ? "NUL" : std::string(1, ch);
    return shown.empty() ? "nothing" : shown;
}

std::string modeWords(unsigned long flRun)
{
    // Split wins if both mode bits are set.
    std::string words = (flRun & RS_SPLIT) ? "split" : (flRun & RS_JOIN) ? "join" : "no mode";
    if (flRun & RS_BYSIZE)
        words += " by size";
    if (flRun & RS_JOINMASK)
        words += " by mask";
    if (flRun & RS_JOINLIST)
        words += " from list";
    return words;
}
