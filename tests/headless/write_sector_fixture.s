| Test ROM shaped like a TOS image, linked at 0xFC0000: writes 512 bytes of 0xA5 from RAM
| 0x10000 to sector 1 of track 0, side 0 of drive A with one WRITE SECTOR through the DMA chip,
| waiting for the controller's line on MFP GPIP bit 5. Results (longs in RAM): 0x600 the status
| after the write, 0x638 0x600D once it has run.

        .equ    WRITESTATUS,   0x600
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
| The sector's bytes.
        lea     0x10000, %a0
        move.w  #(512 / 4 - 1), %d0
fill:
        move.l  #0xA5A5A5A5, (%a0)+
        dbf     %d0, fill

| Port A: side 0, drive A selected, drive B off.
        move.b  #14, YMSELECT
        move.b  YMSELECT, %d0
        andi.b  #0xF8, %d0
        ori.b   #0x05, %d0
        move.b  %d0, YMWRITE

| DMA from 0x10000 towards the controller: address low byte first, then the direction toggled
| to write (bit 8 set), which also clears the DMA chip.
        move.l  #0x010000, %d1
        move.b  %d1, 0xFF860D
        lsr.l   #8, %d1
        move.b  %d1, 0xFF860B
        lsr.l   #8, %d1
        move.b  %d1, 0xFF8609
        move.w  #0x090, DMAMODE
        move.w  #0x190, DMAMODE
        move.w  #1, FDCACCESS           | sector count
        move.w  #0x184, DMAMODE
        move.w  #1, FDCACCESS           | sector register
        move.w  #0x180, DMAMODE
        move.w  #0xA0, FDCACCESS        | WRITE SECTOR
        move.l  #0x100000, %d7
wait:
        btst    #5, MFP+0x01
        beq.s   finished
        subq.l  #1, %d7
        bne.s   wait
finished:
        move.w  #0x180, DMAMODE
        move.w  FDCACCESS, %d0
        andi.l  #0xFF, %d0
        move.l  %d0, WRITESTATUS
        move.l  #0x600D, DONE
idle:
        bra.s   idle
