/*
 * Keeps the process's one DosState, built on first use.
 */
#include "dos/internal/dos_state.h"

namespace host {

DosState& State() {
  static DosState state;
  return state;
}

}  // namespace host
