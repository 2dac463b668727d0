// The status line of --progress: one line on a terminal, redrawn in place,
//   node 12 of 966, pass 1 of 2, window 1 of 1, 0:42 elapsed, 5:12 left
// and cleared again when the run ends (also when it fails). The estimate of
// the time left covers the current pass, from the pace of its finished
// nodes. A line that is not enabled prints nothing at all.
#pragma once

#include <chrono>
#include <ostream>
#include <string>

namespace trirefine {

class ProgressLine {
public:
    // Draws on `terminal` only when `enabled`.
    ProgressLine(std::ostream& terminal, bool enabled);
    ~ProgressLine();
    ProgressLine(const ProgressLine&) = delete;
    ProgressLine& operator=(const ProgressLine&) = delete;

    bool enabled() const { return enabled_; }

    void startPass(int pass, int passes, int nodes);
    // Node `node` (0-based) of the pass begins.
    void startNode(int node);
    // Window `window` (0-based) of `windows` of the current node begins.
    void startWindow(int window, int windows);

    // Removes the status line and prints `line` (with its line end) in its
    // place; the next node draws the status line again below it.
    void printLine(const std::string& line);

    // Removes the status line.
    void clear();

private:
    using Clock = std::chrono::steady_clock;
    void draw(bool force);

    std::ostream& out_;
    bool enabled_;
    bool shown_ = false;
    Clock::time_point start_;
    Clock::time_point passStart_;
    Clock::time_point lastDraw_;
    int pass_ = 1, passes_ = 1, node_ = 0, nodes_ = 0, window_ = 0, windows_ = 1;
};

// Whether standard error is a terminal.
bool standardErrorIsTerminal();

}  // namespace trirefine
