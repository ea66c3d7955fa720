| Test ROM shaped like a TOS image, linked at 0xFC0000. It reads a floppy the way the operating
| system does: drive A and side 0 selected through YM2149 port A, RESTORE, SEEK to track 1, the
| boot sector of track 0 by DMA, then three sectors of track 1, side 1 with one multi-sector READ.
| Each command is waited for by polling the controller's line on MFP GPIP bit 5; the MFP's
| channel 7 interrupt is enabled as well and counted.
|
| Results (longs in RAM):
|   0x600 status after RESTORE    0x604 status after SEEK     0x608 track register after SEEK
|   0x60C status after the boot sector read                   0x610 DMA address after it
|   0x614 status after the multi-sector read                  0x618 DMA address after it
|   0x61C sector register after it                            0x620 commands that timed out
|   0x624 floppy interrupts taken (one per command)            0x628 DMA status word
|   0x62C unexpected exception (1 = one was taken)
|   0x638 0x600D once everything has run
| Data: the boot sector at 0x10000, the three sectors from 0x20000.

        .equ    RESTORESTATUS, 0x600
        .equ    SEEKSTATUS,    0x604
        .equ    SEEKTRACK,     0x608
        .equ    BOOTSTATUS,    0x60C
        .equ    BOOTDMA,       0x610
        .equ    MULTISTATUS,   0x614
        .equ    MULTIDMA,      0x618
        .equ    MULTISECTOR,   0x61C
        .equ    TIMEOUTS,      0x620
        .equ    FDCIRQS,       0x624
        .equ    DMASTATUS,     0x628
        .equ    UNEXPECTED,    0x62C
        .equ    DONE,          0x638
        .equ    STACKTOP,      0x7F00
        .equ    MFP,           0xFFFA00
        .equ    FDCACCESS,     0xFF8604
        .equ    DMAMODE,       0xFF8606
        .equ    YMSELECT,      0xFF8800
        .equ    YMWRITE,       0xFF8802

        .text
        .globl  _start
_start:
header:
        bra.s   reset
        .word   0x0104                  | version
        .long   reset                   | reset PC
        .long   header                  | base address of the image
        .long   0, 0, 0, 0, 0, 0, 0, 0
        .long   0
        .org    0x30

reset:
        move.w  #0x2700, %sr
        lea     STACKTOP, %sp
        lea     8, %a0
        lea     unexpected, %a1
        move.w  #(0x50 - 2 - 1), %d0
fill_vectors:
        move.l  %a1, (%a0)+
        dbf     %d0, fill_vectors
        move.l  #ignore, 0x68           | HBL
        move.l  #ignore, 0x70           | VBL
        move.l  #fdc_irq, 0x11C         | MFP vector 0x47 (channel 7)

| MFP: vectors 0x40-0x4F, software end-of-interrupt, channel 7 enabled and unmasked.
        lea     MFP, %a1
        move.b  #0x48, 0x17(%a1)
        move.b  #0x80, 0x09(%a1)        | IERB
        move.b  #0x80, 0x15(%a1)        | IMRB
        move.w  #0x2500, %sr            | mask 5: the MFP's level 6 comes through

| Port A: bit 0 set selects side 0, bit 1 clear selects drive A, bit 2 set leaves drive B off.
        move.b  #14, YMSELECT
        move.b  YMSELECT, %d0
        andi.b  #0xF8, %d0
        ori.b   #0x05, %d0
        move.b  %d0, YMWRITE

| RESTORE at 3 ms per step.
        move.w  #0x80, DMAMODE
        move.w  #0x03, %d0
        bsr     command
        move.l  %d0, RESTORESTATUS

| SEEK to track 1: the target goes into the data register.
        move.w  #0x86, DMAMODE
        move.w  #1, FDCACCESS
        move.w  #0x80, DMAMODE
        move.w  #0x13, %d0
        bsr     command
        move.l  %d0, SEEKSTATUS
        move.w  #0x82, DMAMODE
        move.w  FDCACCESS, %d0
        andi.l  #0xFF, %d0
        move.l  %d0, SEEKTRACK

| The boot sector: back to track 0, then sector 1, one sector to 0x10000.
        move.w  #0x86, DMAMODE
        move.w  #0, FDCACCESS
        move.w  #0x80, DMAMODE
        move.w  #0x13, %d0
        bsr     command
        move.l  #0x010000, %d1
        bsr     dma_setup
        move.w  #0x90, DMAMODE
        move.w  #1, FDCACCESS           | sector count
        move.w  #0x84, DMAMODE
        move.w  #1, FDCACCESS           | sector register
        move.w  #0x80, DMAMODE
        move.w  #0x80, %d0              | READ SECTOR
        bsr     command
        move.l  %d0, BOOTSTATUS
        bsr     dma_address
        move.l  %d0, BOOTDMA

| Track 1, side 1: sectors 2, 3 and 4 with one multi-sector READ to 0x20000.
        move.w  #0x86, DMAMODE
        move.w  #1, FDCACCESS
        move.w  #0x80, DMAMODE
        move.w  #0x13, %d0
        bsr     command
        move.b  #14, YMSELECT
        move.b  YMSELECT, %d0
        andi.b  #0xFE, %d0              | bit 0 clear: side 1
        move.b  %d0, YMWRITE
        move.l  #0x020000, %d1
        bsr     dma_setup
        move.w  #0x90, DMAMODE
        move.w  #3, FDCACCESS
        move.w  #0x84, DMAMODE
        move.w  #2, FDCACCESS
        move.w  #0x80, DMAMODE
        move.w  #0x90, %d0              | READ SECTOR, multiple
        bsr     command
        move.l  %d0, MULTISTATUS
        bsr     dma_address
        move.l  %d0, MULTIDMA
        move.w  #0x84, DMAMODE
        move.w  FDCACCESS, %d0
        andi.l  #0xFF, %d0
        move.l  %d0, MULTISECTOR
        move.w  DMAMODE, %d0
        andi.l  #0xFFFF, %d0
        move.l  %d0, DMASTATUS

        move.l  #0x600D, DONE
idle:
        bra.s   idle

| Writes the command in d0 to the controller (mode 0x80 already chosen) and waits until the
| controller pulls GPIP bit 5 low, or gives up after about three seconds. Answers the status.
command:
        move.w  %d0, FDCACCESS
        move.l  #0x100000, %d7
wait:
        btst    #5, MFP+0x01
        beq.s   finished
        subq.l  #1, %d7
        bne.s   wait
        addq.l  #1, TIMEOUTS
finished:
        move.w  #0x80, DMAMODE
        move.w  FDCACCESS, %d0
        andi.l  #0xFF, %d0
        rts

| DMA address d1, written low byte first; the direction is toggled to clear the DMA chip.
dma_setup:
        move.b  %d1, 0xFF860D
        lsr.l   #8, %d1
        move.b  %d1, 0xFF860B
        lsr.l   #8, %d1
        move.b  %d1, 0xFF8609
        move.w  #0x190, DMAMODE
        move.w  #0x90, DMAMODE
        rts

dma_address:
        moveq   #0, %d0
        move.b  0xFF8609, %d0
        lsl.l   #8, %d0
        move.b  0xFF860B, %d0
        lsl.l   #8, %d0
        move.b  0xFF860D, %d0
        rts

fdc_irq:
        addq.l  #1, FDCIRQS
        move.b  #0x7F, MFP+0x11         | ISRB: end of interrupt for channel 7
ignore:
        rte

unexpected:
        move.l  #1, UNEXPECTED
        stop    #0x2700
        bra.s   unexpected
