| Test ROM shaped like a TOS image, linked at 0xE00000 as the STE's TOS is: starts two blits by
| register writes and times each with MFP Timer A in delay mode (prescaler 200, one count every
| 200 x 8021248 / 2457600 = 652.8 CPU cycles), read just before and just after the write that
| sets BUSY.
|
| Blit 1: Y count 0 (8 cycles). Blit 2: a copy of 20 words x 200 lines, 4000 words from 0x10000
| to 0x20000 (32008 cycles, about 49 timer counts).
|
| RAM results (words): 0x600/0x602 timer before/after blit 1, 0x604/0x606 before/after blit 2,
| 0x608 control byte after blit 2, 0x60A Y count after blit 2, 0x60C source address (long),
| 0x610 destination address (long), 0x614 0x600D when finished, 0x616 0xBAD0 after a bus error,
| 0x618 0x600D once blit 3, which lasts more than 16 frames, has run.
| On an ST the first access to the Blitter page raises the bus error.

        .equ    SRC,        0x010000
        .equ    DST,        0x020000
        .equ    FILL,       0x100000
        .equ    RESULT,     0x600
        .equ    BLITTER,    0xFF8A00
        .equ    MFP,        0xFFFA00
        .equ    TACR,       0x19
        .equ    TADR,       0x1F

        .text
header:
        bra.s   reset
        .word   0x0162                  | version
        .long   reset                   | reset PC
        .long   header                  | base address of the image
        .long   0, 0, 0, 0, 0, 0, 0, 0
        .long   0
        .org    0x30

reset:
        move.w  #0x2700, %sr
        lea     0x7F00, %sp
        move.l  #buserror, 0x8
        lea     RESULT, %a3
        moveq   #0, %d0
        moveq   #15, %d1
clear:  move.w  %d0, (%a3)+
        dbra    %d1, clear
        lea     RESULT, %a3

        | Source words 1, 4, 7, ...
        lea     SRC, %a0
        move.w  #3999, %d0
        moveq   #1, %d1
fill:   move.w  %d1, (%a0)+
        addq.w  #3, %d1
        dbra    %d0, fill

        lea     BLITTER, %a1
        lea     MFP, %a2
        move.w  #2, 0x20(%a1)           | source X increment
        move.w  #2, 0x22(%a1)           | source Y increment
        move.l  #SRC, 0x24(%a1)
        move.w  #0xFFFF, 0x28(%a1)      | end masks
        move.w  #0xFFFF, 0x2A(%a1)
        move.w  #0xFFFF, 0x2C(%a1)
        move.w  #2, 0x2E(%a1)           | destination X increment
        move.w  #2, 0x30(%a1)           | destination Y increment
        move.l  #DST, 0x32(%a1)
        move.w  #20, 0x36(%a1)          | X count
        move.w  #0x0203, 0x3A(%a1)      | HOP 2 (source), OP 3 (copy)

        | Timer A: stopped, loaded with 255, then counting at prescaler 200.
        clr.b   TACR(%a2)
        move.b  #255, TADR(%a2)
        move.b  #7, TACR(%a2)

        | Blit 1: Y count 0.
        move.w  #0, 0x38(%a1)
        moveq   #0, %d2
        moveq   #0, %d3
        move.b  TADR(%a2), %d2
        move.b  #0x80, 0x3C(%a1)
        move.b  TADR(%a2), %d3
        move.w  %d2, 0x00(%a3)
        move.w  %d3, 0x02(%a3)

        | Blit 2: 200 lines.
        clr.b   TACR(%a2)
        move.b  #255, TADR(%a2)
        move.b  #7, TACR(%a2)
        move.w  #200, 0x38(%a1)
        move.b  TADR(%a2), %d2
        move.b  #0x80, 0x3C(%a1)
        move.b  TADR(%a2), %d3
        move.w  %d2, 0x04(%a3)
        move.w  %d3, 0x06(%a3)

        moveq   #0, %d0
        move.b  0x3C(%a1), %d0
        move.w  %d0, 0x08(%a3)
        move.w  0x38(%a1), 0x0A(%a3)
        move.l  0x24(%a1), 0x0C(%a3)
        move.l  0x32(%a1), 0x10(%a3)
        move.w  #0x600D, 0x14(%a3)

        | Blit 3: a fill of 65535 words x 10 lines at 0x100000, 8 + 655350 x 4 = 2621408 cycles,
        | more than 16 frames of 160256 cycles.
        move.l  #FILL, 0x32(%a1)
        move.w  #0xFFFF, 0x36(%a1)
        move.w  #10, 0x38(%a1)
        move.w  #0x000F, 0x3A(%a1)      | HOP 0 (all ones), OP 15
        move.b  #0x80, 0x3C(%a1)
        move.w  #0x600D, 0x18(%a3)
idle:   bra.s   idle

buserror:
        move.w  #0xBAD0, RESULT+0x16
        lea     0x7F00, %sp
        bra.s   idle
