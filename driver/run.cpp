/*
 * Turns a command line into a finished run and an exit status. Help, version and command-line
 * errors are answered at once; otherwise the alignment, tree and scores are read, and the residues
 * move into plain rows that each pass rewrites along the tree's nodes. The tree can only be read
 * after the alignment, whose sequences its leaves are matched to. Failures inside the run travel
 * as exceptions to the entry point, which alone prints them and picks the status. The output is
 * committed as the last step, so an exception on the way skips the commit.
 */
#include "driver/run.h"

#include <algorithm>
#include <array>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/int_parse.h"
#include "core/run_error.h"
#include "core/thread_pool.h"
#include "driver/failure.h"
#include "driver/memory_estimate.h"
#include "driver/node_lookahead.h"
#include "driver/options.h"
#include "driver/output_file.h"
#include "driver/passes.h"
#include "driver/progress.h"
#include "driver/windows.h"
#include "io/alignment_reader.h"
#include "io/alignment_writer.h"
#include "io/input_file.h"
#include "io/scoring_reader.h"
#include "io/tree_reader.h"
#include "realign/traceback.h"

namespace trirefine {

#ifndef TRIREFINE_VERSION
// Used only when the build defines no TRIREFINE_VERSION of its own.
#define TRIREFINE_VERSION "0.0.0"
#endif

namespace {

std::string usageLine(const char* program) {
    return std::string("Usage: ") + program + " <Multiple Alignment Filename>" +
           " <phylogenetic tree  filename>" + " <substitution matrix file>" + " <radius>";
}

void printHelp(const char* program, std::ostream& out) {
    out << usageLine(program) << "\n\n"
        << "Refines a nucleotide multiple alignment along a guide tree: at every internal\n"
           "node the two child subtrees and all other sequences are realigned against\n"
           "each other as three profiles, within a band around the current alignment.\n"
           "Only gaps move; no residue is changed, dropped or added.\n\n"
           "Arguments:\n"
           "  alignment   FASTA alignment (all records of equal length)\n"
           "  tree        Newick guide tree over the same sequences; leaves are matched\n"
           "              to the sequence identifiers, ignoring case\n"
           "  scoring     the letters A C G T N, five labelled rows of five integer\n"
           "              scores, then the gap opening and the gap extension value\n"
           "  radius      band radius around the current alignment (integer >= 0)\n\n"
           "Any of the three files may be gzip-compressed; it is recognised by its first\n"
           "bytes, whatever its name.\n\n"
           "Output: the refined alignment in FASTA form (75 characters per line), written\n"
           "to the alignment's file name with .rfn appended (ALN.rfn) unless --output\n"
           "names another file. Progress goes to standard error.\n\n"
        << optionsHelp();
}

// Gathers the text of all three groups and hands it to the stream in one write. A group with
// members >a and >b gives "Group 0", then ">a >b " on the next line, then an empty line; an empty
// group still prints its heading.
void writeGroups(const std::array<SafeVector<int>, 3>& groups, const MultiSequence& alignment,
                 std::ostream& err) {
    std::string text = "Alignment Groups:\n";
    for (int g = 0; g < 3; ++g) {
        text += "Group " + std::to_string(g) + "\n";
        for (int s : groups[static_cast<std::size_t>(g)]) {
            text += alignment.sequences[s].header;
            text += ' ';
        }
        text += "\n\n";
    }
    err << text;
}

// The threads of the run: as asked, or one per processor of the affinity
// mask. At most MAX_THREADS are started; the result is the same for any
// number.
int threadCount(const Options& options) {
    constexpr int MAX_THREADS = 1024;
    // With 8 processors available, a request of 0 gives 8 threads, 3 gives 3, and 5000 is cut to
    // 1024.
    return std::min(options.threads > 0 ? options.threads : availableProcessors(), MAX_THREADS);
}

// The result goes to standard output (`out`) when the output is "-".
int run(const Options& options, std::ostream& out, std::ostream& err) {
    const std::vector<std::string>& args = options.positionals;
    // Progress text goes to `log`; errors are thrown and printed by the caller.
    // --progress replaces it with its status line.
    const bool echo = !options.quiet && !options.progress;
    // A stream without a buffer drops whatever is written to it, so the readers can log without
    // asking whether echo is on.
    std::ostream nowhere(nullptr);
    std::ostream& log = echo ? err : nowhere;

    // Without --output, aln.fa gives aln.fa.rfn, next to the input.
    const std::string outputName = options.output.empty() ? args[0] + ".rfn" : options.output;
    OutputFile output(outputName, {args[0], args[1], args[2]}, out);

    requireInputMemory(args[0]);
    MultiSequence alignment = readInputFile(args[0], "error opening alignment file ",
                                            [&](std::istream& in) { return readAlignment(in, log); });
    requireInputMemory(args[1]);
    // Nodes name sequences by their index in `alignment`, so the order of its records must not
    // change from here on.
    const NodeMatrix nodes = readInputFile(args[1], "error opening tree file ", [&](std::istream& in) {
        return computeNodeMatrix(alignment, in, log);
    });
    const PairScores pairScores = readInputFile(args[2], "error opening scoring parameter file ",
                                                [](std::istream& in) { return initScores(in); });

    // The radius is parsed after all three files, so when both a file and the radius are bad, the
    // file's error is the one reported.
    const int radius = parseInt32(args[3]);
    if (radius < 0) throw RunError("Invalid radius");

    const int n = static_cast<int>(alignment.sequences.size());
    // The first record speaks for all, as the reader keeps only records of equal length. The
    // length leaves out the '@' at index 0 of the data.
    const int length = n == 0 ? 0 : alignment.sequences[0].length;
    requireNodeLoopMemory(n, length);

    AlignmentRows current(static_cast<std::size_t>(n), SafeVector<char>());
    for (int s = 0; s < n; ++s) {
        SafeVector<char>& data = alignment.sequences[s].data;
        current[s].reserve(static_cast<std::size_t>(length));
        // Residues sit at 1 to length in the record but from 0 in the row: data[1] becomes
        // current[s][0], and the '@' in data[0] is left behind.
        for (int m = 1; m <= length; ++m) current[s].push_back(data[m]);
        data = SafeVector<char>();  // the rows now carry the residues
    }

    // The workers keep a reference to these settings and pass it to each workspace they build, so
    // `settings` must be declared before them and outlive them.
    const RunSettings settings{pairScores, radius, options.exactGaps};
    WindowWorkers workers(settings, threadCount(options));
    NodeLookahead lookahead(workers, nodes);
    // Each pass refines the previous pass's result along the same tree. A
    // pass whose result is the alignment it started from ends the run, as
    // every later pass would repeat it (nodes may still have changed it and
    // changed it back). Without --passes nothing beyond the single pass is
    // done or printed.
    const int nodeCount = static_cast<int>(nodes.size());
    const bool summaries = options.passesGiven;
    // When standard error is not a terminal, --progress yields neither the status line nor the
    // group listing, since echo is already off. The calls on `progress` below then print nothing.
    ProgressLine progress(err, options.progress && !options.quiet && standardErrorIsTerminal());
    // The value before the first pass. The 0 is never used: without summaries the loop ends before
    // any objective is compared.
    std::int64_t objective =
        summaries ? treeObjective(nodes, current, pairScores, options.exactGaps, &workers.pool()) : 0;
    AlignmentRows start;  // the alignment the pass began with
    for (int pass = 1; pass <= options.passes; ++pass) {
        progress.startPass(pass, options.passes, nodeCount);
        // A full copy of the rows, needed only to compare them after the pass, so a plain run does
        // not hold it.
        if (summaries) start = current;
        // Rewrites `current` and returns how many nodes changed it. The node callback and the
        // window hook feed the display; with the status line off the hook is empty, which
        // realignNode tests before calling it.
        const int changed = lookahead.refinePass(
            current,
            [&](int k, const NodeGroupLists& groups) {
                progress.startNode(k);
                if (echo) writeGroups(groups, alignment, log);
            },
            progress.enabled() ? WindowHook([&progress](int w, int count) { progress.startWindow(w, count); })
                               : WindowHook());
        if (!summaries) break;
        // A count of 0 settles it without comparing rows. If one node moves a gap and a later one
        // moves it back, the count is 2 but the rows are equal, and the run ends as well.
        const bool unchanged = changed == 0 || sameRows(start, current);
        const std::int64_t after = treeObjective(nodes, current, pairScores, options.exactGaps, &workers.pool());
        const std::string line = passSummary(pass, options.passes, changed, nodeCount, objective, after, unchanged);
        // An enabled status line may still be on the terminal, so the summary has to go through it
        // rather than straight to `err`.
        if (progress.enabled()) progress.printLine(line);
        else if (!options.quiet) err << line << '\n';
        // This pass's result is the next one's starting value, so three passes need four
        // evaluations, not six.
        objective = after;
        if (unchanged) break;
    }
    progress.clear();

    // A tree without nodes leaves nothing to refine: no records are written, yet the commit still
    // happens and the run succeeds with an empty output.
    if (!nodes.empty()) writeOutput(alignment, current, output.stream());
    output.commit();
    return 0;
}

}  // namespace

int runTrirefine(int argc, char** argv, std::ostream& out, std::ostream& err) {
    const char* program = argc > 0 ? argv[0] : "trirefine";
    const Command command = parseCommandLine(argc, argv);
    switch (command.action) {
        case CommandAction::Help:
            printHelp(program, out);
            return 0;
        case CommandAction::Version:
            out << "trirefine " << TRIREFINE_VERSION << "\n";
            return 0;
        case CommandAction::Error:
            err << command.message << '\n';
            return EXIT_FAILURE_STATUS;
        case CommandAction::Run:
            break;
    }
    // run() indexes args[0] to args[3] without checking, so this test must come before it.
    if (command.options.positionals.size() < 4) {
        err << usageLine(program) << '\n';
        return EXIT_FAILURE_STATUS;
    }
    Failure failure;
    try {
        return run(command.options, out, err);
    } catch (...) {
        // The exception is turned into text here, but printed after the handler. By then run()'s
        // locals are gone, the status line among them, so the message starts on a clear line.
        failure = describeFailure(std::current_exception());  // throws on what it does not know
    }
    err << failure.message << '\n';
    return failure.status;
}

}  // namespace trirefine
