// The manual page and the README keep in step with --help: every option that
// --help lists has its own entry in the manual page and appears in the
// README's usage section, and man(1) renders the page without a warning.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "support/run_binary.h"

namespace trirefine {

namespace {

namespace fs = std::filesystem;
using trirefine_test::readFile;
using trirefine_test::RunResult;

// The options --help lists: the lines of its "Options:" section that start
// with two blanks and "--", up to the next blank.
std::vector<std::string> helpOptions() {
    const RunResult help = trirefine_test::runBinary({"--help"});
    EXPECT_EQ(help.status, 0);
    std::vector<std::string> options;
    const std::size_t section = help.out.find("\nOptions:\n");
    EXPECT_NE(section, std::string::npos) << help.out;
    for (std::size_t at = section; (at = help.out.find("\n  --", at)) != std::string::npos; ++at) {
        const std::size_t start = at + 3;
        options.push_back(help.out.substr(start, help.out.find_first_of(" \n", start) - start));
    }
    return options;
}

// The page as man(1) renders it for an 80-column terminal, and what man
// printed on standard error.
RunResult renderManPage() {
    setenv("MANWIDTH", "80", 1);
    setenv("MANPAGER", "cat", 1);
    setenv("PAGER", "cat", 1);
    return trirefine_test::runProgram("/usr/bin/man", {"--warnings", "-l", TRIREFINE_MAN_PAGE});
}

TEST(ManPage, HasAnEntryForEveryOptionOfHelp) {
    const std::optional<std::string> page = readFile(TRIREFINE_MAN_PAGE);
    ASSERT_TRUE(page.has_value());
    const std::vector<std::string> options = helpOptions();
    ASSERT_GE(options.size(), 6u);
    for (const std::string& option : options) {
        // An entry is a tagged paragraph whose tag is the option in bold:
        // ".TP", then ".B \-\-name" or ".BI \-\-name " and its value.
        std::string roff;
        for (char c : option) roff += c == '-' ? std::string("\\-") : std::string(1, c);
        const bool plain = page->find(".TP\n.B " + roff + "\n") != std::string::npos;
        const bool valued = page->find(".TP\n.BI " + roff + " ") != std::string::npos;
        EXPECT_TRUE(plain || valued) << option << " has no entry in the manual page";
    }
}

TEST(ManPage, RendersWithoutWarnings) {
    if (!fs::exists("/usr/bin/man")) GTEST_SKIP() << "no man(1) on this system";
    const RunResult r = renderManPage();
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_NE(r.out.find("TRIREFINE(1)"), std::string::npos) << r.out;
    for (const std::string& option : helpOptions())
        EXPECT_NE(r.out.find("\n       " + option), std::string::npos) << option << " in\n" << r.out;
    for (const char* section : {"SYNOPSIS", "OPTIONS", "INPUT FORMATS", "EXIT STATUS", "EXAMPLES"})
        EXPECT_NE(r.out.find(std::string("\n") + section + "\n"), std::string::npos) << section;
}

TEST(Readme, UsageSectionShowsTheWholeHelpText) {
    const std::optional<std::string> readme = readFile(TRIREFINE_README);
    ASSERT_TRUE(readme.has_value());
    const RunResult help = trirefine_test::runBinary({"--help"});
    // Everything after the usage line (which names the program as invoked).
    const std::string text = help.out.substr(help.out.find("\n\n") + 2);
    EXPECT_NE(readme->find("```\n" + text + "```\n"), std::string::npos)
        << "the README's copy of --help differs from:\n" << text;
}

}  // namespace

}  // namespace trirefine
