#include "driver/run.h"

#include <filesystem>
#include <fstream>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/int_parse.h"
#include "core/run_error.h"
#include "driver/windows.h"
#include "io/alignment_reader.h"
#include "io/alignment_writer.h"
#include "io/scoring_reader.h"
#include "io/tree_reader.h"
#include "realign/traceback.h"

namespace trirefine {

#ifndef TRIREFINE_VERSION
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
           "Output: the refined alignment in FASTA form (75 characters per line), written\n"
           "to the alignment's file name with .rfn appended. Progress goes to standard\n"
           "error.\n\n"
           "Options:\n"
           "  --help      show this text and exit\n"
           "  --version   show the version and exit\n";
}

// Opens an input file; a missing file or a directory is reported with
// `message`.
void openInput(std::ifstream& in, const std::string& path, const char* message) {
    std::error_code ec;
    if (!std::filesystem::is_directory(path, ec)) in.open(path, std::ios::binary);
    if (!in.is_open()) throw RunError(message);
}

void writeGroups(const NodeMatrix& nodes, int k, const MultiSequence& alignment, std::ostream& err) {
    std::string text = "Alignment Groups:\n";
    for (int g = 0; g < 3; ++g) {
        text += "Group " + std::to_string(g) + "\n";
        for (int s : nodes[k][g]) {
            text += alignment.sequences[s].header;
            text += ' ';
        }
        text += "\n\n";
    }
    err << text;
}

// `created` receives the output file's name once the file exists.
int run(const std::vector<const char*>& args, std::ostream& err, std::string& created) {
    initTBmatrices();

    const std::string outputName = std::string(args[0]) + ".rfn";
    std::ofstream output(outputName, std::ios::binary | std::ios::trunc);
    if (!output.is_open()) throw RunError(" error opening output file");
    created = outputName;

    MultiSequence alignment;
    {
        std::ifstream in;
        openInput(in, args[0], "error opening alignment file ");
        alignment = readAlignment(in, err);
    }

    std::ifstream treeFile;
    openInput(treeFile, args[1], "error opening tree file ");
    const NodeMatrix nodes = computeNodeMatrix(alignment, treeFile, err);

    std::ifstream scoringFile;
    openInput(scoringFile, args[2], "error opening scoring parameter file ");
    const PairScores pairScores = initScores(scoringFile);

    const int radius = parseInt32(args[3]);
    if (radius < 0) throw RunError("Invalid radius");

    const int n = static_cast<int>(alignment.sequences.size());
    const int length = n == 0 ? 0 : alignment.sequences[0].length;

    AlignmentRows current(static_cast<std::size_t>(n), SafeVector<char>());
    AlignmentRows next(static_cast<std::size_t>(n), SafeVector<char>());
    for (int s = 0; s < n; ++s) {
        SafeVector<char>& data = alignment.sequences[s].data;
        current[s].reserve(static_cast<std::size_t>(length));
        for (int m = 1; m <= length; ++m) current[s].push_back(data[m]);
        data = SafeVector<char>();  // the rows now carry the residues
    }

    Workspace ws(pairScores, radius);
    for (int k = 0; k < static_cast<int>(nodes.size()); ++k) {
        writeGroups(nodes, k, alignment, err);
        ws.numSeqs0 = static_cast<int>(nodes[k][0].size());
        ws.numSeqs1 = static_cast<int>(nodes[k][1].size());
        ws.numSeqs2 = static_cast<int>(nodes[k][2].size());
        realignNode(ws, current, nodes[k][0], nodes[k][1], nodes[k][2], next);
        std::swap(current, next);
        for (int s = 0; s < n; ++s) next[s].clear();
    }

    if (!nodes.empty()) {
        writeOutput(alignment, current, output);
        output.flush();
        if (!output) throw RunError("error writing output file");
    }
    output.close();
    if (output.fail()) throw RunError("error writing output file");
    return 0;
}

}  // namespace

int runTrirefine(int argc, char** argv, std::ostream& out, std::ostream& err) {
    const char* program = argc > 0 ? argv[0] : "trirefine";
    std::vector<const char*> args;
    // Every argument that starts with "--" is an option ("--" alone included),
    // never a positional argument.
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg.rfind("--", 0) != 0) {
            args.push_back(argv[i]);
        } else if (arg == "--help") {
            printHelp(program, out);
            return 0;
        } else if (arg == "--version") {
            out << "trirefine " << TRIREFINE_VERSION << "\n";
            return 0;
        } else {
            err << "trirefine: unknown option '" << arg << "' (see --help)\n";
            return EXIT_FAILURE_STATUS;
        }
    }
    if (args.size() < 4) {
        err << usageLine(program) << '\n';
        return EXIT_FAILURE_STATUS;
    }
    std::string created;
    std::string message;
    int status = EXIT_FAILURE_STATUS;
    try {
        return run(args, err, created);
    } catch (const RunError& e) {
        message = e.what();
        status = e.status();
    } catch (const std::bad_alloc&) {
        message = "error: out of memory";
    } catch (const std::length_error&) {
        message = "error: out of memory";
    }
    // A failed run leaves the output file empty, also when writing had begun.
    if (!created.empty()) std::ofstream(created, std::ios::binary | std::ios::trunc);
    err << message << '\n';
    return status;
}

}  // namespace trirefine
