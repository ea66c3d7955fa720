| Test ROM shaped like a TOS image, linked at 0xFC0000: a plain 60 Hz low-resolution screen, the
| sync at 60 Hz from the reset on and never changed, with no border trick. The video base is
| 0x010000: its 32000 bytes (200 lines) hold a stripe pattern, the rest of the 64 KB that the
| frame could show holds plain colour 1, so any line of the memory past the screen that the
| display shows is red across the screen.
|
| Pattern: every 16-pixel block has plane 0 = 0xFF00 and plane 1 = 0x0F0F: pixels 0-3 colour 1,
| 4-7 colour 3, 8-11 colour 0, 12-15 colour 2. Colours: 0 blue 0x007 (also the border), 1 red
| 0x700, 2 green 0x070, 3 white 0x777.
|
| Timer B counts the ends of the displayed lines (event count mode): each VBL reads how far it
| counted down from 256 in the frame before and starts it again.
|
| RAM: 0x604 frames (long), 0x608 0x600D once the set-up has finished, 0x60C the lines Timer B
| counted in the last whole frame (byte).

        .equ    FRAMES,     0x604
        .equ    SETUPDONE,  0x608
        .equ    LINES,      0x60C
        .equ    STACKTOP,   0x7F00
        .equ    SCREEN,     0x010000
        .equ    SCREENEND,  0x010000 + 32000
        .equ    SYNC,       0xFF820A
        .equ    TBCR,       0xFFFA1B
        .equ    TBDR,       0xFFFA21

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
        move.l  #vbl, 0x70              | level 4 autovector
        move.b  #0, SYNC                | 60 Hz from the first line on

        lea     0xFF8240, %a0
        move.w  #0x007, (%a0)+
        move.w  #0x700, (%a0)+
        move.w  #0x070, (%a0)+
        move.w  #0x777, (%a0)+
        move.b  #0x01, 0xFF8201         | video base 0x010000
        move.b  #0x00, 0xFF8203
        move.b  #0, 0xFF8260            | low resolution

        lea     SCREEN, %a0
        move.w  #(32000 / 8 - 1), %d0
fill_screen:
        move.w  #0xFF00, (%a0)+
        move.w  #0x0F0F, (%a0)+
        clr.l   (%a0)+
        dbf     %d0, fill_screen
        move.w  #((0x10000 - 32000) / 8 - 1), %d0
fill_after:
        move.w  #0xFFFF, (%a0)+         | colour 1 in every pixel
        clr.w   (%a0)+
        clr.l   (%a0)+
        dbf     %d0, fill_after

        bsr.s   restart_timer_b
        clr.l   FRAMES
        clr.b   LINES
        move.l  #0x600D, SETUPDONE
        move.w  #0x2300, %sr            | VBL taken, HBL not
idle:
        bra.s   idle

| Timer B stopped, its counter loaded with 0 (256 events), then counting display line ends.
restart_timer_b:
        move.b  #0, TBCR
        move.b  #0, TBDR
        move.b  #0x08, TBCR
        rts

vbl:
        move.b  TBDR, %d0
        neg.b   %d0                     | 256 - counter: the line ends counted
        move.b  %d0, LINES
        bsr.s   restart_timer_b
        addq.l  #1, FRAMES
        rte
