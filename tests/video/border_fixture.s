| Test ROM shaped like a TOS image, linked at 0xFC0000: opens the top and bottom borders every
| frame with the usual sync writes and shows a known stripe pattern over the whole 64 KB at the
| video base 0x010000.
|
| Timing comes from the HBL interrupt (every 512 cycles from cycle 16), counted in RAM and
| cleared by the VBL. The HBL that makes the count 33 falls at cycle 16 + 33 x 512 = 16912:
| switching to 60 Hz right then holds 60 Hz across the end of line 33 (cycle 17312) and back to
| 50 Hz a few hundred cycles later opens the top border. The count 262 falls at 134160, early in
| the bottom border's switch window (133924-134752): a 60 Hz write a little later, at the end of
| line 262, opens the bottom one.
|
| Pattern: every 16-pixel block has plane 0 = 0xFF00 and plane 1 = 0x0F0F: pixels 0-3 colour 1,
| 4-7 colour 3, 8-11 colour 0, 12-15 colour 2. Colours: 0 blue 0x007 (also the border), 1 red
| 0x700, 2 green 0x070, 3 white 0x777.
|
| RAM: 0x600 HBL count (word), 0x604 frames (long), 0x608 0x600D once the set-up has finished.

        .equ    HBLCOUNT,   0x600
        .equ    FRAMES,     0x604
        .equ    SETUPDONE,  0x608
        .equ    STACKTOP,   0x7F00
        .equ    SCREEN,     0x010000
        .equ    SYNC,       0xFF820A
        .equ    HOLD,       40
        .equ    LATE,       24

        .text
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
        move.l  #hbl, 0x68              | level 2 autovector
        move.l  #vbl, 0x70              | level 4 autovector

        lea     0xFF8240, %a0
        move.w  #0x007, (%a0)+
        move.w  #0x700, (%a0)+
        move.w  #0x070, (%a0)+
        move.w  #0x777, (%a0)+
        move.b  #0x01, 0xFF8201         | video base 0x010000
        move.b  #0x00, 0xFF8203
        move.b  #0, 0xFF8260            | low resolution
        move.b  #2, SYNC                | 50 Hz

        lea     SCREEN, %a0
        move.w  #(0x10000 / 8 - 1), %d0
fill:
        move.w  #0xFF00, (%a0)+
        move.w  #0x0F0F, (%a0)+
        clr.l   (%a0)+
        dbf     %d0, fill

        clr.w   HBLCOUNT
        clr.l   FRAMES
        move.l  #0x600D, SETUPDONE
        move.w  #0x2100, %sr            | HBL and VBL taken

frame:
wait_top:
        cmp.w   #33, HBLCOUNT
        bne.s   wait_top
        move.b  #0, SYNC                | 60 Hz across the end of line 33
        move.w  #HOLD, %d0
hold_top:
        dbf     %d0, hold_top
        move.b  #2, SYNC
wait_bottom:
        cmp.w   #262, HBLCOUNT
        bne.s   wait_bottom
        move.w  #LATE, %d0              | past line position 392: a 60 Hz write between 160
late_bottom:                            | and 384 would also shorten the line
        dbf     %d0, late_bottom
        move.b  #0, SYNC                | 60 Hz inside the bottom border's window
        move.w  #HOLD, %d0
hold_bottom:
        dbf     %d0, hold_bottom
        move.b  #2, SYNC
        bra.s   frame

hbl:
        addq.w  #1, HBLCOUNT
        rte

vbl:
        clr.w   HBLCOUNT
        addq.l  #1, FRAMES
        rte
