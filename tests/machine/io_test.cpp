// I/O page dispatch: page map, unassigned pages and offsets, STE-only pages, wait states and
// the memory configuration register.
#include <sstream>

#include "keyboard/acia.h"
#include "machine/blitter.h"
#include "machine/ste_joystick.h"
#include "video/shifter.h"
#include "machine_fixture.h"

namespace {

class IoDispatchTest : public MachineTest {
 protected:
  // Runs one access with a running budget and answers the wait cycles it charged.
  template <typename Access>
  int32_t waitCyclesOf(Access access) {
    g_cpuCyclesLeft = 1000;
    access();
    const int32_t waits = 1000 - g_cpuCyclesLeft;
    g_cpuCyclesLeft = -1;
    return waits;
  }
};

TEST_F(IoDispatchTest, UnassignedPagesAndOffsets) {
  struct Case {
    const char* what;
    uint32_t address;
    bool word;
    bool write;
    uint32_t readValue;
    bool busError;
  };
  const Case cases[] = {
      {"byte read of an unassigned page", 0xFF8400, false, false, 0xFF, true},
      {"word read of an unassigned page", 0xFF8400, true, false, 0xFFFF, true},
      {"byte read of the Mega STE's bus control page", 0xFF8E09, false, false, 0xFF, true},
      {"byte read of the TT's serial controller page", 0xFF8C80, false, false, 0xFF, true},
      {"byte write to an unassigned page", 0xFF8400, false, true, 0, true},
      {"word write to an unassigned page", 0xFFFE00, true, true, 0, true},
      {"byte write to an unassigned Shifter offset", 0xFF8265, false, true, 0, false},
      {"byte read of 0xFF8000", 0xFF8000, false, false, 0xFF, false},
      {"word read of an unassigned memory page offset", 0xFF8010, true, false, 0xFFFF, false},
      {"word read of the ACIA page", 0xFFFC00, true, false, 0xFFFF, false},
      {"word write to the ACIA page", 0xFFFC00, true, true, 0, false},
      {"byte read of an unassigned MFP offset", 0xFFFA3F, false, false, 0xFF, false},
      {"word read past the MFP (a Mega ST's coprocessor)", 0xFFFA40, true, false, 0xFFFF, true},
      {"byte write past the MFP", 0xFFFA41, false, true, 0, true},
      {"byte read of a TT's second MFP", 0xFFFA81, false, false, 0xFF, true},
  };
  for (const Case& c : cases) {
    uint32_t value = 0;
    if (c.write) {
      if (c.word) ioWriteWord(c.address, 0x1234, nullptr, 0);
      else ioWriteByte(c.address, 0x12, nullptr, 0);
    } else {
      value = c.word ? ioReadWord(c.address, nullptr, 0) & 0xFFFF : ioReadByte(c.address, nullptr, 0) & 0xFF;
      EXPECT_EQ(value, c.readValue) << c.what;
    }
    EXPECT_EQ(takeBusError(), c.busError) << c.what;
  }
}

// What the OS's probes and today's registers answer on each machine: the offsets of the
// Shifter, DMA sound and ACIA pages where no chip of an ST or STE answers take a bus error, and
// the STE's enhanced joystick page answers as its idle ports.
TEST_F(IoDispatchTest, ProbeAddressesByMachine) {
  enum Machine { St = 0, Ste = 1 };
  enum Access { ReadByte, ReadWord, WriteByte, WriteWord };
  constexpr uint32_t kBusError = 0xFFFFFFFF;
  struct Case {
    Machine machine;
    uint32_t address;
    Access access;
    uint32_t answer;  // the value read, 0 for a write that is taken, or kBusError
  };
  const Case cases[] = {
      // Shifter page: registers below 0x80, nothing above (the Falcon's video chip from 0x82).
      {St, 0xFF820A, ReadByte, 0x02},
      {St, 0xFF8240, ReadWord, 0x0777},
      {Ste, 0xFF8264, ReadWord, 0x0000},
      {St, 0xFF827E, ReadWord, 0xFFFF},
      {St, 0xFF827F, WriteByte, 0},
      {St, 0xFF8280, ReadByte, kBusError},
      {St, 0xFF8282, ReadByte, kBusError},
      {Ste, 0xFF8282, ReadWord, kBusError},
      {Ste, 0xFF8282, WriteWord, kBusError},
      {St, 0xFF82FF, WriteByte, kBusError},
      {Ste, 0xFF82C0, ReadByte, kBusError},
      // DMA sound and microwire: an STE answers below 0x40; an ST has no page.
      {Ste, 0xFF8901, ReadByte, 0x00},
      {Ste, 0xFF8922, ReadWord, 0x0000},
      {Ste, 0xFF893E, ReadWord, 0xFFFF},
      {Ste, 0xFF893F, WriteByte, 0},
      {Ste, 0xFF8940, ReadWord, kBusError},
      {Ste, 0xFF8961, ReadByte, kBusError},  // the clock chip of the TT and the Falcon
      {Ste, 0xFF8963, WriteByte, kBusError},
      {Ste, 0xFF89FE, WriteWord, kBusError},
      {St, 0xFF8901, ReadByte, kBusError},
      {St, 0xFF8961, ReadByte, kBusError},
      // ACIA page: the ACIAs and the offsets up to 0x1F as before; the Mega ST's clock chip
      // from 0x20 is not there.
      {St, 0xFFFC00, ReadByte, 0x02},
      {St, 0xFFFC00, ReadWord, 0xFFFF},
      {Ste, 0xFFFC04, ReadByte, 0x02},
      {St, 0xFFFC1F, ReadByte, 0xFF},
      {St, 0xFFFC1E, WriteWord, 0},
      {St, 0xFFFC20, ReadWord, kBusError},
      {St, 0xFFFC21, ReadByte, kBusError},
      {Ste, 0xFFFC21, ReadByte, kBusError},
      {St, 0xFFFC3B, WriteByte, kBusError},
      {Ste, 0xFFFCFE, WriteWord, kBusError},
      // Enhanced joystick ports: an idle STE (nothing pressed, no paddle, no light pen); an ST
      // has no page.
      {Ste, 0xFF9200, ReadWord, 0xFFFF},
      {Ste, 0xFF9201, ReadByte, 0xFF},
      {Ste, 0xFF9202, ReadWord, 0xFFFF},
      {Ste, 0xFF9202, ReadByte, 0xFF},
      {Ste, 0xFF9210, ReadWord, 0xFFFF},
      {Ste, 0xFF9217, ReadByte, 0xFF},
      {Ste, 0xFF9220, ReadWord, 0xFFFF},
      {Ste, 0xFF9222, ReadWord, 0xFFFF},
      {Ste, 0xFF9200, WriteWord, 0},
      {Ste, 0xFF9210, WriteByte, 0},
      {St, 0xFF9200, ReadWord, kBusError},
      {St, 0xFF9202, ReadByte, kBusError},
      {St, 0xFF9202, WriteWord, kBusError},
  };
  for (const Case& c : cases) {
    g_machineType = c.machine;
    g_shifterRegs[kShifterSync] = 0x02;
    g_shifterRegs[0x40] = 0x07;
    g_shifterRegs[0x41] = 0x77;
    g_shifterRegs[0x64] = 0x00;
    g_shifterRegs[0x65] = 0x00;
    g_kbdAcia.status = 0x02;  // transmit data register empty
    g_midiAcia.status = 0x02;
    uint32_t answer = 0;
    switch (c.access) {
      case ReadByte: answer = ioReadByte(c.address, nullptr, 0) & 0xFF; break;
      case ReadWord: answer = ioReadWord(c.address, nullptr, 0) & 0xFFFF; break;
      case WriteByte: ioWriteByte(c.address, 0x5A, nullptr, 0); break;
      case WriteWord: ioWriteWord(c.address, 0x5AA5, nullptr, 0); break;
    }
    const bool busError = takeBusError();
    std::ostringstream what;
    what << (c.machine == Ste ? "STE " : "ST ") << "access " << c.access << " of 0x" << std::hex << c.address;
    EXPECT_EQ(busError, c.answer == kBusError) << what.str();
    if (c.answer != kBusError) {
      EXPECT_EQ(answer, c.answer) << what.str();
    }
  }
}

// The select lines of 0xFF9202 (its low byte) keep what a joypad program writes and read it
// back; the input lines above them read released, and a reset releases the select lines.
TEST_F(IoDispatchTest, SteJoypadSelectLinesReadBack) {
  g_machineType = 1;
  steJoystickReset();
  ioWriteWord(0xFF9202, 0x12FE, nullptr, 0);  // select row 0 of pad A; the high byte is input
  EXPECT_EQ(ioReadWord(0xFF9202, nullptr, 0) & 0xFFFF, 0xFFFEu);
  EXPECT_EQ(ioReadByte(0xFF9203, nullptr, 0) & 0xFF, 0xFEu);
  EXPECT_EQ(ioReadByte(0xFF9202, nullptr, 0) & 0xFF, 0xFFu);
  ioWriteByte(0xFF9203, 0xEE, nullptr, 0);
  EXPECT_EQ(ioReadWord(0xFF9202, nullptr, 0) & 0xFFFF, 0xFFEEu);
  ioWriteByte(0xFF9202, 0x00, nullptr, 0);  // the input byte ignores writes
  EXPECT_EQ(ioReadWord(0xFF9202, nullptr, 0) & 0xFFFF, 0xFFEEu);
  EXPECT_EQ(ioReadWord(0xFF9200, nullptr, 0) & 0xFFFF, 0xFFFFu) << "no fire button pressed";
  EXPECT_FALSE(takeBusError());
  ioResetRegisters();
  EXPECT_EQ(ioReadWord(0xFF9202, nullptr, 0) & 0xFFFF, 0xFFFFu) << "a reset releases the select lines";
}

TEST_F(IoDispatchTest, SteOnlyPagesFollowTheMachineType) {
  g_blitterRegs[0x3C] = 0xAB;
  g_blitterRegs[0x3D] = 0xCD;
  const uint32_t addresses[] = {0xFF8A3C, 0xFF8900, 0xFF8901, 0xFF8A00};
  for (uint32_t address : addresses) {
    g_machineType = 0;
    ioReadWord(address & ~1u, nullptr, 0);
    EXPECT_TRUE(takeBusError()) << "ST word read " << std::hex << address;
    ioReadByte(address, nullptr, 0);
    EXPECT_TRUE(takeBusError()) << "ST byte read " << std::hex << address;
    ioWriteByte(address, 0, nullptr, 0);
    EXPECT_TRUE(takeBusError()) << "ST byte write " << std::hex << address;
    ioWriteWord(address & ~1u, 0, nullptr, 0);
    EXPECT_TRUE(takeBusError()) << "ST word write " << std::hex << address;
  }
  EXPECT_EQ(g_blitterRegs[0x3C], 0xAB) << "an ST write reaches no handler";
  g_machineType = 1;
  EXPECT_EQ(ioReadWord(0xFF8A3C, nullptr, 0) & 0xFFFF, 0xABCDu);
  EXPECT_EQ(ioReadByte(0xFF8A3D, nullptr, 0) & 0xFF, 0xCDu);
  EXPECT_FALSE(takeBusError());
}

TEST_F(IoDispatchTest, BlitterPageStoresEveryOffsetBigEndian) {
  g_machineType = 1;
  ioWriteWord(0xFF8AF0, 0x1234, nullptr, 0);  // no Blitter register there, still stored
  ioWriteByte(0xFF8AF3, 0x56, nullptr, 0);
  EXPECT_EQ(g_blitterRegs[0xF0], 0x12);
  EXPECT_EQ(g_blitterRegs[0xF1], 0x34);
  EXPECT_EQ(g_blitterRegs[0xF3], 0x56);
  EXPECT_FALSE(takeBusError());
}

TEST_F(IoDispatchTest, MemoryConfigurationRegister) {
  ioWriteWord(0xFF8000, 0x1234, nullptr, 0);
  EXPECT_EQ(g_mmuConfig, 0x34);
  EXPECT_EQ(ioReadWord(0xFF8000, nullptr, 0) & 0xFFFF, 0xFF34u);
  ioWriteByte(0xFF8001, 0x0A, nullptr, 0);
  EXPECT_EQ(ioReadByte(0xFF8001, nullptr, 0) & 0xFF, 0x0Au);
  ioWriteByte(0xFF8000, 0x77, nullptr, 0);  // even byte: no register
  EXPECT_EQ(g_mmuConfig, 0x0A);
  EXPECT_FALSE(takeBusError());
}

TEST_F(IoDispatchTest, WaitStatesByPage) {
  struct Case {
    const char* what;
    uint32_t address;
    bool word;
    bool write;
    int32_t waits;
  };
  const Case cases[] = {
      {"MFP byte read", 0xFFFA01, false, false, 4},
      {"MFP word read", 0xFFFA00, true, false, 4},
      {"MFP byte write", 0xFFFA17, false, true, 4},
      {"MFP word write", 0xFFFA16, true, true, 4},
      {"MFP word write past the registers (bus error)", 0xFFFA40, true, true, 4},
      {"memory configuration", 0xFF8001, false, false, 0},
      {"Shifter sync read", 0xFF820A, false, false, 0},
      {"unassigned page", 0xFF8400, true, false, 0},
  };
  for (const Case& c : cases) {
    const int32_t waits = waitCyclesOf([&] {
      if (c.write) {
        if (c.word) ioWriteWord(c.address, 0x0048, nullptr, 0);
        else ioWriteByte(c.address, 0x48, nullptr, 0);
      } else if (c.word) {
        ioReadWord(c.address, nullptr, 0);
      } else {
        ioReadByte(c.address, nullptr, 0);
      }
    });
    EXPECT_EQ(waits, c.waits) << c.what;
    takeBusError();
  }
}

TEST_F(IoDispatchTest, PageTablesServeTheirPages) {
  // Every page outside the assigned ones raises a bus error on every access.
  const uint32_t assigned[] = {0x00, 0x02, 0x06, 0x08, 0x09, 0x0A, 0x12, 0x7A, 0x7C};
  for (uint32_t page = 0; page < 128; ++page) {
    bool isAssigned = false;
    for (uint32_t a : assigned) isAssigned = isAssigned || a == page;
    if (isAssigned) {
      EXPECT_NE(g_ioPageWriteByte[page], ioWriteUnmappedPage) << "page " << page;
    } else {
      EXPECT_EQ(g_ioPageReadByte[page], ioReadUnmappedPage) << "page " << page;
      EXPECT_EQ(g_ioPageReadWord[page], ioReadUnmappedPage) << "page " << page;
      EXPECT_EQ(g_ioPageWriteByte[page], ioWriteUnmappedPage) << "page " << page;
      EXPECT_EQ(g_ioPageWriteWord[page], ioWriteUnmappedPage) << "page " << page;
    }
  }
}

}  // namespace

