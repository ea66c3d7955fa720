| Pairs of instructions whose times end in 2 cycles sharing a bus slot; the test runs it one
| instruction at a time and checks each instruction's charge.
        .text
        .globl  _start
_start:
        lea     0x3000,%a0
        moveq   #1,%d0
        moveq   #2,%d1
        exg     %d0,%d1                 | 8, sets the credit
        move.w  -(%a0),%d2              | 12 - 4 = 8, takes it
        cmp.l   %d0,%d1                 | 8, sets the credit
        bne.s   1f                      | taken: 10 - 2 = 8
        nop
1:      cmp.l   %d0,%d1                 | 8
        bra.s   2f                      | 12: no give-back
        nop
2:      moveq   #1,%d3                  | 4, clears the credit
        move.w  -(%a0),%d2              | 12
        moveq   #0,%d4
3:      dbf     %d4,3b                  | expires: 16
        stop    #0x2700
