// GCC's coverage hook (-fsanitize-coverage=trace-pc calls it at the start of every basic
// block) feeding AFL++'s coverage map: each pair of blocks in a row counts in one cell,
// as AFL++'s own instrumentation counts edges. The code needs GCC (-fexec-charset=CP932),
// and AFL++'s GCC plugin loads only into the GCC it was built with; this hook works with
// any. AFL++'s runtime (afl-compiler-rt.o) holds the map and the fork server, its driver
// (libAFLDriver.a) runs LLVMFuzzerTestOneInput in persistent mode.
#include <cstdint>

extern "C" uint8_t* __afl_area_ptr;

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
// server started by the driver.
__attribute__((used)) static volatile const char kPersistentSignature[] = "##SIG_AFL_PERSISTENT##";
__attribute__((used)) static volatile const char kDeferredSignature[] = "##SIG_AFL_DEFER_FORKSRV##";
