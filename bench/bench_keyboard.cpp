// The keyboard processor running its built-in firmware for whole frames, woken as the scheduler
// wakes it (at most 626 HD6301 cycles apart), with the mouse moving every frame.
#include <benchmark/benchmark.h>

#include "cpu/cpu.h"
#include "keyboard/acia.h"
#include "keyboard/hd6301.h"
#include "keyboard/ikbd_input.h"

namespace {

void runFrame() {
    g_hostInput.ports[0].device = kPortMouse;
    g_hostInput.ports[0].dx = 20;
    g_hostInput.ports[0].dy = -10;
    g_hostInput.ports[0].newMotion = 1;
    int32_t next = 0;
    for (int32_t cycle = 0; cycle < 160256; cycle = next) {
        g_cpu.Odometer = cycle;
        next = cycle + static_cast<int32_t>(ikbdRun() * kCpuCyclesPerHd6301Cycle);
        // The 68000 side takes whatever arrived.
        if (g_kbdAcia.status & kAciaRdrf) aciaReadRegister(0x02, cycle);
    }
    g_hd6301Time -= kHd6301UnitsPerFrame;
}

void BM_KeyboardFrame(benchmark::State& state) {
    g_cpu.Odometer = 0;
    ikbdInit();
    aciaWriteRegister(0x00, 0x03, 0);
    aciaWriteRegister(0x00, 0x96, 0);
    for (auto _ : state) runFrame();
    state.counters["frames_per_second"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_KeyboardFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
