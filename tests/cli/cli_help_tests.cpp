// lumenade-cli's help, version and usage errors: where they go, how they end, and that the
// help of each command lists exactly the options the command accepts.
#include "CliFixture.h"
#include "CliHelp.h"
#include "CliOptions.h"

#include <set>
#include <sstream>

using namespace lmd;
using namespace lmd::test;

namespace {

class CliHelpTest : public CliTest {};

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// The options a help text lists in its option table ("  -h, --help", "      --seed N").
std::set<std::string> ListedOptions(const std::string& help) {
    std::set<std::string> options;
    for (const std::string& line : Lines(help)) {
        size_t start = 0;
        // Both forms put the long option at column 6: "  -h, --help" gives "--help" and "
        // --seed N" gives "--seed".
        if (line.rfind("  -h, --", 0) == 0)
            start = 6;
        else if (line.rfind("      --", 0) == 0)
            start = 6;
        else
            continue;
        // A line with no space after the option makes find return npos, and substr then takes the
        // rest of the line.
        options.insert(line.substr(start, line.find(' ', start) - start));
    }
    return options;
}

} // namespace

TEST_F(CliHelpTest, HelpGoesToStdoutWithEveryCommand) {
    const tResult help = Run({"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.err, "");
    // All three ways of asking for help must print the same text.
    for (const std::vector<std::string>& args : {std::vector<std::string>{"-h"}, {"help"}}) {
        const tResult r = Run(args);
        EXPECT_EQ(r.status, 0) << args[0];
        EXPECT_EQ(r.out, help.out) << args[0];
    }
    EXPECT_EQ(help.out.rfind("Usage: lumenade-cli COMMAND", 0), 0u);
    for (const std::string& command : cli::Commands())
        EXPECT_NE(help.out.find("\n  lumenade-cli " + command), std::string::npos) << command;
    EXPECT_NE(help.out.find("--version"), std::string::npos);
    EXPECT_NE(help.out.find("Exit status:"), std::string::npos);
}

TEST_F(CliHelpTest, EachCommandsHelpThreeWaysListsExactlyItsOptions) {
    for (const std::string& command : cli::Commands()) {
        const tResult r = Run({"help", command});
        EXPECT_EQ(r.status, 0) << command;
        EXPECT_EQ(r.err, "") << command;
        EXPECT_EQ(r.out.rfind("Usage: lumenade-cli " + command, 0), 0u) << r.out;
        // For the help command itself, only "help help" is checked.
        if (command != "help") {
            EXPECT_EQ(Run({command, "--help"}).out, r.out) << command;
            EXPECT_EQ(Run({command, "-h"}).out, r.out) << command;
        }
        // The parser's table and the help agree both ways.
        std::set<std::string> expected = cli::AllowedOptions(command);
        expected.insert("--help");
        EXPECT_EQ(ListedOptions(r.out), expected) << command;
    }
    // --help wins over the other arguments, even ones that would be a usage error.
    const tResult r = Run({"apply", "--quality", "7", "in.jpg", "--help"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, Run({"help", "apply"}).out);
    // After "--" it is a file name again.
    EXPECT_EQ(Run({"apply", "--", P("missing.bmp"), "--help"}).status, 2);
}

TEST_F(CliHelpTest, HelpLinesFitAnEightyColumnTerminal) {
    std::vector<std::vector<std::string>> runs{{"--help"}};
    for (const std::string& command : cli::Commands()) runs.push_back({"help", command});
    for (const auto& args : runs)
        for (const std::string& line : Lines(Run(args).out)) EXPECT_LT(line.size(), 80u) << line;
}

TEST_F(CliHelpTest, VersionNamesProgramPackageAndVersion) {
    const tResult r = Run({"--version"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    const std::vector<std::string> lines = Lines(r.out);
    ASSERT_FALSE(lines.empty());
    // LUMENADE_VERSION is a string literal joined onto the text at compile time.
    EXPECT_EQ(lines[0], "lumenade-cli (Lumenade) " LUMENADE_VERSION);
}

TEST_F(CliHelpTest, UsageErrorsGoToStderrWithAHint) {
    const std::string in = MakeBmp("in.bmp");
    struct Case {
        std::vector<std::string> args;
        std::string usage, hint;
    } cases[] = {
        {{}, "Usage: lumenade-cli COMMAND", "Try 'lumenade-cli --help'"},
        {{"frobnicate"}, "Usage: lumenade-cli COMMAND", "Try 'lumenade-cli --help'"},
        {{"--frobnicate"}, "Usage: lumenade-cli COMMAND", "Try 'lumenade-cli --help'"},
        {{"help", "frobnicate"}, "Usage: lumenade-cli COMMAND", "Try 'lumenade-cli --help'"},
        {{"help", "apply", "preset"}, "Usage: lumenade-cli COMMAND", "Try 'lumenade-cli --help'"},
        {{"apply", in}, "Usage: lumenade-cli apply [--seed N]", "Try 'lumenade-cli help apply'"},
        {{"batch", "--jobs", "0", "--preset", "p.lmx", "--out", ".", in},
         "Usage: lumenade-cli batch",
         "Try 'lumenade-cli help batch'"},
        {{"batch", "--jobs", "two"}, "Usage: lumenade-cli batch", "Try 'lumenade-cli help batch'"},
        {{"batch", "--jobs"}, "Usage: lumenade-cli batch", "Try 'lumenade-cli help batch'"},
        {{"list", "--seed", "1"}, "Usage: lumenade-cli list", "Try 'lumenade-cli help list'"},
    };
    for (const Case& c : cases) {
        const tResult r = Run(c.args);
        const std::string name = c.args.empty() ? "(none)" : c.args[0];
        // Usage errors end with 1, while runtime failures elsewhere end with 2.
        EXPECT_EQ(r.status, 1) << name;
        EXPECT_EQ(r.out, "") << name;
        EXPECT_EQ(r.err.rfind("lumenade-cli: ", 0), 0u) << r.err;
        EXPECT_NE(r.err.find(c.usage), std::string::npos) << r.err;
        EXPECT_NE(r.err.find(c.hint), std::string::npos) << r.err;
    }
}

TEST_F(CliHelpTest, AFullDiskOnStdoutIsAFailure) {
    // Every write to /dev/full fails with "no space left on device".
    if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full on this system";
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--help"}, {"--version"}, {"list"}}) {
        // Passing a path sends stdout to the device instead of a file that Run reads back.
        const tResult r = Run(args, "/dev/full");
        EXPECT_EQ(r.status, 2) << args[0];
        EXPECT_NE(r.err.find("write error"), std::string::npos) << r.err;
    }
}