namespace {

class IoThroughCpuTest : public MachineTest {
 protected:
  // Runs the one instruction at 0x1000 (words given) and answers the cycles it took.
  int32_t cyclesOf(std::initializer_list<uint16_t> words) {
    uint32_t address = 0x1000;
    for (uint16_t word : words) {
      std::memcpy(g_ramBase + address, &word, 2);
      address += 2;
    }
    const uint16_t nop = 0x4E71;
    std::memcpy(g_ramBase + address, &nop, 2);
    g_cpu.PC = 0x1000;
    g_cpu.SR = 0x2700;
    g_cpu.activeSet = g_cpu.supervisorSet;
    g_cpu.irq[0] = 0;
    g_cpu.Odometer = 0;
    EXPECT_EQ(cpuExecute(4), kCpuResultNormal);
    return g_cpu.Odometer;
  }
};

TEST_F(IoThroughCpuTest, LongMfpReadPaysTwoWaitStates) {
  g_mfpRegs[kMfpGpip] = 0;
  g_mfpRegs[kMfpAer] = 0;
  const int32_t ram = cyclesOf({0x2039, 0x0000, 0x0800});  // MOVE.L $000800,D0
  const int32_t mfp = cyclesOf({0x2039, 0x00FF, 0xFA00});  // MOVE.L $FFFA00,D0
  EXPECT_EQ(mfp - ram, 8);
  EXPECT_EQ(g_cpu.d[0], 0xFF80FF00u) << "GPIP with bit 7 set, then AER, each as 0xFF00 | register";
}

}  // namespace

namespace {

TEST_F(IoThroughCpuTest, MfpWriteEndsTheSliceAfterTheInstruction) {
  // MOVE.B #$40,$FFFA17 (VR), then NOPs: a 1000-cycle slice stops after the write.
  const uint16_t program[] = {0x13FC, 0x0040, 0x00FF, 0xFA17, 0x4E71, 0x4E71, 0x4E71, 0x4E71};
  std::memcpy(g_ramBase + 0x1000, program, sizeof program);
  for (uint32_t a = 0x1000 + sizeof program; a < 0x1800; a += 2) std::memcpy(g_ramBase + a, &program[4], 2);
  g_cpu.PC = 0x1000;
  g_cpu.SR = 0x2700;
  g_cpu.activeSet = g_cpu.supervisorSet;
  g_cpu.irq[0] = 0;
  g_cpu.Odometer = 0;
  EXPECT_EQ(cpuExecute(1000), kCpuResultNormal);
  EXPECT_EQ(g_mfpRegs[kMfpVr], 0x40);
  EXPECT_EQ(g_cpu.PC, 0x1008u);
  EXPECT_EQ(g_cpu.Odometer, 20 + 4) << "the instruction's 20 cycles and the MFP's 4 wait cycles";
}

}  // namespace
