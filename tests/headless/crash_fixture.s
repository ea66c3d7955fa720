| Test ROM shaped like a TOS image, linked at 0xFC0000, that fails on purpose: after a few
| instructions with known results it jumps to 0x800000, where no memory answers an instruction
| fetch, so the CPU stops with no fetch region.

        .text
        .globl  _start
_start:
header:
        bra.s   reset                   | 0x602E: the branch over the 48-byte header
        .word   0x0104                  | version
        .long   reset                   | reset PC
        .long   header                  | base address of the image
        .long   0, 0, 0, 0, 0, 0, 0, 0
        .long   0
        .org    0x30

reset:
        move.w  #0x2700, %sr
        lea     0x7F00, %sp
        moveq   #42, %d0
        move.l  #0x12345678, %d1
        lea     0x800000, %a0
        jmp     (%a0)
