| Test ROM shaped like a TOS image, linked at 0xFC0000: a CPU-bound loop of register
| arithmetic with every interrupt masked, for measuring the emulator's speed.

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
        moveq   #0, %d0
        moveq   #0, %d2
loop:
        move.w  #999, %d3
inner:
        addq.l  #1, %d0
        move.l  %d0, %d1
        lsl.l   #2, %d1
        add.l   %d1, %d2
        eor.l   %d0, %d2
        dbf     %d3, inner
        addq.l  #1, %d4
        move.l  %d4, 0x600
        bra.s   loop
