#include <iostream>

#include "driver/run.h"

int main(int argc, char** argv) { return trirefine::runTrirefine(argc, argv, std::cout, std::cerr); }
