| TOS-shaped test image of 192 KB linked at 0xFC0000 that shows how many frames it has run: the
| VBL interrupt counts in the word at 0x600, and the main loop draws that count on a black low
| resolution screen at 0x10000 as 16 blocks of 16 x 40 pixels (bit 15 first; white = 1), after a
| white marker block and a black gap, so that a screenshot can be read back.

        .equ    FRAMES, 0x600
        .equ    SCREEN, 0x10000
        .equ    LINES, 40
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
        clr.w   FRAMES
        move.l  #vbl, 0x70              | level 4 autovector: the VBL
        lea     SCREEN, %a0             | a black screen
        move.w  #32000/4-1, %d0
clear:
        clr.l   (%a0)+
        dbf     %d0, clear
        move.b  #SCREEN>>16, 0xFF8201   | video base high and middle bytes
        move.b  #(SCREEN>>8)&0xFF, 0xFF8203
        move.b  #0, 0xFF8260            | low resolution
        move.b  #2, 0xFF820A            | 50 Hz
        move.w  #0x000, 0xFF8240        | colour 0 black
        move.w  #0x777, 0xFF8242        | colour 1 white
        move.w  #0x2300, %sr            | VBL (level 4) let through
draw:
        lea     SCREEN, %a0
        move.w  #LINES-1, %d2
line:
        move.w  #0xFFFF, (%a0)          | the marker: group 0, plane 0
        clr.w   8(%a0)                  | the gap: group 1
        lea     16(%a0), %a1            | group 2 on: bit 15 first
        move.w  FRAMES, %d1
        moveq   #15, %d0
bit:
        add.w   %d1, %d1                | the top bit into X and C
        scs     %d3
        ext.w   %d3                     | 0xFFFF for a 1, 0 for a 0
        move.w  %d3, (%a1)
        addq.l  #8, %a1
        dbf     %d0, bit
        lea     160(%a0), %a0
        dbf     %d2, line
        bra.s   draw

vbl:
        addq.w  #1, FRAMES
        rte

        .org    0x2FFFC
        .long   0xC0DEFC00
