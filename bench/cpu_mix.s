| CPU benchmark program: an endless mix of moves, arithmetic, compares and branches, DBF loops
| and MOVEM, over a 400-byte source buffer and a destination buffer.
        .text
        .globl  _start
_start:
        movea.l #0x80000,%sp
outer:
        lea     0x10000,%a0
        lea     0x20000,%a1
        moveq   #99,%d7
loop:
        move.l  (%a0)+,%d0
        move.w  %d0,(%a1)+
        add.l   %d0,%d1
        sub.w   %d1,%d2
        cmp.l   %d1,%d3
        bne.s   1f
        addq.l  #1,%d4
1:      movem.l %d0-%d3/%a2-%a3,-(%sp)
        movem.l (%sp)+,%d0-%d3/%a2-%a3
        move.b  %d4,(%a1)
        eor.w   %d0,%d5
        lsl.w   #2,%d5
        tst.w   %d5
        beq.s   2f
        move.w  4(%a0),%d6
        and.w   #0x00ff,%d6
2:      dbf     %d7,loop
        bra     outer
