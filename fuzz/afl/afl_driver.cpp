// The main of a fuzz target built for afl-fuzz (MIRALOFT_FUZZ), and GCC's coverage hook
// (-fsanitize-coverage=trace-pc calls it at the start of every basic block) feeding
// AFL++'s coverage map: each pair of blocks in a row counts in one cell, as AFL++'s own
// instrumentation counts edges. The code needs GCC (-fexec-charset=CP932), and AFL++'s
// GCC plugin loads only into the GCC it was built with; this hook works with any.
// AFL++'s runtime (afl-compiler-rt.o) holds the map, the fork server and the inputs in
// shared memory. AFL++'s own driver is not used: it first runs the target on an input of
// its own, which a target may refuse by ending the program (FatalError), every time.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "support/fuzz_support.h"

extern "C" {
extern uint8_t* __afl_area_ptr;
extern uint8_t* __afl_fuzz_ptr;
extern uint32_t* __afl_fuzz_len;
void __afl_manual_init();
int __afl_persistent_loop(unsigned int max_count);
int __afl_sharedmem_fuzzing = 1;  // inputs in shared memory, not in a file
}

namespace {

constexpr uintptr_t kMapMask = (1u << 16) - 1;  // AFL++'s default map of 64 KiB
uintptr_t g_previous = 0;

}  // namespace

extern "C" __attribute__((no_sanitize_coverage, no_sanitize("address", "undefined"))) void
__sanitizer_cov_trace_pc() {
  uintptr_t block = reinterpret_cast<uintptr_t>(__builtin_return_address(0));
  block = (block >> 4) ^ (block << 8);
  __afl_area_ptr[(block ^ g_previous) & kMapMask]++;
  g_previous = block >> 1;
}

// What afl-fuzz looks for in a target to run it in persistent mode, with the fork
// server started by main.
__attribute__((used)) static volatile const char kPersistentSignature[] = "##SIG_AFL_PERSISTENT##";
__attribute__((used)) static volatile const char kDeferredSignature[] = "##SIG_AFL_DEFER_FORKSRV##";

// Under afl-fuzz, each input in turn, many in one process; otherwise one input from
// standard input. Each is copied to a block of its own size, so that AddressSanitizer
// sees a read past its end.
int main() {
  __afl_manual_init();
  static uint8_t stdin_input[1 << 20];
  while (__afl_persistent_loop(10000)) {
    const uint8_t* data = stdin_input;
    size_t size = 0;
    if (__afl_fuzz_ptr) {
      data = __afl_fuzz_ptr;
      size = *__afl_fuzz_len;
    } else {
      size = std::fread(stdin_input, 1, sizeof stdin_input, stdin);
    }
    const std::vector<uint8_t> input(data, data + size);
    LLVMFuzzerTestOneInput(input.data(), input.size());
  }
  return 0;
}
