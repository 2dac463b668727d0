/*
 * Prepares the process first; the run's result becomes the exit status.
 */
#include <iostream>

#include "driver/output_file.h"
#include "driver/run.h"

int main(int argc, char** argv) {
    trirefine::prepareProcess();
    return trirefine::runTrirefine(argc, argv, std::cout, std::cerr);
}
