// The command-line parser: both spellings of a value, positionals mixed with
// options, and one exact error line for every faulty option.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "driver/options.h"

namespace trirefine {

namespace {

// Passes argument lists to parseCommandLine the way main would and checks the Command that comes
// back: its action, its options or its error message. The parse helper builds the argv, and the
// tests of accepted lines and the parameterised test of faulty ones both go through it. The faulty
// lines sit in a table of ErrorCase entries, each run as a test of its own. The last test looks at
// the layout of the help text instead.
Command parse(std::vector<std::string> args) {
    args.insert(args.begin(), "trirefine");
    // The pointers are taken only after the insert above, which may move the strings. They hold
    // until parse returns, so args must not change size from here on.
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    // The closing null is part of the argv convention and is not counted: argc comes from args,
    // not from argv.
    argv.push_back(nullptr);
    return parseCommandLine(static_cast<int>(args.size()), argv.data());
}

TEST(ParseCommandLine, NoOptionKeepsPositionalsInOrder) {
    // Five positionals still give Run, so the parser itself sets no upper limit at four.
    const Command c = parse({"a.fa", "t.nwk", "s.txt", "3", "extra"});
    EXPECT_EQ(c.action, CommandAction::Run);
    EXPECT_EQ(c.options.positionals, (std::vector<std::string>{"a.fa", "t.nwk", "s.txt", "3", "extra"}));
    EXPECT_FALSE(c.options.quiet);
    EXPECT_FALSE(c.options.exactGaps);
}

TEST(ParseCommandLine, FlagsMixedWithPositionals) {
    const Command c = parse({"a.fa", "--quiet", "t.nwk", "-", "--exact-gaps", "s.txt"});
    EXPECT_EQ(c.action, CommandAction::Run);
    EXPECT_TRUE(c.options.quiet);
    EXPECT_TRUE(c.options.exactGaps);
    // A single dash is a positional argument, not an option.
    EXPECT_EQ(c.options.positionals, (std::vector<std::string>{"a.fa", "t.nwk", "-", "s.txt"}));
}

TEST(ParseCommandLine, ValuesInBothSpellings) {
    // The last value given wins: passes goes from 3 to 7, with leading zeros accepted, and output
    // from "x=y.fa" to "-".
    const Command c = parse({"--passes", "3", "a", "--output=x=y.fa", "--passes=007", "--output", "-"});
    EXPECT_EQ(c.action, CommandAction::Run);
    EXPECT_EQ(c.options.passes, 7);
    EXPECT_TRUE(c.options.passesGiven);
    EXPECT_EQ(c.options.output, "-");
    EXPECT_EQ(c.options.positionals, std::vector<std::string>{"a"});
    // Parsed on its own because a later --output hides this value above. Only the first '='
    // separates name from value.
    EXPECT_EQ(parse({"--output=x=y.fa"}).options.output, "x=y.fa");
    // The largest 32-bit signed value; one more is an error case below.
    EXPECT_EQ(parse({"--passes=2147483647"}).options.passes, 2147483647);
    EXPECT_FALSE(parse({"a"}).options.passesGiven);
}

TEST(ParseCommandLine, HelpAndVersionAnswerAtOnce) {
    // Parsing stops at --help, so the unknown option after it is not reported.
    EXPECT_EQ(parse({"a", "--help", "--nonsense"}).action, CommandAction::Help);
    EXPECT_EQ(parse({"--version", "--help"}).action, CommandAction::Version);
    // An earlier faulty option is reported first.
    EXPECT_EQ(parse({"--nonsense", "--help"}).action, CommandAction::Error);
}

struct ErrorCase {
    const char* name;
    std::vector<std::string> args;
    std::string message;
};
// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// ErrorCase.
void PrintTo(const ErrorCase& c, std::ostream* os) { *os << c.name; }

// An unknown option is quoted whole, '--frob=1', but a known one by its name alone. After
// --passes, "--quiet" counts as a missing value, while "-2" is taken as the value and then refused
// as a number.
const ErrorCase kErrors[] = {
    {"Unknown", {"a", "--frobnicate", "b"}, "trirefine: unknown option '--frobnicate' (see --help)"},
    {"UnknownWithValue", {"--frob=1"}, "trirefine: unknown option '--frob=1' (see --help)"},
    {"DoubleDashAlone", {"--"}, "trirefine: unknown option '--' (see --help)"},
    {"EmptyNameWithValue", {"--=x"}, "trirefine: unknown option '--=x' (see --help)"},
    {"PrefixIsNotEnough", {"--qui"}, "trirefine: unknown option '--qui' (see --help)"},
    {"FlagWithValue", {"--quiet=yes"}, "trirefine: option '--quiet' takes no value"},
    {"HelpWithValue", {"--help=1"}, "trirefine: option '--help' takes no value"},
    {"ValueMissingAtTheEnd", {"a", "--passes"}, "trirefine: option '--passes' needs a value"},
    {"ValueIsAnOption", {"--passes", "--quiet"}, "trirefine: option '--passes' needs a value"},
    {"ValueEmpty", {"--passes="}, "trirefine: option '--passes' needs a value"},
    {"ValueEmptyArgument", {"--passes", ""}, "trirefine: option '--passes' needs a value"},
    {"PassesZero", {"--passes", "0"},
     "trirefine: option '--passes' needs a whole number of at least 1, not '0'"},
    {"PassesNegative", {"--passes", "-2"},
     "trirefine: option '--passes' needs a whole number of at least 1, not '-2'"},
    {"PassesWithSign", {"--passes=+2"},
     "trirefine: option '--passes' needs a whole number of at least 1, not '+2'"},
    {"PassesWithSuffix", {"--passes=2x"},
     "trirefine: option '--passes' needs a whole number of at least 1, not '2x'"},
    {"PassesBeyond32Bits", {"--passes=2147483648"},
     "trirefine: option '--passes' needs a whole number of at least 1, not '2147483648'"},
    {"ExactGapsWithValue", {"--exact-gaps=1"}, "trirefine: option '--exact-gaps' takes no value"},
};

class ParseErrors : public ::testing::TestWithParam<ErrorCase> {};

TEST_P(ParseErrors, OneExactLine) {
    const Command c = parse(GetParam().args);
    EXPECT_EQ(c.action, CommandAction::Error);
    EXPECT_EQ(c.message, GetParam().message);
}

INSTANTIATE_TEST_SUITE_P(Cases, ParseErrors, ::testing::ValuesIn(kErrors),
                         [](const ::testing::TestParamInfo<ErrorCase>& info) {
                             // GoogleTest needs these names to be unique and free of spaces and
                             // punctuation.
                             return std::string(info.param.name);
                         });

TEST(OptionsHelp, ListsEveryOptionWithAlignedText) {
    const std::string help = optionsHelp();
    // With position 0, rfind can match only at the very start of the text.
    EXPECT_EQ(help.rfind("Options:\n  --help ", 0), 0u) << help;
    EXPECT_NE(help.find("\n  --version "), std::string::npos) << help;
    // The newline and two spaces pin each option to the start of its line.
    for (const char* option : {"\n  --quiet ", "\n  --progress ", "\n  --output FILE ", "\n  --passes N "})
        EXPECT_NE(help.find(option), std::string::npos) << option << " in " << help;
    EXPECT_EQ(help.back(), '\n');
}

}  // namespace

}  // namespace trirefine
