| TOS-shaped test image of 192 KB linked at 0xFC0000: after reset it counts in the long at
| 0x600 for ever. The long at offset 0x2FFFC of the image holds 0xC0DEFC00.

        .equ    COUNTER, 0x600
        .text
        .globl  _start
_start:
header:
        bra.s   reset                   | 0x602E: the branch over the 48-byte header
        .word   0x0102                  | version
        .long   reset                   | reset PC
        .long   header                  | base address of the image
        .long   0, 0, 0, 0, 0, 0, 0, 0
        .long   0
        .org    0x30
reset:
        move.w  #0x2700, %sr
        lea     0x7F00, %sp
        clr.l   COUNTER
count:
        addq.l  #1, COUNTER
        bra.s   count

        .org    0x2FFFC
        .long   0xC0DEFC00
