// A failure that ends the run: the message line for standard error and the
// exit status. Readers and the driver throw it; only main prints it.
#pragma once

#include <stdexcept>
#include <string>

namespace trirefine {

constexpr int EXIT_FAILURE_STATUS = 255;

class RunError : public std::runtime_error {
public:
    explicit RunError(const std::string& message, int status = EXIT_FAILURE_STATUS)
        : std::runtime_error(message), status_(status) {}
    int status() const { return status_; }

private:
    int status_;
};

}  // namespace trirefine
