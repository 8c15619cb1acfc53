#include "console/console_unattended.h"

#include "console/internal/console_signals.h"

namespace host {

int UnattendedConsole::ReadKey() {
  conio::EndIfSignalled();
  return 'N';
}

bool UnattendedConsole::KeyWaiting() {
  conio::EndIfSignalled();
  return false;
}

}  // namespace host

namespace conio {

namespace {

host::UnattendedConsole g_unattended;
bool g_started = false;

}  // namespace

void StartUnattended() {
  if (g_started) return;
  g_started = true;
  // Nothing to put back on the way out: no terminal was taken.
  InstallTerminalSignals(nullptr);
  SetBackend(&g_unattended);
}

void StopUnattended() {
  if (!g_started) return;
  g_started = false;
  if (CurrentBackend() == &g_unattended) SetBackend(nullptr);
  RemoveTerminalSignals();
  EndIfSignalled();
}

}  // namespace conio
