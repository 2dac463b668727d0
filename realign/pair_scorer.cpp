#include "realign/pair_scorer.h"

#include <cassert>

namespace trirefine {

PairScorer::Left PairScorer::left(const ProfileRow& row) const {
    Left l{};
    std::int64_t closeScores = 0;
    for (int k = 0; k < NUM_CODES && row.count[k] != 0; ++k) {
        const auto& scores = pairScores_[static_cast<std::size_t>(row.code[k])];
        const bool isClose = row.code[k] == CODE_CLOSE;
        for (int c = 0; c < NUM_CODES; ++c) {
            const std::int64_t s = std::int64_t{row.count[k]} * scores[static_cast<std::size_t>(c)];
            l.full[c] += s;
            if (!isClose) l.open[c] += s;
        }
        if (isClose) l.close = row.count[k];
        else if (!exactGaps_) closeScores += scores[CODE_CLOSE];
        else if (row.code[k] == CODE_OPEN || row.code[k] == CODE_EXTEND)
            closeScores += std::int64_t{row.count[k]} * scores[CODE_CLOSE];
    }
    l.closeExtra = exactGaps_ ? closeScores + std::int64_t{row.nonClosing} * pairScores_[CODE_A][CODE_CLOSE] +
                                    l.close * pairScores_[CODE_CLOSE][CODE_CLOSE]
                              : std::int64_t{row.extra} * closeScores;
    return l;
}

PairScorer::Right PairScorer::right(const ProfileRow& row) const {
    Right r{};
    const auto& fromClose = pairScores_[CODE_CLOSE];
    if (exactGaps_) {
        r.tail = std::int64_t{row.nonClosing} * fromClose[CODE_A];
        for (int k = 0; k < NUM_CODES && row.count[k] != 0; ++k) {
            const int code = row.code[k];
            if (code == CODE_CLOSE) r.close = row.count[k];
            else if (code == CODE_OPEN || code == CODE_EXTEND)
                r.tail += std::int64_t{row.count[k]} * fromClose[static_cast<std::size_t>(code)];
        }
        return r;
    }
    for (int k = 0; k < NUM_CODES && row.count[k] != 0; ++k) {
        if (row.code[k] == CODE_CLOSE) {
            r.close = row.count[k];
            continue;
        }
        const std::int64_t count = k == 0 ? std::int64_t{row.extra} : row.count[k];
        r.tail += count * fromClose[static_cast<std::size_t>(row.code[k])];
    }
    if (row.extra == 0) r.tail = 0;
    return r;
}

std::int64_t PairScorer::bilinear(const std::int64_t* v, const ProfileRow& b) {
    std::int64_t sum = 0;
    for (int l = 0; l < NUM_CODES && b.count[l] != 0; ++l) sum += b.count[l] * v[b.code[l]];
    return sum;
}

std::int64_t PairScorer::closeCorrected(const Left& a, const ProfileRow& b, const Right& rb) {
    std::int64_t sum = 0;
    for (int l = 0; l < NUM_CODES && b.count[l] != 0; ++l)
        if (b.code[l] != CODE_CLOSE) sum += b.count[l] * a.open[b.code[l]];
    return sum + rb.close * a.closeExtra + a.close * rb.tail;
}

PairScorer::PairScorer(const GroupProfiles& A, int lengthA, const GroupProfiles& B, int lengthB,
                       const PairScores& pairScores, bool exactGaps)
    : A_(A), B_(B), pairScores_(pairScores), exactGaps_(exactGaps) {
    // The scoring reader fixes the score of two closes at 0 whatever the file
    // says, and the reduced form of pscore2 relies on it (see the header);
    // the exact accounting's form counts it.
    assert(exactGaps || pairScores[CODE_CLOSE][CODE_CLOSE] == 0);
    const int E = GAP_PROFILE_ROW;
    for (int a = 0; a <= lengthA; ++a) {
        CE_.push_back(score2(a, E, A.gapClose, B.profile, pairScores));
        OE_.push_back(score2(a, E, A.gapOpen, B.profile, pairScores));
        RE_.push_back(score2(a, E, A.profile, B.profile, pairScores));
    }
    for (int b = 0; b <= lengthB; ++b) {
        bProfile_.push_back(right(B.profile[b]));
        bGapClose_.push_back(right(B.gapClose[b]));
        ER_.push_back(score2(E, b, A.profile, B.profile, pairScores));
        EC_.push_back(score2(E, b, A.profile, B.gapClose, pairScores));
        EO_.push_back(score2(E, b, A.profile, B.gapOpen, pairScores));
    }
    EE_ = score2(E, E, A.profile, B.profile, pairScores);
}

PairScorer::LeftRows PairScorer::left(int a) const {
    return {left(A_.profile[a]), left(A_.gapClose[a]), left(A_.gapOpen[a])};
}

PairTerms PairScorer::terms(const LeftRows& rowA, int a, int b) const {
    const std::size_t ia = static_cast<std::size_t>(a), ib = static_cast<std::size_t>(b);
    const ProfileRow& bp = B_.profile[b];
    const ProfileRow& bc = B_.gapClose[b];
    const ProfileRow& bo = B_.gapOpen[b];
    PairTerms t;
    t.RR = closeCorrected(rowA.profile, bp, bProfile_[ib]);
    t.RC = closeCorrected(rowA.profile, bc, bGapClose_[ib]);
    t.CR = closeCorrected(rowA.gapClose, bp, bProfile_[ib]);
    t.RO = bilinear(rowA.profile.full, bo);
    t.OR = bilinear(rowA.gapOpen.full, bp);
    t.OO = bilinear(rowA.gapOpen.full, bo);
    t.ER = ER_[ib];
    t.EC = EC_[ib];
    t.EO = EO_[ib];
    t.CE = CE_[ia];
    t.OE = OE_[ia];
    t.RE = RE_[ia];
    t.EE = EE_;
    return t;
}

}  // namespace trirefine
