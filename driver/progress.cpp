/*
 * Keeps one status line on a terminal, overwriting it as the work advances. The caller announces a
 * pass, then its nodes, then their windows; each node or window call may redraw from the stored
 * counters. `shown_` records whether the line is on screen, so that it is erased before other text
 * and on destruction.
 */
#include "driver/progress.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdio>

namespace trirefine {

namespace {

// Carriage return, then erase to the end of the line.
const char* const CLEAR_LINE = "\r\x1b[K";

// 0:42, 12:05, 1:02:09.
std::string clockText(double seconds) {
    // Rounds before splitting, so 59.6 seconds become 1:00 and not 0:60.
    long total = static_cast<long>(seconds + 0.5);
    if (total < 0) total = 0;
    char text[32];
    if (total >= 3600)
        std::snprintf(text, sizeof text, "%ld:%02ld:%02ld", total / 3600, total / 60 % 60, total % 60);
    else
        std::snprintf(text, sizeof text, "%ld:%02ld", total / 60, total % 60);
    return text;
}

}  // namespace

bool standardErrorIsTerminal() { return isatty(STDERR_FILENO) == 1; }

// `passStart_` and `lastDraw_` copy `start_`, which therefore has to be declared before them in
// the class.
ProgressLine::ProgressLine(std::ostream& terminal, bool enabled)
    : out_(terminal), enabled_(enabled), start_(Clock::now()), passStart_(start_), lastDraw_(start_) {}

ProgressLine::~ProgressLine() { clear(); }

// Draws nothing itself; the first node, number 0, forces the redraw.
void ProgressLine::startPass(int pass, int passes, int nodes) {
    pass_ = pass;
    passes_ = passes;
    nodes_ = nodes;
    node_ = 0;
    passStart_ = Clock::now();
}

void ProgressLine::startNode(int node) {
    node_ = node;
    // Until startWindow reports real numbers the line reads "window 1 of 1", not the previous
    // node's count.
    window_ = 0;
    windows_ = 1;
    draw(node == 0);
}

void ProgressLine::startWindow(int window, int windows) {
    window_ = window;
    windows_ = windows;
    draw(false);
}

// Clearing first keeps `line` from running into the status text. It also resets `shown_`, so the
// next draw is not held back by the time limit.
void ProgressLine::printLine(const std::string& line) {
    if (!enabled_) return;
    clear();
    out_ << line << '\n' << std::flush;
}

void ProgressLine::clear() {
    if (!enabled_ || !shown_) return;
    out_ << CLEAR_LINE << std::flush;
    shown_ = false;
}

void ProgressLine::draw(bool force) {
    if (!enabled_) return;
    const Clock::time_point now = Clock::now();
    // At most ten redraws a second.
    if (!force && shown_ && now - lastDraw_ < std::chrono::milliseconds(100)) return;
    lastDraw_ = now;
    const double elapsed = std::chrono::duration<double>(now - start_).count();
    const double inPass = std::chrono::duration<double>(now - passStart_).count();
    std::string left = "? left";
    // Nodes count from 0, so `node_` is also the number finished in this pass. With 10 of 40 done
    // in 20 seconds, 20 / 10 * 30 gives "1:00 left". Later passes are not included, and node 0 has
    // no average yet.
    if (node_ > 0) left = clockText(inPass / node_ * (nodes_ - node_)) + " left";
    std::string line = "node " + std::to_string(node_ + 1) + " of " + std::to_string(nodes_) + ", pass " +
                       std::to_string(pass_) + " of " + std::to_string(passes_) + ", window " +
                       std::to_string(window_ + 1) + " of " + std::to_string(windows_) + ", " +
                       clockText(elapsed) + " elapsed, " + left;
    // A line wider than the terminal would wrap, and the next redraw would
    // then start on the wrong line.
    winsize size{};
    // On 80 columns a line of 80 or more is cut to 79, leaving the last column free. A width of 0
    // or 1 is not used, and if the query fails the line stays whole.
    if (ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 1 && line.size() >= size.ws_col)
        line.resize(size.ws_col - 1u);
    out_ << CLEAR_LINE << line << std::flush;
    shown_ = true;
}

}  // namespace trirefine
