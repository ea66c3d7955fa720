| Test ROM shaped like a TOS image, linked at 0xFC0000: a CPU-bound program with every
| interrupt masked, for measuring the emulator's speed on work that is mostly the 68000's own:
| register and memory moves, ALU operations, MOVEM, MULU and DBF loops. It counts its rounds
| at 0x600 and keeps a checksum at 0x604.

        .text
        .globl  _start
_start:
header:
        bra.s   reset
        .word   0x0104
        .long   reset
        .long   header
        .long   0, 0, 0, 0, 0, 0, 0, 0
        .long   0
        .org    0x30

reset:
        move.w  #0x2700, %sr
        lea     0x7F00, %sp
        moveq   #0, %d7
        moveq   #0, %d6
round:
        | Moves between registers and a block of RAM at 0x1000.
        lea     0x1000, %a0
        move.w  #63, %d3
fill:
        move.l  %d6, (%a0)+
        move.w  %d3, (%a0)+
        move.b  %d3, (%a0)+
        move.b  %d6, (%a0)+
        addq.l  #3, %d6
        dbf     %d3, fill

        | ALU work over the block: add, subtract, logic, shifts, compare.
        lea     0x1000, %a0
        move.w  #127, %d3
        moveq   #0, %d0
alu:
        move.l  (%a0)+, %d1
        add.l   %d1, %d0
        sub.w   %d3, %d0
        eor.l   %d3, %d0
        and.w   #0x7FFF, %d1
        or.l    %d1, %d0
        lsl.l   #3, %d1
        asr.w   #1, %d1
        cmp.l   %d0, %d1
        bhi.s   1f
        not.l   %d1
1:      add.l   %d1, %d0
        dbf     %d3, alu

        | MOVEM blocks: save and restore a register set through memory.
        lea     0x2000, %a1
        move.w  #31, %d3
blocks:
        movem.l %d0-%d2/%d4-%d6/%a0, -(%sp)
        movem.l (%sp)+, %d0-%d2/%d4-%d6/%a0
        movem.l %d0-%d2/%d4-%d6, (%a1)
        movem.l (%a1), %d0-%d2/%d4-%d6
        dbf     %d3, blocks

        | Multiplications of the running sum.
        move.w  #63, %d3
mul:
        move.w  %d0, %d1
        mulu.w  %d3, %d1
        add.l   %d1, %d0
        muls.w  #-3, %d1
        sub.l   %d1, %d0
        dbf     %d3, mul

        add.l   %d0, %d7
        move.l  %d7, 0x604
        addq.l  #1, 0x600
        bra     round
