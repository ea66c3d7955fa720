| Boot sector of a single-sided 9-sector floppy (360 KB), position independent. The operating
| system runs it when the sector's words sum to 0x1234 (the test sets the last word); it leaves
| the marker "STXB" at 0x600 and returns.

        .text
        .globl  _start
_start:
        bra.s   code                    | 0x00
        .ascii  "KALMO "                | 0x02 OEM name
        .byte   0x12, 0x34, 0x56        | 0x08 serial number
        .byte   0x00, 0x02              | 0x0B bytes per sector: 512
        .byte   2                       | 0x0D sectors per cluster
        .byte   0x01, 0x00              | 0x0E reserved sectors
        .byte   2                       | 0x10 FATs
        .byte   0x70, 0x00              | 0x11 root directory entries: 112
        .byte   0xD0, 0x02              | 0x13 sectors: 720
        .byte   0xF8                    | 0x15 media descriptor
        .byte   0x03, 0x00              | 0x16 sectors per FAT
        .byte   0x09, 0x00              | 0x18 sectors per track
        .byte   0x01, 0x00              | 0x1A sides
        .byte   0x00, 0x00              | 0x1C hidden sectors
code:
        move.l  #0x53545842, 0x600      | "STXB"
        rts
