// The bash completion of vum (completion/vum.bash), driven through bash as
// bash drives it: the function that `complete -p vum` names is called with
// COMP_LINE, COMP_POINT, COMP_WORDS and COMP_CWORD as bash sets them (words
// cut at blanks and at every ':'), and COMPREPLY is what bash would offer in
// place of the text after the last ':' of the word.
#include "e2eCommon.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const std::string SCRIPT = std::string(VUM_SOURCE_DIR) + "/completion/vum.bash";

// The driver: loads the completion, prints `complete -p vum`, then for each
// line in $@ the candidates, one line each: the typed line, then "=> " and
// the candidates joined by '|'.
const char *const SZ_DRIVER = R"SH(
source "$0"
complete -p vum
function=$(complete -p vum | sed -n 's/.* -F \([^ ]*\) .*/\1/p')
for line in "$@"; do
    COMP_LINE=$line
    COMP_POINT=${#line}
    COMP_WORDS=()
    word=
    rest=$line
    while [[ -n $rest ]]; do
        c=${rest:0:1}
        rest=${rest:1}
        if [[ $c == [[:blank:]] ]]; then
            [[ -n $word ]] && COMP_WORDS+=("$word")
            word=
        elif [[ $c == : ]]; then
            [[ -n $word ]] && COMP_WORDS+=("$word")
            COMP_WORDS+=(:)
            word=
        else
            word+=$c
        fi
    done
    [[ -n $word || $line == *[[:blank:]] ]] && COMP_WORDS+=("$word")
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    COMPREPLY=()
    "$function" vum "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD-1]}"
    printf '%s => %s\n' "$line" "$(IFS='|'; echo "${COMPREPLY[*]}")"
done
)SH";

TEST(Completion, BashOffersCommandsOptionsAndFileNames)
{
    ASSERT_EQ(access("/bin/bash", X_OK), 0);
    ScratchDir d;
    writeFile(d / "big.iso", "x");
    writeFile(d / "vum.sha256", "x");
    ASSERT_EQ(mkdir((d / "stick").c_str(), 0755), 0);
    writeFile(d / "stick/pie00001.vum", "x");
    struct Case {
        std::string line;
        std::string offered;   // sorted, '|' between
    };
    const std::vector<Case> cases = {
        {"vum ", "--help|--version|J|J:|S:|help"},
        {"vum S:3 big", "big.iso"},
        {"vum J /K:", "big.iso|stick/|vum.sha256"},
        {"vum J /K:v", "vum.sha256"},
        {"vum J:b", "big.iso"},
        {"vum J /I:3:stick/", "stick/pie00001.vum"},
        {"vum J /I:3", ""},
        {"vum S:3 big.iso /O:st", "stick/"},
        {"vum S:3 big.iso /C:stick/", "stick/pie00001.vum"},
        {"vum S:3 big.iso -l:v", "vum.sha256"},
        {"vum S:3 big.iso /W", "/W|/W:1|/W:N"},
        {"vum S:3 big.iso /k", "/k|/k:"},
        {"vum S:3 big.iso /R", "/R:+|/R:-"},
        {"vum S:3 big.iso -", "--|-B:|-C|-C:|-D:|-F:|-I:|-K|-K:|-L|-L:|-O:|-P|-Q|-R:+|-R:-|-U|-V|-W|-W:1|-W:N"},
        {"vum S:3 -- bi", "big.iso"},
        {"vum S:", ""},
    };
    VumRun run;
    run.binary = "/bin/bash";
    run.args = {"-c", SZ_DRIVER, SCRIPT};
    for (const auto &c : cases)
        run.args.push_back(c.line);
    run.cwd = d.path;
    VumResult r = runVum(run);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    std::vector<std::string> lines;
    for (size_t i = 0, j; i < r.out.size(); i = j + 1) {
        j = r.out.find('\n', i);
        if (j == std::string::npos)
            j = r.out.size();
        lines.push_back(r.out.substr(i, j - i));
    }
    ASSERT_EQ(lines.size(), cases.size() + 1) << r.out;
    EXPECT_EQ(lines[0], "complete -F _vum vum");
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].line);
        std::string got = lines[i + 1].substr(lines[i + 1].find(" => ") + 4);
        // The order of bash's file names is its own: compare them sorted.
        std::vector<std::string> names;
        for (size_t k = 0, m; k <= got.size() && !got.empty(); k = m + 1) {
            m = got.find('|', k);
            if (m == std::string::npos)
                m = got.size();
            names.push_back(got.substr(k, m - k));
        }
        std::sort(names.begin(), names.end());
        std::string sorted;
        for (const auto &name : names)
            sorted += (sorted.empty() ? "" : "|") + name;
        EXPECT_EQ(sorted, cases[i].offered);
    }
}

}  // namespace
