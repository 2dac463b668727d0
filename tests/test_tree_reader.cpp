// The guide tree reader: the tree echo and the three groups of every node, for
// tree texts over small sets of headers.
#include <gtest/gtest.h>

#include <sstream>
#include <ostream>
#include <string>
#include <vector>

#include "core/run_error.h"
#include "io/tree_reader.h"

namespace trirefine {

namespace {

using Groups = std::vector<std::vector<int>>;  // group 0, group 1, group 2

struct TreeCase {
    const char* name;
    std::vector<std::string> headers;
    std::string file;   // the tree file, byte for byte
    std::string shown;  // the tree text as echoed after "The tree is: "
    std::vector<Groups> nodes;
    bool invalid = false;  // the tree fails with "Invalid tree specified "
};
// Failure messages name the case.
void PrintTo(const TreeCase& c, std::ostream* os) { *os << c.name; }

const std::vector<std::string> kSeq = {">seqA", ">seqB", ">seqC", ">seqD"};
const std::vector<std::string> kAbcd = {">a", ">b", ">c", ">d"};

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

MultiSequence withHeaders(const std::vector<std::string>& headers) {
    MultiSequence alignment;
    for (const std::string& h : headers) {
        Sequence seq;
        seq.header = h;
        seq.data.push_back('@');
        seq.data.push_back('A');
        seq.isValid = true;
        seq.length = 1;
        alignment.sequences.push_back(seq);
    }
    return alignment;
}

Groups groupsOf(const NodeMatrix& nodes, int k) {
    Groups groups;
    EXPECT_EQ(nodes[k].size(), 3u);
    for (int g = 0; g < 3; ++g) groups.emplace_back(nodes[k][g].begin(), nodes[k][g].end());
    return groups;
}

class TreeReaderTable : public ::testing::TestWithParam<TreeCase> {};

TEST_P(TreeReaderTable, EchoesTheTextAndBuildsTheNodeGroups) {
    const TreeCase& c = GetParam();
    const MultiSequence alignment = withHeaders(c.headers);
    std::istringstream in(c.file);
    std::ostringstream log;
    const std::string echo = "\nThe tree is: " + c.shown + "\n";
    if (c.invalid) {
        try {
            computeNodeMatrix(alignment, in, log);
            FAIL() << "expected the tree to be refused";
        } catch (const RunError& e) {
            EXPECT_EQ(std::string(e.what()), "Invalid tree specified ");
            EXPECT_EQ(e.status(), 255);
        }
        EXPECT_EQ(log.str(), echo);
        return;
    }
    const NodeMatrix nodes = computeNodeMatrix(alignment, in, log);
    EXPECT_EQ(log.str(), echo);
    EXPECT_EQ(nodes.base(), 0);
    ASSERT_EQ(nodes.size(), c.nodes.size());
    for (int k = 0; k < static_cast<int>(nodes.size()); ++k)
        EXPECT_EQ(groupsOf(nodes, k), c.nodes[static_cast<std::size_t>(k)]) << "node " << k;
}

INSTANTIATE_TEST_SUITE_P(Trees, TreeReaderTable, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<TreeCase>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace

}  // namespace trirefine
