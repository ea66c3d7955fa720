| Sound fixture ROM shaped like a TOS image, linked at 0xFC0000. It sets 50 Hz, plays a tone
| of period 284 (2005312 / (16 x 284) = 441.3 Hz) on YM2149 channel A at volume 15 and, on an
| STE (probed with a bus-error handler), loops a 50-byte mono square wave through the DMA sound
| at 50066 Hz (1001 fetched samples a frame, 20 cycles of the square). Result longs: 0x600 setup done, 0x604 STE found.

        .text
        .globl  _start
_start:
header:
        bra.s   reset
        .word   0x0104
        .long   reset
        .long   header
        .long   0, 0, 0, 0, 0, 0, 0, 0
        .long   0
        .org    0x30

reset:
        move.w  #0x2700, %sr
        lea     0x7F00, %sp
        clr.l   0x600
        clr.l   0x604
        move.b  #2, 0xFF820A            | 50 Hz

        | The synthesiser drops the writes of the frame in which the machine was reset: wait
        | about two frames first.
        move.w  #30000, %d0
wait:   dbf     %d0, wait

        lea     0xFF8800, %a0           | YM2149
        move.b  #0, (%a0)
        move.b  #0x1C, 2(%a0)           | R0 tone A fine
        move.b  #1, (%a0)
        move.b  #0x01, 2(%a0)           | R1 tone A coarse: period 0x11C = 284
        move.b  #8, (%a0)
        move.b  #15, 2(%a0)             | R8 volume A 15
        move.b  #7, (%a0)
        move.b  #0xFE, 2(%a0)           | R7: tone A only, ports as outputs

        move.l  #no_ste, 0x8            | bus error vector
        tst.w   0xFF8900                | the DMA sound page exists only on an STE
        move.l  #1, 0x604

        lea     0x10000, %a1            | 25 samples of +100, 25 of -100
        moveq   #24, %d0
high:   move.b  #100, (%a1)+
        dbf     %d0, high
        moveq   #24, %d0
low:    move.b  #-100, (%a1)+
        dbf     %d0, low

        lea     0xFF8900, %a0           | DMA sound
        move.b  #0x01, 0x03(%a0)        | frame start 0x010000
        move.b  #0x00, 0x05(%a0)
        move.b  #0x00, 0x07(%a0)
        move.b  #0x01, 0x0F(%a0)        | frame end 0x010032
        move.b  #0x00, 0x11(%a0)
        move.b  #0x32, 0x13(%a0)
        move.b  #0x83, 0x21(%a0)        | mono, 50066 Hz
        move.b  #3, 0x01(%a0)           | play, repeat
        bra.s   done

no_ste:
        lea     0x7F00, %sp
done:
        move.l  #1, 0x600
idle:
        bra.s   idle
