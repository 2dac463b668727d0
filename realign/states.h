// The seven states of the realigner and the layout of a trace code.
//
// A state names the groups (X = 0, Y = 1, Z = 2) that contribute a kept
// column to the last alignment column; its cell (x, y, z) is entered from the
// cell one step back on exactly those axes.
//
// Trace code of a shell cell (16 bits, bit 15 always 0):
//   bits 12-14  XYZ: the number of the predecessor state (1..7)
//   bits 10-11  YZ   choice code 0..3 (see the *_TB tables in traceback.h)
//   bits  8- 9  Y
//   bits  6- 7  XY
//   bits  4- 5  X
//   bits  2- 3  XZ
//   bits  0- 1  Z
// The fill writes these by shifting one accumulator left by 2 before each of
// the six four-way choices; the traceback reads them with the shifts below.
#pragma once

#include <cstdint>

namespace trirefine {

enum State : int { XYZ = 1, YZ = 2, Y = 3, XY = 4, X = 5, XZ = 6, Z = 7 };
constexpr int NUM_STATES = 7;

using TraceCode = std::uint16_t;

// Bit position of each state's field in a trace code, by state number.
constexpr int TRACE_SHIFT[NUM_STATES + 1] = {0, 12, 10, 8, 6, 4, 2, 0};
// Whether a state consumes a column of group 0, 1, 2, by state number.
constexpr bool CONSUMES[NUM_STATES + 1][3] = {
    {false, false, false}, {true, true, true},  {false, true, true}, {false, true, false},
    {true, true, false},   {true, false, false}, {true, false, true}, {false, false, true}};

}  // namespace trirefine
