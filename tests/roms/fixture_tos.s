| Test ROM shaped like a TOS image, linked at 0xFC0000. It sets up the exception vectors, sizes
| memory, probes the STE-only I/O pages under a bus-error handler, programs the MFP the way the
| operating system does (Timer C at 200 Hz, Timer B counting display lines, software
| end-of-interrupt), then idles with the interrupt mask at 1 and counts every interrupt in RAM.
|
| Results (longs in RAM):
|   0x600 VBLs            0x604 HBLs            0x608 Timer C        0x60C Timer B
|   0x610 HBLs between the last two VBLs        0x614 Timer B interrupts between them
|   0x620 memory size found (first address whose word does not read back)
|   0x624 1 when the STE pages answered, 0 when both raised a bus error
|   0x628 bus errors taken    0x62C unexpected exception (1 = one was taken)
|   0x638 0x600D once the set-up has finished

        .equ    VBLCOUNT,   0x600
        .equ    HBLCOUNT,   0x604
        .equ    TCCOUNT,    0x608
        .equ    TBCOUNT,    0x60C
        .equ    HBLFRAME,   0x610
        .equ    TBFRAME,    0x614
        .equ    LASTHBL,    0x618
        .equ    LASTTB,     0x61C
        .equ    MEMSIZE,    0x620
        .equ    STEFLAG,    0x624
        .equ    BUSERRS,    0x628
        .equ    UNEXPECTED, 0x62C
        .equ    RESUME,     0x630
        .equ    SAVEDSP,    0x634
        .equ    SETUPDONE,  0x638
        .equ    STACKTOP,   0x7F00
        .equ    MFP,        0xFFFA00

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

| Every vector up to the MFP's to the trap for unexpected exceptions, then the used ones.
        lea     8, %a0
        lea     unexpected, %a1
        move.w  #(0x50 - 2 - 1), %d0
fill_vectors:
        move.l  %a1, (%a0)+
        dbf     %d0, fill_vectors
        move.l  #bus_error, 0x08
        move.l  #hbl, 0x68              | level 2 autovector
        move.l  #vbl, 0x70              | level 4 autovector
        move.l  #timer_c, 0x114         | MFP vector 0x45 (channel 5)
        move.l  #timer_b, 0x120         | MFP vector 0x48 (channel 8)

| Memory size: the first of 512 KB, 1 MB, 2 MB whose word does not read back.
        move.l  #0x80000, %d1
size_loop:
        movea.l %d1, %a0
        move.w  #0x5AA5, (%a0)
        cmpi.w  #0x5AA5, (%a0)
        bne.s   size_done
        add.l   %d1, %d1
        cmpi.l  #0x400000, %d1
        bne.s   size_loop
size_done:
        move.l  %d1, MEMSIZE

| STE pages: a word read of the Blitter and of the DMA sound raises a bus error on an ST.
        move.l  %sp, SAVEDSP
        move.l  #after_blitter, RESUME
        move.w  0xFF8A3C, %d0
after_blitter:
        move.l  #after_dma_sound, RESUME
        move.w  0xFF8900, %d0
after_dma_sound:
        tst.l   BUSERRS
        seq     %d0
        andi.l  #1, %d0
        move.l  %d0, STEFLAG

| Video: 50 Hz, screen at 0x078000.
        move.b  #2, 0xFF820A
        move.b  #0x07, 0xFF8201
        move.b  #0x80, 0xFF8203

| MFP as the operating system sets it.
        lea     MFP, %a1
        move.b  #0x48, 0x17(%a1)        | VR: vectors 0x40-0x4F, software end-of-interrupt
        clr.b   0x19(%a1)               | TACR: Timer A stopped
        clr.b   0x1B(%a1)               | TBCR
        clr.b   0x1D(%a1)               | TCDCR
        move.b  #192, 0x23(%a1)         | TCDR: 2457600 / 64 / 192 = 200 Hz
        move.b  #0x50, 0x1D(%a1)        | TCDCR: Timer C divide by 64
        move.b  #1, 0x21(%a1)           | TBDR: every display line
        move.b  #8, 0x1B(%a1)           | TBCR: event count
        move.b  #0x01, 0x07(%a1)        | IERA: Timer B
        move.b  #0x01, 0x13(%a1)        | IMRA
        move.b  #0x20, 0x09(%a1)        | IERB: Timer C
        move.b  #0x20, 0x15(%a1)        | IMRB

        move.l  #0x600D, SETUPDONE
        move.w  #0x2100, %sr            | mask 1: HBL, VBL and MFP interrupts
idle:
        addq.l  #1, %d7
        bra.s   idle

vbl:
        addq.l  #1, VBLCOUNT
        move.l  HBLCOUNT, %d0
        sub.l   LASTHBL, %d0
        move.l  %d0, HBLFRAME
        move.l  HBLCOUNT, LASTHBL
        move.l  TBCOUNT, %d0
        sub.l   LASTTB, %d0
        move.l  %d0, TBFRAME
        move.l  TBCOUNT, LASTTB
        rte

hbl:
        addq.l  #1, HBLCOUNT
        rte

timer_c:
        addq.l  #1, TCCOUNT
        move.b  #0xDF, MFP+0x11         | ISRB: end of interrupt for channel 5
        rte

timer_b:
        addq.l  #1, TBCOUNT
        move.b  #0xFE, MFP+0x0F         | ISRA: end of interrupt for channel 8
        rte

bus_error:
        addq.l  #1, BUSERRS
        movea.l SAVEDSP, %sp
        movea.l RESUME, %a0
        jmp     (%a0)

unexpected:
        move.l  #1, UNEXPECTED
        stop    #0x2700
        bra.s   unexpected
