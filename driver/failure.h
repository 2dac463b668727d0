// What a failed run reports: the line for standard error and the exit status
// of the exception that ended it.
#pragma once

#include <exception>
#include <string>

namespace trirefine {

struct Failure {
    std::string message;
    int status;
};

// A RunError gives its own message and status; a failed allocation
// "error: out of memory"; a length error, a size beyond what a container can
// hold, is a fault of the program and not a shortage of memory:
// "error: internal error (WHAT)". Any other exception is thrown on.
Failure describeFailure(const std::exception_ptr& failure);

}  // namespace trirefine
