| Test ROM shaped like a TOS image, linked at 0xFC0000: takes every byte that the keyboard ACIA
| receives from the keyboard processor in its interrupt handler and appends it to a buffer.
|
| RAM: 0x1000 bytes received (long), 0x1010 the bytes (up to 0x400 kept).

        .equ    COUNT,      0x1000
        .equ    BYTES,      0x1010
        .equ    KEPT,       0x400
        .equ    STACKTOP,   0x7F00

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
        lea     STACKTOP, %sp
        clr.l   COUNT
        move.l  #acia_handler, 0x118    | MFP channel 6 with vectors from 0x40
        move.b  #0x40, 0xFFFFFA17       | VR: vectors from 0x40, automatic end of interrupt
        bset    #6, 0xFFFFFA09          | IERB: channel 6 (ACIAs)
        bset    #6, 0xFFFFFA15          | IMRB
        move.b  #0x03, 0xFFFFFC00       | keyboard ACIA master reset
        move.b  #0x96, 0xFFFFFC00       | divide by 64, 8 bits, 1 stop bit, receive interrupts
        move.w  #0x2500, %sr
idle:
        bra.s   idle

acia_handler:
        movem.l %d0/%a0, -(%sp)
        move.b  0xFFFFFC00, %d0
        btst    #0, %d0                 | receive register full
        beq.s   1f
        move.b  0xFFFFFC02, %d0
        move.l  COUNT, %a0
        cmpa.l  #KEPT, %a0
        bcc.s   2f
        adda.l  #BYTES, %a0
        move.b  %d0, (%a0)
2:      addq.l  #1, COUNT
1:      movem.l (%sp)+, %d0/%a0
        rte
