// Which build of the row kernel fills a window, and with which score width.
// Every choice gives the same output; the defaults pick the fastest that the
// processor and the window allow.
#pragma once

namespace trirefine {

enum class KernelIsa { Auto, Baseline, Avx2, Avx512 };

// Auto: 32-bit lanes wherever the window's per-plane bound proves that no
// value can leave their range, 64-bit lanes otherwise.
enum class ScoreWidth { Auto, Bits64 };

// Whether this build has the kernel and the processor can run it; the best
// such kernel (for Auto). The other kernels chosen by KernelIsa (the pair
// terms', the group counts') follow the same answer.
bool kernelAvailable(KernelIsa isa);
KernelIsa bestKernel();

struct KernelChoice {
    KernelIsa isa = KernelIsa::Auto;
    ScoreWidth width = ScoreWidth::Auto;
};

}  // namespace trirefine
