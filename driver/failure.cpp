/*
 * Rethrows the stored exception so that the catch clauses can tell its type; the pointer must not
 * be null, as rethrowing a null one is undefined.
 */
#include "driver/failure.h"

#include <new>
#include <stdexcept>

#include "core/run_error.h"

namespace trirefine {

Failure describeFailure(const std::exception_ptr& failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const RunError& e) {
        return {e.what(), e.status()};
    } catch (const std::bad_alloc&) {
        return {"error: out of memory", EXIT_FAILURE_STATUS};
    } catch (const std::length_error& e) {
        return {std::string("error: internal error (") + e.what() + ")", EXIT_FAILURE_STATUS};
    }
}

}  // namespace trirefine
