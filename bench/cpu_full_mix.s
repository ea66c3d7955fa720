| CPU benchmark program with the whole instruction set: an endless loop over arithmetic and
| logic, shifts by immediate and register counts, bit operations on registers and memory, BCD
| chains, multiply and divide, compares with conditional branches, DBcc and Scc, subroutines with
| LINK and UNLK, a jump table, the SR and CCR instructions, CHK and TRAPV that do not trap, and
| one TRAP with its RTE per outer turn. Linked at 0x1000; the first 256 bytes are the vector table,
| which the program copies to address 0.
        .equ    SOURCE, 0x10000
        .equ    DESTINATION, 0x20000
        .equ    COUNTERS, 0x30000

        .text
        .globl  _start
_start:
vectors:
        .long   0x80000
        .long   start
        .rept   30
        .long   stray
        .endr
        .long   on_trap                 | TRAP #0
        .rept   31
        .long   stray
        .endr

start:
        lea     vectors,%a0
        suba.l  %a1,%a1
        moveq   #63,%d7
0:      move.l  (%a0)+,(%a1)+
        dbf     %d7,0b
        lea     SOURCE,%a0
        move.w  #255,%d7
1:      move.w  %d7,%d0
        mulu.w  #40503,%d0
        move.w  %d0,(%a0)+
        dbf     %d7,1b

outer:
        lea     SOURCE,%a0
        lea     DESTINATION,%a1
        lea     COUNTERS,%a2
        moveq   #49,%d7
inner:
        move.l  (%a0)+,%d0
        move.w  (%a0),%d1
        add.l   %d0,%d2
        addi.w  #0x1234,%d2
        sub.w   %d1,%d3
        subq.l  #3,%d4
        and.w   %d0,%d3
        or.l    %d1,%d4
        eor.w   %d2,%d5
        not.b   %d5
        neg.w   %d6
        cmp.w   %d1,%d0
        bhi.s   2f
        addq.w  #1,(%a2)
2:      add.w   %d0,(%a1)+
        eor.l   %d2,(%a1)
        cmpa.l  %a0,%a1
        adda.w  %d1,%a3
        suba.l  %a3,%a4
        lsl.l   #3,%d0
        asr.w   #2,%d1
        moveq   #5,%d6
        ror.l   %d6,%d2
        roxl.w  #1,%d3
        lsr.b   %d6,%d4
        btst    #3,%d0
        beq.s   3f
        bset    %d7,(%a2)
        bchg    #5,1(%a2)
3:      bclr    %d6,%d5
        tst.l   %d0
        smi     %d6
        ext.w   %d6
        swap    %d6
        move.w  %d0,%d6
        andi.w  #0x00FF,%d6
        mulu.w  %d6,%d1
        divu.w  #7,%d1
        cmp.l   (%a0),%d0
        dbeq    %d7,inner

        lea     COUNTERS+8,%a3
        lea     COUNTERS+12,%a4
        move.w  #4,%ccr
        abcd    -(%a3),-(%a4)
        abcd    -(%a3),-(%a4)
        sbcd    -(%a3),-(%a4)
        nbcd    %d5
        move.l  %d0,%d3
        muls.w  %d1,%d3
        move.l  #123456,%d4
        divs.w  #-77,%d4
        addx.l  %d0,%d1
        subx.w  %d2,%d3
        negx.l  %d4
        lea     SOURCE,%a3
        lea     SOURCE+64,%a4
        moveq   #7,%d6
4:      cmpm.w  (%a3)+,(%a4)+
        dbne    %d6,4b

        pea     11
        bsr     triangle
        addq.l  #4,%sp
        move.l  %d0,COUNTERS+16
        moveq   #3,%d1
5:      move.w  %d1,%d2
        add.w   %d2,%d2
        move.w  jump_table(%pc,%d2.w),%d2
        jsr     jump_table(%pc,%d2.w)
        dbf     %d1,5b
        bra.w   6f
jump_table:
        .word   op_a-jump_table, op_b-jump_table, op_c-jump_table, op_d-jump_table
op_a:   addq.l  #1,%d6
        rts
op_b:   lsl.l   #1,%d6
        rts
op_c:   eori.l  #0x5A5A,%d6
        rts
op_d:   not.l   %d6
        rts

6:      move.w  %sr,%d0
        move.w  #0x13,%ccr
        ori.b   #0x04,%ccr
        andi.b  #0xFB,%ccr
        eori.b  #0x01,%ccr
        move.w  %d0,%sr
        moveq   #10,%d1
        moveq   #5,%d2
        chk.w   %d1,%d2
        trapv
        pea     7f
        move.w  #0,-(%sp)
        rtr
7:      trap    #0
        lea     after_jump,%a5
        jmp     (%a5)
after_jump:
        bra     outer

| Sum 1..n by recursion, one LINK frame a level.
triangle:
        link    %a6,#0
        move.l  8(%a6),%d0
        beq.s   8f
        subq.l  #1,%d0
        move.l  %d0,-(%sp)
        bsr.s   triangle
        addq.l  #4,%sp
        add.l   8(%a6),%d0
8:      unlk    %a6
        rts

on_trap:
        addq.l  #1,COUNTERS+20
        rte

| An exception the program does not expect: mark it and spin.
stray:
        st      COUNTERS+24
        bra.s   stray
