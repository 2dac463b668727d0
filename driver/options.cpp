/*
 * Turns the program arguments into a `Command` and builds the help section, both from one table,
 * so an entry added there is parsed and listed alike. The parser looks each option up, settles its
 * value and hands it to the entry's `store` function, which writes into `Options`. A value that
 * `store` rejects comes back as an OptionError, which the parser turns into an Error command.
 */
#include "driver/options.h"

#include <climits>
#include <cstddef>
#include <functional>

namespace trirefine {

namespace {

// Thrown by a value reader; becomes the command's error line.
struct OptionError {
    // The complete line, program name included; the parser passes it on as it stands.
    std::string message;
};

// A whole decimal number in [least, INT_MAX]: digits only, no sign, blank or
// suffix. For options that take a count.
int wholeNumber(const std::string& name, const std::string& value, int least) {
    // Built before any check because all three rejections below report the same text.
    const std::string wanted = "trirefine: option '--" + name + "' needs a whole number of at least " +
                               std::to_string(least) + ", not '" + value + "'";
    // INT_MAX has ten digits, so nothing longer can fit, and ten digits cannot overflow the long
    // long below. Leading zeros count towards the ten.
    if (value.empty() || value.size() > 10) throw OptionError{wanted};
    long long n = 0;
    for (char c : value) {
        if (c < '0' || c > '9') throw OptionError{wanted};
        n = n * 10 + (c - '0');
    }
    // Ten digits can still be too many: 2147483648 passes the length check and is refused here.
    if (n < least || n > INT_MAX) throw OptionError{wanted};
    return static_cast<int>(n);
}

struct OptionEntry {
    const char* name;       // without the leading "--"
    const char* valueName;  // placeholder in the help text; nullptr: a flag without value
    const char* help;       // help text; '\n' starts a continuation line
    // Stores the option into `options`; `value` is empty for a flag.
    std::function<void(Options& options, const std::string& value)> store;
};

// `--help` and `--version` are answered by the parser itself.
const OptionEntry kOptions[] = {
    {"help", nullptr, "show this text and exit", nullptr},
    {"version", nullptr, "show the version and exit", nullptr},
    {"quiet", nullptr, "print no progress text (errors are still reported)",
     [](Options& o, const std::string&) { o.quiet = true; }},
    {"progress", nullptr,
     "on a terminal, one status line redrawn in place (node, pass,\n"
     "window, time elapsed and left) in place of the progress text;\n"
     "elsewhere no progress text at all",
     [](Options& o, const std::string&) { o.progress = true; }},
    {"output", "FILE", "write the refined alignment to FILE, - for standard output\n(default: ALN.rfn)",
     [](Options& o, const std::string& v) { o.output = v; }},
    {"passes", "N",
     "refine up to N times along the same tree, each pass from the\n"
     "last one's result, and stop early when a pass changes nothing;\n"
     "prints one summary line per pass (default: 1, no summary)",
     [](Options& o, const std::string& v) {
         o.passes = wholeNumber("passes", v, 1);
         o.passesGiven = true;
     }},
    {"exact-gaps", nullptr,
     "charge a gap's closing once per pair of sequences; keeps\n"
     "alignments that are already good from drifting (README)",
     [](Options& o, const std::string&) { o.exactGaps = true; }},
};

// Matches the whole name, so "pass" does not find "passes". The pointer leads into the static
// table and stays valid; nullptr means unknown.
const OptionEntry* findOption(const std::string& name) {
    for (const OptionEntry& entry : kOptions)
        if (name == entry.name) return &entry;
    return nullptr;
}

}  // namespace

Command parseCommandLine(int argc, char** argv) {
    Command command;
    // Returns a copy of `command`, so the options stored before the faulty one travel with the
    // error.
    auto fail = [&command](const std::string& message) {
        command.action = CommandAction::Error;
        command.message = message;
        return command;
    };
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // Searching backwards from position 0 can match only at the start, which makes this a
        // prefix test. A single dash is no option: "-" and "-x" are positional.
        if (arg.rfind("--", 0) != 0) {
            command.options.positionals.push_back(arg);
            continue;
        }
        // The first '=' splits, so "--output=a=b" gives the value "a=b".
        const std::size_t equals = arg.find('=');
        // For "--passes=3" `equals` is 8, and the 6 characters from index 2 are "passes". A bare
        // "--" gives an empty name and is reported as unknown.
        const std::string name = arg.substr(2, equals == std::string::npos ? std::string::npos : equals - 2);
        const OptionEntry* entry = name.empty() ? nullptr : findOption(name);
        if (entry == nullptr) return fail("trirefine: unknown option '" + arg + "' (see --help)");
        const std::string shown = "--" + name;
        std::string value;
        if (entry->valueName == nullptr) {
            // Even an empty value, as in "--quiet=", is refused for a flag.
            if (equals != std::string::npos)
                return fail("trirefine: option '" + shown + "' takes no value");
        } else if (equals != std::string::npos) {
            // This form also takes a value that starts with "--", which the two-argument form
            // refuses.
            value = arg.substr(equals + 1);
            if (value.empty()) return fail("trirefine: option '" + shown + "' needs a value");
        } else {
            // The next argument is the value, unless it is itself an option.
            if (i + 1 >= argc || std::string(argv[i + 1]).rfind("--", 0) == 0 || argv[i + 1][0] == '\0')
                return fail("trirefine: option '" + shown + "' needs a value");
            // Steps over the value, so the loop does not read it again as a positional.
            value = argv[++i];
        }
        // These two must be answered before the `store` call: their entries hold an empty
        // function, and calling it would throw std::bad_function_call.
        if (name == "help") {
            command.action = CommandAction::Help;
            return command;
        }
        if (name == "version") {
            command.action = CommandAction::Version;
            return command;
        }
        try {
            entry->store(command.options, value);
        } catch (const OptionError& e) {
            return fail(e.message);
        }
    }
    return command;
}

std::string optionsHelp() {
    constexpr std::size_t column = 18;  // where the descriptions start
    std::string text = "Options:\n";
    for (const OptionEntry& entry : kOptions) {
        std::string head = std::string("  --") + entry.name;
        if (entry.valueName != nullptr) head += std::string(" ") + entry.valueName;
        // At least two blanks must separate head and description. "  --passes N" has 12 characters
        // and gets 6 blanks; a head longer than 16 puts its description on the next line. The test
        // also keeps the unsigned subtraction from wrapping.
        head += head.size() + 2 <= column ? std::string(column - head.size(), ' ')
                                          : "\n" + std::string(column, ' ');
        text += head;
        for (const char* c = entry.help; *c != '\0'; ++c) {
            text += *c;
            // Indents continuation lines to the description column, so the table texts carry no
            // padding of their own.
            if (*c == '\n') text += std::string(column, ' ');
        }
        text += '\n';
    }
    return text;
}

}  // namespace trirefine
