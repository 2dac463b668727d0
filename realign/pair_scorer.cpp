#include "realign/pair_scorer.h"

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
        else closeScores += scores[CODE_CLOSE];
    }
    l.closeExtra = std::int64_t{row.extra} * closeScores;
    return l;
}

PairScorer::Right PairScorer::right(const ProfileRow& row) const {
    Right r{};
    const auto& fromClose = pairScores_[CODE_CLOSE];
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
                       const PairScores& pairScores)
    : A_(A), B_(B), pairScores_(pairScores), exact_(pairScores[CODE_CLOSE][CODE_CLOSE] != 0) {
    const int E = GAP_PROFILE_ROW;
    for (int a = 0; a <= lengthA; ++a) {
        aProfile_.push_back(left(A.profile[a]));
        aGapClose_.push_back(left(A.gapClose[a]));
        aGapOpen_.push_back(left(A.gapOpen[a]));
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

PairTerms PairScorer::terms(int a, int b) const {
    const std::size_t ia = static_cast<std::size_t>(a), ib = static_cast<std::size_t>(b);
    const ProfileRow& bp = B_.profile[b];
    const ProfileRow& bc = B_.gapClose[b];
    const ProfileRow& bo = B_.gapOpen[b];
    PairTerms t;
    if (exact_) {
        t.RR = pscore2(a, b, A_.profile, B_.profile, pairScores_);
        t.RC = pscore2(a, b, A_.profile, B_.gapClose, pairScores_);
        t.CR = pscore2(a, b, A_.gapClose, B_.profile, pairScores_);
    } else {
        t.RR = closeCorrected(aProfile_[ia], bp, bProfile_[ib]);
        t.RC = closeCorrected(aProfile_[ia], bc, bGapClose_[ib]);
        t.CR = closeCorrected(aGapClose_[ia], bp, bProfile_[ib]);
    }
    t.RO = bilinear(aProfile_[ia].full, bo);
    t.OR = bilinear(aGapOpen_[ia].full, bp);
    t.OO = bilinear(aGapOpen_[ia].full, bo);
    t.ER = ER_[ib];
    t.EC = EC_[ib];
    t.EO = EO_[ib];
    t.CE = CE_[ia];
    t.OE = OE_[ia];
    t.RE = RE_[ia];
    t.EE = EE_;
    return t;
}
