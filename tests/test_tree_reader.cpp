// The guide tree reader: the tree echo and the three groups of every node, for
// tree texts over small sets of headers.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <sstream>
#include <ostream>
#include <string>
#include <vector>

#include "core/run_error.h"
#include "io/tree_reader.h"

namespace trirefine {

namespace {

using Groups = std::vector<std::vector<int>>;  // group 0, group 1, group 2

// A sequence is named by its position in headers, and nodes lists the nodes in the order their
// parentheses close. The groups are compared as vectors, so the order inside a group counts as
// well: {3, 2} is not {2, 3}.
struct TreeCase {
    const char* name;
    std::vector<std::string> headers;
    std::string file;   // the tree file, byte for byte
    std::string shown;  // the tree text as echoed after "The tree is: "
    std::vector<Groups> nodes;
    // For such a case nodes stays empty and is not looked at; the echo is still compared.
    bool invalid = false;  // the tree fails with "Invalid tree specified "
};
// Failure messages name the case.
void PrintTo(const TreeCase& c, std::ostream* os) { *os << c.name; }

// Both lists must stay above kCases, which copies them while it is initialised; within one source
// file that runs from top to bottom.
const std::vector<std::string> kSeq = {">seqA", ">seqB", ">seqC", ">seqD"};
const std::vector<std::string> kAbcd = {">a", ">b", ">c", ">d"};

// Groups follow a stack: a close takes the newest pending subtree as group 0 and the one below it
// as group 1, and joins them in that order. In WorkedExample seqB (1) and seqA (0) are pushed, so
// the first node is {0}, {1} and leaves {0, 1}; seqC and seqD give {3}, {2} and leave {3, 2}; the
// root then pairs {3, 2} with {0, 1}, and group 2 is empty. Texts with a NUL inside pass their
// length explicitly, since a plain literal would be cut at the NUL.
const std::vector<TreeCase> kCases = {
    {"WorkedExample", kSeq, "((seqB:0.1,seqA:0.2):0.05,(seqC,seqD));\n",
     "((seqB:0.1,seqA:0.2):0.05,(seqC,seqD));",
     {{{0}, {1}, {2, 3}}, {{3}, {2}, {0, 1}}, {{3, 2}, {0, 1}, {}}}},
    {"WorkedExampleWithoutSemicolonHasNoRootNode", kSeq, "((seqB:0.1,seqA:0.2):0.05,(seqC,seqD))\n",
     "((seqB:0.1,seqA:0.2):0.05,(seqC,seqD))", {{{0}, {1}, {2, 3}}, {{3}, {2}, {0, 1}}}},
    {"EmptyFile", kAbcd, "", "", {}},
    {"EmptyFileWithoutSequences", {}, "", "", {}},
    {"ThreeChildrenCloseTheTopTwo", kAbcd, "(a,b,c);", "(a,b,c);", {{{2}, {1}, {0, 3}}}},
    {"RightNested", kAbcd, "(a,(b,c));", "(a,(b,c));", {{{2}, {1}, {0, 3}}, {{2, 1}, {0}, {3}}}},
    {"LeftNestedRootLastCharacter", kAbcd, "((a,b),c)\n", "((a,b),c)", {{{1}, {0}, {2, 3}}}},
    {"LeftNestedWithSemicolon", kAbcd, "((a,b),c);\n", "((a,b),c);",
     {{{1}, {0}, {2, 3}}, {{2}, {1, 0}, {3}}}},
    {"RootFollowedByBlank", kAbcd, "(a,b) ", "(a,b) ", {{{1}, {0}, {2, 3}}}},
    {"LinesAreJoinedWithoutSeparator", kAbcd, "((a,\nb),\nc);\n", "((a,b),c);",
     {{{1}, {0}, {2, 3}}, {{2}, {1, 0}, {3}}}},
    {"SeparatorsInARowPushNothing", kAbcd, "((,a,,b),  c);", "((,a,,b),  c);",
     {{{1}, {0}, {2, 3}}, {{2}, {1, 0}, {3}}}},
    {"BlanksAroundEverything", kAbcd, "( a , b ) ;", "( a , b ) ;", {{{1}, {0}, {2, 3}}}},
    {"NameBrokenByLineBreak", kSeq, "(se\nqA,seqB);\n", "(seqA,seqB);", {{{1}, {0}, {2, 3}}}},
    {"BranchLengthBrokenByLineBreak", kSeq, "(seqA:0.\n5,seqB);\n", "(seqA:0.5,seqB);",
     {{{1}, {0}, {2, 3}}}},
    {"CaseIsIgnoredBothWays", {">seqA", ">SEQB", ">SeqC"}, "(SEQA,seqb);", "(SEQA,seqb);",
     {{{1}, {0}, {2}}}},
    {"NameInDescriptionOnly", {">id1 Homo sapiens", ">id2 Mus musculus", ">id3"},
     "(MUSCULUS,sapiens);", "(MUSCULUS,sapiens);", {{{0}, {1}, {2}}}},
    {"IdentifierBeatsEarlierHeaderContainingTheName", {">a12", ">a1"}, "(a1,a12);", "(a1,a12);",
     {{{0}, {1}, {}}}},
    {"IdentifierEndsAtBlankTabOrCarriageReturn", {">A12 x", ">A1\ty", ">b12", ">b1\r"},
     "((a1,a12),(b1,b12));", "((a1,a12),(b1,b12));",
     {{{0}, {1}, {2, 3}}, {{2}, {3}, {0, 1}}, {{2, 3}, {0, 1}, {}}}},
    {"IdentifierBeatsDescriptionOfEarlierHeader", {">x1 see b", ">b"}, "(b,x1);", "(b,x1);",
     {{{0}, {1}, {}}}},
    {"WithoutIdentifierTheFirstContainingHeaderWins", {">a12", ">b", ">xa1"}, "(a1,b);",
     "(a1,b);", {{{1}, {0}, {2}}}},
    {"DuplicateLeaf", kAbcd, "(a,a);", "(a,a);", {}, true},
    {"TwoNamesResolvingToOneHeader", {">alpha", ">beta"}, "(al,alp);", "(al,alp);", {}, true},
    {"LeafMatchingNoHeader", kAbcd, "((a,b),zz);", "((a,b),zz);", {}, true},
    {"LeafWithoutAnySequence", {}, "(a,b);", "(a,b);", {}, true},
    {"CloseWithOnePendingClosesNothing", kAbcd, "((a),b);", "((a),b);", {{{1}, {0}, {2, 3}}}},
    {"StrayCloseAtTheStart", kAbcd, ")(a,b);", ")(a,b);", {{{1}, {0}, {2, 3}}}},
    {"OnlyOneLeafGivesNoNode", kAbcd, "(a));", "(a));", {}},
    {"CarriageReturnAfterTheRootIsABlank", kAbcd, "(a,b);\r\n", "(a,b);\r", {{{1}, {0}, {2, 3}}}},
    {"CrLfTreeReadsLikeLfTree", kAbcd, "((a,b),\r\nc);\r\n", "((a,b),\rc);\r",
     {{{1}, {0}, {2, 3}}, {{2}, {1, 0}, {3}}}},
    {"CarriageReturnEndsLengthMode", kAbcd, "(a:0.5\r\nb);\r\n", "(a:0.5\rb);\r",
     {{{1}, {0}, {2, 3}}}},
    {"CarriageReturnEndsAName", kAbcd, "(a\r\n,b);", "(a\r,b);", {{{1}, {0}, {2, 3}}}},
    {"CarriageReturnAfterCloseIsNotTheEnd", kAbcd, "(a,b)\r\n", "(a,b)\r", {{{1}, {0}, {2, 3}}}},
    {"InternalLabelsNameNoSequence", {">a", ">b", ">c", ">d support 0.95 root"},
     "((a,b)0.95:0.3,c)root;", "((a,b)0.95:0.3,c)root;",
     {{{1}, {0}, {2, 3}}, {{2}, {1, 0}, {3}}}},
    {"InternalLabelMatchingNothingIsAccepted", kAbcd, "(a,b)95:0.3;", "(a,b)95:0.3;",
     {{{1}, {0}, {2, 3}}}},
    {"LabelAfterCloseThatClosedNothing", kAbcd, "(a)c,b)d;", "(a)c,b)d;", {{{1}, {0}, {2, 3}}}},
    {"BranchLengthsWithLettersAndSigns", kAbcd, "(a:1e-5,b:-2.5E+3):+7;", "(a:1e-5,b:-2.5E+3):+7;",
     {{{1}, {0}, {2, 3}}}},
    {"SemicolonInsideLengthModeIsSkipped", kAbcd, "(a:1;x,b:2;;);", "(a:1;x,b:2;;);",
     {{{1}, {0}, {2, 3}}}},
    {"TabStartsAName", {">a", ">b", ">x\ta"}, "(\ta,b);", "(\ta,b);", {{{1}, {2}, {0}}}},
    {"TabNameWithoutTabHeader", kAbcd, "(\ta,b);", "(\ta,b);", {}, true},
    {"OpeningParenthesisInsideAName", {">a", ">b(1)"}, "(a,b(1);", "(a,b(1);", {{{1}, {0}, {}}}},
    {"UnnamedSequencesAreInGroup2", {">a", ">b", ">c", ">d", ">e"}, "((a,c),e);", "((a,c),e);",
     {{{2}, {0}, {1, 3, 4}}, {{4}, {2, 0}, {1, 3}}}},
    {"NameRunningToTheEndIsMatched", kAbcd, "(a,b);c", "(a,b);c", {{{1}, {0}, {2, 3}}}},
    {"NameRunningToTheEndMatchingNothing", kAbcd, "(a,b);zz", "(a,b);zz", {}, true},
    {"NulEndsTheScan", kAbcd, std::string("(a,b);\0(c,d);", 13), std::string("(a,b);\0(c,d);", 13),
     {{{1}, {0}, {2, 3}}}},
    {"CloseFollowedByNulClosesNothing", kAbcd, std::string("(a,b)\0;", 7),
     std::string("(a,b)\0;", 7), {}},
    {"SeveralTreesShareTheStack", kAbcd, "(a,b);(c,d);", "(a,b);(c,d);",
     {{{1}, {0}, {2, 3}}, {{3}, {2}, {0, 1}}}},
};

// Sequence k gets headers[k], so the numbers in the expected groups are positions in this list.
// The residues are the same for every sequence; the cases differ only in headers and tree text.
MultiSequence withHeaders(const std::vector<std::string>& headers) {
    MultiSequence alignment;
    for (const std::string& h : headers) {
        Sequence seq;
        seq.header = h;
        // The '@' fills index 0 so that the residue sits at index 1; length counts the residue
        // alone, hence 1 for two stored characters.
        seq.data.push_back('@');
        seq.data.push_back('A');
        seq.isValid = true;
        seq.length = 1;
        alignment.sequences.push_back(seq);
    }
    return alignment;
}

// Copies the three lists of node k into plain vectors, which can be compared with == against the
// expected groups. The checks inside are EXPECT because a fatal ASSERT cannot be used in a
// function that returns a value.
Groups groupsOf(const NodeMatrix& nodes, int k) {
    Groups groups;
    const std::array<SafeVector<int>, 3> lists = nodes.groups(k);
    for (int g = 0; g < 3; ++g) {
        groups.emplace_back(lists[g].begin(), lists[g].end());
        EXPECT_EQ(lists[g].base(), 0);
        // The size is asked for separately from the list, so the two answers must agree.
        EXPECT_EQ(nodes.groupSize(k, g), static_cast<int>(lists[g].size()));
    }
    return groups;
}

class TreeReaderTable : public ::testing::TestWithParam<TreeCase> {};

TEST_P(TreeReaderTable, EchoesTheTextAndBuildsTheNodeGroups) {
    const TreeCase& c = GetParam();
    const MultiSequence alignment = withHeaders(c.headers);
    std::istringstream in(c.file);
    std::ostringstream log;
    // The line break that ends a tree file is not part of shown; the one at the end here belongs
    // to the echo itself.
    const std::string echo = "\nThe tree is: " + c.shown + "\n";
    if (c.invalid) {
        try {
            computeNodeMatrix(alignment, in, log);
            // Reached only if nothing was thrown; FAIL returns from the test at once.
            FAIL() << "expected the tree to be refused";
        } catch (const RunError& e) {
            // The blank at the end is part of the message.
            EXPECT_EQ(std::string(e.what()), "Invalid tree specified ");
            EXPECT_EQ(e.status(), 255);
        }
        // A refused tree must have been echoed in full before the error was raised.
        EXPECT_EQ(log.str(), echo);
        return;
    }
    const NodeMatrix nodes = computeNodeMatrix(alignment, in, log);
    EXPECT_EQ(log.str(), echo);
    // Fatal, because the loop below indexes c.nodes with the node numbers of the result.
    ASSERT_EQ(nodes.size(), c.nodes.size());
    for (int k = 0; k < static_cast<int>(nodes.size()); ++k)
        EXPECT_EQ(groupsOf(nodes, k), c.nodes[static_cast<std::size_t>(k)]) << "node " << k;
}

INSTANTIATE_TEST_SUITE_P(Trees, TreeReaderTable, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<TreeCase>& info) {
                             // The name becomes part of the test's name, so each case needs a
                             // unique one made of letters, digits and underscores.
                             return std::string(info.param.name);
                         });

// The groups built the straightforward way: every pending subtree an explicit
// list, every node's three groups stored as they are closed.
class ExplicitGroups : public TreeEvents {
public:
    explicit ExplicitGroups(int sequences) : n_(sequences) {}
    void leaf(int sequence) override { pending_.push_back({sequence}); }
    // Needs at least two pending lists: the top one becomes group 0 and the one under it group 1.
    // With {0, 1} below {3, 2}, the node is {3, 2}, {0, 1} and the list left pending is {3, 2, 0,
    // 1}.
    void close() override {
        std::vector<int> merged = pending_.back();
        pending_.pop_back();
        Groups node(3);
        node[0] = merged;
        node[1] = pending_.back();
        merged.insert(merged.end(), node[1].begin(), node[1].end());
        // Group 2 is whatever the node does not join, in ascending order, whether it is pending
        // elsewhere, not yet read or never named.
        for (int k = 0; k < n_; ++k)
            if (std::find(merged.begin(), merged.end(), k) == merged.end()) node[2].push_back(k);
        // The joined list replaces the lower of the two, so each close shortens the stack by one.
        pending_.back() = merged;
        nodes.push_back(node);
    }
    std::vector<Groups> nodes;

private:
    int n_;
    std::vector<std::vector<int>> pending_;
};

// A random tree text over s0..s(n-1): nested and flat groups, stray and
// final parentheses, labels, branch lengths, separators in a row, sequences
// left unnamed and several trees in one text.
std::string randomTree(std::mt19937& rng, int n) {
    std::vector<int> names(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) names[static_cast<std::size_t>(i)] = i;
    std::shuffle(names.begin(), names.end(), rng);
    // Drops up to two names but never the last one: the second remainder turns a draw of 2 into 0
    // for n = 2, and any draw into 0 for n = 1.
    names.resize(static_cast<std::size_t>(n - static_cast<int>(rng() % 3) % n));
    std::string text;
    int depth = 0;
    for (int name : names) {
        for (int open = static_cast<int>(rng() % 3); open > 0; --open, ++depth) text += '(';
        text += "s" + std::to_string(name);
        if (rng() % 4 == 0) text += ":0.5";
        // Closes at most the parentheses still open; stray ones come only from the ");(" below.
        for (int close = static_cast<int>(rng() % 3); close > 0 && depth > 0; --close, --depth) {
            text += ')';
            if (rng() % 5 == 0) text += "95";
        }
        text += rng() % 6 == 0 ? ",," : ",";
        // One close and one open cancel out, so depth stays as it is. At depth 0 the close has no
        // partner.
        if (rng() % 15 == 0) text += ");(";
    }
    while (depth-- > 0) text += ')';
    // About a quarter of the texts lack the semicolon, so a closing parenthesis can also be the
    // very last character, where it closes nothing.
    return text + (rng() % 4 == 0 ? "" : ";");
}

TEST(NodeBounds, GiveTheGroupsOfExplicitListsOnRandomTrees) {
    std::mt19937 rng(20261218);
    for (int round = 0; round < 400; ++round) {
        const int n = 1 + static_cast<int>(rng() % 12);
        std::vector<std::string> headers;
        // From eleven sequences on, s1 is also contained in s10, so the names must be matched by
        // whole identifier.
        for (int i = 0; i < n; ++i) headers.push_back(">s" + std::to_string(i));
        const MultiSequence alignment = withHeaders(headers);
        const std::string text = randomTree(rng, n);
        // Two streams over one text, since each reading uses up its own.
        std::istringstream in(text), again(text);
        std::ostringstream log, logAgain;
        const NodeMatrix nodes = computeNodeMatrix(alignment, in, log);
        ExplicitGroups expected(n);
        // Leaves and closes come from scanTree here, so this checks how groups are built from
        // them, not how the text is split up.
        scanTree(alignment, again, logAgain, expected);
        // Fatal, as the loop below indexes the expected nodes by k.
        ASSERT_EQ(nodes.size(), expected.nodes.size()) << text;
        EXPECT_EQ(nodes.sequences(), n);
        for (int k = 0; k < static_cast<int>(nodes.size()); ++k)
            ASSERT_EQ(groupsOf(nodes, k), expected.nodes[static_cast<std::size_t>(k)]) << text << " node " << k;
    }
}

// A caterpillar ((((s0,s1),s2),s3)...) of 3000 leaves: node k joins s(k+1)
// (group 0) to the chain below it (group 1, listed s(k), ..., s0).
TEST(NodeBounds, DeepCaterpillar) {
    const int n = 3000;
    std::vector<std::string> headers;
    std::string text(static_cast<std::size_t>(n - 1), '(');
    for (int i = 0; i < n; ++i) {
        headers.push_back(">s" + std::to_string(i));
        // The first leaf only gets a comma, each later one closes a level: three leaves would give
        // "((s0,s1),s2),".
        text += "s" + std::to_string(i) + (i == 0 ? "," : "),");
    }
    // The comma left at the end becomes the semicolon; with nothing after it the last parenthesis
    // would close no root, leaving n - 2 nodes.
    text.back() = ';';
    std::istringstream in(text);
    std::ostringstream log;
    const NodeMatrix nodes = computeNodeMatrix(withHeaders(headers), in, log);
    ASSERT_EQ(nodes.size(), static_cast<std::size_t>(n - 1));
    // Both ends and two nodes between them. For k = 1 the groups are {2}, {1, 0} and 3 to 2999;
    // for k = n - 2, the root, group 2 is empty.
    for (int k : {0, 1, 1234, n - 2}) {
        Groups expected(3);
        expected[0] = {k + 1};
        for (int i = k; i >= 0; --i) expected[1].push_back(i);
        for (int i = k + 2; i < n; ++i) expected[2].push_back(i);
        EXPECT_EQ(groupsOf(nodes, k), expected) << "node " << k;
    }
}

}  // namespace

}  // namespace trirefine
