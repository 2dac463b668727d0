// The report of an exception that ends a run: its message and exit status.
#include <gtest/gtest.h>

#include <new>
#include <stdexcept>

#include "core/run_error.h"
#include "driver/failure.h"

namespace trirefine {

namespace {

template <typename E>
Failure reportOf(const E& e) {
    return describeFailure(std::make_exception_ptr(e));
}

// A length error is a program fault, and says so; only a failed allocation
// is reported as a shortage of memory.
TEST(Failure, EachKindOfExceptionHasItsMessageAndStatus) {
    const Failure run = reportOf(RunError("Invalid radius"));
    EXPECT_EQ(run.message, "Invalid radius");
    EXPECT_EQ(run.status, 255);
    const Failure zero = reportOf(RunError("error opening tree file ", 0));
    EXPECT_EQ(zero.status, 0);
    const Failure memory = reportOf(std::bad_alloc());
    EXPECT_EQ(memory.message, "error: out of memory");
    EXPECT_EQ(memory.status, 255);
    const Failure length = reportOf(std::length_error("vector::reserve"));
    EXPECT_EQ(length.message, "error: internal error (vector::reserve)");
    EXPECT_EQ(length.status, 255);
    EXPECT_THROW(reportOf(std::runtime_error("other")), std::runtime_error);
}

}  // namespace

}  // namespace trirefine
