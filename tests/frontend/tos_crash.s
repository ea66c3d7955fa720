| TOS-shaped test image linked at 0xFC0000 that fails at once: it stores known values in every
| register and in the long at 0x466, then jumps to 0x500000, where no memory answers a fetch.

        .text
        .globl  _start
_start:
header:
        bra.s   reset
        .word   0x0102
        .long   reset
        .long   header
        .long   0, 0, 0, 0, 0, 0, 0, 0
        .long   0
        .org    0x30
reset:
        move.w  #0x2700, %sr
        lea     0x7F00, %sp
        move.l  #0x12345678, 0x466
        move.l  #0xD0D0D000, %d0
        move.l  #0xD1D1D101, %d1
        move.l  #0xD2D2D202, %d2
        move.l  #0xD3D3D303, %d3
        move.l  #0xD4D4D404, %d4
        move.l  #0xD5D5D505, %d5
        move.l  #0xD6D6D606, %d6
        move.l  #0xD7D7D707, %d7
        move.l  #0xA0A0A000, %a0
        move.l  #0xA1A1A101, %a1
        move.l  #0xA2A2A202, %a2
        move.l  #0xA3A3A303, %a3
        move.l  #0xA4A4A404, %a4
        move.l  #0xA5A5A505, %a5
        move.l  #0xA6A6A606, %a6
        move.l  #0x00005000, %a0
        move.l  %a0, %usp
        move.l  #0xA0A0A000, %a0
        jmp     0x500000
        .org    0x100
