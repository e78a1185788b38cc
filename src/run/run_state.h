// The whole state of a run, held floor by floor in each owner's struct, and the two things done
// to all of it at once: set back to its initial value before a run, released after one.
#pragma once

namespace wirerev {

// Every piece of run state to its initial value, and the connections between the floors made
// (the NCI writer to the output line, the NC line counter to the line annotations). Called
// before a run, a post check and every test; the host binding (gHost) and the caller's choice
// gRun.CommandLineNames are left alone. Nothing may be open or allocated: release first.
void ResetRunState();

// Frees the messages and every post table; harmless before they exist and when repeated.
void ReleaseAll();

// What the catch of a fatal error does, the one place it unwinds to: ReleaseAll, then
// CloseRunFiles (which saves the buffers from their records, still in place).
void ReleaseAbortedRun();

}  // namespace wirerev
