| TOS-shaped test image of 192 KB linked at 0xFC0000 that records what the keyboard processor
| sends (key codes, and the mouse's relative packets in its power-up mode): after reset it polls
| the keyboard ACIA and stores every byte received from 0x1000 on, the count of bytes in the
| long at 0xFFC.

        .equ    ACIA_CONTROL, 0xFFFC00
        .equ    ACIA_DATA, 0xFFFC02
        .equ    COUNT, 0xFFC
        .equ    BUFFER, 0x1000
        .equ    BUFFER_END, 0x7000
        .text
        .globl  _start
_start:
header:
        bra.s   reset                   | the branch over the 48-byte header
        .word   0x0102                  | version
        .long   reset                   | reset PC
        .long   header                  | base address of the image
        .long   0, 0, 0, 0, 0, 0, 0, 0
        .long   0
        .org    0x30
reset:
        move.w  #0x2700, %sr
        lea     0x7F00, %sp
        clr.l   COUNT
        lea     BUFFER, %a0
        move.b  #0x03, ACIA_CONTROL     | master reset
        move.b  #0x16, ACIA_CONTROL     | clock / 64, 8 data bits, 1 stop bit, no interrupts
poll:
        btst    #0, ACIA_CONTROL        | receive register full?
        beq.s   poll
        move.b  ACIA_DATA, %d0
        cmpa.l  #BUFFER_END, %a0
        bhs.s   poll
        move.b  %d0, (%a0)+
        addq.l  #1, COUNT
        bra.s   poll

        .org    0x2FFFC
        .long   0xC0DEFC00
