// The HD6301's idle skip: the firmware waits for work in a polling loop whose passes repeat
// exactly while nothing changes. One period of that loop is recorded step by step (the cycles,
// the registers and the bytes each step leaves changed) and then replayed instead of
// interpreted, as long as the state it starts from matches and no timer or serial event, mouse
// motion or outside access falls inside. Everything reaches the 68000 at the same cycle: the
// replay leaves the processor in the very state, at the very clock, that interpreting would.
#pragma once

#include <cstdint>

// Set (the default): the run loop replays recorded idle periods; cleared only by tests that
// compare both ways.
extern bool g_hd6301IdleSkip;
// Counts the accesses whose effect depends on the free-running counter's value (a counter read,
// a timer register write, an input capture) and the waits, which are charged by the run's
// target: a period that makes one is bound to time and is never replayed.
extern uint32_t g_hd6301TimedAccesses;
// Steps replayed since program start (for tests and measurements).
extern uint64_t g_hd6301IdleStepsReplayed;
// Set while a period is recorded: data reads and writes of internal RAM are noted.
extern bool g_hd6301IdleNotingReads;

// Forgets the recorded period and any replay in progress: for whoever sets the processor's
// state other than by running it (a loaded snapshot, a reset).
void ikbdForgetIdle();

// Inside the run loop (hd6301.cpp).
void hd6301IdleNoteRead(uint16_t address);
void hd6301IdleNoteWrite(uint16_t address);
// At the start of a run, after its set-up: a replay left by the last run goes on only if nothing
// touched the processor's state since.
void hd6301IdleRunStart(bool mouseMoving);
// While a replay runs: replays steps until the clock reaches the target (answers true), or
// until the next step would meet an event (the replay ends; answers false, and the loop
// interprets from there).
bool hd6301IdleReplaying();
bool hd6301IdleReplayTo(int32_t target);
// After each interpreted step of `cycles`.
void hd6301IdleAfterStep(int32_t cycles, bool mouseMoving);
// At the end of a run.
void hd6301IdleRunEnd();
