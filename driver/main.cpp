#include <iostream>

#include "driver/run.h"

int main(int argc, char** argv) { return runTrirefine(argc, argv, std::cout, std::cerr); }
